// NSNumber keeps what it was made from: an integer as a 64-bit integer, exact to its ends and past
// 2^53; a double as a double, clamped when read as an integer; a BOOL as 0 or 1.
#include "bridge/bridge.h"
#include "standin/foundation/runloop.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace number_test {

using namespace bridge;

namespace {

TEST(Number, KeepsTheKindItWasMadeFrom) {
  standin::pushPool();
  struct Case {
    id number;
    NSInteger integer;
    double real;
    bool truth;
    const char* shown;
  };
  auto integer = [](NSInteger v) { return sendClass("NSNumber", "numberWithInteger:", v); };
  auto real = [](double v) { return sendClass("NSNumber", "numberWithDouble:", v); };
  auto boolean = [](BOOL v) { return sendClass("NSNumber", "numberWithBool:", v); };
  const Case cases[] = {
      {integer(LONG_MAX), LONG_MAX, 9223372036854775807.0, true, "9223372036854775807"},
      {integer(LONG_MIN), LONG_MIN, -9223372036854775808.0, true, "-9223372036854775808"},
      // Past 2^53 a double has no room for the last unit; the integer keeps it.
      {integer(9007199254740993), 9007199254740993, 9007199254740992.0, true, "9007199254740993"},
      {integer(-72008), -72008, -72008, true, "-72008"},
      {integer(0), 0, 0, false, "0"},
      // A double read as an integer is cut toward zero and held to the integer's range.
      {real(2.75), 2, 2.75, true, "2.75"},
      {real(-2.75), -2, -2.75, true, "-2.75"},
      {real(0.5), 0, 0.5, false, "0.5"},
      {real(1e300), LONG_MAX, 1e300, true, "1e+300"},
      {real(-1e300), LONG_MIN, -1e300, true, "-1e+300"},
      {real(1e19), LONG_MAX, 1e19, true, "1e+19"},
      {real(-9223372036854775808.0), LONG_MIN, -9223372036854775808.0, true,
       "-9.223372036854776e+18"},
      {real(0.1), 0, 0.1, false, "0.1"},
      {boolean(YES), 1, 1, true, "1"},
      {boolean(NO), 0, 0, false, "0"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(send<NSInteger>(c.number, "integerValue"), c.integer);
    EXPECT_EQ(send<double>(c.number, "doubleValue"), c.real);
    EXPECT_EQ(yes(c.number, "boolValue"), c.truth);
    EXPECT_EQ(text(send(c.number, "stringValue")), c.shown);
  }
  standin::popPool();
}

// NaN, and 2^63 exactly, reach a C cast out of range in CFNumber: Intel and Apple silicon answer
// differently, so the stand-in stops.
TEST(NumberDeathTest, AnIntegerWithoutADefinedAnswerStops) {
  for (double d : {std::nan(""), 9223372036854775808.0})
    EXPECT_DEATH(
        {
          standin::pushPool();
          send<NSInteger>(sendClass("NSNumber", "numberWithDouble:", d), "integerValue");
        },
        "no defined answer")
        << d;
}

} // namespace

} // namespace number_test
