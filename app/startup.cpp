// Start-up: load the frameworks, make the application, register the delegate class whose methods
// receive every callback, and run the event loop.
#include "app/handlers.h"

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

// Drains the pool however main ends.
struct PoolGuard {
  id pool;
  ~PoolGuard() { send<void>(pool, "drain"); }
};

void didFinishLaunching(id, SEL, id) {
  launch();
}
BOOL terminateAfterLastWindowClosed(id, SEL, id) {
  return YES;
}
void didFindService(id, SEL, id browser, id service, BOOL more) {
  foundService(browser, service, more);
}
void didRemoveService(id, SEL, id browser, id service, BOOL more) {
  removedService(browser, service, more);
}
void didResolve(id, SEL, id service) {
  resolvedService(service);
}
void didFindValidUpdate(id, SEL, id, id item) {
  foundMacUpdate(item);
}
void didNotFindUpdate(id, SEL, id) {
  noMacUpdate();
}
void decideAction(id, SEL, id webView, id action, Block handler) {
  decide(webView, action, handler);
}
void decideResponse(id, SEL, id webView, id response, Block handler) {
  respond(webView, response, handler);
}
void actionDownload(id, SEL, id, id, id download) {
  adoptDownload(download);
}
void responseDownload(id, SEL, id, id, id download) {
  adoptDownload(download);
}
void decideDestination(id, SEL, id, id, id suggested, Block handler) {
  destination(suggested, handler);
}
void openPanel(id, SEL, id, id parameters, id, Block handler) {
  openFiles(parameters, handler);
}
void alertPanel(id, SEL, id, id text, id, Block handler) {
  pageAlert(text, handler);
}
void confirmPanel(id, SEL, id, id text, id, Block handler) {
  pageConfirm(text, handler);
}
void failedProvisional(id, SEL, id, id, id error) {
  loadFailed(error);
}
id createWebView(id, SEL, id webView, id, id action, id) {
  return openWindow(webView, action);
}

} // namespace

int main() {
  for (const char* name : {"AppKit", "WebKit", "LocalAuthentication"})
    if (!load(std::string(frameworksDir) + name + ".framework/" + name)) return 1;

  PoolGuard pool{makeObj("NSAutoreleasePool")};
  state.app = sendClass("NSApplication", "sharedApplication");
  send<BOOL>(state.app, "setActivationPolicy:", NSInteger{0});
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
          method("applicationDidFinishLaunching:", didFinishLaunching),
          method("applicationShouldTerminateAfterLastWindowClosed:",
                 terminateAfterLastWindowClosed),
          action<chooseAddress>("chooseServer:"),
          action<openServer>("reloadServer:"),
          action<toggleAuto>("autoUpdates:"),
          action<checkMac>("checkMac:"),
          action<showReleases>("showReleases:"),
          action<probe>("probe:"),
          action<touchSettings>("firstTouch:"),
          method("netServiceBrowser:didFindService:moreComing:", didFindService),
          method("netServiceBrowser:didRemoveService:moreComing:", didRemoveService),
          method("netServiceDidResolveAddress:", didResolve),
          action<touchSettings>("accessSettings:"),
          action<showServer>("unlocked:"),
          action<locked>("denied:"),
          action<enableTouch>("enableTouch:"),
          action<keepTouch>("keepTouch:"),
          method("updater:didFindValidUpdate:", didFindValidUpdate),
          method("updaterDidNotFindUpdate:", didNotFindUpdate),
          method("webView:decidePolicyForNavigationAction:decisionHandler:", decideAction),
          method("webView:decidePolicyForNavigationResponse:decisionHandler:", decideResponse),
          method("webView:navigationAction:didBecomeDownload:", actionDownload),
          method("webView:navigationResponse:didBecomeDownload:", responseDownload),
          method("download:decideDestinationUsingResponse:suggestedFilename:completionHandler:",
                 decideDestination),
          method("webView:runOpenPanelWithParameters:initiatedByFrame:completionHandler:",
                 openPanel),
          method("webView:runJavaScriptAlertPanelWithMessage:initiatedByFrame:completionHandler:",
                 alertPanel),
          method("webView:runJavaScriptConfirmPanelWithMessage:initiatedByFrame:completionHandler:",
                 confirmPanel),
          method("webView:didFailProvisionalNavigation:withError:", failedProvisional),
          method("webView:createWebViewWithConfiguration:forNavigationAction:windowFeatures:",
                 createWebView),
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
