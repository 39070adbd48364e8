// The update badge in the title bar, the releases dialog and the updater's callbacks.
#include "scenario.h"

#include "bridge/bridge.h"

namespace badge_scenarios {

using standin::Alert;

SCENARIO(badge_follows_the_app_update) {
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", std::string("https://nas.local/"));
  w.at(1, [&] { w.act("look at badge"); });
  w.at(2, [&] {
    w.act("updater finds", "1.4");
    w.act("look at badge");
  });
  w.at(3, [&] {
    w.act("updater finds nothing");
    w.act("look at badge");
  });
  w.at(4, [&] {
    w.act("updater finds no version");
    w.act("look at badge");
  });
  w.at(5, [&] {
    w.act("updater finds", "1.5\n\xE2\x80\xAE"); // the feed's text, shown plain
    w.act("look at badge");
  });
  w.atEnd([&] {
    std::vector<std::string> seen;
    for (auto& l : w.lines())
      if (l.starts_with("badge")) seen.push_back(l);
    CHECK(seen == std::vector<std::string>({
                      "badge (hidden): Обновление для Mac",
                      "badge: Обновление для Mac · 1.4",
                      "badge (hidden): Обновление для Mac · 1.4", // hidden, title kept
                      "badge (hidden): Обновление для Mac · 1.4", // no version is no update
                      "badge: Обновление для Mac · 1.5",
                  }));
  });
}

SCENARIO(badge_with_only_the_app_update_starts_the_check) {
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", std::string("https://nas.local/"));
  w.at(1, [&] { w.act("updater finds", "1.4"); });
  w.at(2, [&] { w.act("click title-bar button"); });
  w.atEnd([&] {
    CHECK(w.logged("click: Обновление для Mac · 1.4"));
    CHECK(w.count("updater: check for updates") == 1);
    CHECK(w.count("alert: ") == 0);
  });
}

namespace {

const char* const releases = "Обновления Tessera";

// The probe reports server version 2.0 at the tick at 15.
void serverUpdate(standin::World& w, const std::string& server) {
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", server);
  w.preset("TouchIDOffered:" + server, true);
  w.at(1, [&w] { w.act("page script answers", "{\"signedIn\":true,\"version\":\"2.0\"}"); });
}

} // namespace

SCENARIO(releases_dialog_with_only_the_server_update) {
  serverUpdate(w, "https://NAS.local:8443//");
  w.at(16, [&] {
    w.act("look at badge");
    w.answer(releases, [](Alert& a) {
      CHECK(a.buttons == std::vector<std::string>({"Позже", "Сервер · 2.0"}));
      CHECK(a.informative == "Приложение обновляется на этом Mac. Сервер NAS.local:8443 "
                             "используется всеми подключёнными пользователями.");
      a.press("Сервер · 2.0");
    });
    w.act("click title-bar button");
  });
  w.at(17, [&] {
    w.answer(releases, "Позже");
    w.act("click title-bar button");
  });
  w.atEnd([&] {
    CHECK(w.logged("badge: Обновление сервера · 2.0"));
    CHECK(w.count("load: https://NAS.local:8443/account/settings/updates/") == 1);
    CHECK(w.count("updater: check for updates") == 0);
  });
}

SCENARIO(releases_dialog_with_both_updates) {
  serverUpdate(w, "https://nas.local");
  w.at(16, [&] {
    w.act("updater finds", "1.4");
    w.act("look at badge");
    w.answer(releases, [](Alert& a) {
      CHECK(a.buttons ==
            std::vector<std::string>({"Позже", "Приложение для Mac · 1.4", "Сервер · 2.0"}));
      a.press("Приложение для Mac · 1.4");
    });
    w.act("click title-bar button");
  });
  w.at(17, [&] {
    w.answer(releases, "Сервер · 2.0");
    w.act("click title-bar button");
  });
  w.at(18, [&] {
    w.act("updater finds nothing");
    w.act("look at badge"); // the server part stays
  });
  w.atEnd([&] {
    CHECK(w.logged("badge: 2 обновления"));
    CHECK(w.count("updater: check for updates") == 1);
    CHECK(w.count("load: https://nas.local/account/settings/updates/") == 1);
    CHECK(w.logged("badge: Обновление сервера · 2.0"));
  });
}

} // namespace badge_scenarios
