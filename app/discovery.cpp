// Servers announced on the local network, listed while the connect dialog is open.
#include "address/address.h"
#include "app/handlers.h"

using namespace bridge;

namespace {

// The connect dialog runs the loop in the modal-panel mode, where a browser and its services are
// silent unless scheduled there too; the common modes hold both that mode and the default one.
void scheduleForDialog(id source) {
  send<void>(source, "scheduleInRunLoop:forMode:", sendClass("NSRunLoop", "mainRunLoop"),
             str("kCFRunLoopCommonModes"));
}

// Whether a service other than `service` lists `address`. The combo box removes every item equal
// to a value, so an address that two services share is listed once and kept while either has it.
bool listedByAnother(id service, const std::string& address) {
  for (auto& [other, listed] : state.services)
    if (other != service && listed == address) return true;
  return false;
}

void list(id service, const std::string& address) {
  if (!listedByAnother(service, address))
    send<void>(state.discoveryCombo, "addItemWithObjectValue:", str(address));
}

void unlist(id service, const std::string& address) {
  if (!address.empty() && !listedByAnother(service, address))
    send<void>(state.discoveryCombo, "removeItemWithObjectValue:", str(address));
}

void forget(id service) {
  send<void>(service, "setDelegate:", static_cast<id>(nullptr));
  send<void>(service, "stop");
  send<void>(service, "release");
}

// The address a service announces in its TXT record under "url", when the gate accepts it.
std::string announcedAddress(id service) {
  id record = send(service, "TXTRecordData");
  if (!record) return "";
  id entries = sendClass("NSNetService", "dictionaryFromTXTRecordData:", record);
  id value = send(entries, "objectForKey:", str("url"));
  // A key without "=" comes as NSNull, not as data.
  if (!value || !yes(value, "isKindOfClass:", objc_getClass("NSData"))) return "";
  id decoded = send(sendClass("NSString", "alloc"), "initWithData:encoding:", value, NSUInteger{4});
  std::string url = text(decoded);
  send<void>(decoded, "release");
  return address::endpoint(url).address;
}

} // namespace

void startDiscovery(id combo) {
  state.discoveryCombo = combo;
  state.browser = makeObj("NSNetServiceBrowser");
  send<void>(state.browser, "setDelegate:", state.delegate);
  scheduleForDialog(state.browser);
  send<void>(state.browser, "searchForServicesOfType:inDomain:", str("_tessera._tcp."),
             str("local."));
}

void stopDiscovery() {
  state.discoveryCombo = nullptr;
  send<void>(state.browser, "setDelegate:", static_cast<id>(nullptr));
  send<void>(state.browser, "stop");
  send<void>(state.browser, "release");
  state.browser = nullptr;
  for (auto& [service, listed] : state.services)
    forget(service);
  state.services.clear();
}

void foundService(id browser, id service, BOOL) {
  if (browser != state.browser || !state.discoveryCombo) return;
  if (!state.services.emplace(service, "").second) return;
  send(service, "retain");
  send<void>(service, "setDelegate:", state.delegate);
  scheduleForDialog(service);
  send<void>(service, "resolveWithTimeout:", 5.0);
}

void removedService(id browser, id service, BOOL) {
  if (browser != state.browser) return;
  auto it = state.services.find(service);
  if (it == state.services.end()) return;
  std::string listed = it->second;
  state.services.erase(it);
  if (state.discoveryCombo) unlist(service, listed);
  forget(service);
}

void resolvedService(id service) {
  auto it = state.services.find(service);
  if (it == state.services.end() || !state.discoveryCombo) return;
  std::string host = text(send(service, "hostName"));
  if (!host.empty() && host.back() == '.') host.pop_back();
  NSInteger port = send<NSInteger>(service, "port");
  if (host.empty() || port < 1 || port > 65535) return;

  std::string hostAndPort = host.find(':') == std::string::npos
                                ? host + ":" + std::to_string(port)
                                : "[" + host + "]:" + std::to_string(port);
  std::string address = announcedAddress(service);
  if (address.empty()) address = "https://" + address::hostEscape(hostAndPort);

  if (address == it->second) return;
  unlist(service, it->second);
  it->second = address;
  list(service, address);
}
