#include "address/address.h"
#include "tests/address/engine_hosts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace address_host_test {

namespace {

struct Pair {
  std::string a, b;
  bool equal;
};

// Every row of the engine's table: the program's canonical form of the host in the address the
// gate prints is the host the engine writes for that address.
TEST(CanonicalHost, AsTheWebEngineWritesIt) {
  for (const auto& row : engine_hosts::kRows) {
    auto url = address::parse(address::endpoint(row.typed).address);
    ASSERT_TRUE(url) << row.typed;
    EXPECT_EQ(address::canonicalHost(url->host), row.host) << row.typed;
  }
}

TEST(CanonicalHost, OfHostsTheGateNeverPrints) {
  struct Case {
    std::string host, canonical;
  };
  const std::vector<Case> cases = {
      {"[fd00::20]:08443", "[fd00::20]:8443"},
      {"nas.local:000", "nas.local:0"},
      {"nas.local:0000000443", "nas.local"},
      {"nas.local:99999999999999999999", ""}, // past 65535, however long
      {"", ""},
      {":443", ""}, // a port without a host
      {"[fd00::20", ""},
      {"[fd00::20]x", ""},
      {"a[b.local", ""},
      {"nas%2Elocal", "nas.local"}, // ASCII after decoding: lower case only
      // Malformed punycode in an ASCII name: WebKit from mid-2026 writes it in lower case, older
      // WebKit refuses the host and so never writes it; lower case is right with both.
      {"XN--ZZ.local", "xn--zz.local"},
      {"%00.local", ""},
      {"%ED%A0%80.local", ""}, // a surrogate is not UTF-8
      {"%C0%AE.local", ""},    // nor is an overlong form
      {"\xCE", ""},            // nor half a character
      {"\uFF1Ax.local", ""},   // fullwidth colon maps to ":"
      {std::string(3000, 'a') + ".local", std::string(3000, 'a') + ".local"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(address::canonicalHost(c.host), c.canonical) << c.host;

  // The engine's output is its own canonical form.
  for (const auto& row : engine_hosts::kRows) {
    if (*row.host) {
      EXPECT_EQ(address::canonicalHost(row.host), row.host);
    }
  }

  // Past the engine's 2048-unit buffer a non-ASCII name has no ASCII form.
  std::string lambdas;
  for (int i = 0; i < 1500; ++i)
    lambdas += "\u03BB";
  EXPECT_EQ(address::canonicalHost(lambdas + ".local"), "");
  EXPECT_NE(address::canonicalHost(lambdas.substr(0, 2 * 500) + ".local"), "");
}

TEST(OnServer, ComparesCanonicalHosts) {
  const std::vector<Pair> cases = {
      // {url, server address, on the server}
      {"https://nas.local/", "https://nas.local", true},
      {"https://NAS.LOCAL/Photos?x#y", "https://nas.local", true},
      {"HTTPS://nas.local", "https://nas.local/photos/", true},
      {"https://\u212Aas.local/", "https://kas.local", true},
      {"https://\u017Fun.local/", "https://sun.local", true},
      {"https://\u0131nbox.local/", "https://inbox.local", false}, // dotless i stays a letter
      // the engine's own mapping, not case folding
      {"https://ss.local/", "https://%E1%BA%9E.local", true},
      {"https://xn--zca.local/", "https://%E1%BA%9E.local", false},
      {"https://xn--zca.local/", "https://%C3%9F.local", true},
      {"https://ss.local/", "https://%C3%9F.local", false},
      {"https://nas.local/", "https://%E2%80%8Bnas.local", true}, // UTS #46 drops U+200B
      // a host the engine refuses has nothing on it, not even itself
      {"https://a%D7%90.local/", "https://a%D7%90.local", false},
      {"https://%FF.local/", "https://%FF.local", false},
      {"https://nas.local:65536/", "https://nas.local:65536", false},
      {"https://[fe80::1%25en0]/", "https://[fe80::1%25en0]", false},
      {"https://xn--b1afb6bcb.local:8443/",
       "https://%D1%81%D0%B5%D1%80%D0%B2%D0%B5%D1%80.local:8443", true},
      {"https://%d1%81%d0%b5%d1%80%d0%b2%d0%b5%d1%80.local/",
       "https://\u0441\u0435\u0440\u0432\u0435\u0440.local", true},
      {"https://nas.local/Photos", "https://NAS.Local:443/Photos", true},
      {"https://nas.local/", "https://nas.local:0443", true},
      {"https://nas.local/", "https://nas.local:", true}, // an empty port is the default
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

// Which servers local network privacy covers: private and link-local addresses in every form the
// engine reads, multicast DNS names; never loopback or a public host.
TEST(OnLocalNetwork, PrivateLinkLocalAndDotLocalButNeverLoopback) {
  struct Case {
    const char* address;
    bool local;
  } cases[] = {
      {"https://192.168.1.20:8443", true},
      {"https://10.0.0.5", true},
      {"https://172.16.0.1", true},
      {"https://172.31.255.255", true},
      {"https://172.32.0.1", false},
      {"https://169.254.10.1", true},
      {"https://0xC0A80114", true}, // 192.168.1.20 as the engine reads it
      {"https://192.168.1", true},  // 192.168.0.1
      {"https://[fd00::20]:8443", true},
      {"https://[FE80::1]", true},
      {"https://[::ffff:192.168.0.9]", true},
      {"https://nas.local:8443/app", true},
      {"https://NAS.LOCAL./", true},
      {"https://127.0.0.1:8443", false},
      {"https://127.1", false},
      {"https://[::1]", false},
      {"https://localhost:8443", false},
      {"https://nas.example.org", false},
      {"https://8.8.8.8", false},
      {"https://[2001:db8::1]", false},
      {"https://nas.localdomain", false},
      {"not an address", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(address::onLocalNetwork(c.address), c.local) << c.address;
}

} // namespace

} // namespace address_host_test
