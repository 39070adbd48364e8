// Command keys in a web view. WebKit's WebViewImpl::performKeyEquivalent takes every key
// equivalent while the view is the window's first responder and hands it to the page; when the
// page's keydown was neither handled nor prevented, doneWithKeyEvent sends the event to the
// application again, and only then does the menu see it. A page that calls preventDefault keeps
// the key from the menu.
#include "standin/webkit/webkit.h"

namespace standin {
namespace {

bool takeKey(id view, const std::string& key) {
  world().log(nameOf(view) + " gets Command-" + key);
  // The web process answers later, on the main loop; a view gone meanwhile answers nothing.
  schedule(
      now(), CommonModes,
      [view, key] {
        if (isZombie(view)) return;
        if (webView(view).keysTaken.find(key) != std::string::npos) {
          world().log("the page takes Command-" + key);
          return;
        }
        resendKeyEquivalent(key);
      },
      Keep::Alive);
  return true;
}

__attribute__((constructor)) void registerKeys() {
  takesKeyEquivalents("WKWebView", takeKey);
  // The page's script calls preventDefault on keydown for these keys, until another page comes.
  world().provide("web page takes keys",
                  [](const std::string& keys) { webView(currentWebView()).keysTaken = keys; });
}

} // namespace
} // namespace standin
