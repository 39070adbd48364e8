// The web view that shows the server's interface, with a style sheet injected into every page.
#include "app/handlers.h"
#include "app/pagescripts.h"

using namespace bridge;

namespace {

constexpr NSInteger WKUserScriptInjectionTimeAtDocumentEnd = 1;

} // namespace

void makeWeb() {
  id configuration = makeObj("WKWebViewConfiguration");
  id script = send(sendClass("WKUserScript", "alloc"),
                   "initWithSource:injectionTime:forMainFrameOnly:", str(styleScript),
                   WKUserScriptInjectionTimeAtDocumentEnd, static_cast<BOOL>(YES));
  send<void>(send(configuration, "userContentController"), "addUserScript:", script);
  send<void>(script, "release");

  id view = send(sendClass("WKWebView", "alloc"),
                 "initWithFrame:configuration:", rect{0, 0, 1060, 700}, configuration);
  send<void>(configuration, "release");
  send<void>(view, "setNavigationDelegate:", state.delegate);
  send<void>(view, "setUIDelegate:", state.delegate);

  // The new view is shown before the old one is detached, so the window is never empty.
  send<void>(state.window, "setContentView:", view);
  if (state.webView) {
    send<void>(state.webView, "setNavigationDelegate:", static_cast<id>(nullptr));
    send<void>(state.webView, "setUIDelegate:", static_cast<id>(nullptr));
    send<void>(state.webView, "release");
  }
  state.webView = view;
  state.webViews++;
  // A call into the old view answers for a page that is gone: the new view may be probed at once.
  state.probeInFlight = false;
}
