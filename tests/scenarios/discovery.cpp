// Servers announced on the local network, listed in the connect dialog while it is open. The
// first launch opens the dialog at once, so the network acts while it is on screen.
#include "scenario.h"

#include "bridge/bridge.h"

namespace discovery_scenarios {

using standin::Alert;
using standin::ServiceRecord;

namespace {

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (auto& i : items)
    out += (out.empty() ? "" : ", ") + i;
  return out;
}

// Checks the dialog's list and cancels the dialog.
void expectList(standin::World& w, double at, std::vector<std::string> expected) {
  w.answer(
      "Подключить Tessera",
      [&w, expected](Alert& a) {
        w.log("items: " + joined(a.items()));
        CHECK(a.items() == expected);
        a.press("Отмена");
      },
      at);
}

id delegate() {
  return bridge::send(bridge::sendClass("NSApplication", "sharedApplication"), "delegate");
}

} // namespace

SCENARIO(discovery_lists_the_address_each_service_gives) {
  w.preset("AskedAutomaticUpdates", true);
  struct Case {
    const char* name;
    ServiceRecord record;
    const char* item; // nullptr: no item
  };
  static const std::vector<Case> cases = {
      {"plain", {"nas.local.", 8443, {}}, "https://nas.local:8443"},
      {"two dots", {"two.local..", 8443, {}}, "https://two.local.:8443"},
      {"ipv6", {"fd00::20", 8443, {}}, "https://[fd00::20]:8443"},
      {"non-ascii", {"нас.local.", 8443, {}}, "https://%D0%BD%D0%B0%D1%81.local:8443"},
      {"port 0", {"p0.local.", 0, {"url=https://p0.local"}}, nullptr},
      {"port 65536", {"p1.local.", 65536, {"url=https://p1.local"}}, nullptr},
      {"port -1", {"p2.local.", -1, {"url=https://p2.local"}}, nullptr},
      {"no host", {"", 8443, {"url=https://p3.local"}}, nullptr},
      {"only a dot", {".", 8443, {"url=https://p4.local"}}, nullptr},
      {"highest port", {"hi.local.", 65535, {}}, "https://hi.local:65535"},
      {"url with path",
       {"x.local.", 1, {"url=https://nas.local:8443/app"}},
       "https://nas.local:8443/app"},
      {"url without scheme",
       {"y.local.", 8443, {"txtvers=1", "url=nas.local:9443"}},
       "https://nas.local:9443"},
      {"url over http", {"h.local.", 8443, {"url=http://nas.local"}}, "https://h.local:8443"},
      {"empty url", {"e.local.", 8443, {"url="}}, "https://e.local:8443"},
      {"url not utf-8", {"u.local.", 8443, {"url=https://\xff\xfe.local"}}, "https://u.local:8443"},
      {"url without value", {"k.local.", 8443, {"url"}}, "https://k.local:8443"},
      {"first url wins", {"f.local.", 8443, {"url=f2.local", "url=f3.local"}}, "https://f2.local"},
      // TXT keys compare without regard to case, the first of them wins.
      {"upper-case key", {"uc.local.", 8443, {"URL=https://uc.local/up"}}, "https://uc.local/up"},
      {"first of any case",
       {"fc.local.", 8443, {"Url=fc1.local", "url=fc2.local"}},
       "https://fc1.local"},
      // A record that is no valid TXT record gives no url: the host and port are listed.
      {"record past its end",
       {"m.local.", 8443, {}, std::string("\x14url=https://m2.local\x09url=b", 27)},
       "https://m.local:8443"},
      {"record of no bytes", {"z.local.", 8443, {}, std::string()}, "https://z.local:8443"},
      // A host and port the gate refuses are not listed, whatever host name is announced.
      {"host with a colon", {"evil.example:1", 8443, {}}, nullptr},
      {"host with a space", {"my nas.local.", 8443, {}}, nullptr},
      {"host with a slash", {"nas.local/x", 8443, {}}, nullptr},
      {"refused host, announced url",
       {"bad host.local.", 8443, {"url=https://good.local"}},
       "https://good.local"},
  };
  std::vector<std::string> expected;
  for (auto& c : cases) {
    w.announce(0.5, c.name);
    w.resolves(1, c.name, c.record);
    if (c.item) expected.push_back(c.item);
  }
  expectList(w, 3, expected);
  w.atEnd([&] { CHECK(standin::liveCount("NSNetService") == 0); });
}

