// The local network through Avahi: services of the browsed type come, resolve and go as the
// scripted network's do, so the stand-in's browser and services report them in their own modes.
// Without a running daemon the client waits for one, and nothing is found.
#include "standin/foundation/runloop.h"
#include "standin/live/platform.h"

#ifdef TESSERA_LIVE_AVAHI
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-glib/glib-watch.h>

#include <map>

namespace standin::platform {
namespace {

AvahiClient* client = nullptr;
AvahiServiceBrowser* browser = nullptr;
std::map<std::string, int> instances; // a service seen on several interfaces counts once

void onResolved(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                const char* name, const char*, const char*, const char* host, const AvahiAddress*,
                uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void*) {
  if (event == AVAHI_RESOLVER_FOUND && instances.count(name)) {
    EventPool pool;
    ServiceRecord record;
    record.host = std::string(host) + "."; // as DNS-SD names it on a Mac
    record.port = port;
    for (AvahiStringList* t = txt; t; t = avahi_string_list_get_next(t))
      record.txt.emplace(record.txt.begin(),
                         reinterpret_cast<const char*>(avahi_string_list_get_text(t)),
                         avahi_string_list_get_size(t));
    world().resolves(now(), name, record);
  }
  avahi_service_resolver_free(r);
}

void onBrowse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
              AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
              AvahiLookupResultFlags, void*) {
  EventPool pool;
  if (event == AVAHI_BROWSER_NEW) {
    if (instances[name]++ == 0) world().announce(now(), name);
    avahi_service_resolver_new(client, interface, protocol, name, type, domain, AVAHI_PROTO_UNSPEC,
                               static_cast<AvahiLookupFlags>(0), onResolved, nullptr);
  } else if (event == AVAHI_BROWSER_REMOVE) {
    auto it = instances.find(name);
    if (it != instances.end() && --it->second == 0) {
      instances.erase(it);
      world().withdraw(now(), name);
    }
  }
}

void onClient(AvahiClient* c, AvahiClientState state, void*) {
  if (state == AVAHI_CLIENT_S_RUNNING && !browser) {
    browser =
        avahi_service_browser_new(c, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, "_tessera._tcp", "local",
                                  static_cast<AvahiLookupFlags>(0), onBrowse, nullptr);
  } else if (state == AVAHI_CLIENT_FAILURE || state == AVAHI_CLIENT_CONNECTING) {
    // The daemon went away: what it announced is gone with it.
    if (browser) avahi_service_browser_free(browser);
    browser = nullptr;
    for (auto& [name, n] : instances)
      world().withdraw(now(), name);
    instances.clear();
  }
}

} // namespace

void startDiscovery() {
  AvahiGLibPoll* poll = avahi_glib_poll_new(nullptr, G_PRIORITY_DEFAULT);
  int error = 0;
  // The state callback may run inside avahi_client_new, before it returns.
  client =
      avahi_client_new(avahi_glib_poll_get(poll), AVAHI_CLIENT_NO_FAIL, onClient, nullptr, &error);
  if (!client) world().log(std::string("dns-sd: unavailable: ") + avahi_strerror(error));
}

} // namespace standin::platform

#else

namespace standin::platform {
void startDiscovery() {}
} // namespace standin::platform

#endif
