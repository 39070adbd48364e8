// What the web view may load: pages of the chosen server. Followed HTTPS links elsewhere go to
// the default browser; everything else is refused without a word.
#include "address/address.h"
#include "app/handlers.h"

using namespace bridge;

namespace {

// Answers of a decision handler, as WebKit numbers its policies.
constexpr NSInteger cancel = 0;
constexpr NSInteger allow = 1;
constexpr NSInteger download = 2;

constexpr NSInteger linkActivated = 0; // WKNavigationTypeLinkActivated

// Which rule of the policy a navigation action falls under, in the order the rules are tested.
enum class Rule { download, sameView, allow, browser, refuse };

Rule judge(id action) {
  std::string target = text(send(send(send(action, "request"), "URL"), "absoluteString"));
  auto parsed = address::parse(target);
  // A blob made by a server page is judged by the URL of the page that made it.
  if (parsed && parsed->scheme == "blob") {
    if (target.starts_with("blob:")) target.erase(0, 5);
    parsed = address::parse(target);
  }
  bool onServer = parsed && address::onServer(*parsed, state.serverURL);

  if (onServer && yes(action, "shouldPerformDownload")) return Rule::download;
  // A new window would leave the app; the page opens in this view instead.
  if (onServer && !send(action, "targetFrame")) return Rule::sameView;
  if (onServer) return Rule::allow;
  if (parsed && parsed->scheme == "https" && !parsed->hasUser &&
      send<NSInteger>(action, "navigationType") == linkActivated)
    return Rule::browser;
  return Rule::refuse;
}

void openInBrowser(id action) {
  send<BOOL>(sendClass("NSWorkspace", "sharedWorkspace"),
             "openURL:", send(send(action, "request"), "URL"));
}

} // namespace

void decide(id webView, id action, Block handler) {
  switch (judge(action)) {
  case Rule::download:
    reply(handler, download);
    break;
  case Rule::sameView:
    reply(handler, cancel);
    send(webView, "loadRequest:", send(action, "request"));
    break;
  case Rule::allow:
    reply(handler, allow);
    break;
  case Rule::browser:
    openInBrowser(action);
    reply(handler, cancel);
    break;
  case Rule::refuse:
    reply(handler, cancel);
    break;
  }
}

// window.open: WebKit asks for a web view to show the page in, with no policy of its own. The
// same rules decide; a server page loads in this view, and no second view is ever made.
id openWindow(id webView, id action) {
  switch (judge(action)) {
  case Rule::download:
  case Rule::sameView:
  case Rule::allow:
    send(webView, "loadRequest:", send(action, "request"));
    break;
  case Rule::browser:
    openInBrowser(action);
    break;
  case Rule::refuse:
    break;
  }
  return nullptr;
}

void respond(id, id response, Block handler) {
  reply(handler, yes(response, "canShowMIMEType") ? allow : download);
}
