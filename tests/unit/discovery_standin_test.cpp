// The stand-in's discovery: sources speak only in the run loop modes they are scheduled in, the
// bundle must declare what it browses for, TXT records read as CFNetwork reads them, and the combo
// box drops every item equal to a removed value, as AppKit's does.
#include "bridge/bridge.h"
#include "standin/foundation/runloop.h"
#include "standin/foundation/world.h"

#include <gtest/gtest.h>

#include <optional>

namespace discovery_standin_test {

using namespace bridge;

namespace {

int found = 0;
std::string wanted;
std::vector<NSInteger> notSearched; // error codes

std::vector<id> reports; // every service reported found or removed, retained

void releaseReports() {
  for (id r : reports)
    send<void>(r, "release");
  reports.clear();
}

void didFind(id, SEL, id, id service, BOOL) {
  if (text(send(service, "name")) == wanted) found++;
  reports.push_back(send(service, "retain"));
}

void didRemove(id, SEL, id, id service, BOOL) {
  reports.push_back(send(service, "retain"));
}

void didNotSearch(id, SEL, id, id errors) {
  notSearched.push_back(send<NSInteger>(
      send(errors, "objectForKey:", str("NSNetServicesErrorCode")), "integerValue"));
}

id listener() {
  static id d = [] {
    std::string error;
    Class cls = registerClass("DiscoveryListener", "NSObject",
                              {method("netServiceBrowser:didFindService:moreComing:", didFind),
                               method("netServiceBrowser:didRemoveService:moreComing:", didRemove),
                               method("netServiceBrowser:didNotSearch:", didNotSearch)},
                              error);
    return send(reinterpret_cast<id>(cls), "new");
  }();
  return d;
}

// Browses while a modal dialog runs the loop from 1 to 3 seconds, with a service announced at 2;
// answers how many services were found by the time the dialog closed, and in all.
std::pair<int, int> browseAcrossModal(id extraMode, double start) {
  found = 0;
  wanted = std::string("announced at ") + std::to_string(start);
  id browser = makeObj("NSNetServiceBrowser");
  send<void>(browser, "setDelegate:", listener());
  if (extraMode)
    send<void>(browser, "scheduleInRunLoop:forMode:", sendClass("NSRunLoop", "mainRunLoop"),
               extraMode);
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
  releaseReports();
  return {duringModal, found};
}

// The common-modes marker counts by identity: only the exported object reaches the modal mode.
TEST(DiscoveryStandin, SourcesSpeakOnlyInTheirModes) {
  standin::pushPool();
  double t = standin::now();
  id common = constant("NSRunLoopCommonModes");
  ASSERT_TRUE(common);
  EXPECT_EQ(constant("kCFRunLoopCommonModes"), common);
  EXPECT_EQ(text(common), "kCFRunLoopCommonModes");
  struct Case {
    id mode;
    std::pair<int, int> found;
  };
  const Case cases[] = {
      {nullptr, {0, 1}},
      {str("NSModalPanelRunLoopMode"), {1, 1}},
      {common, {1, 1}},
      {str("kCFRunLoopCommonModes"), {0, 1}}, // another string of the marker's text
      {str("NSDefaultRunLoopMode"), {0, 1}},  // misspelt: the default mode is kCFRunLoopDefaultMode
  };
  for (size_t i = 0; i < std::size(cases); i++)
    EXPECT_EQ(browseAcrossModal(cases[i].mode, t + 10.0 * static_cast<double>(i)), cases[i].found)
        << "case " << i;
  standin::popPool();
}

// The test bundle declares _tessera._tcp in NSBonjourServices, as the program's does; any other
// type is refused with the missing-configuration error and finds nothing.
TEST(DiscoveryStandin, BrowsesOnlyDeclaredTypes) {
  standin::pushPool();
  notSearched.clear();
  id browser = makeObj("NSNetServiceBrowser");
  send<void>(browser, "setDelegate:", listener());
  send<void>(browser, "searchForServicesOfType:inDomain:", str("_other._tcp."), str("local."));
  standin::runLoop(standin::DefaultMode, [] { return !notSearched.empty(); });
  EXPECT_EQ(notSearched, std::vector<NSInteger>{-72008});
  send<void>(browser, "release");
  standin::popPool();
}

// Each report is a new object; those of one service are equal and hash alike, others are not.
TEST(DiscoveryStandin, ReportsAreDistinctEqualObjects) {
  standin::pushPool();
  releaseReports();
  id browser = makeObj("NSNetServiceBrowser");
  send<void>(browser, "setDelegate:", listener());
  send<void>(browser, "searchForServicesOfType:inDomain:", str("_tessera._tcp."), str("local."));
  double t = standin::now();
  standin::world().announce(t + 1, "twin");
  standin::world().withdraw(t + 2, "twin");
  standin::world().announce(t + 3, "twin");
  standin::world().announce(t + 3, "other");
  standin::runLoop(standin::DefaultMode, [] { return reports.size() == 4; });
  send<void>(browser, "stop");
  send<void>(browser, "release");
  ASSERT_EQ(reports.size(), 4u);
  id found = reports[0], removed = reports[1], again = reports[2], other = reports[3];
  EXPECT_NE(found, removed);
  EXPECT_NE(found, again);
  for (id twin : {removed, again}) {
    EXPECT_TRUE(yes(found, "isEqual:", twin));
    EXPECT_TRUE(yes(twin, "isEqual:", found));
    EXPECT_EQ(send<NSUInteger>(found, "hash"), send<NSUInteger>(twin, "hash"));
  }
  EXPECT_FALSE(yes(found, "isEqual:", other));
  EXPECT_FALSE(yes(found, "isEqual:", str("twin")));
  releaseReports();
  standin::popPool();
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

id txtDictionary(std::string wire) {
  id data = sendClass("NSData", "dataWithBytes:length:", static_cast<void*>(wire.data()),
                      NSUInteger{wire.size()});
  return sendClass("NSNetService", "dictionaryFromTXTRecordData:", data);
}

// What a key reads as: nullopt when absent, "(null)" for NSNull, else the value's bytes.
std::optional<std::string> valueOf(id dict, const char* key) {
  id value = send(dict, "objectForKey:", str(key));
  if (!value) return std::nullopt;
  if (!yes(value, "isKindOfClass:", objc_getClass("NSData"))) return "(null)";
  id s = send(sendClass("NSString", "alloc"), "initWithData:encoding:", value, NSUInteger{4});
  std::string out = text(s);
  send<void>(s, "release");
  return out;
}

TEST(DiscoveryStandin, TxtRecordsReadAsCFNetworkReadsThem) {
  using namespace std::string_literals;
  struct Case {
    std::string wire;
    NSUInteger count;
    std::optional<std::string> url;
  };
  const Case cases[] = {
      {"\x05url=a\x03url\x04k=\xff\xfe\x02=x"s, 2, "a"}, // first wins; an empty key is skipped
      {"\x03url\x05url=a"s, 1, "(null)"},                // a key without "=" is NSNull
      {"\x05URL=a\x05url=b"s, 1, "a"},                   // keys compare without regard to case
      {"\x05Url=a"s, 1, "a"},
      {"\x04url="s, 1, ""},
      {"\x00"s, 0, std::nullopt},               // the empty record
      {"\x05url=a\x09url=b"s, 0, std::nullopt}, // runs past its end: nothing counts
      {"\x07url\x00x=b\x05url=c"s, 1, "b"},     // a key ends at a NUL
      {"\x04\xff\xfe=a\x05url=c"s, 1, "c"},     // a key that is not UTF-8 is skipped
  };
  for (auto& c : cases) {
    standin::pushPool();
    id dict = txtDictionary(c.wire);
    ASSERT_TRUE(dict);
    EXPECT_EQ(send<NSUInteger>(dict, "count"), c.count) << testing::PrintToString(c.wire);
    EXPECT_EQ(valueOf(dict, "url"), c.url) << testing::PrintToString(c.wire);
    standin::popPool();
  }
}

// No bytes at all are no TXT record: CFNetwork gives NULL, and Foundation documents an assertion.
TEST(DiscoveryStandinDeathTest, TxtDataThatIsNoRecord) {
  EXPECT_DEATH(
      {
        standin::pushPool();
        txtDictionary("");
      },
      "cannot be represented as a dictionary");
}

} // namespace

} // namespace discovery_standin_test
