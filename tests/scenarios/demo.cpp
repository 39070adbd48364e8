// The demonstration that scripts/run.sh plays: a first launch from the question to the server's
// page, then the person switches the Touch ID lock on for the next launch.
#include "scenario.h"

namespace demo_scenarios {

using Auth = standin::World::Authentication;

SCENARIO(demo) {
  w.answer("Устанавливать обновления Tessera для Mac автоматически?", "Включить", 2);
  w.answer(
      "Подключить Tessera",
      [](standin::Alert& a) {
        a.type("nas.local");
        a.press("Подключиться");
      },
      3);
  w.at(8, [&] { w.clickMenu("Настройки Touch ID…"); });
  w.answer("Включить Touch ID для приложения?", "Включить", 2);
  w.nextAuthentication(Auth::Succeeds, 2);
  w.atEnd([&] { CHECK(w.storedFlag("ProtectApplication")); });
}

} // namespace demo_scenarios
