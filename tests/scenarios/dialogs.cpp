// The program's dialogs under the keyboard, and the rest of the app while one of them runs.
#include "scenario.h"
#include "standin/webkit/scripted.h"

namespace dialogs_scenarios {

using standin::Alert;

namespace {

long lineOf(standin::World& w, const std::string& line) {
  auto& l = w.lines();
  for (size_t i = 0; i < l.size(); i++)
    if (l[i] == line) return static_cast<long>(i);
  return -1;
}

} // namespace

// Escape answers a dialog only through its "Отмена" button, Return through the first button; a
// dialog Escape cannot answer stays open for its buttons.
SCENARIO_N(escape_cancels_and_return_confirms, 2) {
  if (launch == 1) {
    w.answer("Устанавливать обновления Tessera для Mac автоматически?", [](Alert& a) {
      CHECK(!a.key("Escape"));
      CHECK(a.key("Return"));
    });
    w.answer("Подключить Tessera", [](Alert& a) { CHECK(a.key("Escape")); });
    w.atEnd([&] {
      CHECK(w.logged("pressed: Позже"));
      CHECK(w.logged("pressed: Отмена"));
      CHECK(!w.stored("InstallationURL"));
    });
    return;
  }
  w.preset("InstallationURL", std::string("https://nas.local"));
  w.answer("Tessera", [](Alert& a) {
    CHECK(!a.key("Escape"));
    CHECK(a.key("Return"));
  });
  // The page's confirmation has "Отмена" first: Return is its key, and Escape has none.
  w.answer("Tessera", [](Alert& a) {
    CHECK(!a.key("Escape"));
    CHECK(a.key("Return"));
  });
  w.at(1, [&] {
    standin::web::alertFromPage(w, "Готово.");
    standin::web::confirmFromPage(w, "Удалить альбом?");
  });
  w.atEnd([&] {
    CHECK(w.logged("pressed: Готово"));
    CHECK(w.logged("page confirm answered: no"));
  });
}

// While a dialog runs, the menu items aimed at the app and the main window's close button do
// nothing; afterwards they work again.
SCENARIO(menus_and_the_window_wait_for_a_running_dialog) {
  w.preset("AskedAutomaticUpdates", true);
  w.answer("Подключить Tessera", [&](Alert& a) {
    w.clickMenu("Выбрать сервер…");
    w.pressKey("r");
    w.pressKey("q");
    w.closeWindow();
    a.press("Отмена");
  });
  w.answer("Подключить Tessera", "Отмена");
  w.at(1, [&] { w.pressKey(","); });
  w.atEnd([&] {
    CHECK(w.logged("menu item disabled while a dialog runs: Выбрать сервер…"));
    CHECK(w.logged("menu item disabled while a dialog runs: Перезагрузить страницу"));
    CHECK(w.logged("menu item disabled while a dialog runs: Завершить Tessera"));
    CHECK(w.logged("ignored: a dialog runs"));
    CHECK(w.count("alert: Подключить Tessera") == 2);
    CHECK(lineOf(w, "pressed: Отмена") < lineOf(w, "application terminates"));
  });
}

} // namespace dialogs_scenarios
