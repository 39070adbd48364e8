// What the web view may load: pages of the chosen server. Followed HTTPS links elsewhere go to
// the default browser; everything else is refused without a word.
#include "address/address.h"
#include "app/handlers.h"

#include <cctype>

using namespace bridge;

namespace {

// Answers of the decision handlers.
constexpr NSInteger WKNavigationActionPolicyCancel = 0;
constexpr NSInteger WKNavigationActionPolicyAllow = 1;
constexpr NSInteger WKNavigationActionPolicyDownload = 2;
constexpr NSInteger WKNavigationResponsePolicyAllow = 1;
constexpr NSInteger WKNavigationResponsePolicyDownload = 2;

constexpr NSInteger WKNavigationTypeLinkActivated = 0;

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
      send<NSInteger>(action, "navigationType") == WKNavigationTypeLinkActivated)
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
    reply(handler, WKNavigationActionPolicyDownload);
    break;
  case Rule::sameView:
    reply(handler, WKNavigationActionPolicyCancel);
    send(webView, "loadRequest:", send(action, "request"));
    break;
  case Rule::allow:
    reply(handler, WKNavigationActionPolicyAllow);
    break;
  case Rule::browser:
    openInBrowser(action);
    reply(handler, WKNavigationActionPolicyCancel);
    break;
  case Rule::refuse:
    reply(handler, WKNavigationActionPolicyCancel);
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

namespace {

// Whether the server sent the response as an attachment: the disposition type of its
// Content-Disposition field, which comes before any parameter, in any letter case.
bool isAttachment(id response) {
  if (!yes(response, "isKindOfClass:", objc_getClass("NSHTTPURLResponse")))
    return false; // a blob or data URL has no header fields
  std::string field = text(send(response, "valueForHTTPHeaderField:", str("Content-Disposition")));
  std::string type = field.substr(0, field.find(';'));
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!type.empty() && blank(type.back()))
    type.pop_back();
  size_t start = 0;
  while (start < type.size() && blank(type[start]))
    start++;
  type.erase(0, start);
  if (type.size() != 10) return false;
  for (size_t i = 0; i < type.size(); i++)
    if (std::tolower(static_cast<unsigned char>(type[i])) != "attachment"[i]) return false;
  return true;
}

} // namespace

// A file the server sends as an attachment is saved even when the view could show it: shown, it
// would take the place of the server's interface.
void respond(id, id navigationResponse, Block handler) {
  bool show = yes(navigationResponse, "canShowMIMEType") &&
              !isAttachment(send(navigationResponse, "response"));
  reply(handler, show ? WKNavigationResponsePolicyAllow : WKNavigationResponsePolicyDownload);
}
