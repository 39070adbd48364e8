// Start-up: load the frameworks, make the application, register the delegate class whose methods
// receive every callback, and run the event loop.
#include "app/handlers.h"
#include "app/names.h"

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>

using namespace bridge;

namespace {

// Frameworks are loaded by path, resolving every symbol now and making them global so that their
// classes are known to the runtime. Only start-up knows where they live.
const char* const frameworksDir = TESSERA_FRAMEWORKS_DIR;

bool load(const std::string& path) {
  if (dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL)) return true;
  const char* error = dlerror();
  std::fprintf(stderr, "%s\n", error ? error : ("cannot load " + path).c_str());
  return false;
}

constexpr NSInteger NSApplicationActivationPolicyRegular = 0; // a Dock icon and the menu bar

// Drains the pool however main ends.
struct PoolGuard {
  id pool;
  ~PoolGuard() { send<void>(pool, "drain"); }
};

} // namespace

int main() {
  for (const char* name : {"AppKit", "WebKit", "LocalAuthentication", "Security"})
    if (!load(std::string(frameworksDir) + name + ".framework/" + name)) return 1;
  // Its C functions are looked up by name where they are used; without it they are all absent.
  dlopen((std::string(frameworksDir) + "Network.framework/Network").c_str(),
         RTLD_NOW | RTLD_GLOBAL);

  PoolGuard pool{makeObj("NSAutoreleasePool")};
  state.app = sendClass("NSApplication", "sharedApplication");
  send<BOOL>(state.app, "setActivationPolicy:", NSApplicationActivationPolicyRegular);
  state.defaults = sendClass("NSUserDefaults", "standardUserDefaults");

  std::string bundle = text(send(sendClass("NSBundle", "mainBundle"), "bundlePath"));
  auto sparkle =
      (std::filesystem::path(bundle) / "Contents/Frameworks/Sparkle.framework/Versions/B/Sparkle")
          .lexically_normal();
  if (!load(sparkle.string())) return 1;

  std::string error;
  Class cls = registerClass(
      "TSApplicationDelegate", "NSObject",
      {
          method("applicationDidFinishLaunching:", [](id, SEL, id) { launch(); }),
          method("applicationShouldTerminateAfterLastWindowClosed:",
                 [](id, SEL, id) -> BOOL { return YES; }),
          action<chooseAddress>(selectors::chooseServer),
          action<openServer>(selectors::reloadServer),
          action<toggleAuto>(selectors::autoUpdates),
          action<checkMac>(selectors::checkMac),
          method("validateMenuItem:", [](id, SEL, id item) { return itemEnabled(item); }),
          action<showReleases>(selectors::showReleases),
          action<probe>(selectors::probe),
          action<touchSettings>(selectors::firstTouch),
          method("netServiceBrowser:didFindService:moreComing:",
                 [](id, SEL, id browser, id service, BOOL more) {
                   foundService(browser, service, more);
                 }),
          method("netServiceBrowser:didRemoveService:moreComing:",
                 [](id, SEL, id browser, id service, BOOL more) {
                   removedService(browser, service, more);
                 }),
          method("netServiceDidResolveAddress:",
                 [](id, SEL, id service) { resolvedService(service); }),
          method("netServiceBrowser:didNotSearch:",
                 [](id, SEL, id browser, id errors) { notSearched(browser, errors); }),
          action<touchSettings>(selectors::accessSettings),
          action<showServer>(selectors::unlocked),
          action<locked>(selectors::denied),
          action<enableTouch>(selectors::enableTouch),
          action<keepTouch>(selectors::keepTouch),
          method("updater:didFindValidUpdate:", [](id, SEL, id, id item) { foundMacUpdate(item); }),
          method("updaterDidNotFindUpdate:", [](id, SEL, id) { noMacUpdate(); }),
          method("webView:decidePolicyForNavigationAction:decisionHandler:",
                 [](id, SEL, id webView, id action, Block handler) {
                   decide(webView, action, handler);
                 }),
          method("webView:decidePolicyForNavigationResponse:decisionHandler:",
                 [](id, SEL, id webView, id response, Block handler) {
                   respond(webView, response, handler);
                 }),
          method("webView:didReceiveAuthenticationChallenge:completionHandler:",
                 [](id, SEL, id, id challenge, Block handler) { challenged(challenge, handler); }),
          method("webView:navigationAction:didBecomeDownload:",
                 [](id, SEL, id, id, id download) { adoptDownload(download); }),
          method("webView:navigationResponse:didBecomeDownload:",
                 [](id, SEL, id, id, id download) { adoptDownload(download); }),
          method("download:decideDestinationUsingResponse:suggestedFilename:completionHandler:",
                 [](id, SEL, id download, id, id suggested, Block handler) {
                   destination(download, suggested, handler);
                 }),
          method("downloadDidFinish:", [](id, SEL, id download) { downloadFinished(download); }),
          method("download:didFailWithError:resumeData:",
                 [](id, SEL, id download, id error, id) { downloadFailed(download, error); }),
          method("download:didReceiveAuthenticationChallenge:completionHandler:",
                 [](id, SEL, id, id challenge, Block handler) { challenged(challenge, handler); }),
          method(selectors::cancelDownload, [](id, SEL, id number) { cancelDownload(number); }),
          action<reportFailure>(selectors::reportFailure),
          method("webView:runOpenPanelWithParameters:initiatedByFrame:completionHandler:",
                 [](id, SEL, id, id parameters, id, Block handler) {
                   openFiles(parameters, handler);
                 }),
          method("webView:runJavaScriptAlertPanelWithMessage:initiatedByFrame:completionHandler:",
                 [](id, SEL, id, id text, id, Block handler) { pageAlert(text, handler); }),
          method("webView:runJavaScriptConfirmPanelWithMessage:initiatedByFrame:completionHandler:",
                 [](id, SEL, id, id text, id, Block handler) { pageConfirm(text, handler); }),
          method("webView:didFailProvisionalNavigation:withError:",
                 [](id, SEL, id, id, id error) { loadFailed(error); }),
          method(
              "webView:createWebViewWithConfiguration:forNavigationAction:windowFeatures:",
              [](id, SEL, id webView, id, id action, id) { return openWindow(webView, action); }),
          method("windowShouldClose:", [](id, SEL, id window) { return shouldClose(window); }),
          method("applicationShouldTerminate:", [](id, SEL, id) { return shouldTerminate(); }),
      },
      error);
  if (!cls) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  state.delegate = send(reinterpret_cast<id>(cls), "new");
  send<void>(state.app, "setDelegate:", state.delegate);
  send<void>(state.app, "run");
  return 0;
}