SCENARIO(discovery_follows_services_that_come_change_and_go) {
  w.preset("AskedAutomaticUpdates", true);
  // Reported found twice: resolved once.
  w.announce(0.5, "twice");
  w.announce(0.6, "twice");
  w.resolves(1, "twice", {"twice.local.", 8443, {}});
  // Gone before it resolved: nothing to take off the list.
  w.announce(0.5, "brief");
  w.withdraw(0.8, "brief");
  // Resolved again: the same answer changes nothing, another one replaces its item at the end.
  w.announce(0.5, "moves");
  w.resolves(1, "moves", {"a.local.", 8443, {}});
  w.resolves(1.5, "moves", {"a.local.", 8443, {}});
  w.resolves(2, "moves", {"b.local.", 8443, {}});
  // Resolved again to a host the gate refuses: its item goes, and no empty one takes its place.
  w.announce(0.5, "spoils");
  w.resolves(1, "spoils", {"c.local.", 8443, {}});
  w.resolves(1.5, "spoils", {"bad host.local.", 8443, {}});
  // Two services with one address: listed once, and kept while either of them is there.
  w.announce(0.5, "first");
  w.announce(0.5, "second");
  w.resolves(1, "first", {"nas.local.", 443, {}});
  w.resolves(1, "second", {"nas.local.", 443, {"url=https://nas.local:443"}});
  w.withdraw(2.2, "first");
  // Every report comes with a new object: a removal is matched to the service found by equality.
  w.announce(0.5, "gone");
  w.resolves(1, "gone", {"gone.local.", 8443, {}});
  w.withdraw(2.4, "gone");
  // Found again after it went: listed again.
  w.announce(0.5, "back");
  w.resolves(1, "back", {"back.local.", 8443, {}});
  w.withdraw(2.5, "back");
  w.announce(2.6, "back");
  expectList(w, 3,
             {"https://twice.local:8443", "https://nas.local:443", "https://b.local:8443",
              "https://back.local:8443"});
  w.atEnd([&] {
    CHECK(w.count("dns-sd: resolving twice") == 1);
    CHECK(w.count("list: + https://a.local:8443") == 1);
    CHECK(w.count("list: - https://a.local:8443") == 1);
    CHECK(w.count("list: + https://nas.local:443") == 1);
    CHECK(w.count("list: - https://gone.local:8443") == 1);
    CHECK(w.count("list: - https://back.local:8443") == 1);
    CHECK(w.count("list: - https://c.local:8443") == 1);
    CHECK(w.count("list: -") == 4);
    CHECK(standin::liveCount("NSNetService") == 0);
  });
}

SCENARIO(discovery_ends_with_the_dialog) {
  w.preset("AskedAutomaticUpdates", true);
  w.announce(0.5, "never resolves");
  w.announce(0.5, "late");
  w.resolves(5, "late", {"late.local.", 8443, {}});
  // A browser from before, still talking: ignored, its service not kept.
  w.network(1, [&] {
    id stale = bridge::makeObj("NSNetServiceBrowser");
    id service = bridge::makeObj("NSNetService");
    bridge::send<void>(delegate(), "netServiceBrowser:didFindService:moreComing:", stale, service,
                       static_cast<BOOL>(NO));
    CHECK(standin::retainCountOf(service) == 1);
    bridge::send<void>(service, "release");
    bridge::send<void>(stale, "release");
  });
  expectList(w, 2, {});
  // After the dialog: every service stopped and released, and a late callback changes nothing.
  w.at(3, [&] {
    CHECK(standin::liveCount("NSNetService") == 0);
    CHECK(standin::liveCount("NSNetServiceBrowser") == 0);
    id service = bridge::makeObj("NSNetService");
    bridge::send<void>(delegate(), "netServiceDidResolveAddress:", service);
    CHECK(standin::retainCountOf(service) == 1);
    bridge::send<void>(service, "release");
  });
  w.atEnd([&] {
    CHECK(w.count("dns-sd: browsing stopped") == 1);
    CHECK(w.count("list: ") == 0);
    CHECK(w.logged("network: late resolves to late.local. port 8443"));
  });
}

} // namespace discovery_scenarios
