// The lock at launch and the Touch ID settings that switch it on and off.
#include "app/handlers.h"

#include <memory>

using namespace bridge;

namespace {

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
  if (result == thirdButton) {
    send<void>(state.app, "terminate:", static_cast<id>(nullptr));
    return;
  }
  // The Mac's password (policy 2) also admits Touch ID; policy 1 admits Touch ID only.
  authenticate("Открыть Tessera на этом Mac",
               "unlocked:", "denied:", result == secondButton ? NSInteger{2} : NSInteger{1});
}

void touchSettings() {
  if (!state.opened) return;
  id context = makeObj("LAContext");
  bool biometrics =
      yes(context, "canEvaluatePolicy:error:", NSInteger{1}, static_cast<void*>(nullptr));
  send<void>(context, "release");

  if (flag("ProtectApplication")) {
    // Switching off asks for no confirmation, and works also where Touch ID has gone.
    id a = alert("Вход в приложение через Touch ID",
                 "При следующем запуске можно будет открыть приложение без подтверждения на этом "
                 "Mac.",
                 {"Отмена", "Выключить"});
    if (send<NSInteger>(a, "runModal") == secondButton) remember("ProtectApplication", false);
  } else if (biometrics) {
    id a = alert("Включить Touch ID для приложения?",
                 "При следующем запуске Mac запросит подтверждение до открытия Tessera.",
                 {"Позже", "Включить"});
    // Touch ID only: the Mac's password cannot stand in for the finger that will open the app.
    if (send<NSInteger>(a, "runModal") == secondButton)
      authenticate("Включить защиту приложения", "enableTouch:", "keepTouch:", 1);
  } else {
    message("Touch ID недоступен", "Настройте Touch ID в Системных настройках macOS.");
  }
}

void enableTouch() {
  remember("ProtectApplication", true);
}

void keepTouch() {}
