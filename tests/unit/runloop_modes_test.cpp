// Which run loop modes Foundation's own scheduling uses, so that a modal dialog holds back exactly
// what it holds back on macOS: timers and delayed performs wait for the default mode, a perform
// queued for the main thread comes in the common modes, during the dialog too.
#include "bridge/bridge.h"
#include "standin/foundation/runloop.h"

#include <gtest/gtest.h>

#include <functional>

namespace runloop_modes_test {

using namespace bridge;

namespace {

int fired = 0;

void tick(id, SEL, id) {
  fired++;
}

id target() {
  static id t = [] {
    std::string error;
    Class cls = registerClass("ModeProbe", "NSObject", {method("tick:", tick)}, error);
    return send(reinterpret_cast<id>(cls), "new");
  }();
  return t;
}

// Runs a modal loop from 1 to 3 seconds from now after `arm` has scheduled a tick for 2 seconds
// from now; answers how many ticks came during the modal loop, and in all by the end.
std::pair<int, int> acrossModal(const std::function<void()>& arm) {
  fired = 0;
  double t = standin::now();
  arm();
  int duringModal = -1;
  standin::schedule(t + 1, standin::DefaultMode, [&] {
    bool closed = false;
    standin::schedule(t + 3, standin::ModalMode, [&] { closed = true; });
    standin::runLoop(standin::ModalMode, [&] { return closed; });
    duringModal = fired;
  });
  standin::runLoop(standin::DefaultMode, [&] { return duringModal >= 0 && fired > 0; });
  return {duringModal, fired};
}

TEST(RunLoopModes, WhatFiresDuringAModalLoop) {
  standin::pushPool();
  SEL sel = sel_registerName("tick:");
  EXPECT_EQ(acrossModal([&] {
              sendClass("NSTimer",
                        "scheduledTimerWithTimeInterval:target:selector:userInfo:repeats:", 2.0,
                        target(), sel, static_cast<id>(nullptr), static_cast<BOOL>(NO));
            }),
            std::make_pair(0, 1));
  EXPECT_EQ(acrossModal([&] {
              send<void>(target(), "performSelector:withObject:afterDelay:", sel,
                         static_cast<id>(nullptr), 2.0);
            }),
            std::make_pair(0, 1));
  // Queued from inside the modal loop, as a reply from another thread arrives.
  EXPECT_EQ(acrossModal([&] {
              standin::schedule(standin::now() + 2, standin::ModalMode, [sel] {
                send<void>(target(), "performSelectorOnMainThread:withObject:waitUntilDone:", sel,
                           static_cast<id>(nullptr), static_cast<BOOL>(NO));
              });
            }),
            std::make_pair(1, 1));
  standin::popPool();
}

} // namespace

} // namespace runloop_modes_test
