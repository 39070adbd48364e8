#include "address/address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Pair {
  std::string a, b;
  bool equal;
};

TEST(SameHost, SimpleCaseFolding) {
  const std::vector<Pair> cases = {
      {"NAS.Local", "nas.local", true},
      {"\u212Aelvin.local", "kelvin.local", true}, // Kelvin sign
      {"\u017Fun.local", "SUN.local", true},       // long s
      {"\u0131nbox", "inbox", false},              // dotless i
      {"\u0131nbox", "Inbox", false},
      {"\u0130nbox", "inbox", false}, // dotted capital I: full folding only
      {"\u0130nbox", "Inbox", false},
      {"\u0421\u0415\u0420\u0412\u0415\u0420", "\u0441\u0435\u0440\u0432\u0435\u0440", true},
      {"\u1E9E", "\u00DF", true},             // status S
      {"\u00DF", "ss", false},                // full folding is not used
      {"\U00010400", "\U00010428", true},     // four-byte UTF-8 (Deseret)
      {"\xFF\xC0\x80", "\xFF\xC0\x80", true}, // not UTF-8: bytes compared as they are
      {"nas.local:8443", "nas.local", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(address::sameHost(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(CanonicalHost, AsTheWebEngineWritesIt) {
  const std::string cyrillic = "xn--b1afb6bcb.local";
  struct Case {
    std::string host, canonical;
  };
  const std::vector<Case> cases = {
      {"NAS.Local", "nas.local"},
      {"nas.local:443", "nas.local"},
      {"nas.local:0443", "nas.local"},
      {"nas.local:", "nas.local"},
      {"nas.local:08443", "nas.local:8443"},
      {"nas.local:000", "nas.local:0"},
      {"\u212Aas.local", "kas.local"},
      {"\u0441\u0435\u0440\u0432\u0435\u0440.local", cyrillic},
      {"\u0421\u0415\u0420\u0412\u0415\u0420.LOCAL", cyrillic},
      {"%D1%81%D0%B5%D1%80%D0%B2%D0%B5%D1%80.local:443", cyrillic},
      {"%d1%81%d0%b5%d1%80%d0%b2%d0%b5%d1%80.local", cyrillic},
      {"XN--B1AFB6BCB.local", cyrillic},
      {"\uFF2E\uFF41\uFF53.local", "nas.local"}, // fullwidth letters map to ASCII
      {"\u00DF.local", "xn--zca.local"},         // non-transitional: not ss.local
      {"-a-.\u0440\u0444", "-a-.xn--p1ai"},      // ASCII labels are left alone
      {"[FD00:0:0::20]:443", "[fd00::20]"},
      {"[fd00::20]:08443", "[fd00::20]:8443"},
      {"[::ffff:192.168.1.20]", "[::ffff:c0a8:114]"},
      {"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]"},
      {"[fe80::1%25en0]", "[fe80::1%25en0]"},
      {"0xC0.168.1.20:443", "192.168.1.20"},
      {"3232235796", "192.168.1.20"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(address::canonicalHost(c.host), c.canonical) << c.host;
  EXPECT_NE(address::canonicalHost("\u0131.local"), address::canonicalHost("i.local"));
  EXPECT_NE(address::canonicalHost("\u0130.local"), address::canonicalHost("i.local"));
}

TEST(OnServer, ComparesCanonicalHosts) {
  const std::vector<Pair> cases = {
      // {url, server address, on the server}
      {"https://nas.local/", "https://nas.local", true},
      {"https://NAS.LOCAL/Photos?x#y", "https://nas.local", true},
      {"HTTPS://nas.local", "https://nas.local/photos/", true},
      {"https://\u212Aas.local/", "https://kas.local", true},
      {"https://\u017Fun.local/", "https://sun.local", true},
      {"https://\u0131nbox.local/", "https://inbox.local", false},
      {"https://xn--b1afb6bcb.local:8443/",
       "https://%D1%81%D0%B5%D1%80%D0%B2%D0%B5%D1%80.local:8443", true},
      {"https://%d1%81%d0%b5%d1%80%d0%b2%d0%b5%d1%80.local/",
       "https://\u0441\u0435\u0440\u0432\u0435\u0440.local", true},
      {"https://nas.local/Photos", "https://NAS.Local:443/Photos", true},
      {"https://nas.local/", "https://nas.local:0443", true},
      {"https://nas.local/", "https://nas.local:", true},
      {"https://nas.local:443/", "https://nas.local", true},
      {"https://nas.local:8443/", "https://nas.local:08443", true},
      {"https://nas.local/", "https://nas.local:8443", false},
      {"https://nas.local:8443/", "https://nas.local", false},
      {"https://[fd00::20]:8443/", "https://[fd00:0::20]:8443", true},
      {"https://[fd00::20]/", "https://[fd00::20]:443", true},
      {"https://[fd00::20]/", "https://[fd00::20]:8443", false},
      {"https://[fd00::21]:8443/", "https://[fd00::20]:8443", false},
      // never with user information, even empty
      {"https://u@nas.local/", "https://nas.local", false},
      {"https://@nas.local/", "https://nas.local", false},
      {"https://u:p@nas.local/", "https://nas.local", false},
      // scheme and parsing
      {"http://nas.local/", "https://nas.local", false},
      {"blob:https://nas.local/1", "https://nas.local", false},
      {"wss://nas.local/", "https://nas.local", false},
      {"https://nas local/", "https://nas.local", false},
      {"https://nas.local/", "https://nas local", false},
      {"https://nas.local/", "http://nas.local", true}, // the server's scheme is not looked at
      {"https://other.local/", "https://nas.local", false},
      {"https://nas.local.other/", "https://nas.local", false},
      // no server address chosen: nothing is on the server
      {"https://nas.local/", "", false},
      {"https:x", "", false},
      {"https://", "https://", false},
      {"https://:443/", "https://:443", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(address::onServer(c.a, c.b), c.equal) << c.a << " on " << c.b;
}

TEST(HttpsWithoutUser, FollowedLinkFacts) {
  EXPECT_TRUE(address::httpsWithoutUser("HTTPS://elsewhere.example/x"));
  EXPECT_FALSE(address::httpsWithoutUser("https://@elsewhere.example/"));
  EXPECT_FALSE(address::httpsWithoutUser("http://elsewhere.example/"));
  EXPECT_FALSE(address::httpsWithoutUser("https://a b/"));
}

} // namespace
