// Whether the updater installs app updates by itself: asked once, then toggled from the menu.
#include "app/handlers.h"

using namespace bridge;

void refreshPref() {
  bool on = yes(state.updater, "automaticallyDownloadsUpdates");
  send<void>(state.autoUpdateItem, "setState:", NSInteger{on ? 1 : 0});
}

void offerAuto() {
  id a = alert("Устанавливать обновления Tessera для Mac автоматически?",
               "Приложение скачает подписанный выпуск и установит его при обычном выходе. Чтобы "
               "перезапустить приложение раньше, вы подтвердите это отдельно. Выбор можно изменить "
               "в меню Tessera.",
               {"Позже", "Включить"});
  bool enable = send<NSInteger>(a, "runModal") == secondButton;
  send<void>(state.updater,
             "setAutomaticallyDownloadsUpdates:", static_cast<BOOL>(enable ? YES : NO));
  remember("AskedAutomaticUpdates", true);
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
