// The stand-in's discovery sources speak only in the run loop modes they are scheduled in, and the
// combo box drops every item equal to a removed value, as AppKit's does.
#include "bridge/bridge.h"
#include "standin/foundation/runloop.h"
#include "standin/foundation/world.h"

#include <gtest/gtest.h>

using namespace bridge;

namespace {

int found = 0;
std::string wanted;

void didFind(id, SEL, id, id service, BOOL) {
  if (text(send(service, "name")) == wanted) found++;
}

id listener() {
  static id d = [] {
    std::string error;
    Class cls =
        registerClass("DiscoveryListener", "NSObject",
                      {method("netServiceBrowser:didFindService:moreComing:", didFind)}, error);
    return send(reinterpret_cast<id>(cls), "new");
  }();
  return d;
}

// Browses while a modal dialog runs the loop from 1 to 3 seconds, with a service announced at 2;
// answers how many services were found by the time the dialog closed, and in all.
std::pair<int, int> browseAcrossModal(const char* extraMode, double start) {
  found = 0;
  wanted = std::string("announced at ") + std::to_string(start);
  standin::pushPool();
  id browser = makeObj("NSNetServiceBrowser");
  send<void>(browser, "setDelegate:", listener());
  if (extraMode)
    send<void>(browser, "scheduleInRunLoop:forMode:", sendClass("NSRunLoop", "mainRunLoop"),
               str(extraMode));
  send<void>(browser, "searchForServicesOfType:inDomain:", str("_tessera._tcp."), str("local."));
  standin::world().announce(start + 2, wanted);
  int duringModal = -1;
  standin::schedule(start + 1, standin::DefaultMode, [&] {
    bool closed = false;
    standin::schedule(start + 3, standin::ModalMode, [&] { closed = true; });
    standin::runLoop(standin::ModalMode, [&] { return closed; });
    duringModal = found;
  });
  standin::runLoop(standin::DefaultMode, [&] { return duringModal >= 0 && found > 0; });
  send<void>(browser, "stop");
  send<void>(browser, "release");
  standin::popPool();
  return {duringModal, found};
}

TEST(DiscoveryStandin, SourcesSpeakOnlyInTheirModes) {
  double t = standin::now();
  EXPECT_EQ(browseAcrossModal(nullptr, t), std::make_pair(0, 1));
  EXPECT_EQ(browseAcrossModal("NSModalPanelRunLoopMode", t + 10), std::make_pair(1, 1));
  EXPECT_EQ(browseAcrossModal("kCFRunLoopCommonModes", t + 20), std::make_pair(1, 1));
  EXPECT_EQ(browseAcrossModal("NSDefaultRunLoopMode", t + 30), std::make_pair(0, 1)); // misspelt
}

TEST(DiscoveryStandin, ComboBoxRemovesEveryEqualItem) {
  standin::pushPool();
  id combo = send(makeObj("NSComboBox"), "autorelease");
  for (const char* item : {"https://a", "https://b", "https://a"})
    send<void>(combo, "addItemWithObjectValue:", str(item));
  send<void>(combo, "removeItemWithObjectValue:", str("https://a"));
  ASSERT_EQ(send<NSInteger>(combo, "numberOfItems"), 1);
  EXPECT_EQ(text(send(combo, "itemObjectValueAtIndex:", NSInteger{0})), "https://b");
  standin::popPool();
}

TEST(DiscoveryStandin, TxtRecordEntries) {
  standin::pushPool();
  std::string wire = std::string("\x05url=a") + "\x03url" + "\x04k=\xff\xfe" + "\x02=x";
  id data = sendClass("NSData", "dataWithBytes:length:", static_cast<void*>(wire.data()),
                      NSUInteger{wire.size()});
  id dict = sendClass("NSNetService", "dictionaryFromTXTRecordData:", data);
  EXPECT_EQ(send<NSUInteger>(dict, "count"), 2u);
  id url = send(dict, "objectForKey:", str("url"));
  EXPECT_TRUE(yes(url, "isKindOfClass:", objc_getClass("NSData")));
  EXPECT_EQ(send<NSUInteger>(url, "length"), 1u);
  standin::popPool();
}

TEST(DiscoveryStandinDeathTest, MalformedTxtRecord) {
  EXPECT_DEATH(
      {
        standin::pushPool();
        std::string wire = "\x09url=a";
        id data = sendClass("NSData", "dataWithBytes:length:", static_cast<void*>(wire.data()),
                            NSUInteger{wire.size()});
        sendClass("NSNetService", "dictionaryFromTXTRecordData:", data);
      },
      "data is not a TXT record");
}

} // namespace
