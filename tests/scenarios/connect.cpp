// The connect dialog, opening the server, and the probe timer that showing the server starts.
#include "scenario.h"

#include "bridge/bridge.h"
#include "standin/foundation/url.h"

namespace connect_scenarios {

using standin::Alert;

namespace {

const char* const connect = "Подключить Tessera";

size_t lineOf(standin::World& w, const std::string& prefix) {
  auto& lines = w.lines();
  for (size_t i = 0; i < lines.size(); i++)
    if (lines[i].compare(0, prefix.size(), prefix) == 0) return i;
  return lines.size();
}

id delegate() {
  return bridge::send(bridge::sendClass("NSApplication", "sharedApplication"), "delegate");
}

} // namespace

SCENARIO(connect_first_run_cancelled) {
  w.preset("AskedAutomaticUpdates", true);
  w.answer(connect, [&](Alert& a) {
    CHECK(a.field().empty());
    CHECK(bridge::text(bridge::send(a.accessory, "placeholderString")) ==
          "HTTPS-адрес или сервер из списка");
    CHECK(a.buttons == std::vector<std::string>({"Подключиться", "Отмена"}));
    a.press("Отмена");
  });
  w.atEnd([&] {
    CHECK(!w.stored("InstallationURL"));
    CHECK(w.count("load: ") == 0);
    // The dialog ran inside showing the server; the timer comes after it.
    CHECK(lineOf(w, "pressed: Отмена") < lineOf(w, "timer: probe: every 15 s"));
    CHECK(w.count("timer: ") == 1);
    CHECK(!w.logged("the alert's field does not have the keyboard focus"));
  });
}

SCENARIO(connect_typed_address_is_stored_and_opened) {
  w.preset("AskedAutomaticUpdates", true);
  w.answer(connect, [](Alert& a) {
    a.type("  nas.local\t");
    a.press("Подключиться");
  });
  w.atEnd([&] {
    CHECK(w.storedString("InstallationURL") == "https://nas.local");
    CHECK(w.logged("load: https://nas.local"));
    CHECK(w.logged("title: Tessera — nas.local"));
  });
}

SCENARIO(connect_refused_address_asks_again_with_the_stored_one) {
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", std::string("https://nas.local:8443/"));
  w.at(1, [&] { w.clickMenu("Выбрать сервер…"); });
  w.answer(connect, [](Alert& a) {
    CHECK(a.field() == "https://nas.local:8443/");
    a.type("http://other.local");
    a.press("Подключиться");
  });
  w.answer("Проверьте адрес", [](Alert& a) {
    CHECK(a.informative ==
          "Введите HTTPS-адрес своего Tessera без пароля, параметров и фрагмента.");
    CHECK(a.buttons == std::vector<std::string>({"Готово"}));
    a.press("Готово");
  });
  w.answer(connect, [](Alert& a) {
    CHECK(a.field() == "https://nas.local:8443/");
    a.press("Отмена");
  });
  w.atEnd([&] {
    CHECK(w.storedString("InstallationURL") == "https://nas.local:8443/");
    CHECK(w.count("load: ") == 1); // the page opened at start only
    CHECK(w.logged("title: Tessera — nas.local"));
    CHECK(w.count("dns-sd: browsing stopped") == 2);
  });
}

SCENARIO(connect_same_address_reloads_in_the_same_view) {
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", std::string("https://nas.local:8443/"));
  w.at(1, [&] { w.act("updater finds", "1.4"); });
  w.at(2, [&] { w.clickMenu("Выбрать сервер…"); });
  w.answer(connect, "Подключиться");
  w.at(3, [&] { w.act("look at badge"); });
  w.atEnd([&] {
    CHECK(w.count("load: https://nas.local:8443/") == 2);
    CHECK(w.storedString("InstallationURL") == "https://nas.local:8443/");
    CHECK(w.count("web view 2 made") == 0);
    CHECK(w.logged("badge: Обновление для Mac · 1.4"));
  });
}

// The old server's update goes with it: neither the badge nor the releases dialog offers it for
// the new server, whose update page would be the wrong one.
SCENARIO(connect_other_address_gets_a_fresh_view) {
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", std::string("https://nas.local:8443/"));
  w.preset("TouchIDOffered:https://nas.local:8443/", true);
  w.at(1, [&] { w.act("page script answers", "{\"signedIn\":true,\"version\":\"2.0\"}"); });
  w.at(16, [&] {
    w.act("updater finds", "1.4");
    w.act("look at badge");
    w.clickMenu("Выбрать сервер…");
  });
  w.answer(connect, [](Alert& a) {
    a.type("https://[fd00::20]:9443/tessera");
    a.press("Подключиться");
  });
  w.at(17, [&] {
    w.act("look at badge");
    w.act("click title-bar button");
  });
  w.atEnd([&] {
    CHECK(w.storedString("InstallationURL") == "https://[fd00::20]:9443/tessera");
    CHECK(lineOf(w, "web view 1 stops loading") < lineOf(w, "web view 2 made"));
    CHECK(lineOf(w, "web view 1 deallocated") < lineOf(w, "load: https://[fd00::20]:9443/tessera"));
    CHECK(lineOf(w, "web view 2 made") < lineOf(w, "load: https://[fd00::20]:9443/tessera"));
    CHECK(w.logged("title: Tessera — fd00::20"));
    CHECK(w.logged("badge: 2 обновления"));
    CHECK(w.logged("badge: Обновление для Mac · 1.4"));
    CHECK(w.count("alert: Обновления Tessera") == 0);
    CHECK(w.count("updater: check for updates") == 1);
  });
}

SCENARIO(connect_server_announced_while_the_dialog_is_open_can_be_picked) {
  w.preset("AskedAutomaticUpdates", true);
  w.announce(1, "nas");
  w.resolves(1.5, "nas", {"nas.local.", 8443, {}});
  w.answer(
      connect,
      [](Alert& a) {
        a.pick("https://nas.local:8443");
        a.press("Подключиться");
      },
      3);
  w.atEnd([&] {
    CHECK(w.storedString("InstallationURL") == "https://nas.local:8443");
    CHECK(w.logged("load: https://nas.local:8443"));
    CHECK(standin::liveCount("NSNetService") == 0);
  });
}

SCENARIO(connect_showing_the_server_again_changes_nothing) {
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", std::string("https://nas.local/"));
  w.at(1, [&] { bridge::send<void>(delegate(), "unlocked:", static_cast<id>(nullptr)); });
  w.atEnd([&] {
    CHECK(w.count("timer: ") == 1);
    CHECK(w.count("load: ") == 1);
  });
}

SCENARIO(connect_reload_without_an_address_asks_for_one) {
  w.preset("AskedAutomaticUpdates", true);
  w.answer(connect, "Отмена");
  w.at(1, [&] { w.clickMenu("Перезагрузить страницу"); });
  w.answer(connect, "Отмена");
  w.atEnd([&] { CHECK(w.count("alert: Подключить Tessera") == 2); });
}

namespace {

// Stored values that no one but a hand edit puts there, each read at its own launch.
const char* const kNoAddress[] = {
    "https://nas\xFF.local/",      // not text: bytes that are not UTF-8
    "https://nas local/",          // no URL on any system
    "https://nas.local/my photos", // no URL on older systems, a repaired one on newer
    "http://nas.local/",           // a URL, but not one the gate lets through
};

} // namespace

// Each value once in a program linked with the macOS 14 SDK or later, once with an older one.
SCENARIO_N(connect_stored_value_that_is_no_address_loads_nothing, 8) {
  standin::setLinkedSDK(launch <= 4 ? 14 : 13);
  std::string stored = kNoAddress[(launch - 1) % 4];
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", stored);
  // The stored text shows in the field when it is text; otherwise the placeholder shows.
  std::string field = launch % 4 == 1 ? std::string() : stored;
  w.at(1, [&w, field] {
    w.answer(connect, [field](Alert& a) {
      CHECK(a.field() == field);
      a.press("Отмена");
    });
    w.clickMenu("Выбрать сервер…");
    w.clickMenu("Перезагрузить страницу");
  });
  w.at(2, [&] {
    w.answer(connect, [](Alert& a) {
      a.type("nas.local");
      a.press("Подключиться");
    });
    w.clickMenu("Выбрать сервер…");
  });
  w.at(1.5, [&w, stored] { CHECK(w.storedString("InstallationURL") == stored); });
  w.atEnd([&w, stored] {
    // Twice with no host (a value that is no address names none), then nas.local.
    int titles = 0, withoutHost = 0;
    for (const std::string& line : w.lines()) {
      titles += line.starts_with("title: Tessera — ");
      withoutHost += line == "title: Tessera — ";
    }
    CHECK(titles == 3);
    CHECK(withoutHost == 2);
    CHECK(w.logged("title: Tessera — nas.local"));
    CHECK(w.count("load: ") == 1);
    CHECK(w.logged("load: https://nas.local"));
  });
}

} // namespace connect_scenarios
