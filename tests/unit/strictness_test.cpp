// The stand-in fails where macOS would: each of these faults stops the process with its reason.
#include "bridge/bridge.h"
#include "standin/foundation/handlers.h"
#include "standin/foundation/object.h"
#include "standin/webkit/webkit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace strictness_test {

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

// A program that runs for days frees millions of objects: the live world keeps the zombies of the
// latest frees only, so that memory stays flat, and a late message to one of them is still caught;
// an object the stand-in holds weakly keeps its zombie, so that asking whether it is gone is safe.
TEST(ZombiesDeathTest, OnlyTheLatestAreKept) {
  size_t before = standin::zombieCount();
  standin::keepZombies(before + 8);
  std::vector<id> freed;
  for (int i = 0; i < 100; i++) {
    id o = makeObj("NSObject");
    send<void>(o, "release");
    freed.push_back(o);
  }
  EXPECT_EQ(standin::zombieCount(), before + 8);
  for (size_t i = freed.size() - 8; i < freed.size(); i++)
    EXPECT_TRUE(standin::isZombie(freed[i]));
  EXPECT_DEATH(send<void>(freed.back(), "release"),
               "-\\[NSObject release\\]: message sent to deallocated instance");
  // What the stand-in holds weakly stays a zombie however much is freed after it.
  id held = makeObj("NSObject");
  standin::markWeaklyHeld(held);
  send<void>(held, "release");
  for (int i = 0; i < 100; i++)
    send<void>(makeObj("NSObject"), "release");
  EXPECT_TRUE(standin::isZombie(held));
  EXPECT_EQ(standin::zombieCount(), before + 9);
  standin::keepZombies(SIZE_MAX);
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

TEST(StrictnessDeathTest, HandlerNotAnsweredBeforeTheMethodReturns) {
  EXPECT_DEATH(
      {
        id delegate = makeObj("NSObject");
        standin::Handler<long> h(
            delegate, "webView:decidePolicyForNavigationAction:decisionHandler:", [](long) {});
        h.settle(); // the delegate method returned without answering
      },
      "completion handler of -\\[NSObject "
      "webView:decidePolicyForNavigationAction:decisionHandler:\\] was not called before the "
      "method returned");
}

id ownView = nullptr;
id returnOwnView(id, SEL, id, id, id, id) {
  return ownView;
}

// WebKit takes a view for a new window only when it was made with the configuration it handed
// over.
TEST(StrictnessDeathTest, NewWindowViewMadeWithAnotherConfiguration) {
  EXPECT_DEATH(
      {
        standin::pushPool();
        std::string error;
        Class cls = registerClass(
            "OwnViewDelegate", "NSObject",
            {method("webView:createWebViewWithConfiguration:forNavigationAction:windowFeatures:",
                    returnOwnView)},
            error);
        id configuration = makeObj("WKWebViewConfiguration");
        auto make = [&] {
          return send(sendClass("WKWebView", "alloc"),
                      "initWithFrame:configuration:", rect{0, 0, 100, 100}, configuration);
        };
        id view = make();
        ownView = make();
        send<void>(view, "setUIDelegate:", send(reinterpret_cast<id>(cls), "new"));
        id request = sendClass("NSURLRequest", "requestWithURL:",
                               sendClass("NSURL", "URLWithString:", str("https://a.example/")));
        standin::askForWebView(
            view, standin::makeNavigationAction(request, -1, standin::Load::windowOpen, false));
      },
      "Returned WKWebView was not created with the given configuration");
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

} // namespace strictness_test
