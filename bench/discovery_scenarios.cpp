// Many servers announced at once while the connect dialog is open. Anyone on the local network
// can announce thousands, so what the program does per announcement must not grow with how many
// there are. Wall-clock marks at virtual times split the run into listing and unlisting.
#include "scenario.h"

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

double microseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

// Services each with an address of its own, or all with the same one: then the combo box holds a
// single item, and what unlisting costs is the program's own bookkeeping, not the combo box's
// search for the item to remove, which is linear in its items in AppKit too.
void announceMany(standin::World& w, int n, bool shared) {
  w.preset("AskedAutomaticUpdates", true);
  static Clock::time_point start, listed, unlisted;
  static int listedCount = 0;
  w.network(0.5, [] { start = Clock::now(); });
  for (int i = 0; i < n; i++) {
    std::string name = "server " + std::to_string(i);
    w.announce(0.5, name);
    w.resolves(1, name, {shared ? "nas.local." : "s" + std::to_string(i) + ".local.", 8443, {}});
    w.withdraw(2, name);
  }
  w.network(1.5, [&w] {
    listed = Clock::now();
    listedCount = w.count("list: + ");
  });
  w.network(2.5, [] { unlisted = Clock::now(); });
  w.answer(
      "Подключить Tessera",
      [&w, n, shared](standin::Alert& a) {
        CHECK(listedCount == (shared ? 1 : n));
        CHECK(a.items().empty());
        char line[160];
        std::snprintf(line, sizeof line,
                      "bench: %5d services, %-10s listing %7.1f us, unlisting %7.1f us per service",
                      n, shared ? "one item:" : "n items:", microseconds(start, listed) / n,
                      microseconds(listed, unlisted) / n);
        w.log(line);
        a.press("Отмена");
      },
      3);
}

} // namespace

SCENARIO(announce_10) {
  announceMany(w, 10, false);
}
SCENARIO(announce_1000) {
  announceMany(w, 1000, false);
}
SCENARIO(announce_10000) {
  announceMany(w, 10000, false);
}
SCENARIO(announce_10_shared) {
  announceMany(w, 10, true);
}
SCENARIO(announce_1000_shared) {
  announceMany(w, 1000, true);
}
SCENARIO(announce_10000_shared) {
  announceMany(w, 10000, true);
}
