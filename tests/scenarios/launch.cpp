// Launch: the window, the menus, the first-launch question and how the run ends.
#include "scenario.h"

namespace launch_scenarios {

SCENARIO(closing_the_window_ends_the_app) {
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", std::string("https://nas.local/"));
  w.at(1, [&] { w.closeWindow(); });
  w.atEnd([&] {
    CHECK(w.logged("window closed: Tessera — nas.local"));
    CHECK(w.logged("application terminates"));
    CHECK(!w.logged("the person quits"));
    // Closing kept the window: it is not released when closed.
    CHECK(standin::liveCount("NSWindow") == 1);
  });
}

// The first launch shows the window, asks about automatic updates, then, with no server stored,
// the connect dialog; the second launch asks nothing.
SCENARIO_N(first_launch_window_question_then_connect, 2) {
  if (launch == 1) w.answer("Устанавливать обновления Tessera для Mac автоматически?", "Позже");
  w.answer("Подключить Tessera", [&w](standin::Alert& a) {
    w.act("describe window");
    a.press("Отмена");
  });
  w.atEnd([&w, launch] {
    auto lineOf = [&](const std::string& prefix) {
      const auto& lines = w.lines();
      for (size_t i = 0; i < lines.size(); i++)
        if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
      return -1;
    };
    CHECK(w.logged("window made: 1060x700 style 15 backing 2"));
    CHECK(w.logged("window: Tessera, 1060x700, style 15, key, centred, kept when closed"));
    CHECK(w.logged("title-bar accessory: layout 2, button \"Обновление для Mac\" showReleases: "
                   "to the delegate, hidden, sized to fit"));
    int shown = lineOf("window shown: Tessera");
    int active = lineOf("application activated");
    int question = lineOf("alert: Устанавливать обновления");
    int connect = lineOf("alert: Подключить Tessera");
    CHECK(lineOf("updater started") < shown && shown < active && active < connect);
    if (launch == 1) CHECK(active < question && question < connect);
    if (launch == 2) CHECK(question == -1);
    CHECK(w.storedFlag("AskedAutomaticUpdates"));
  });
}

} // namespace launch_scenarios
