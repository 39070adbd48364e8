// Return and Escape in alerts: the key equivalents NSAlert gives its buttons, and the ones the
// program's alert helper adds. A key no button has answers nothing; the alert stays open.
#include "app/alerts.h"
#include "bridge/bridge.h"
#include "standin/foundation/object.h"
#include "standin/foundation/world.h"

#include <gtest/gtest.h>

namespace alert_keys_test {

using namespace bridge;

namespace {

struct Case {
  bool byProgram; // built by the program's alert helper, or as plain NSAlert calls
  std::vector<std::string> buttons;
  const char* key;
  long answers; // the result, or 0 when the key answers nothing
};

TEST(AlertKeys, ReturnIsTheFirstButton_EscapeOnlyACancelButton) {
  const Case cases[] = {
      // AppKit's own: Escape goes to "Cancel" in AppKit's language only, never to "Отмена".
      {false, {"OK", "Cancel"}, "Escape", NSAlertSecondButtonReturn},
      {false, {"OK", "Cancel"}, "Return", NSAlertFirstButtonReturn},
      {false, {"Подключиться", "Отмена"}, "Escape", 0},
      {false, {"Cancel", "OK"}, "Escape", 0},
      {false, {"Cancel", "OK"}, "Return", NSAlertFirstButtonReturn},
      // The program's: a later "Отмена" takes Escape; a first one keeps Return.
      {true, {"Подключиться", "Отмена"}, "Escape", NSAlertSecondButtonReturn},
      {true, {"Подключиться", "Отмена"}, "Return", NSAlertFirstButtonReturn},
      {true, {"Отмена", "Подтвердить"}, "Escape", 0},
      {true, {"Отмена", "Подтвердить"}, "Return", NSAlertFirstButtonReturn},
      {true, {"Touch ID", "Пароль Mac", "Выйти"}, "Escape", 0},
      {true, {"Готово"}, "Escape", 0},
  };
  standin::pushPool();
  for (const Case& c : cases) {
    id a;
    if (c.byProgram) {
      std::vector<std::string> titles = c.buttons;
      a = titles.size() == 1   ? alert("Вопрос", "", {titles[0]})
          : titles.size() == 2 ? alert("Вопрос", "", {titles[0], titles[1]})
                               : alert("Вопрос", "", {titles[0], titles[1], titles[2]});
    } else {
      a = send(makeObj("NSAlert"), "autorelease");
      send<void>(a, "setMessageText:", str("Вопрос"));
      for (auto& t : c.buttons)
        send(a, "addButtonWithTitle:", str(t));
    }
    long answered = -1;
    standin::world().answer("Вопрос", [&](standin::Alert& shown) {
      answered = shown.key(c.key) ? shown.result : 0;
      if (!answered) shown.press(shown.buttons.back()); // the alert stayed: a click ends it
    });
    long result = send<long>(a, "runModal");
    std::string what =
        std::string(c.byProgram ? "program" : "NSAlert") + " " + c.buttons[0] + "…, " + c.key;
    EXPECT_EQ(answered, c.answers) << what;
    if (answered) {
      EXPECT_EQ(result, answered) << what;
    }
  }
  standin::popPool();
}

} // namespace

} // namespace alert_keys_test
