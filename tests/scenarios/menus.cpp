// The menu bar: its items in order with their actions, keys and targets, and what the keys do.
#include "scenario.h"
#include "standin/webkit/scripted.h"

namespace menus_scenarios {

namespace {

void storedServer(standin::World& w) {
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", std::string("https://nas.local/"));
}

// The lines of "describe menus", in the order the person reads the menus.
std::vector<std::string> menuLines(const standin::World& w) {
  std::vector<std::string> out;
  for (auto& l : w.lines())
    for (auto& prefix : {"Tessera / ", "Подключение / ", "Правка / ", "menu bar item"})
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

} // namespace

SCENARIO(menu_bar_items_in_order) {
  storedServer(w);
  w.at(1, [&] { w.act("describe menus"); });
  w.atEnd([&] {
    CHECK(menuLines(w) ==
          (std::vector<std::string>{
              "Tessera / Проверить обновления приложения… / checkMac: / no key / the "
              "delegate",
              "Tessera / Автоматически устанавливать обновления Mac / autoUpdates: / no "
              "key / the delegate",
              "Tessera / Настройки Touch ID… / accessSettings: / no key / the delegate",
              "Tessera / Завершить Tessera / terminate: / Command-q / the application",
              "Подключение / Выбрать сервер… / chooseServer: / Command-, / the delegate",
              "Подключение / Перезагрузить страницу / reloadServer: / Command-r / the "
              "delegate",
              "Правка / Вырезать / cut: / Command-x / the first responder",
              "Правка / Скопировать / copy: / Command-c / the first responder",
              "Правка / Вставить / paste: / Command-v / the first responder",
              "Правка / Выбрать всё / selectAll: / Command-a / the first responder",
          }));
  });
}

SCENARIO(command_q_ends_the_app) {
  storedServer(w);
  w.at(1, [&] { w.pressKey("q"); });
  w.atEnd([&] {
    CHECK(w.logged("menu: Завершить Tessera"));
    CHECK(w.logged("application terminates"));
    CHECK(!w.logged("the person quits"));
  });
}

// Once the interface is open, Command-comma opens the connect dialog and Command-R reloads.
SCENARIO(command_comma_and_command_r_once_open) {
  storedServer(w);
  w.answer("Подключить Tessera", "Отмена");
  w.at(1, [&] { w.pressKey(","); });
  w.at(2, [&] { w.pressKey("r"); });
  w.atEnd([&] {
    CHECK(w.count("alert: Подключить Tessera") == 1);
    CHECK(w.count("title: Tessera — nas.local") == 2);
  });
}

// The editing keys go to whatever has the keyboard: the page in the window, the field of the
// connect dialog while it is open.
SCENARIO(command_x_c_v_a_reach_the_focused_view) {
  storedServer(w);
  auto editingKeys = [&w] {
    for (const char* key : {"x", "c", "v", "a"})
      w.pressKey(key);
  };
  w.at(1, editingKeys);
  w.answer("Подключить Tessera", [editingKeys](standin::Alert& a) {
    editingKeys();
    a.press("Отмена");
  });
  w.at(2, [&] { w.pressKey(","); });
  w.atEnd([&] {
    for (std::string action : {"cut:", "copy:", "paste:", "selectAll:"}) {
      CHECK(w.count("web view 1 edits: " + action) == 1);
      CHECK(w.count("combo box edits: " + action) == 1);
    }
    CHECK(w.count("menu item disabled") == 0);
  });
}

// A Command key goes to the page first, as WKWebView hands it on: a page that prevents its keydown
// keeps Command-R, Command-comma and Command-Q from the menu, and the menu items still work when
// chosen. The next page has scripts of its own; with no page taking it, the key reaches the menu.
SCENARIO(a_page_that_takes_a_command_key_keeps_it_from_the_menu) {
  storedServer(w);
  w.at(1, [&] {
    standin::web::pageTakesKeys(w, "r,q");
    for (const char* key : {"r", ",", "q"})
      w.pressKey(key);
  });
  w.at(2, [&] {
    CHECK(w.count("title: Tessera — nas.local") == 1);
    CHECK(!w.logged("alert: Подключить Tessera"));
    CHECK(!w.logged("application terminates"));
    w.clickMenu("Перезагрузить страницу"); // a new page, which takes no keys
  });
  w.at(3, [&] { w.pressKey("r"); });
  w.at(4, [&] { w.pressKey("q"); });
  w.atEnd([&] {
    for (std::string key : {"r", ",", "q"}) {
      CHECK(w.logged("web view 1 gets Command-" + key));
      CHECK(w.logged("the page takes Command-" + key));
    }
    CHECK(w.count("title: Tessera — nas.local") == 3);
    CHECK(w.logged("application terminates"));
  });
}

} // namespace menus_scenarios
