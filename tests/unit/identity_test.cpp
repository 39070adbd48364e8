// Equality and identity as Foundation has them: NSObject's basics by address, strings and data by
// content, and network services by name, type and domain.
#include "bridge/bridge.h"
#include "standin/foundation/object.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace identity_test {

using namespace bridge;

namespace {

TEST(Identity, NSObjectBasics) {
  standin::pushPool();
  id a = send(makeObj("NSObject"), "autorelease");
  id b = send(makeObj("NSObject"), "autorelease");
  EXPECT_TRUE(yes(a, "isEqual:", a));
  EXPECT_FALSE(yes(a, "isEqual:", b));
  EXPECT_FALSE(yes(a, "isEqual:", static_cast<id>(nullptr)));
  EXPECT_EQ(send<NSUInteger>(a, "hash"), reinterpret_cast<NSUInteger>(a));
  EXPECT_EQ(send<Class>(a, "class"), objc_getClass("NSObject"));
  id cls = reinterpret_cast<id>(objc_getClass("NSString"));
  EXPECT_EQ(send<Class>(cls, "class"), objc_getClass("NSString"));
  char expected[64];
  std::snprintf(expected, sizeof expected, "<NSObject: %p>", static_cast<void*>(a));
  EXPECT_EQ(text(send(a, "description")), expected);
  EXPECT_EQ(text(send(cls, "description")), "NSString");
  standin::popPool();
}

TEST(Identity, StringsAndDataByContent) {
  standin::pushPool();
  id s1 = str("nas.local"), s2 = str("nas.local");
  ASSERT_NE(s1, s2);
  EXPECT_TRUE(yes(s1, "isEqual:", s2));
  EXPECT_EQ(send<NSUInteger>(s1, "hash"), send<NSUInteger>(s2, "hash"));
  EXPECT_FALSE(yes(s1, "isEqual:", str("NAS.local")));
  EXPECT_FALSE(yes(s1, "isEqual:", send(makeObj("NSObject"), "autorelease")));
  char bytes[] = "nas.local";
  id d = sendClass("NSData", "dataWithBytes:length:", static_cast<void*>(bytes), NSUInteger{9});
  EXPECT_FALSE(yes(s1, "isEqual:", d));
  EXPECT_TRUE(
      yes(d, "isEqual:",
          sendClass("NSData", "dataWithBytes:length:", static_cast<void*>(bytes), NSUInteger{9})));
  standin::popPool();
}

} // namespace

} // namespace identity_test
