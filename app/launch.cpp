// The window, the menu bar and the title-bar badge, made once when the application has launched.
#include "app/handlers.h"
#include "app/names.h"

using namespace bridge;

namespace {

constexpr NSUInteger NSWindowStyleMaskTitled = 1 << 0;
constexpr NSUInteger NSWindowStyleMaskClosable = 1 << 1;
constexpr NSUInteger NSWindowStyleMaskMiniaturizable = 1 << 2;
constexpr NSUInteger NSWindowStyleMaskResizable = 1 << 3;
constexpr NSUInteger NSBackingStoreBuffered = 2;
// A title-bar accessory at the right end of the title bar.
constexpr NSInteger NSLayoutAttributeRight = 2;

id item(id menu, const std::string& title, const char* action, const std::string& key, id target) {
  id it = sendClass("NSMenuItem", "alloc");
  it = send(it, "initWithTitle:action:keyEquivalent:", str(title), sel_registerName(action),
            str(key));
  send<void>(it, "setTarget:", target);
  send<void>(menu, "addItem:", it);
  send<void>(it, "release");
  return it;
}

id submenu(id menu, const std::string& title) {
  id holder = makeObj("NSMenuItem");
  id sub = send(sendClass("NSMenu", "alloc"), "initWithTitle:", str(title));
  send<void>(holder, "setSubmenu:", sub);
  send<void>(menu, "addItem:", holder);
  send<void>(holder, "release");
  send<void>(sub, "release");
  return sub;
}

} // namespace

void launch() {
  id window = send(sendClass("NSWindow", "alloc"),
                   "initWithContentRect:styleMask:backing:defer:", rect{0, 0, 1060, 700},
                   NSWindowStyleMaskTitled | NSWindowStyleMaskClosable |
                       NSWindowStyleMaskMiniaturizable | NSWindowStyleMaskResizable,
                   NSBackingStoreBuffered, static_cast<BOOL>(NO));
  state.window = window;
  send<void>(window, "setReleasedWhenClosed:", static_cast<BOOL>(NO));
  // Its close button asks the delegate first: closing it ends the app, downloads and all.
  send<void>(window, "setDelegate:", state.delegate);
  send<void>(window, "setTitle:", str("Tessera"));
  send<void>(window, "center");

  id mainMenu = makeObj("NSMenu");
  id d = state.delegate;
  id appMenu = submenu(mainMenu, "Tessera");
  item(appMenu, "Проверить обновления приложения…", selectors::checkMac, "", d);
  state.autoUpdateItem =
      item(appMenu, "Автоматически устанавливать обновления Mac", selectors::autoUpdates, "", d);
  item(appMenu, "Настройки Touch ID…", selectors::accessSettings, "", d);
  item(appMenu, "Завершить Tessera", "terminate:", "q", state.app);
  id connection = submenu(mainMenu, "Подключение");
  item(connection, "Выбрать сервер…", selectors::chooseServer, ",", d);
  item(connection, "Перезагрузить страницу", selectors::reloadServer, "r", d);
  id edit = submenu(mainMenu, "Правка");
  item(edit, "Вырезать", "cut:", "x", nullptr);
  item(edit, "Скопировать", "copy:", "c", nullptr);
  item(edit, "Вставить", "paste:", "v", nullptr);
  item(edit, "Выбрать всё", "selectAll:", "a", nullptr);
  send<void>(state.app, "setMainMenu:", mainMenu);
  send<void>(mainMenu, "release");

  state.updateButton =
      sendClass("NSButton", "buttonWithTitle:target:action:", str("Обновление для Mac"), d,
                sel_registerName(selectors::showReleases));
  send<void>(state.updateButton, "sizeToFit");
  send<void>(state.updateButton, "setHidden:", static_cast<BOOL>(YES));
  id accessory = makeObj("NSTitlebarAccessoryViewController");
  send<void>(accessory, "setLayoutAttribute:", NSLayoutAttributeRight);
  send<void>(accessory, "setView:", state.updateButton);
  send<void>(window, "addTitlebarAccessoryViewController:", accessory);
  send<void>(accessory, "release");

  state.updaterController =
      send(sendClass("SPUStandardUpdaterController", "alloc"),
           "initWithStartingUpdater:updaterDelegate:userDriverDelegate:", static_cast<BOOL>(NO), d,
           static_cast<id>(nullptr));
  state.updater = send(state.updaterController, "updater");
  send<void>(state.updaterController, "startUpdater");
  refreshPref();

  send<void>(window, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
  send<void>(state.app, "activateIgnoringOtherApps:", static_cast<BOOL>(YES));
  if (!flag(keys::askedAutomaticUpdates)) offerAuto();
  if (flag(keys::protectApplication))
    locked();
  else
    showServer();
}
