// The update badge in the title bar, the releases dialog and the updater's callbacks.
#include "scenario.h"

#include "bridge/bridge.h"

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
  w.atEnd([&] {
    std::vector<std::string> seen;
    for (auto& l : w.lines())
      if (l.starts_with("badge")) seen.push_back(l);
    CHECK(seen == std::vector<std::string>({
                      "badge (hidden): Обновление для Mac", "badge: Обновление для Mac · 1.4",
                      "badge (hidden): Обновление для Mac · 1.4", // hidden, title kept
                      "badge (hidden): Обновление для Mac · 1.4", // no version is no update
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
