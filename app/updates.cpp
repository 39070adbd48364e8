// The title-bar badge, the releases dialog and the updater's callbacks.
#include "address/address.h"
#include "app/alerts.h"
#include "app/handlers.h"
#include "app/names.h"

using namespace bridge;

void updateBadge() {
  const std::string& mac = state.macUpdateVersion;
  const std::string& server = state.serverUpdateVersion;
  std::string title = !mac.empty() && !server.empty() ? "2 обновления"
                      : !mac.empty()                  ? "Обновление для Mac · " + mac
                      : !server.empty() ? "Обновление сервера · " + server
                                        : "";
  send<void>(state.updateButton, "setHidden:", static_cast<BOOL>(title.empty() ? YES : NO));
  if (title.empty()) return; // the hidden badge keeps its last title
  send<void>(state.updateButton, "setTitle:", str(title));
  send<void>(state.updateButton, "sizeToFit");
}

void showReleases() {
  if (!state.opened || state.serverUpdateVersion.empty()) {
    checkMac();
    return;
  }
  std::string info = "Приложение обновляется на этом Mac. Сервер " +
                     address::shownHost(state.serverURL, true) +
                     " используется всеми подключёнными пользователями.";
  std::string server = "Сервер · " + state.serverUpdateVersion;
  // The buttons as shown decide: an updater callback while the dialog is open changes the
  // versions, not what the person pressed.
  bool macShown = !state.macUpdateVersion.empty();
  id dialog = macShown ? alert("Обновления Tessera", info,
                               {"Позже", "Приложение для Mac · " + state.macUpdateVersion, server})
                       : alert("Обновления Tessera", info, {"Позже", server});
  NSInteger result = send<NSInteger>(dialog, "runModal");
  if (result == NSAlertFirstButtonReturn) return;
  if (result == NSAlertSecondButtonReturn && macShown) {
    checkMac();
    return;
  }
  id page = sendClass("NSURL", "URLWithString:",
                      str(address::serverPage(state.serverURL, "account/settings/updates/")));
  if (!page) return; // an older system makes no URL of some addresses the gate accepts
  send(state.webView, "loadRequest:", sendClass("NSURLRequest", "requestWithURL:", page));
}

void checkMac() {
  send<void>(state.updaterController, "checkForUpdates:", state.delegate);
}

// The update item is greyed while the updater cannot take a check (one it runs by itself): a
// press then would be dropped without a word. The delegate's other items are always there.
BOOL itemEnabled(id item) {
  if (std::string_view(sel_getName(send<SEL>(item, "action"))) != selectors::checkMac) return YES;
  return yes(state.updater, "canCheckForUpdates") ? YES : NO;
}

void foundMacUpdate(id item) {
  // The version comes from the update feed, outside the app: shown only as plain text.
  state.macUpdateVersion = address::shownText(text(send(item, "displayVersionString")));
  updateBadge();
}

void noMacUpdate() {
  state.macUpdateVersion.clear();
  updateBadge();
}
