// Launch: the window, the menus, the first-launch question and how the run ends.
#include "scenario.h"

SCENARIO(closing_the_window_ends_the_app) {
  w.preset("AskedAutomaticUpdates", true);
  w.at(1, [&] { w.closeWindow(); });
  w.atEnd([&] {
    CHECK(w.logged("window closed: Tessera"));
    CHECK(w.logged("application terminates"));
    CHECK(!w.logged("the person quits"));
  });
}
