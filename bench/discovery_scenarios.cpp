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

void announceMany(standin::World& w, int n) {
  w.preset("AskedAutomaticUpdates", true);
  static Clock::time_point start, listed, unlisted;
  static int listedCount = 0;
  w.network(0.5, [] { start = Clock::now(); });
  for (int i = 0; i < n; i++) {
    std::string name = "server " + std::to_string(i);
    w.announce(0.5, name);
    w.resolves(1, name, {"s" + std::to_string(i) + ".local.", 8443, {}});
    w.withdraw(2, name);
  }
  w.network(1.5, [&w] {
    listed = Clock::now();
    listedCount = w.count("list: + ");
  });
  w.network(2.5, [] { unlisted = Clock::now(); });
  w.answer(
      "Подключить Tessera",
      [&w, n](standin::Alert& a) {
        CHECK(listedCount == n);
        CHECK(a.items().empty());
        char line[160];
        std::snprintf(line, sizeof line,
                      "bench: %5d services: listing %8.1f us, unlisting %8.1f us per service", n,
                      microseconds(start, listed) / n, microseconds(listed, unlisted) / n);
        w.log(line);
        a.press("Отмена");
      },
      3);
}

} // namespace

SCENARIO(announce_10) {
  announceMany(w, 10);
}
SCENARIO(announce_1000) {
  announceMany(w, 1000);
}
SCENARIO(announce_10000) {
  announceMany(w, 10000);
}
