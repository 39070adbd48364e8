// The web view: how it is made, and how a fresh one takes the place of the old.
#include "scenario.h"
#include "standin/webkit/scripted.h"

namespace webview_scenarios {

namespace {

const std::string styleScript =
    "{const s=document.createElement('style');s.textContent='.gallery-card[data-kind=photo] "
    ".tile-name,.gallery-card[data-kind=video] .tile-name,.gallery-card[data-kind=video] "
    ".thumbnail-placeholder>span{display:none!important}';document.documentElement.appendChild(s)"
    "}";

} // namespace

SCENARIO(a_new_server_gets_a_fresh_web_view) {
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", std::string("https://a.example"));
  w.at(1, [&] {
    // One view and what it was made from: nothing else is left over.
    CHECK(standin::liveCount("WKWebView") == 1);
    CHECK(standin::liveCount("WKWebViewConfiguration") == 1);
    CHECK(standin::liveCount("WKUserScript") == 1);
    w.clickMenu("Выбрать сервер…");
  });
  w.answer("Подключить Tessera", [](standin::Alert& a) {
    a.type("https://b.example");
    a.press("Подключиться");
  });
  w.at(2, [&] { standin::web::reportWebViews(w); });
  w.atEnd([&] {
    for (std::string v : {"web view 1", "web view 2"}) {
      CHECK(w.logged(v + " made: 0,0 1060x700"));
      CHECK(w.logged(v + " script at document end, main frame only: " + styleScript));
      CHECK(w.logged(v + " navigation delegate: TSApplicationDelegate"));
      CHECK(w.logged(v + " UI delegate: TSApplicationDelegate"));
    }
    CHECK(w.count("web view 1 script") == 1);
    CHECK(w.logged("page: https://a.example/"));
    // The old view leaves the window before it is detached, and is freed once the program lets go.
    CHECK(w.logged("web view 1 navigation delegate: nil"));
    CHECK(w.logged("web view 1 UI delegate: nil"));
    CHECK(w.logged("web view 1: deallocated"));
    CHECK(w.logged("web view 2: in a window, navigation delegate TSApplicationDelegate, "
                   "UI delegate TSApplicationDelegate, page https://b.example/"));
    CHECK(standin::liveCount("WKWebView") == 1);
    CHECK(standin::liveCount("WKWebViewConfiguration") == 1);
    CHECK(standin::liveCount("WKUserContentController") == 1);
    CHECK(standin::liveCount("WKUserScript") == 1);
  });
}

} // namespace webview_scenarios
