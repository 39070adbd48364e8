// The bridge's helpers against the stand-in, in one process.
#include "app/alerts.h"
#include "bridge/bridge.h"
#include "standin/foundation/handlers.h"
#include "standin/foundation/world.h"

#include <gtest/gtest.h>

namespace bridge_test {

using namespace bridge;

namespace {

struct Pool {
  Pool() { standin::pushPool(); }
  ~Pool() { standin::popPool(); }
};

TEST(Strings, RoundTrip) {
  Pool pool;
  EXPECT_EQ(text(nullptr), "");
  id empty = str("");
  ASSERT_NE(empty, nullptr) << "an empty string is a string, not nil";
  EXPECT_EQ(text(empty), "");
  EXPECT_EQ(send<NSUInteger>(empty, "length"), 0u);
  EXPECT_EQ(text(str(std::string("ab\0cd", 5))), "ab");
  EXPECT_EQ(text(str("Подключить Tessera — ё…")), "Подключить Tessera — ё…");
}

TEST(Alerts, ButtonsAnswerInOrder) {
  Pool pool;
  for (auto [button, code] : {std::pair{"A", 1000L}, {"B", 1001L}, {"C", 1002L}}) {
    standin::world().answer("choose", button);
    EXPECT_EQ(send<NSInteger>(alert("choose", "info", {"A", "B", "C"}), "runModal"), code);
  }
}

TEST(Alerts, MessageHasOnlyDone) {
  Pool pool;
  std::vector<std::string> seen;
  standin::world().answer("notice", [&](standin::Alert& a) {
    seen = a.buttons;
    a.press("Готово");
  });
  message("notice", "text");
  EXPECT_EQ(seen, std::vector<std::string>{"Готово"});
}

TEST(Blocks, ReplyRunsTheHandlerAtOnce) {
  long got = -1;
  int voidCalls = 0;
  Block h = standin::onceHandler<long>("a decision", [&](long v) { got = v; });
  reply(h, 2L);
  EXPECT_EQ(got, 2);
  releaseBlock(h);
  Block v = standin::onceHandler<>("an alert", [&] { voidCalls++; });
  replyVoid(v);
  EXPECT_EQ(voidCalls, 1);
  releaseBlock(v);
}

TEST(Blocks, CapturedStateLivesUntilTheLastCopyIsDropped) {
  auto alive = std::make_shared<int>(7);
  std::weak_ptr<int> watch = alive;
  Block b = makeBlock<void>(std::function<void()>([alive] {}));
  alive.reset();
  Block copy = copyBlock(b);
  releaseBlock(b);
  EXPECT_FALSE(watch.expired());
  releaseBlock(copy);
  EXPECT_TRUE(watch.expired());
}

int actionCalls = 0;
void countAction() {
  actionCalls++;
}

TEST(Actions, RunForAnySender) {
  Pool pool;
  std::string error;
  Class cls = registerClass("ActionTarget", "NSObject", {action<countAction>("hit:")}, error);
  ASSERT_NE(cls, nullptr) << error;
  id target = send(reinterpret_cast<id>(cls), "new");
  send<void>(target, "hit:", static_cast<id>(nullptr));
  send<void>(target, "hit:", str("sender"));
  EXPECT_EQ(actionCalls, 2);
  EXPECT_EQ(registerClass("ActionTarget", "NSObject", {}, error), nullptr);
  EXPECT_NE(error, "");
  send<void>(target, "release");
}

} // namespace

} // namespace bridge_test
