// How AppKit ends an application and closes a window, as the stand-in plays it: terminate: asks
// the delegate's applicationShouldTerminate:, whose NSTerminateLater runs the loop in the
// modal-panel mode until replyToApplicationShouldTerminate:, and only then tells it
// applicationWillTerminate: and ends the process; performClose: asks the window's delegate
// windowShouldClose:, close asks nobody. The delegate here is the stand-in's test, not the
// program: the program's own answers are played in its scenarios.
#include "bridge/bridge.h"
#include "standin/appkit/appkit.h"
#include "standin/foundation/runloop.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace termination_test {

using namespace bridge;

namespace {

NSUInteger reply = 1; // what applicationShouldTerminate: answers
int asked = 0, defaultModeFired = 0;
BOOL mayClose = NO;
int closeAsked = 0;

id probe() {
  static id p = [] {
    std::string error;
    Class cls = registerClass(
        "TerminationProbe", "NSObject",
        {
            method("applicationShouldTerminate:",
                   [](id, SEL, id) -> NSUInteger {
                     asked++;
                     std::fprintf(stderr, "should terminate\n");
                     return reply;
                   }),
            method("applicationWillTerminate:",
                   [](id, SEL, id) {
                     std::fprintf(stderr, "will terminate after %d default-mode events\n",
                                  defaultModeFired);
                   }),
            method("windowShouldClose:",
                   [](id, SEL, id) -> BOOL {
                     closeAsked++;
                     return mayClose;
                   }),
        },
        error);
    return send(reinterpret_cast<id>(cls), "new");
  }();
  return p;
}

void terminateWith(NSUInteger answer) {
  standin::pushPool();
  reply = answer;
  send<void>(standin::sharedApp(), "setDelegate:", probe());
  send<void>(standin::sharedApp(), "terminate:", static_cast<id>(nullptr));
}

void replyLater(unsigned modes, BOOL answer) {
  standin::schedule(standin::now() + 1, modes, [answer] {
    send<void>(standin::sharedApp(), "replyToApplicationShouldTerminate:", answer);
  });
}

TEST(Termination, NowTellsTheDelegateItWillTerminateThenEnds) {
  EXPECT_EXIT(terminateWith(1), testing::ExitedWithCode(0),
              "should terminate\nwill terminate after 0");
}

TEST(Termination, CancelLeavesTheApplicationRunning) {
  asked = 0;
  terminateWith(0);
  EXPECT_EQ(asked, 1); // and the process is still here
}

// NSTerminateLater: the loop runs in the modal-panel mode only, so a default-mode timer waits,
// until the delegate replies; NO goes back to the event loop, YES ends.
TEST(Termination, LaterWaitsInTheModalPanelModeForTheReply) {
  asked = 0;
  defaultModeFired = 0;
  standin::schedule(standin::now() + 0.5, standin::DefaultMode, [] { defaultModeFired++; });
  replyLater(standin::CommonModes, NO);
  terminateWith(2);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(defaultModeFired, 0);
  standin::runLoop(standin::DefaultMode, [] { return defaultModeFired > 0; });

  EXPECT_EXIT(
      {
        standin::schedule(standin::now() + 0.5, standin::DefaultMode, [] { defaultModeFired++; });
        replyLater(standin::ModalMode, YES);
        terminateWith(2);
      },
      testing::ExitedWithCode(0), "should terminate\nwill terminate after 1 default-mode");
}

TEST(Termination, AReplyNobodyWaitsForOrNoReplyAtAllStops) {
  EXPECT_DEATH(send<void>(standin::sharedApp(),
                          "replyToApplicationShouldTerminate:", static_cast<BOOL>(YES)),
               "with no termination waiting for it");
  // A reply that could only come in the default mode never comes.
  EXPECT_DEATH(
      {
        replyLater(standin::DefaultMode, YES);
        terminateWith(2);
      },
      "nothing is left that could send replyToApplicationShouldTerminate:");
  EXPECT_DEATH(terminateWith(7), "no NSApplicationTerminateReply");
}

TEST(WindowClosing, TheCloseButtonAsksTheWindowsDelegate_CloseAsksNobody) {
  standin::pushPool();
  id window = send(sendClass("NSWindow", "alloc"),
                   "initWithContentRect:styleMask:backing:defer:", rect{0, 0, 100, 100},
                   NSUInteger{15}, NSUInteger{2}, static_cast<BOOL>(NO));
  send<void>(window, "setReleasedWhenClosed:", static_cast<BOOL>(NO));
  send<void>(window, "setDelegate:", probe());
  EXPECT_EQ(send(window, "delegate"), probe());
  send<void>(window, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
  closeAsked = 0;
  mayClose = NO;
  send<void>(window, "performClose:", static_cast<id>(nullptr));
  EXPECT_EQ(closeAsked, 1);
  EXPECT_TRUE(yes(window, "isVisible"));
  mayClose = YES;
  send<void>(window, "performClose:", static_cast<id>(nullptr));
  EXPECT_EQ(closeAsked, 2);
  EXPECT_FALSE(yes(window, "isVisible"));
  send<void>(window, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
  mayClose = NO;
  send<void>(window, "close");
  EXPECT_EQ(closeAsked, 2);
  EXPECT_FALSE(yes(window, "isVisible"));
  send<void>(window, "release");
}

} // namespace

} // namespace termination_test
