// The Touch ID settings: switching the launch lock on takes one Touch ID confirmation, switching
// it off takes none.
#include "scenario.h"

namespace touchid_scenarios {

using namespace bridge;
using Auth = standin::World::Authentication;

namespace {

const char* const switchOff =
    "alert: Вход в приложение через Touch ID — При следующем запуске можно будет открыть "
    "приложение без подтверждения на этом Mac. [Отмена | Выключить]";
const char* const switchOn = "alert: Включить Touch ID для приложения? — При следующем запуске "
                             "Mac запросит подтверждение до открытия Tessera. [Позже | Включить]";
const char* const unavailable = "alert: Touch ID недоступен — Настройте Touch ID в Системных "
                                "настройках macOS. [Готово]";
const char* const settings = "Настройки Touch ID…";

void openServer(standin::World& w) {
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", std::string("https://nas.local/"));
}

} // namespace

// With the lock on, the switch-off dialog comes even where biometrics have gone.
SCENARIO(lock_on_offers_switching_off_even_without_biometrics) {
  openServer(w);
  w.preset("ProtectApplication", true);
  w.answer("Открыть Tessera", "Пароль Mac");
  w.nextAuthentication(Auth::Succeeds);
  w.biometrics(false);
  w.answer("Вход в приложение через Touch ID", "Отмена");
  w.answer("Вход в приложение через Touch ID", "Выключить");
  w.at(1, [&] { w.clickMenu(settings); });
  w.at(2, [&] {
    CHECK(w.storedFlag("ProtectApplication"));
    w.clickMenu(settings);
  });
  w.atEnd([&] {
    CHECK(w.count(switchOff) == 2);
    CHECK(w.count("can evaluate policy 1: no") == 2); // asked every time
    CHECK(w.count("authentication:") == 1);           // the launch only
    CHECK(!w.storedFlag("ProtectApplication"));
    CHECK(w.stored("ProtectApplication"));
  });
}

SCENARIO(lock_off_without_biometrics_only_tells) {
  openServer(w);
  w.biometrics(false);
  w.answer("Touch ID недоступен", "Готово");
  w.at(1, [&] { w.clickMenu(settings); });
  w.atEnd([&] {
    CHECK(w.logged(unavailable));
    CHECK(w.count("alert: ") == 1);
    CHECK(!w.stored("ProtectApplication"));
  });
}

// Switching on: "Позже" does nothing; a failed confirmation leaves the lock off; YES is stored
// only once Touch ID (policy 1, never the password) has confirmed.
SCENARIO(switching_on_takes_a_touch_id_confirmation) {
  openServer(w);
  w.answer("Включить Touch ID для приложения?", "Позже");
  w.answer("Включить Touch ID для приложения?", "Включить");
  w.nextAuthentication(Auth::Fails);
  w.answer("Включить Touch ID для приложения?", "Включить");
  w.nextAuthentication(Auth::Succeeds, 5);
  w.at(1, [&] { w.clickMenu(settings); });
  w.at(2, [&] { w.clickMenu(settings); });
  w.at(3, [&] {
    CHECK(!w.stored("ProtectApplication"));
    w.clickMenu(settings);
  });
  w.at(4, [&] { CHECK(!w.stored("ProtectApplication")); }); // still confirming
  w.atEnd([&] {
    CHECK(w.count(switchOn) == 3);
    CHECK(w.count("authentication: policy 1 — Включить защиту приложения") == 2);
    CHECK(w.count("authentication: policy 2") == 0);
    CHECK(w.logged("authentication fails"));
    CHECK(w.logged("authentication succeeds"));
    CHECK(w.storedFlag("ProtectApplication"));
  });
}

// The first offer after sign-in runs the same dialog.
SCENARIO(first_touch_opens_the_same_dialog) {
  openServer(w);
  w.answer("Включить Touch ID для приложения?", "Позже");
  w.at(1, [&] {
    id delegate = send(sendClass("NSApplication", "sharedApplication"), "delegate");
    send<void>(delegate, "firstTouch:", static_cast<id>(nullptr));
  });
  w.atEnd([&] {
    CHECK(w.logged(switchOn));
    CHECK(!w.stored("ProtectApplication"));
  });
}

} // namespace touchid_scenarios
