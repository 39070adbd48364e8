// NSNetServiceBrowser and NSNetService over the scripted local network. Both are run loop sources:
// what they have to tell their delegate waits until the main loop runs in a mode they are
// scheduled in. Made on the main thread they are scheduled in its default mode only, as on macOS,
// so without more they say nothing while a modal dialog runs. Neither the browser nor a service
// keeps the services it reports alive: whoever wants one must retain it. Every report comes with
// a new service object, equal (same name, type and domain) to those reported before for that
// service, so only equality tells that a removed service is one that was found.
#include "standin/foundation/defaults.h"
#include "standin/foundation/runloop.h"
#include "standin/foundation/strings.h"
#include "standin/foundation/world.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>

namespace standin {
namespace {

const char* const browsedType = "_tessera._tcp.";
const char* const browsedDomain = "local.";

// What the network knows of one named service.
struct Announcement {
  bool present = false;
  bool resolvable = false;
  bool ordered = false; // in Network::order
  ServiceRecord record;
};

struct Network {
  std::map<std::string, Announcement> services;
  std::vector<std::string> order;                // names in the order they were first announced
  std::vector<id> browsers;                      // searching for the browsed type, not retained
  std::map<std::string, std::set<id>> resolving; // by name: resolutions running, not retained
};

Network& net() {
  static auto* n = new Network;
  return *n;
}

// A run loop source: its queue is delivered one item per loop event, in its modes only.
struct Source : Object {
  unsigned modes = DefaultMode;
  std::deque<std::function<void()>> queue;
  uint64_t wake = 0;
  ~Source() override {
    if (wake) cancel(wake);
  }
};

void arm(id self);

void deliver(id self) {
  auto& s = stateOf<Source>(self);
  s.wake = 0;
  if (s.queue.empty()) return;
  auto item = std::move(s.queue.front());
  s.queue.pop_front();
  Ref keep(self); // the run loop holds a source while it calls out
  item();
  arm(self);
}

void arm(id self) {
  auto& s = stateOf<Source>(self);
  if (s.wake) cancel(s.wake);
  s.wake = 0;
  if (s.queue.empty() || !s.modes) return;
  s.wake = schedule(now(), s.modes, [self] { deliver(self); });
}

void post(id self, std::function<void()> item) {
  stateOf<Source>(self).queue.push_back(std::move(item));
  arm(self);
}

void clear(id self) {
  stateOf<Source>(self).queue.clear();
  arm(self);
}

void scheduleIn(id self, id runLoop, id mode, bool add) {
  requireMainThread("scheduling a network source");
  if (runLoop != mainRunLoop()) fail("a network source scheduled in a run loop that never runs");
  auto& s = stateOf<Source>(self);
  unsigned m = modesNamed(mode);
  s.modes = add ? (s.modes | m) : (s.modes & ~m);
  arm(self);
}

bool answers(id delegate, const char* selector) {
  return delegate && bridge::yes(delegate, "respondsToSelector:", sel_registerName(selector));
}

// NSNetService

void stopResolving(const std::string& name, id service) {
  auto it = net().resolving.find(name);
  if (it == net().resolving.end()) return;
  it->second.erase(service);
  if (it->second.empty()) net().resolving.erase(it);
}

struct ServiceState : Source {
  std::string name;
  id delegate = nullptr; // not retained, as Foundation holds it
  bool resolving = false, resolved = false;
  uint64_t timeout = 0;
  ServiceRecord record;
  ~ServiceState() override {
    if (timeout) cancel(timeout);
    stopResolving(name, self);
  }
};

ServiceState& service(id self) {
  return stateOf<ServiceState>(self);
}

BOOL serviceIsEqual(id self, SEL, id other) {
  if (self == other) return YES;
  if (!other || !bridge::yes(other, "isKindOfClass:", objc_getClass("NSNetService"))) return NO;
  return service(self).name == service(other).name ? YES : NO; // one type and domain here
}
NSUInteger serviceHash(id self, SEL) {
  return std::hash<std::string>{}(service(self).name);
}

// A new autoreleased service object for the named service, as a browser reports it.
id makeService(const std::string& name) {
  id s = bridge::sendClass("NSNetService", "new");
  service(s).name = name;
  return autoreleaseObject(s);
}

void postResolution(id self, const ServiceRecord& record) {
  post(self, [self, record] {
    auto& s = service(self);
    s.record = record;
    s.resolved = true;
    if (answers(s.delegate, "netServiceDidResolveAddress:"))
      bridge::send<void>(s.delegate, "netServiceDidResolveAddress:", self);
  });
}

void endResolution(id self) {
  auto& s = service(self);
  s.resolving = false;
  if (s.timeout) cancel(s.timeout);
  s.timeout = 0;
  stopResolving(s.name, self);
}

void resolveWithTimeout(id self, SEL, double timeout) {
  requireMainThread("-[NSNetService resolveWithTimeout:]");
  auto& s = service(self);
  if (s.resolving) return; // the one running goes on
  s.resolving = true;
  net().resolving[s.name].insert(self);
  world().log("dns-sd: resolving " + s.name);
  s.timeout = schedule(
      now() + timeout, CommonModes,
      [self] {
        service(self).timeout = 0;
        bool resolved = service(self).resolved;
        endResolution(self);
        post(self, [self, resolved] {
          id d = service(self).delegate;
          if (resolved && answers(d, "netServiceDidStop:"))
            bridge::send<void>(d, "netServiceDidStop:", self);
          if (!resolved && answers(d, "netService:didNotResolve:"))
            bridge::send<void>(d, "netService:didNotResolve:", self, static_cast<id>(nullptr));
        });
      },
      Keep::Passive);
  auto it = net().services.find(s.name);
  if (it != net().services.end() && it->second.present && it->second.resolvable)
    postResolution(self, it->second.record);
}

void serviceStop(id self, SEL) {
  endResolution(self);
  clear(self);
}

void serviceSetDelegate(id self, SEL, id delegate) {
  service(self).delegate = delegate;
}
id serviceDelegate(id self, SEL) {
  return service(self).delegate;
}

id hostName(id self, SEL) {
  auto& s = service(self);
  return s.resolved ? makeString(s.record.host) : nullptr;
}

NSInteger port(id self, SEL) {
  auto& s = service(self);
  return s.resolved ? s.record.port : -1;
}

// The TXT record as DNS carries it: each string prefixed with its length, or the bytes the
// network sent when they are not such a record.
id txtRecordData(id self, SEL) {
  auto& s = service(self);
  if (!s.resolved) return nullptr;
  if (s.record.wire) return makeData(*s.record.wire);
  std::string wire;
  for (auto& entry : s.record.txt) {
    if (entry.size() > 255) fail("a TXT record string longer than 255 bytes");
    wire += static_cast<char>(entry.size());
    wire += entry;
  }
  if (wire.empty()) wire.assign(1, '\0');
  return makeData(wire);
}

id serviceName(id self, SEL) {
  return makeString(service(self).name);
}
id serviceType(id, SEL) {
  return makeString(browsedType);
}
id serviceDomain(id, SEL) {
  return makeString(browsedDomain);
}

void serviceSchedule(id self, SEL, id runLoop, id mode) {
  scheduleIn(self, runLoop, mode, true);
}
void serviceUnschedule(id self, SEL, id runLoop, id mode) {
  scheduleIn(self, runLoop, mode, false);
}

// As CFNetServiceCreateDictionaryWithTXTData reads a record with dns_sd's TXTRecordGetCount and
// TXTRecordGetItemAtIndex: a record whose last string runs past its end counts no strings at all;
// a key runs to the first "=" and, being read as a C string, stops at a NUL; an empty key or one
// that is not UTF-8 is skipped; keys compare without regard to case and the first one wins; a
// value is NSData, or NSNull for a string without "=". Data CF cannot read (none, or 64 KiB and
// more) gives it NULL, and Foundation documents an assertion for that.
id dictionaryFromTXTRecordData(id, SEL, id data) {
  if (!data) fail("+[NSNetService dictionaryFromTXTRecordData:]: nil data");
  const std::string& wire = stateOf<DataState>(data).bytes;
  if (wire.empty() || wire.size() > 0xFFFF)
    fail("+[NSNetService dictionaryFromTXTRecordData:]: the data cannot be represented as a "
         "dictionary");
  std::vector<std::string> strings;
  size_t i = 0;
  while (i < wire.size()) {
    size_t n = static_cast<unsigned char>(wire[i]);
    strings.push_back(wire.substr(i + 1, n));
    i += 1 + n;
  }
  if (i > wire.size()) strings.clear();
  id dict = makeKeyFoldingDictionary();
  for (auto& entry : strings) {
    auto eq = entry.find('=');
    std::string key = entry.substr(0, eq);
    key.resize(std::min(key.size(), key.find('\0')));
    if (key.empty()) continue;
    id k = bridge::str(key); // nil when the bytes are not UTF-8
    if (!k || bridge::send(dict, "objectForKey:", k)) continue;
    id value = eq == std::string::npos ? bridge::sendClass("NSNull", "null")
                                       : makeData(entry.substr(eq + 1));
    bridge::send<void>(dict, "setObject:forKey:", value, k);
  }
  return dict;
}

// NSNetServiceBrowser

struct BrowserState : Source {
  id delegate = nullptr; // not retained, as Foundation holds it
  bool searching = false;
  ~BrowserState() override { std::erase(net().browsers, self); }
};

BrowserState& browser(id self) {
  return stateOf<BrowserState>(self);
}

void postFound(id self, const std::string& name) {
  post(self, [self, name] {
    auto& b = browser(self);
    id s = makeService(name);
    BOOL more = b.queue.empty() ? NO : YES;
    if (answers(b.delegate, "netServiceBrowser:didFindService:moreComing:"))
      bridge::send<void>(b.delegate, "netServiceBrowser:didFindService:moreComing:", self, s, more);
  });
}

void postRemoved(id self, const std::string& name) {
  post(self, [self, name] {
    auto& b = browser(self);
    id s = makeService(name);
    BOOL more = b.queue.empty() ? NO : YES;
    if (answers(b.delegate, "netServiceBrowser:didRemoveService:moreComing:"))
      bridge::send<void>(b.delegate, "netServiceBrowser:didRemoveService:moreComing:", self, s,
                         more);
  });
}

id browserInit(id self, SEL) {
  requireMainThread("-[NSNetServiceBrowser init]"); // scheduled in the current run loop
  return self;
}

void browserSetDelegate(id self, SEL, id delegate) {
  browser(self).delegate = delegate;
}
id browserDelegate(id self, SEL) {
  return browser(self).delegate;
}

std::string withoutFinalDot(std::string name) {
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

// Local network privacy: a type the bundle does not declare in NSBonjourServices, or a bundle
// without NSLocalNetworkUsageDescription, is not browsed at all.
bool declared(const std::string& type) {
  if (bundleSetting("NSLocalNetworkUsageDescription").empty()) return false;
  for (auto& t : bundleList("NSBonjourServices"))
    if (withoutFinalDot(t) == withoutFinalDot(type)) return true;
  return false;
}

// NSNetServicesErrorCode values: Foundation's own for a type the bundle does not declare, and
// dns_sd's kDNSServiceErr_PolicyDenied, passed through, when local network access is denied.
constexpr NSInteger missingRequiredConfiguration = -72008;
constexpr NSInteger policyDenied = -65570;

void postNotSearched(id self, NSInteger code) {
  post(self, [self, code] {
    id d = browser(self).delegate;
    if (!answers(d, "netServiceBrowser:didNotSearch:")) return;
    id errors = autoreleaseObject(bridge::sendClass("NSMutableDictionary", "new"));
    bridge::send<void>(
        errors, "setObject:forKey:", bridge::sendClass("NSNumber", "numberWithInteger:", code),
        bridge::str("NSNetServicesErrorCode"));
    bridge::send<void>(errors, "setObject:forKey:",
                       bridge::sendClass("NSNumber", "numberWithInteger:", NSInteger{10}),
                       bridge::str("NSNetServicesErrorDomain"));
    bridge::send<void>(d, "netServiceBrowser:didNotSearch:", self, errors);
  });
}

void search(id self, SEL, id type, id domain) {
  requireMainThread("-[NSNetServiceBrowser searchForServicesOfType:inDomain:]");
  auto& b = browser(self);
  if (b.searching) return; // one search at a time
  if (!declared(textOf(type))) {
    world().log("dns-sd: browsing for " + textOf(type) + " refused: not declared by the bundle");
    postNotSearched(self, missingRequiredConfiguration);
    return;
  }
  if (!world().localNetworkAllowed()) {
    world().log("dns-sd: browsing for " + textOf(type) + " refused: local network access denied");
    postNotSearched(self, policyDenied);
    return;
  }
  b.searching = true;
  world().log("dns-sd: browsing for " + textOf(type) + " in " + textOf(domain));
  if (textOf(type) != browsedType || textOf(domain) != browsedDomain) return;
  net().browsers.push_back(self);
  for (auto& name : net().order)
    if (net().services[name].present) postFound(self, name);
}

void browserStop(id self, SEL) {
  auto& b = browser(self);
  if (!b.searching) return;
  b.searching = false;
  std::erase(net().browsers, self);
  clear(self);
  world().log("dns-sd: browsing stopped");
}

void browserSchedule(id self, SEL, id runLoop, id mode) {
  scheduleIn(self, runLoop, mode, true);
}
void browserUnschedule(id self, SEL, id runLoop, id mode) {
  scheduleIn(self, runLoop, mode, false);
}

__attribute__((constructor)) void registerNetServices() {
  ClassDef("NSNetService", "NSObject", [] { return new ServiceState; })
      .classMethod("dictionaryFromTXTRecordData:", dictionaryFromTXTRecordData)
      .method("setDelegate:", serviceSetDelegate)
      .method("delegate", serviceDelegate)
      .method("resolveWithTimeout:", resolveWithTimeout)
      .method("stop", serviceStop)
      .method("hostName", hostName)
      .method("port", port)
      .method("TXTRecordData", txtRecordData)
      .method("name", serviceName)
      .method("type", serviceType)
      .method("domain", serviceDomain)
      .method("isEqual:", serviceIsEqual)
      .method("hash", serviceHash)
      .method("scheduleInRunLoop:forMode:", serviceSchedule)
      .method("removeFromRunLoop:forMode:", serviceUnschedule)
      .done();
  ClassDef("NSNetServiceBrowser", "NSObject", [] { return new BrowserState; })
      .method("init", browserInit)
      .method("setDelegate:", browserSetDelegate)
      .method("delegate", browserDelegate)
      .method("searchForServicesOfType:inDomain:", search)
      .method("stop", browserStop)
      .method("scheduleInRunLoop:forMode:", browserSchedule)
      .method("removeFromRunLoop:forMode:", browserUnschedule)
      .done();
}

} // namespace

void World::announce(double at, const std::string& name) {
  network(at, [this, name] {
    log("network: " + name + " announced");
    auto& n = net();
    auto& a = n.services[name];
    if (!a.ordered) n.order.push_back(name);
    a.ordered = a.present = true;
    for (id b : n.browsers)
      postFound(b, name);
  });
}

void World::resolves(double at, const std::string& name, const ServiceRecord& record) {
  network(at, [this, name, record] {
    log("network: " + name + " resolves to " + record.host + " port " +
        std::to_string(record.port));
    auto& a = net().services[name];
    a.resolvable = true;
    a.record = record;
    auto it = net().resolving.find(name);
    if (it != net().resolving.end())
      for (id s : it->second)
        postResolution(s, record);
  });
}

void World::withdraw(double at, const std::string& name) {
  network(at, [this, name] {
    log("network: " + name + " withdrawn");
    net().services[name].present = false;
    for (id b : net().browsers)
      postRemoved(b, name);
  });
}

} // namespace standin
