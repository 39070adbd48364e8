// WKWebView, its configuration, the user content controller and user scripts.
#include "standin/foundation/live.h"
#include "standin/foundation/strings.h"
#include "standin/foundation/url.h"
#include "standin/foundation/urlerror.h"
#include "standin/foundation/world.h"
#include "standin/webkit/webkit.h"

namespace standin {

namespace {

// Every view made in this run, in order; a deallocated one stays as its zombie.
std::vector<id>& views() {
  static auto* v = new std::vector<id>;
  return *v;
}

std::string delegateName(id d) {
  return d ? object_getClassName(d) : "nil";
}

// WKUserScript

id initScript(id self, SEL, id source, NSInteger injectionTime, BOOL mainFrameOnly) {
  if (!source) fail("-[WKUserScript initWithSource:injectionTime:forMainFrameOnly:]: nil source");
  if (injectionTime != 0 && injectionTime != 1)
    fail("WKUserScriptInjectionTime " + std::to_string(injectionTime) + " does not exist");
  auto& s = stateOf<UserScriptState>(self);
  s.source = textOf(source);
  s.injectionTime = injectionTime;
  s.mainFrameOnly = mainFrameOnly != NO;
  return self;
}
id scriptSource(id self, SEL) {
  return makeString(stateOf<UserScriptState>(self).source);
}
NSInteger scriptInjectionTime(id self, SEL) {
  return stateOf<UserScriptState>(self).injectionTime;
}
BOOL scriptMainFrameOnly(id self, SEL) {
  return stateOf<UserScriptState>(self).mainFrameOnly ? YES : NO;
}

// WKUserContentController

void addUserScript(id self, SEL, id script) {
  stateOf<UserScriptState>(script); // only a user script will do
  stateOf<ContentControllerState>(self).scripts.emplace_back(script);
}

// WKWebViewConfiguration

id initConfiguration(id self, SEL) {
  id controller = bridge::sendClass("WKUserContentController", "new");
  stateOf<ConfigurationState>(self).contentController.reset(controller);
  bridge::send<void>(controller, "release");
  return self;
}
id userContentController(id self, SEL) {
  return stateOf<ConfigurationState>(self).contentController.get();
}
void setUserContentController(id self, SEL, id controller) {
  if (!controller) fail("-[WKWebViewConfiguration setUserContentController:]: nil controller");
  stateOf<ConfigurationState>(self).contentController.reset(controller);
}
// A copy shares the user content controller, as WebKit's does.
id copyConfiguration(id self, SEL) {
  id copy = bridge::sendClass("WKWebViewConfiguration", "alloc");
  auto& from = stateOf<ConfigurationState>(self);
  stateOf<ConfigurationState>(copy).contentController = from.contentController;
  stateOf<ConfigurationState>(copy).relatedWebView = from.relatedWebView;
  return copy;
}

// WKWebView

id initWebView(id self, SEL, rect frame, id configuration) {
  requireMainThread("-[WKWebView initWithFrame:configuration:]");
  if (!configuration) fail("-[WKWebView initWithFrame:configuration:]: nil configuration");
  auto& v = webView(self);
  v.frame = frame;
  // The view keeps its own copy of the configuration.
  id copy = bridge::send(configuration, "copy");
  v.configuration.reset(copy);
  bridge::send<void>(copy, "release");
  views().push_back(self);
  markWeaklyHeld(self);
  v.number = static_cast<int>(views().size());
  auto num = [](double d) { return std::to_string(static_cast<long>(d)); };
  world().log(nameOf(self) + " made: " + num(frame.X) + "," + num(frame.Y) + " " + num(frame.W) +
              "x" + num(frame.H));
  id controller = stateOf<ConfigurationState>(copy).contentController.get();
  for (auto& s : stateOf<ContentControllerState>(controller).scripts) {
    auto& script = stateOf<UserScriptState>(s.get());
    world().log(nameOf(self) + " script " +
                (script.injectionTime == 1 ? "at document end" : "at document start") +
                (script.mainFrameOnly ? ", main frame only: " : ", all frames: ") + script.source);
  }
  if (Live* l = live()) l->webViewMade(self);
  return self;
}

void setDelegate(id self, const char* which, id& slot, id delegate) {
  requireMainThread("-[WKWebView setNavigationDelegate:]");
  slot = delegate;
  auto& v = webView(self);
  world().log(nameOf(self) + " " + which + " delegate: " + delegateName(delegate) +
              (!delegate && v.window ? " (while in a window)" : ""));
}
void setNavigationDelegate(id self, SEL, id delegate) {
  setDelegate(self, "navigation", webView(self).navigationDelegate, delegate);
}
void setUIDelegate(id self, SEL, id delegate) {
  setDelegate(self, "UI", webView(self).uiDelegate, delegate);
}
id navigationDelegate(id self, SEL) {
  return webView(self).navigationDelegate;
}
id uiDelegate(id self, SEL) {
  return webView(self).uiDelegate;
}
id configuration(id self, SEL) {
  return autoreleaseObject(bridge::send(webView(self).configuration.get(), "copy"));
}

id loadRequest(id self, SEL, id request) {
  requireMainThread("-[WKWebView loadRequest:]");
  if (!request) fail("-[WKWebView loadRequest:]: nil request");
  id url = bridge::send(request, "URL");
  std::string text = url ? urlText(url) : "";
  world().log("load: " + (url ? text : "no URL"));
  auto load = std::make_shared<Load>();
  // The caller does not own the navigation it gets back.
  id navigation = autoreleaseObject(bridge::sendClass("WKNavigation", "new"));
  load->navigation.reset(navigation);
  if (text.empty()) return navigation; // nothing to load
  if (Live* l = live()) {
    l->load(self, text, navigation);
    return navigation;
  }
  load->url = canonicalURL(text);
  if (load->url.empty()) {
    load->url = text;
    load->answer = Answer{};
    load->answer->errorDomain = "NSURLErrorDomain";
    load->answer->errorCode = urlerror::unsupportedURL;
    load->provisional = true;
  }
  load->request.reset(makeRequest(makeURL(load->url)));
  startLoad(self, load);
  return navigation;
}

void stopLoading(id self, SEL) {
  requireMainThread("-[WKWebView stopLoading]");
  world().log(nameOf(self) + " stops loading");
  if (Live* l = live()) l->stopLoading(self);
  stopLoads(self);
}

// The editing commands WKWebView answers as a responder; they act on the page's selection.
void editCommand(id self, SEL cmd, id) {
  requireMainThread("-[WKWebView editing command]");
  world().log(nameOf(self) + " edits: " + sel_getName(cmd));
}

id webViewURL(id self, SEL) {
  return webView(self).url.get();
}

__attribute__((constructor)) void registerWebView() {
  world().provide("web report", [](const std::string&) {
    for (size_t i = 0; i < views().size(); i++) {
      id view = views()[i];
      std::string name = "web view " + std::to_string(i + 1);
      if (isZombie(view)) {
        world().log(name + ": deallocated");
        continue;
      }
      auto& v = webView(view);
      world().log(name + ": " + (v.window ? "in a window" : "in no window") +
                  ", navigation delegate " + delegateName(v.navigationDelegate) + ", UI delegate " +
                  delegateName(v.uiDelegate) + ", page " + (v.url ? urlText(v.url.get()) : "none"));
    }
  });
  ClassDef("WKUserScript", "NSObject", [] { return new UserScriptState; })
      .method("initWithSource:injectionTime:forMainFrameOnly:", initScript)
      .method("source", scriptSource)
      .method("injectionTime", scriptInjectionTime)
      .method("isForMainFrameOnly", scriptMainFrameOnly)
      .done();
  ClassDef("WKUserContentController", "NSObject", [] { return new ContentControllerState; })
      .method("addUserScript:", addUserScript)
      .done();
  ClassDef("WKWebViewConfiguration", "NSObject", [] { return new ConfigurationState; })
      .method("init", initConfiguration)
      .method("userContentController", userContentController)
      .method("setUserContentController:", setUserContentController)
      .method("copy", copyConfiguration)
      .done();
  ClassDef("WKWebView", "NSView", [] { return new WebViewState; })
      .method("initWithFrame:configuration:", initWebView)
      .method("setNavigationDelegate:", setNavigationDelegate)
      .method("navigationDelegate", navigationDelegate)
      .method("setUIDelegate:", setUIDelegate)
      .method("UIDelegate", uiDelegate)
      .method("configuration", configuration)
      .method("loadRequest:", loadRequest)
      .method("stopLoading", stopLoading)
      .method("cut:", editCommand)
      .method("copy:", editCommand)
      .method("paste:", editCommand)
      .method("selectAll:", editCommand)
      .method("URL", webViewURL)
      .method("callAsyncJavaScript:arguments:inFrame:inContentWorld:completionHandler:",
              callAsyncJavaScript)
      .done();
}

} // namespace

WebViewState::~WebViewState() {
  if (Live* l = live()) l->webViewGone(self);
  for (auto& load : loads)
    if (load->step) cancel(load->step);
  world().log("web view " + std::to_string(number) + " deallocated");
}

WebViewState& webView(id view) {
  return stateOf<WebViewState>(view);
}

id currentWebView() {
  for (auto it = views().rbegin(); it != views().rend(); ++it)
    if (!isZombie(*it)) return *it;
  fail("there is no web view");
}

std::string nameOf(id view) {
  return "web view " + std::to_string(webView(view).number);
}

bool implements(id delegate, const char* selector) {
  return delegate && bridge::yes(delegate, "respondsToSelector:", sel_registerName(selector));
}

} // namespace standin
