// Days in the window: the probe every 15 s with answers of every kind (some never come), a
// navigation every five minutes, a download now and then, a page that fails, and a server switch
// through the connect dialog once a day. What the program holds at noon must be the same every
// day, and nothing may leak. Here two days of an hour each; the long-run benchmark plays seven
// of 24 hours (TESSERA_WEEK_DAYS, TESSERA_WEEK_HOURS).
#include "scenario.h"

#include "app/state.h"
#include "standin/webkit/scripted.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <memory>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSERA_LEAK_CHECK 1
#include <sanitizer/lsan_interface.h>
#endif
#endif

namespace week_scenarios {

using standin::World;
using namespace standin::web;

namespace {

constexpr double tick = 15;
const std::string servers[2] = {"https://nas.example.org", "https://other.example.org:8443"};

// What the program holds at one moment: its live objects by class, what it left waiting in the
// run loop, and the containers of its state.
struct Holdings {
  std::map<std::string, int> objects;
  int repeating = 0, oneShot = 0;
  size_t services = 0, listed = 0, downloads = 0;
  bool operator==(const Holdings&) const = default;
};

std::string describe(const Holdings& h) {
  std::string s = "timers " + std::to_string(h.repeating) + " repeating, " +
                  std::to_string(h.oneShot) + " one-shot; services " + std::to_string(h.services) +
                  ", listed " + std::to_string(h.listed) + ", downloads " +
                  std::to_string(h.downloads) + ";";
  for (auto& [name, n] : h.objects)
    s += " " + name + " " + std::to_string(n);
  return s;
}

Holdings holdings() {
  Holdings h;
  h.objects = standin::liveCounts();
  auto p = standin::pending();
  h.repeating = p.repeating;
  h.oneShot = p.oneShot;
  // The program's one state record, which its executable exports for this look.
  if (auto* s = static_cast<AppState*>(dlsym(RTLD_DEFAULT, "state"))) {
    h.services = s->services.size();
    h.listed = s->listed.size();
    h.downloads = s->downloads.size();
  } else {
    h.services = h.listed = h.downloads = ~size_t(0);
  }
  return h;
}

// `act` at `at`, then every `period` seconds before `until`; each firing schedules the next, so
// the world keeps one event waiting, not thousands.
void every(World& w, double at, double period, double until, std::function<void(long)> act,
           long i = 0) {
  w.at(at, [&w, at, period, until, act, i] {
    act(i);
    if (at + period < until) every(w, at + period, period, until, act, i + 1);
  });
}

std::string admin(const std::string& version) {
  return "{\"signedIn\":true,\"version\":\"" + version + "\"}";
}

// The probe's answers, in turn: every kind WebKit delivers and the server sends.
const std::vector<std::string> answerKinds = {
    admin("2.4.0"),
    "null",
    "{\"signedIn\":true,\"version\":\"\"}", // a member, not an administrator
    "undefined",
    "error",
    admin(std::string(41, '9')), // too long: dropped
    "{\"signedIn\":true,\"version\":5}",
    admin("2.5.0"),
    "hold", // never answered
    admin("2.4.0"),
    "null",
    "hold", // answered late, after the program gave it up
    "{\"signedIn\":true}",
};

} // namespace

SCENARIO(a_week_in_the_window) {
  const char* daysSet = std::getenv("TESSERA_WEEK_DAYS");
  const char* hoursSet = std::getenv("TESSERA_WEEK_HOURS");
  const int days = daysSet ? std::atoi(daysSet) : 2;
  // Whole hours: twelve navigations an hour, so every day has its kinds in the same order.
  const double day = (hoursSet ? std::atoi(hoursSet) : 1) * 3600.0;
  const double end = days * day;
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", servers[0]);
  for (auto& s : servers)
    w.preset("TouchIDOffered:" + s, true);
  auto downloads = std::filesystem::path(std::getenv("HOME")) / "Downloads";
  std::filesystem::create_directories(downloads);

  // A server on the local network, listed whenever the connect dialog is open.
  w.announce(0.5, "Tessera дома");
  w.resolves(0.6, "Tessera дома", {"home.local.", 443, {}});

  auto current = std::make_shared<int>(0); // which server is open
  auto answered = std::make_shared<long>(0);
  auto scanned = std::make_shared<size_t>(0);
  auto calls = std::make_shared<long>(0);

  // Before each tick, the next answer, once the one before has been taken by a call.
  every(w, tick - 0.5, tick, end, [&w, answered, scanned, calls](long) {
    auto& lines = w.lines();
    for (; *scanned < lines.size(); ++*scanned)
      if (lines[*scanned].find(" runs a page script ") != std::string::npos) ++*calls;
    if (*answered > *calls) return;
    const std::string& a = answerKinds[static_cast<size_t>(*answered % long(answerKinds.size()))];
    w.act("page script answers", a);
    if (*answered % long(answerKinds.size()) == 11) // the late one comes after the give-up
      w.at(standin::now() + 100, [&w] { w.act("page script completes", admin("9.9")); });
    ++*answered;
  });

  // A navigation every five minutes, of six kinds in turn: the same kind at the same time of day.
  every(w, 307, 300, end, [&w, current, downloads](long i) {
    const std::string& s = servers[*current];
    Navigation n;
    n.url = s + "/photos/" + std::to_string(i);
    switch (i % 6) {
    case 0:
      break; // a link on the server
    case 1:
      n.url = "https://example.com/docs";
      break; // off the server: the default browser
    case 2:
      n.type = Type::form;
      break;
    case 3:
      n.target = Target::newWindow;
      break;
    case 4:
      n.url = s + "/";
      n.type = Type::reload;
      break;
    case 5: { // a download, kept one time and abandoned the next
      Answer a = Answer::attachment("application/zip", "week.zip", "zip");
      n.answer = a;
      if (i % 12 == 5)
        saveIn(w, downloads.string());
      else
        cancelPanel(w);
      break;
    }
    }
    navigate(w, n);
  });

  // Once a day a page that fails to open, and before noon a server switch through the connect
  // dialog.
  every(w, day / 4 + 11, day, end, [&w, current](long i) {
    w.answer("Не удалось открыть Tessera", "Готово");
    Navigation n;
    n.url = servers[*current] + "/broken/" + std::to_string(i);
    n.answer = Answer::failure("NSURLErrorDomain", -1004);
    navigate(w, n);
  });
  every(w, day / 2 - 600 + 3, day, end, [&w, current](long) {
    int next = 1 - *current;
    w.answer(
        "Подключить Tessera",
        [next](standin::Alert& a) {
          a.type(servers[next]);
          a.press("Подключиться");
        },
        2);
    w.clickMenu("Выбрать сервер…");
    *current = next;
  });

  // At noon every day: what the program holds.
  auto noon = std::make_shared<std::vector<Holdings>>();
  every(w, day / 2 + 8, day, end, [&w, noon](long i) {
    noon->push_back(holdings());
    w.log("day " + std::to_string(i + 1) + " at noon: " + describe(noon->back()));
  });
  w.runUntil(end);

  w.atEnd([&w, noon, days] {
    CHECK(static_cast<int>(noon->size()) == days);
    if (noon->size() >= 2) {
      CHECK(noon->front() == noon->back());
      CHECK(noon->front().objects.at("WKWebView") == 1);
    }
    CHECK(w.count("alert: Подключить Tessera") == days);
    CHECK(w.count("alert: Не удалось открыть Tessera") == days);
    int calls = 0;
    for (auto& l : w.lines())
      if (l.find(" runs a page script ") != std::string::npos) calls++;
    w.log("probe calls: " + std::to_string(calls) +
          ", answered: " + std::to_string(w.count("page script answers")));
#ifdef TESSERA_LEAK_CHECK
    CHECK(__lsan_do_recoverable_leak_check() == 0);
    w.log("LeakSanitizer: no leak");
#endif
  });
}

} // namespace week_scenarios
