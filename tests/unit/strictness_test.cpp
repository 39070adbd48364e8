// The stand-in fails where macOS would: each of these faults stops the process with its reason.
#include "bridge/bridge.h"
#include "standin/foundation/handlers.h"

#include <gtest/gtest.h>

using namespace bridge;

namespace {

TEST(StrictnessDeathTest, UnknownSelector) {
  EXPECT_DEATH(
      {
        id o = makeObj("NSObject");
        send<void>(o, "frobnicate:", o);
      },
      "-\\[NSObject frobnicate:\\]: unrecognized selector sent to instance");
  EXPECT_DEATH(sendClass<void>("NSString", "frobnicate"),
               "\\+\\[NSString frobnicate\\]: unrecognized selector sent to class");
}

TEST(StrictnessDeathTest, OverRelease) {
  EXPECT_DEATH(
      {
        id o = makeObj("NSObject");
        send<void>(o, "release");
        send<void>(o, "release");
      },
      "-\\[NSObject release\\]: message sent to deallocated instance");
}

TEST(StrictnessDeathTest, HandlerAnsweredTwiceOrNever) {
  EXPECT_DEATH(
      {
        Block h = standin::onceHandler<long>("a decision", [](long) {});
        reply(h, 1L);
        reply(h, 1L);
      },
      "completion handler of a decision was called twice");
  EXPECT_DEATH(
      {
        Block h = standin::onceHandler<long>("a decision", [](long) {});
        releaseBlock(h);
      },
      "completion handler of a decision was never called");
}

TEST(StrictnessDeathTest, SignatureMismatch) {
  EXPECT_DEATH(
      {
        id view = makeObj("NSView");
        send<void>(view, "setHidden:", NSInteger{1}); // takes a BOOL
      },
      "signature mismatch in -\\[NSView setHidden:\\]");
  EXPECT_DEATH(
      {
        Block h = standin::onceHandler<BOOL>("a confirmation", [](BOOL) {});
        reply(h, 1.0); // a double where a BOOL is expected
      },
      "signature mismatch in a block call");
}

TEST(StrictnessDeathTest, AutoreleaseWithoutPool) {
  EXPECT_DEATH(send(makeObj("NSObject"), "autorelease"), "autoreleased with no pool in place");
}

} // namespace
