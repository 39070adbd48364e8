// Choosing the server and opening it.
#include "address/address.h"
#include "app/alerts.h"
#include "app/handlers.h"
#include "app/names.h"

using namespace bridge;

namespace {

// The URL to load for an address string. A stored value edited by hand into something the gate
// would not have printed gives none, and nothing loads: the program judges the value itself,
// since URLWithString: refuses such text only on older systems and repairs it into some URL on
// newer ones. A value that is not text (stored bytes that are not UTF-8) gives none either.
id addressURL(const std::string& address) {
  if (address::endpoint(address).address != address) return nullptr;
  id text = str(address);
  return text ? sendClass("NSURL", "URLWithString:", text) : nullptr;
}

constexpr NSInteger NSModalResponseAbort = -1001;

// The connect dialog with its combo box, showing `typed`; answers the text typed or picked, or
// nothing when the person cancelled. When the local network turns out to be off while it is
// open, it comes back at once saying so, with the text kept and a way to the settings.
bool askAddress(std::string& typed) {
  for (;;) {
    std::string info = "Введите адрес, по которому вы открываете свой Tessera в браузере.";
    if (state.localNetworkRefused) info += std::string("\n\n") + localNetworkOff;
    id dialog =
        state.localNetworkRefused
            ? alert("Подключить Tessera", info, {"Подключиться", "Отмена", "Открыть настройки…"})
            : alert("Подключить Tessera", info, {"Подключиться", "Отмена"});
    id combo = send(send(sendClass("NSComboBox", "alloc"), "initWithFrame:", rect{0, 0, 360, 26}),
                    "autorelease");
    send<void>(combo, "setPlaceholderString:", str("HTTPS-адрес или сервер из списка"));
    id current = str(typed); // nil for a stored value that is not text
    send<void>(combo, "setStringValue:", current ? current : str(""));
    send<void>(dialog, "setAccessoryView:", combo);
    send<void>(send(dialog, "window"), "setInitialFirstResponder:", combo);

    state.dialogSaysRefused = state.localNetworkRefused;
    startDiscovery(combo);
    NSInteger result = send<NSInteger>(dialog, "runModal");
    stopDiscovery();
    std::string shown = text(send(combo, "stringValue"));
    if (result == NSModalResponseAbort && state.localNetworkRefused && !state.dialogSaysRefused) {
      typed = shown;
      continue;
    }
    if (result == NSAlertThirdButtonReturn && state.localNetworkRefused) {
      openPrivacySettings();
      typed = shown;
      continue;
    }
    if (result != NSAlertFirstButtonReturn) return false;
    typed = shown;
    return true;
  }
}

} // namespace

void chooseAddress() {
  if (!state.opened) return;
  address::Endpoint accepted;
  state.localNetworkRefused = false; // each use of the dialog finds out afresh
  for (;;) {
    std::string typed = state.serverURL;
    if (!askAddress(typed)) return;
    accepted = address::endpoint(typed);
    if (accepted.error.empty()) break;
    message("Проверьте адрес", accepted.error);
  }
  const std::string& chosen = accepted.address;
  if (chosen != state.serverURL && !state.serverURL.empty()) {
    send<void>(state.webView, "stopLoading");
    makeWeb();
  }
  state.serverUpdateVersion.clear();
  updateBadge();
  state.serverURL = chosen;
  send<void>(state.defaults, "setObject:forKey:", str(chosen), str(keys::installationURL));
  openServer();
}

void showLocalNetworkOff() {
  state.localNetworkRefused = true;
  // The dialog on screen cannot grow a line: it ends and comes back with it.
  if (!state.dialogSaysRefused) send<void>(state.app, "abortModal");
}

void openServer() {
  if (!state.opened) return;
  state.refusedCertificates.clear(); // opened anew: a refused certificate is asked about again
  if (state.serverURL.empty()) {
    chooseAddress();
    return;
  }
  id url = addressURL(state.serverURL);
  // The host as a person reads it, from the address itself: the system's host of the URL would
  // decode escapes into characters that hide or reorder the name.
  std::string host = url ? address::shownHost(state.serverURL, false) : "";
  send<void>(state.window, "setTitle:", str("Tessera — " + host));
  if (!url) return;
  send(state.webView, "loadRequest:", sendClass("NSURLRequest", "requestWithURL:", url));
}

void showServer() {
  if (state.opened) return;
  state.opened = true;
  state.serverURL = text(send(state.defaults, "stringForKey:", str(keys::installationURL)));
  makeWeb();
  openServer();
  sendClass("NSTimer", "scheduledTimerWithTimeInterval:target:selector:userInfo:repeats:", 15.0,
            state.delegate, sel_registerName(selectors::probe), static_cast<id>(nullptr),
            static_cast<BOOL>(YES));
}
