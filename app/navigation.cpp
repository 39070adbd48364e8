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

} // namespace

void decide(id webView, id action, Block handler) {
  id request = send(action, "request");
  id url = send(request, "URL");
  std::string target = text(send(url, "absoluteString"));
  auto parsed = address::parse(target);
  // A blob made by a server page is judged by the URL of the page that made it.
  if (parsed && parsed->scheme == "blob") {
    if (target.starts_with("blob:")) target.erase(0, 5);
    parsed = address::parse(target);
  }
  bool onServer = parsed && address::onServer(*parsed, state.serverURL);

  if (onServer && yes(action, "shouldPerformDownload")) {
    reply(handler, download);
  } else if (onServer && !send(action, "targetFrame")) {
    // A new window would leave the app; the page opens in this view instead.
    reply(handler, cancel);
    send(webView, "loadRequest:", request);
  } else if (onServer) {
    reply(handler, allow);
  } else if (parsed && parsed->scheme == "https" && !parsed->hasUser &&
             send<NSInteger>(action, "navigationType") == linkActivated) {
    send<BOOL>(sendClass("NSWorkspace", "sharedWorkspace"), "openURL:", url);
    reply(handler, cancel);
  } else {
    reply(handler, cancel);
  }
}

void respond(id, id response, Block handler) {
  reply(handler, yes(response, "canShowMIMEType") ? allow : download);
}
