// The lock at launch: the prompt, Touch ID or the Mac's password, and nothing of the server before.
#include "scenario.h"

#include <atomic>

namespace lock_scenarios {

using namespace bridge;
using Auth = standin::World::Authentication;

namespace {

const char* const prompt =
    "alert: Открыть Tessera — Подтвердите вход на этом Mac. [Touch ID | Пароль Mac | Выйти]";

// Where the first line starting with `prefix` stands in the log; -1 when there is none.
int lineOf(const standin::World& w, const std::string& prefix) {
  const auto& lines = w.lines();
  for (size_t i = 0; i < lines.size(); i++)
    if (lines[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
  return -1;
}

id appDelegate() {
  return send(sendClass("NSApplication", "sharedApplication"), "delegate");
}

void storedServer(standin::World& w) {
  w.preset("AskedAutomaticUpdates", true);
  w.preset("ProtectApplication", true);
  w.preset("InstallationURL", std::string("https://nas.local/"));
}

} // namespace

SCENARIO(lock_prompt_follows_the_window_and_the_question) {
  w.preset("ProtectApplication", true);
  w.answer("Устанавливать обновления Tessera для Mac автоматически?", "Позже");
  w.answer("Открыть Tessera", "Пароль Mac");
  w.nextAuthentication(Auth::Succeeds);
  w.answer("Подключить Tessera", "Отмена");
  w.atEnd([&] {
    int shown = lineOf(w, "window shown: Tessera");
    int question = lineOf(w, "alert: Устанавливать обновления");
    int lock = lineOf(w, prompt);
    int evaluation = lineOf(w, "authentication: policy 2 — Открыть Tessera на этом Mac");
    int opened = lineOf(w, "authentication succeeds");
    int connect = lineOf(w, "alert: Подключить Tessera");
    CHECK(shown >= 0 && shown < question && question < lock && lock < evaluation);
    CHECK(evaluation < opened && opened < connect);
    // Nothing of the server until the person is let in.
    CHECK(lineOf(w, "web view 1 made") == -1 || lineOf(w, "web view 1 made") > opened);
  });
}

SCENARIO(quitting_at_the_lock_loads_nothing) {
  storedServer(w);
  w.answer("Открыть Tessera", "Выйти");
  w.atEnd([&] {
    CHECK(w.logged(prompt));
    CHECK(w.logged("application terminates"));
    CHECK(!w.logged("the person quits"));
    CHECK(lineOf(w, "authentication:") == -1);
    CHECK(lineOf(w, "load:") == -1);
    CHECK(lineOf(w, "title: Tessera — ") == -1);
    CHECK(standin::liveCount("WKWebView") == 0);
  });
}

// Every failed or cancelled evaluation brings the prompt back; "Touch ID" asks for biometrics only
// and "Пароль Mac" admits the password. Each success also shows that the context lives until it
// has answered: a context freed early ends its evaluation with a failure.
SCENARIO(failed_and_cancelled_evaluations_bring_the_prompt_back) {
  storedServer(w);
  for (auto [button, how] : {std::pair{"Touch ID", Auth::Fails},
                             {"Touch ID", Auth::Cancelled},
                             {"Пароль Mac", Auth::Fails},
                             {"Touch ID", Auth::Succeeds}}) {
    w.answer("Открыть Tessera", button);
    w.nextAuthentication(how, 3);
  }
  w.atEnd([&] {
    CHECK(w.count(prompt) == 4);
    std::vector<std::string> evaluations;
    for (auto& l : w.lines())
      if (l.rfind("authentication", 0) == 0) evaluations.push_back(l);
    const std::string reason = " — Открыть Tessera на этом Mac";
    CHECK(evaluations == (std::vector<std::string>{
                             "authentication: policy 1" + reason, "authentication fails",
                             "authentication: policy 1" + reason, "authentication cancelled",
                             "authentication: policy 2" + reason, "authentication fails",
                             "authentication: policy 1" + reason, "authentication succeeds"}));
    CHECK(!w.logged("authentication ends: its context was freed"));
    CHECK(lineOf(w, "title: Tessera — nas.local") > lineOf(w, "authentication succeeds"));
  });
}

SCENARIO(without_biometrics_touch_id_fails_and_the_password_still_opens) {
  storedServer(w);
  w.biometrics(false);
  w.answer("Открыть Tessera", "Touch ID");
  w.answer("Открыть Tessera", "Пароль Mac");
  w.nextAuthentication(Auth::Succeeds);
  w.atEnd([&] {
    CHECK(w.count(prompt) == 2);
    CHECK(w.logged("authentication fails: no biometrics"));
    CHECK(w.logged("authentication succeeds"));
    CHECK(w.logged("title: Tessera — nas.local"));
  });
}

// While the lock waits for the system's dialog, the commands that need the open interface do
// nothing, the badge leads straight to the updater's check; the automatic-update item works.
SCENARIO(while_locked_the_interface_commands_do_nothing) {
  storedServer(w);
  w.answer("Открыть Tessera", "Touch ID");
  w.nextAuthentication(Auth::Succeeds, 10);
  w.at(1, [&] { w.act("updater finds", "2.0"); });
  w.answer("Устанавливать обновления Tessera для Mac автоматически?", "Включить");
  w.at(2, [&] {
    w.clickMenu("Автоматически устанавливать обновления Mac");
    w.clickMenu("Настройки Touch ID…");
    w.pressKey(",");
    w.pressKey("r");
    w.act("click title-bar button");
  });
  w.at(3, [&] { w.log("-- unlocked from here"); });
  w.atEnd([&] {
    int unlocked = lineOf(w, "-- unlocked from here");
    CHECK(unlocked < lineOf(w, "authentication succeeds"));
    CHECK(w.logged("menu: Настройки Touch ID…"));
    CHECK(w.logged("menu: Выбрать сервер…"));
    CHECK(w.logged("menu: Перезагрузить страницу"));
    // Nothing came of them: no Touch ID question, no dialog, no page.
    CHECK(lineOf(w, "can evaluate policy") == -1);
    CHECK(w.count("alert: ") == 2);
    // The automatic-update item needs no open interface.
    CHECK(w.storedFlag("SUAutomaticallyUpdate"));
    CHECK(w.count("title: Tessera — ") == 1);
    CHECK(lineOf(w, "updater: check for updates") > lineOf(w, "menu: Перезагрузить страницу"));
    CHECK(lineOf(w, "updater: check for updates") < unlocked);
  });
}

// A reply that arrives after the interface has opened changes nothing: no second opening, no
// prompt.
SCENARIO(late_replies_after_opening_change_nothing) {
  storedServer(w);
  w.answer("Открыть Tessera", "Пароль Mac");
  w.nextAuthentication(Auth::Succeeds);
  w.at(5, [&] {
    w.log("-- late replies");
    send<void>(appDelegate(), "unlocked:", static_cast<id>(nullptr));
    send<void>(appDelegate(), "denied:", static_cast<id>(nullptr));
  });
  w.atEnd([&] {
    CHECK(w.logged("-- late replies"));
    CHECK(w.count(prompt) == 1);
    CHECK(w.count("web view 2 made") == 0);
    CHECK(w.count("timer: ") == 1);
    CHECK(w.count("title: Tessera — nas.local") == 1);
  });
}

// The stand-in itself: a context released while its evaluation is pending ends it with a failure,
// which is why the program keeps its context alive until the reply; and the reply never comes on
// the main thread.
SCENARIO(a_context_freed_during_its_evaluation_fails_it) {
  w.preset("AskedAutomaticUpdates", true);
  w.answer("Подключить Tessera", "Отмена");
  w.nextAuthentication(Auth::Succeeds, 5);
  static std::atomic<int> answer{-1};
  static std::atomic<bool> onMain{true};
  w.at(1, [&] {
    id context = sendClass("LAContext", "new");
    Block reply = makeBlock<void, BOOL, id>([](BOOL ok, id error) {
      onMain = standin::onMainThread();
      answer = ok ? 1 : static_cast<int>(send<NSInteger>(error, "code"));
    });
    send<void>(context, "evaluatePolicy:localizedReason:reply:", NSInteger{2}, str("Проверка"),
               reply);
    releaseBlock(reply);
    send<void>(context, "release");
  });
  w.atEnd([&] {
    CHECK(w.logged("authentication ends: its context was freed"));
    CHECK(!w.logged("authentication succeeds"));
    CHECK(answer == -9); // LAErrorAppCancel
    CHECK(!onMain);
  });
}

// Five strange fingers in a row lock Touch ID out: the next "Touch ID" fails at once, with no
// prompt, and the settings see no biometrics; the Mac's password still opens the app and unlocks
// Touch ID again.
SCENARIO(five_failed_touches_lock_touch_id_out_until_the_password) {
  storedServer(w);
  for (int i = 0; i < 6; i++)
    w.answer("Открыть Tessera", "Touch ID");
  w.answer("Открыть Tessera", "Пароль Mac");
  for (int i = 0; i < 5; i++)
    w.nextAuthentication(Auth::Fails, 1);
  w.nextAuthentication(Auth::Succeeds, 1);
  w.answer("Вход в приложение через Touch ID", "Отмена");
  w.at(30, [&] { w.clickMenu("Настройки Touch ID…"); });
  w.atEnd([&] {
    CHECK(w.count(prompt) == 7);
    CHECK(w.count("authentication: policy 1") == 6);
    CHECK(w.count("authentication fails") == 6);
    CHECK(w.logged("touch not recognised (5 in a row)"));
    CHECK(w.count("authentication fails: biometry locked out") == 1);
    CHECK(w.count("authentication fails: locked out") == 1);
    CHECK(lineOf(w, "authentication succeeds") > lineOf(w, "authentication fails: locked out"));
    CHECK(w.logged("title: Tessera — nas.local"));
    CHECK(w.logged("can evaluate policy 1: yes")); // the password gave Touch ID back
  });
}

} // namespace lock_scenarios
