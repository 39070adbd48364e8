// The lock at launch and the Touch ID settings that switch it on and off.
#include "app/alerts.h"
#include "app/handlers.h"
#include "app/names.h"

#include <memory>

using namespace bridge;

namespace {

// What an evaluation admits: Touch ID only, or Touch ID and the Mac's password too.
constexpr NSInteger LAPolicyDeviceOwnerAuthenticationWithBiometrics = 1;
constexpr NSInteger LAPolicyDeviceOwnerAuthentication = 2;

// A reference to the context held by the reply block: LocalAuthentication ends an evaluation
// whose context is freed, so the context must outlive the evaluation. The framework drops its
// copy of the block after replying, which gives the reference back.
struct HeldContext {
  id context;
  explicit HeldContext(id c) : context(send(c, "retain")) {}
  HeldContext(const HeldContext&) = delete;
  HeldContext& operator=(const HeldContext&) = delete;
  ~HeldContext() { send<void>(context, "release"); }
};

} // namespace

void authenticate(const std::string& reason, const char* success, const char* failure,
                  NSInteger policy) {
  id context = makeObj("LAContext");
  auto held = std::make_shared<HeldContext>(context);
  std::string yesName = success, noName = failure;
  // Runs on a thread of LocalAuthentication's: it changes nothing and hands the answer to the
  // main thread. Every NO counts as failure, whatever the error says.
  Block reply = makeBlock<void, BOOL, id>([held, yesName, noName](BOOL ok, id) {
    const std::string& name = ok ? yesName : noName;
    send<void>(state.delegate, "performSelectorOnMainThread:withObject:waitUntilDone:",
               sel_registerName(name.c_str()), static_cast<id>(nullptr), static_cast<BOOL>(NO));
  });
  send<void>(context, "evaluatePolicy:localizedReason:reply:", policy, str(reason), reply);
  releaseBlock(reply);
  send<void>(context, "release");
}

void locked() {
  if (state.opened) return;
  id a = alert("Открыть Tessera", "Подтвердите вход на этом Mac.",
               {"Touch ID", "Пароль Mac", "Выйти"});
  NSInteger result = send<NSInteger>(a, "runModal");
  if (result == NSAlertThirdButtonReturn) {
    send<void>(state.app, "terminate:", static_cast<id>(nullptr));
    return;
  }
  authenticate("Открыть Tessera на этом Mac", selectors::unlocked, selectors::denied,
               result == NSAlertSecondButtonReturn
                   ? LAPolicyDeviceOwnerAuthentication
                   : LAPolicyDeviceOwnerAuthenticationWithBiometrics);
}

bool biometricsAvailable() {
  id context = makeObj("LAContext");
  bool available =
      yes(context, "canEvaluatePolicy:error:", LAPolicyDeviceOwnerAuthenticationWithBiometrics,
          static_cast<void*>(nullptr));
  send<void>(context, "release");
  return available;
}

void touchSettings() {
  if (!state.opened) return;
  bool biometrics = biometricsAvailable();

  if (flag(keys::protectApplication)) {
    // Switching off asks for no confirmation, and works also where Touch ID has gone.
    id a = alert("Вход в приложение через Touch ID",
                 "При следующем запуске можно будет открыть приложение без подтверждения на этом "
                 "Mac.",
                 {"Отмена", "Выключить"});
    if (send<NSInteger>(a, "runModal") == NSAlertSecondButtonReturn)
      remember(keys::protectApplication, false);
  } else if (biometrics) {
    id a = alert("Включить Touch ID для приложения?",
                 "При следующем запуске Mac запросит подтверждение до открытия Tessera.",
                 {"Позже", "Включить"});
    // Touch ID only: the Mac's password cannot stand in for the finger that will open the app.
    if (send<NSInteger>(a, "runModal") == NSAlertSecondButtonReturn)
      authenticate("Включить защиту приложения", selectors::enableTouch, selectors::keepTouch,
                   LAPolicyDeviceOwnerAuthenticationWithBiometrics);
  } else {
    message("Touch ID недоступен", "Настройте Touch ID в Системных настройках macOS.");
  }
}

void enableTouch() {
  remember(keys::protectApplication, true);
}

void keepTouch() {}
