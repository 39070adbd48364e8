// Servers announced on the local network, listed while the connect dialog is open.
#include "address/address.h"
#include "app/handlers.h"

using namespace bridge;

size_t ServiceHash::operator()(id service) const {
  return send<NSUInteger>(service, "hash");
}

bool ServiceEqual::operator()(id a, id b) const {
  return a == b || yes(a, "isEqual:", b);
}

namespace {

constexpr NSUInteger NSUTF8StringEncoding = 4;

// The connect dialog runs the loop in the modal-panel mode, where a browser and its services are
// silent unless scheduled there too; the common modes hold both that mode and the default one.
// The run loop knows the common-modes marker by identity, so it must be Foundation's own object.
void scheduleForDialog(id source) {
  id common = constant("NSRunLoopCommonModes");
  if (!common) return;
  send<void>(source, "scheduleInRunLoop:forMode:", sendClass("NSRunLoop", "mainRunLoop"), common);
}

// The combo box removes every item equal to a value, so an address that several services share is
// listed once and kept while any of them has it. Counting per address keeps each change as cheap
// with ten thousand services announced as with one.
void list(const std::string& address) {
  if (address.empty()) return;
  if (state.listed[address]++ == 0)
    send<void>(state.discoveryCombo, "addItemWithObjectValue:", str(address));
}

void unlist(const std::string& address) {
  auto it = state.listed.find(address);
  if (it == state.listed.end() || --it->second > 0) return;
  state.listed.erase(it);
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
  // Data that is no TXT record at all fails Foundation's assertion instead of giving nil.
  if (!record || send<NSUInteger>(record, "length") == 0) return "";
  id entries = sendClass("NSNetService", "dictionaryFromTXTRecordData:", record);
  id value = send(entries, "objectForKey:", str("url"));
  // A key without "=" comes as NSNull, not as data.
  if (!value || !yes(value, "isKindOfClass:", objc_getClass("NSData"))) return "";
  id decoded =
      send(sendClass("NSString", "alloc"), "initWithData:encoding:", value, NSUTF8StringEncoding);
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
  state.listed.clear();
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
  id found = it->first; // the object retained when found, not necessarily this one
  std::string listed = it->second;
  state.services.erase(it);
  if (state.discoveryCombo) unlist(listed);
  forget(found);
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
  // Both the announced and the built address pass the gate; what it refuses is not listed.
  std::string address = announcedAddress(service);
  if (address.empty())
    address = address::endpoint("https://" + address::hostEscape(hostAndPort)).address;

  if (address == it->second) return;
  unlist(it->second);
  it->second = address;
  list(address);
}

void notSearched(id browser, id errors) {
  // dns_sd's kDNSServiceErr_PolicyDenied: the system keeps the program off the local network.
  // Other refusals leave the list empty without a word.
  constexpr NSInteger policyDenied = -65570;
  if (browser != state.browser || !state.discoveryCombo) return;
  id code = send(errors, "objectForKey:", str("NSNetServicesErrorCode"));
  if (send<NSInteger>(code, "integerValue") == policyDenied) showLocalNetworkOff();
}
