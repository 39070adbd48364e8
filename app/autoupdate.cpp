// Whether the updater installs app updates by itself: asked once, then toggled from the menu.
#include "app/alerts.h"
#include "app/handlers.h"
#include "app/names.h"

using namespace bridge;

namespace {

constexpr NSInteger NSControlStateValueOff = 0;
constexpr NSInteger NSControlStateValueOn = 1;

} // namespace

void refreshPref() {
  bool on = yes(state.updater, "automaticallyDownloadsUpdates");
  send<void>(state.autoUpdateItem,
             "setState:", on ? NSControlStateValueOn : NSControlStateValueOff);
}

void offerAuto() {
  id a = alert("Устанавливать обновления Tessera для Mac автоматически?",
               "Приложение скачает подписанный выпуск и установит его при обычном выходе. Чтобы "
               "перезапустить приложение раньше, вы подтвердите это отдельно. Выбор можно изменить "
               "в меню Tessera.",
               {"Позже", "Включить"});
  bool enable = send<NSInteger>(a, "runModal") == NSAlertSecondButtonReturn;
  send<void>(state.updater,
             "setAutomaticallyDownloadsUpdates:", static_cast<BOOL>(enable ? YES : NO));
  remember(keys::askedAutomaticUpdates, true);
  refreshPref();
}

void toggleAuto() {
  if (yes(state.updater, "automaticallyDownloadsUpdates")) {
    send<void>(state.updater, "setAutomaticallyDownloadsUpdates:", static_cast<BOOL>(NO));
    refreshPref();
  } else {
    offerAuto();
  }
}
