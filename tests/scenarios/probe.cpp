// The session probe every 15 seconds: when it runs, what its answers do to the badge, and the
// first Touch ID offer after sign-in.
#include "scenario.h"

#include "bridge/bridge.h"
#include "standin/webkit/scripted.h"

namespace probe_scenarios {

using standin::Alert;
using standin::World;

namespace {

const char* const offer = "Включить Touch ID для приложения?";

// The server is stored and opens at launch; the probe's timer then ticks at 15, 30, 45 … The
// Touch ID offer has been made for it unless a scenario says otherwise.
void stored(World& w, const std::string& server, bool offered = true) {
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", server);
  if (offered) w.preset("TouchIDOffered:" + server, true);
}

// The next page script calls answer these, in order.
void scriptAnswers(World& w, std::vector<std::string> answers) {
  w.at(1, [&w, answers] {
    for (auto& a : answers)
      w.act("page script answers", a);
  });
}

void lookAt(World& w, double t) {
  w.at(t, [&w] { w.act("look at badge"); });
}

std::string admin(const std::string& version) {
  return "{\"signedIn\":true,\"version\":\"" + version + "\"}";
}

id delegate() {
  return bridge::send(bridge::sendClass("NSApplication", "sharedApplication"), "delegate");
}

} // namespace

SCENARIO(probe_answers_set_the_server_version) {
  stored(w, "https://nas.local//");
  std::string v40(40, '7'), v41(41, '7');
  scriptAnswers(w, {admin("2.1"), "null", admin(v40), admin(v41), "undefined", admin("3.0"),
                    "{\"signedIn\":true,\"version\":5}", admin("3.1"), "error",
                    "{\"signedIn\":true}", admin("1.0\nX"),
                    admin("\xE2\x80\xAE"
                          "0.1"),
                    admin(std::string(39, '7') + "\n7")});
  for (int i = 1; i <= 13; i++)
    lookAt(w, 15.0 * i + 1);
  w.atEnd([&w, v40] {
    std::vector<std::string> badges;
    for (auto& l : w.lines())
      if (l.starts_with("badge")) badges.push_back(l);
    CHECK(badges == std::vector<std::string>({
                        "badge: Обновление сервера · 2.1",
                        "badge (hidden): Обновление сервера · 2.1", // NSNull: nobody signed in
                        "badge: Обновление сервера · " + v40,
                        "badge (hidden): Обновление сервера · " + v40, // 41 bytes: dropped
                        "badge (hidden): Обновление сервера · " + v40, // undefined
                        "badge: Обновление сервера · 3.0",
                        "badge (hidden): Обновление сервера · 3.0", // a number is no version
                        "badge: Обновление сервера · 3.1",
                        "badge (hidden): Обновление сервера · 3.1", // the script failed
                        "badge (hidden): Обновление сервера · 3.1", // no version member
                        "badge: Обновление сервера · 1.0X",         // no line break in a title
                        "badge: Обновление сервера · 0.1",          // no right-to-left override
                        "badge (hidden): Обновление сервера · 0.1", // 41 bytes sent: dropped
                    }));
    // Trailing slashes of the address do not reach the API base.
    CHECK(w.count("web view 1 runs a page script in the defaultClient world, api "
                  "https://nas.local/api/v1/") == 13);
  });
}

SCENARIO(probe_ticks_that_change_nothing) {
  // While locked there is no interface and no view; while a call is out, a tick waits for it.
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", std::string("https://nas.local"));
  w.preset("ProtectApplication", true);
  w.answer("Открыть Tessera", "Touch ID");
  w.nextAuthentication(World::Authentication::Succeeds, 5);
  w.at(1, [&] {
    bridge::send<void>(delegate(), "probe:", static_cast<id>(nullptr));
    w.act("count badge redraws");
    w.act("page script answers", "hold");
  });
  w.at(16, [&] { w.act("count badge redraws"); }); // the first call (t = 20) is out …
  w.at(36, [&] {                                   // … through the tick at 35
    w.act("count badge redraws");
    w.act("page script completes", admin("2.0"));
    w.act("count badge redraws");
  });
  w.at(37, [&] { w.act("count badge redraws"); });
  w.atEnd([&] {
    CHECK(w.count("badge redraws: 1") == 3); // launch hid it once; nothing since
    CHECK(w.logged("badge redraws: 2"));
    CHECK(w.count("web view 1 runs a page script") == 1);
  });
}

SCENARIO(probe_without_a_page_on_the_server_runs_no_script) {
  stored(w, "https://nas.local");
  std::string page = "https://nas.local/";
  w.at(0, [&w, page] {
    standin::web::serve(w, page, standin::web::Answer::failure("NSURLErrorDomain", -1004));
    w.answer("Не удалось открыть Tessera", "Готово");
  });
  w.at(14, [&] { w.act("count badge redraws"); });
  w.at(16, [&w, page] {
    w.act("count badge redraws"); // the tick at 15 found no page and redrew the badge
    standin::web::serve(w, page, standin::web::Answer{});
    w.act("page script answers", admin("2.0"));
    w.clickMenu("Перезагрузить страницу");
  });
  lookAt(w, 31);
  w.atEnd([&] {
    CHECK(w.logged("badge redraws: 1"));
    CHECK(w.logged("badge redraws: 2"));
    CHECK(w.count("web view 1 runs a page script") == 1); // only once the page was there
    CHECK(w.logged("badge: Обновление сервера · 2.0"));
  });
}

SCENARIO(probe_result_for_an_earlier_server_is_dropped) {
  stored(w, "https://nas.local");
  w.preset("TouchIDOffered:https://other.local", false);
  w.biometrics(false);
  w.at(1, [&] { w.act("page script answers", "hold"); });
  w.at(16, [&] {
    w.act("page script answers", admin("9.9"));
    w.answer("Подключить Tessera", [](Alert& a) {
      a.type("other.local");
      a.press("Подключиться");
    });
    w.clickMenu("Выбрать сервер…");
  });
  w.at(17, [&] {
    w.act("count badge redraws");
    w.act("page script completes", admin("2.0")); // the answer for nas.local
    w.act("look at badge");
    w.act("count badge redraws");
  });
  lookAt(w, 31); // the next tick asks the new server
  w.atEnd([&] {
    CHECK(w.logged("badge (hidden): Обновление для Mac"));
    CHECK(w.count("badge redraws: 2") == 2); // launch, then the server change; not the answer
    CHECK(w.logged("badge: Обновление сервера · 9.9"));
    CHECK(w.stored("TouchIDOffered:https://other.local")); // the new server's answer counted
  });
}

SCENARIO(probe_offers_touch_id_once_per_address) {
  stored(w, "https://nas.local", false);
  scriptAnswers(w, {admin(""), admin(""), admin("")});
  w.answer(offer, "Позже");
  w.at(31, [&] {
    w.answer("Подключить Tessera", [](Alert& a) {
      a.type("nas.local/");
      a.press("Подключиться");
    });
    w.answer(offer, "Позже");
    w.clickMenu("Выбрать сервер…");
  });
  w.runUntil(50);
  w.atEnd([&] {
    CHECK(w.storedFlag("TouchIDOffered:https://nas.local"));
    CHECK(w.storedFlag("TouchIDOffered:https://nas.local/"));
    CHECK(w.count("alert: " + std::string(offer)) == 2); // once for each address
  });
}

SCENARIO(probe_offer_without_biometrics) {
  stored(w, "https://nas.local", false);
  w.biometrics(false);
  scriptAnswers(w, {admin(""), admin("")});
  w.runUntil(40);
  w.atEnd([&] {
    CHECK(w.storedFlag("TouchIDOffered:https://nas.local")); // made, though nothing was shown
    CHECK(w.count("alert: " + std::string(offer)) == 0);
    CHECK(w.count("can evaluate policy 1: no") == 1);
  });
}

// Nobody signed in, a failed script, no result at all: none of them is a sign-in, so no offer is
// made or counted as made.
SCENARIO(probe_no_offer_without_a_signed_in_answer) {
  stored(w, "https://nas.local", false);
  scriptAnswers(w, {"null", "error", "undefined"});
  w.runUntil(50);
  w.atEnd([&] {
    CHECK(w.count("web view 1 runs a page script") == 3);
    CHECK(!w.stored("TouchIDOffered:https://nas.local"));
    CHECK(w.count("can evaluate policy") == 0);
  });
}

SCENARIO(probe_no_offer_while_the_lock_is_on) {
  stored(w, "https://nas.local", false);
  w.preset("ProtectApplication", true);
  w.answer("Открыть Tessera", "Touch ID");
  w.nextAuthentication(World::Authentication::Succeeds);
  scriptAnswers(w, {admin("")});
  w.runUntil(20);
  w.atEnd([&] {
    CHECK(w.count("web view 1 runs a page script") == 1);
    CHECK(!w.stored("TouchIDOffered:https://nas.local"));
    CHECK(w.count("can evaluate policy 1") == 0);
  });
}

SCENARIO(probe_first_offer_comes_a_tenth_of_a_second_later) {
  stored(w, "https://nas.local", false);
  scriptAnswers(w, {admin("")});
  w.answer(offer, [&](Alert& a) {
    CHECK(standin::now() > 15.09 && standin::now() < 15.2);
    a.press("Позже");
  });
  w.runUntil(16);
  w.atEnd([&] { CHECK(w.count("alert: " + std::string(offer)) == 1); });
}

SCENARIO(probe_gives_up_a_call_that_never_answers) {
  stored(w, "https://nas.local");
  w.at(1, [&] {
    w.act("page script answers", "hold"); // the call at 15 …
    w.act("page script answers", "hold"); // … and the one that takes its place
  });
  w.at(74, [&] { CHECK(w.count("web view 1 runs a page script") == 1); }); // 30, 45, 60 wait
  w.at(76, [&] {
    CHECK(w.count("web view 1 runs a page script") == 2); // the fourth tick, 75, probes again
    w.act("count badge redraws");
    w.act("page script completes", admin("9.9")); // the late answer to the call given up
    w.act("count badge redraws");
  });
  w.at(91, [&] {
    CHECK(w.count("web view 1 runs a page script") == 2); // the call of 75 is still out at 90
    w.act("page script completes", admin("2.0"));
    w.act("look at badge");
  });
  w.atEnd([&] {
    CHECK(w.count("badge redraws: 1") == 2); // the late answer redrew nothing
    CHECK(!w.logged("badge: Обновление сервера · 9.9"));
    CHECK(w.logged("badge: Обновление сервера · 2.0"));
  });
}

SCENARIO(probe_a_new_view_is_probed_without_waiting_for_the_old_call) {
  stored(w, "https://nas.local");
  w.preset("TouchIDOffered:https://other.local", true);
  w.at(1, [&] { w.act("page script answers", "hold"); }); // never answered
  w.at(16, [&] {
    w.answer("Подключить Tessera", [](Alert& a) {
      a.type("other.local");
      a.press("Подключиться");
    });
    w.clickMenu("Выбрать сервер…");
    w.act("page script answers", admin("2.0"));
  });
  lookAt(w, 31);
  w.atEnd([&] {
    CHECK(w.count("web view 2 runs a page script") == 1); // at 30, not a minute later
    CHECK(w.logged("badge: Обновление сервера · 2.0"));
  });
}

SCENARIO(probe_result_for_a_replaced_view_of_the_same_server_is_dropped) {
  // There and back again before the answer comes: the address is the same, the view is not.
  stored(w, "https://nas.local");
  w.preset("TouchIDOffered:https://other.local", true);
  w.at(1, [&] { w.act("page script answers", "hold"); });
  auto choose = [&w](const char* address) {
    w.answer("Подключить Tessera", [address](Alert& a) {
      a.type(address);
      a.press("Подключиться");
    });
    w.clickMenu("Выбрать сервер…");
  };
  w.at(16, [choose] { choose("other.local"); });
  w.at(17, [choose] { choose("nas.local"); });
  w.at(18, [&] {
    w.act("page script completes", admin("9.9"));
    w.act("look at badge");
  });
  w.atEnd([&] {
    CHECK(w.logged("web view 3 made: 0,0 1060x700"));
    CHECK(!w.logged("badge: Обновление сервера · 9.9"));
    CHECK(w.logged("badge (hidden): Обновление для Mac"));
  });
}

} // namespace probe_scenarios
