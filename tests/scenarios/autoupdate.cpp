// Automatic installation of app updates: asked once, then switched from the check-mark item, whose
// mark always shows what the updater reports.
#include "scenario.h"

namespace autoupdate_scenarios {

using namespace bridge;

namespace {

const char* const question = "Устанавливать обновления Tessera для Mac автоматически?";
const char* const questionLine =
    "alert: Устанавливать обновления Tessera для Mac автоматически? — Приложение скачает "
    "подписанный выпуск и установит его при обычном выходе. Чтобы перезапустить приложение "
    "раньше, вы подтвердите это отдельно. Выбор можно изменить в меню Tessera. [Позже | Включить]";
const char* const automatic = "Автоматически устанавливать обновления Mac";
// Where the updater keeps its setting across launches.
const char* const updaterKey = "SUAutomaticallyUpdate";

// The state of the menu item with this title: 1 checked, 0 not; -1 when there is no such item.
NSInteger mark(const std::string& title) {
  id bar = send(sendClass("NSApplication", "sharedApplication"), "mainMenu");
  for (NSInteger i = 0; i < send<NSInteger>(bar, "numberOfItems"); i++) {
    id menu = send(send(bar, "itemAtIndex:", i), "submenu");
    for (NSInteger j = 0; j < send<NSInteger>(menu, "numberOfItems"); j++) {
      id item = send(menu, "itemAtIndex:", j);
      if (text(send(item, "title")) == title) return send<NSInteger>(item, "state");
    }
  }
  return -1;
}

} // namespace

// Whatever the updater did before, "Позже" switches it off; the question is not asked again.
SCENARIO_N(later_switches_automatic_installation_off, 2) {
  w.preset("InstallationURL", std::string("https://nas.local/"));
  if (launch == 1) {
    w.preset(updaterKey, true);
    w.answer(question, "Позже");
  }
  w.at(1, [] { CHECK(mark(automatic) == 0); });
  w.atEnd([&w, launch] {
    CHECK(w.count(questionLine) == (launch == 1 ? 1 : 0));
    CHECK(w.storedFlag("AskedAutomaticUpdates"));
    CHECK(!w.storedFlag(updaterKey));
  });
}

// "Включить" switches it on; at the next launch the mark shows what the updater reports even
// where that differs from the answer given.
SCENARIO_N(the_mark_shows_the_updaters_value, 2) {
  w.preset("InstallationURL", std::string("https://nas.local/"));
  if (launch == 1) w.answer(question, "Включить");
  if (launch == 2) w.preset(updaterKey, false);
  w.at(1, [launch] { CHECK(mark(automatic) == (launch == 1 ? 1 : 0)); });
  w.atEnd([&w, launch] {
    CHECK(w.count("alert: ") == (launch == 1 ? 1 : 0));
    CHECK(w.storedFlag("AskedAutomaticUpdates"));
    CHECK(w.storedFlag(updaterKey) == (launch == 1));
  });
}

// A checked item switches off at once without a dialog; an unchecked one asks the question.
SCENARIO(the_check_mark_item) {
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", std::string("https://nas.local/"));
  w.preset(updaterKey, true);
  w.answer(question, "Позже");
  w.answer(question, "Включить");
  w.at(1, [&] {
    CHECK(mark(automatic) == 1);
    w.clickMenu(automatic);
    CHECK(mark(automatic) == 0);
    CHECK(!w.storedFlag(updaterKey));
    CHECK(w.count("alert: ") == 0);
  });
  w.at(2, [&] {
    w.clickMenu(automatic);
    CHECK(w.count(questionLine) == 1);
    CHECK(mark(automatic) == 0);
  });
  w.at(3, [&] {
    w.clickMenu(automatic);
    CHECK(w.count(questionLine) == 2);
    CHECK(mark(automatic) == 1);
    CHECK(w.storedFlag(updaterKey));
  });
}

// The bundle lets the updater check by itself, so it never puts a permission question of its own
// beside the one above: not at the first launch, nor at the second, where it would otherwise ask.
SCENARIO_N(the_updater_asks_no_question_of_its_own, 2) {
  w.preset("InstallationURL", std::string("https://nas.local/"));
  if (launch == 1) w.answer(question, "Позже");
  w.atEnd([&w] {
    CHECK(w.count("updater asks") == 0);
    CHECK(!w.logged("updater: no automatic checks"));
  });
}

// The updater has one window for the checks the person asks for. From the press until that
// window shows, the update item is greyed (the program asks the updater, as AppKit asks it before
// the menu opens); from then on a press, or the badge, brings the window forward. Once the person
// has closed it, the next press checks again.
SCENARIO(a_check_while_one_runs_is_ignored) {
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", std::string("https://nas.local/"));
  const char* const check = "Проверить обновления приложения…";
  // Played after this function has returned: nothing of its frame may be captured by reference.
  w.at(1, [&w, check] {
    w.clickMenu(check);
    w.act("describe menus");
    w.clickMenu(check);
    CHECK(w.count("updater: check for updates") == 1);
    CHECK(w.logged(std::string("menu item disabled: ") + check));
    CHECK(w.logged(std::string("Tessera / ") + check +
                   " / checkMac: / no key / the delegate / greyed"));
  });
  w.at(2, [&w, check] {
    CHECK(w.logged("updater shows its window"));
    w.clickMenu(check);
    w.act("updater finds nothing");
    w.clickMenu(check);
    CHECK(w.count("updater: its window comes to the front") == 2);
    CHECK(w.count("updater: check for updates") == 1);
    w.act("updater window closed");
    w.act("describe menus");
    w.clickMenu(check);
    CHECK(w.count("updater: check for updates") == 2);
    // Greyed the first time only.
    CHECK(w.count(std::string("Tessera / ") + check + " / checkMac: / no key / the delegate") == 2);
    CHECK(w.count(std::string("Tessera / ") + check +
                  " / checkMac: / no key / the delegate / greyed") == 1);
  });
}

} // namespace autoupdate_scenarios
