#include "address/address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace address_endpoint_test {

namespace {

const std::string kRefusal =
    "Введите HTTPS-адрес своего Tessera без пароля, параметров и фрагмента.";

struct Accepted {
  std::string text;
  std::string address;
};

// The documented examples, then the edge cases around them.
const std::vector<Accepted> kAccepted = {
    {"nas.local", "https://nas.local"},
    {"  nas.local:8443/\n", "https://nas.local:8443/"},
    {"HTTPS://NAS.local", "https://NAS.local"},
    {"192.168.1.20:8443", "https://192.168.1.20:8443"},
    {"[fd00::20]:8443", "https://[fd00::20]:8443"},
    {"[::ffff:192.168.1.20]", "https://[::ffff:192.168.1.20]"},
    {"nas.local/my photos", "https://nas.local/my%20photos"},
    {"nas.local/a(b)", "https://nas.local/a(b)"},
    {"nas.local/a b(c)", "https://nas.local/a%20b%28c%29"},
    {"сервер.local", "https://%D1%81%D0%B5%D1%80%D0%B2%D0%B5%D1%80.local"},
    {"nas.local/?", "https://nas.local/?"},
    {"nas.local/#", "https://nas.local/"}, // an empty fragment is dropped, a lone "?" kept
    // The port is kept as written: the gate judges its form, not its value.
    {"nas.local:", "https://nas.local:"},
    {"nas.local:08443", "https://nas.local:08443"},
    {"nas.local:99999", "https://nas.local:99999"},
    // No "://" in it, so it is prefixed: host "https" with an empty port, path "/nas.local".
    {"https:/nas.local", "https://https:/nas.local"},
    // Unicode white space at the ends goes; U+200B and U+FEFF are not white space.
    {"\t\r\n nas.local \u00A0\u3000", "https://nas.local"},
    {"\u2000\u2028\u205Fnas.local\u0085\u1680\u202F", "https://nas.local"},
    {"\u200Bnas.local", "https://%E2%80%8Bnas.local"},
    {"\uFEFFnas.local", "https://%EF%BB%BFnas.local"},
    // Letter case stays everywhere but the scheme.
    {"NAS.local:8443/Photos/?", "https://NAS.local:8443/Photos/?"},
    {"https://nas.local:443/", "https://nas.local:443/"},
    {"nas.local?", "https://nas.local?"}, // a "?" right after the host marks a query too
    // A path of allowed characters is kept as typed, escapes in their case; a host is written
    // anew, its escapes in upper case.
    {"nas.local/%c3%a9", "https://nas.local/%c3%a9"},
    {"%d1%81.local", "https://%D1%81.local"},
    {"caf\u00e9%25.local", "https://caf%C3%A9%25.local"}, // %25 is the one ASCII escape a host has
    {"nas.local:0", "https://nas.local:0"},
    {"[fe80::1%25en0]:8443/", "https://[fe80::1%25en0]:8443/"}, // a zone follows "%25"
    // One character to escape, and the whole path is decoded and written anew.
    {"nas.local/%C3%A9 x", "https://nas.local/%C3%A9%20x"},
    {"nas.local/\u00e9t\u00e9", "https://nas.local/%C3%A9t%C3%A9"},
    // The authority ends at the first "/": after it "@" is no user and "://" no scheme.
    {"nas.local/a@b:c[d]", "https://nas.local/a@b:c[d]"},
    {"https://nas.local/https://mirror", "https://nas.local/https://mirror"},
    // Every ASCII character but letters and digits that a host may hold.
    {"a!$&'()*+,;=<>]\"~_-.b", "https://a!$&'()*+,;=<>]\"~_-.b"},
};

TEST(Endpoint, AcceptsAndPrints) {
  for (const auto& c : kAccepted) {
    SCOPED_TRACE(c.text);
    auto result = address::endpoint(c.text);
    EXPECT_EQ(result.address, c.address);
    EXPECT_EQ(result.error, "");
  }
}

TEST(Endpoint, AddressFedBackPrintsUnchanged) {
  for (const auto& c : kAccepted) {
    SCOPED_TRACE(c.address);
    auto again = address::endpoint(c.address);
    EXPECT_EQ(again.address, c.address);
    EXPECT_EQ(again.error, "");
  }
}

TEST(Endpoint, PortFourFortyThreeIsAnotherAddress) {
  EXPECT_NE(address::endpoint("https://nas.local:443/").address,
            address::endpoint("https://nas.local/").address);
}

TEST(Endpoint, Refuses) {
  const std::vector<std::string> refused = {
      // no scheme, or not https
      "",
      "   ",
      "\u00A0\u3000",
      "http://nas.local",
      "ftp://nas.local",
      "ws://nas.local",
      "nas.local/https://mirror", // "://" anywhere: no prefix, and "nas.local/https" is no scheme
      // user information, even empty
      "user@nas.local",
      "@nas.local",
      "user:secret@nas.local",
      "https://@nas.local/",
      // query and fragment
      "nas.local/?a=1",
      "nas.local?x",
      "nas.local/a?b?",
      "nas.local??",
      "nas.local/#top",
      // host rules
      "nas.local:https",
      "fd00::20", // an IPv6 address only in brackets
      "nas.local:80:80",
      "[192.168.1.20]", // and IPv4 never
      "nas local",
      "nas{x}.local",
      "nas|x",
      "nas\\x",
      "nas^x",
      "nas`x",
      "nas%41.local", // an escape of an ASCII byte other than "%"
      "nas%.local",
      "nas%zz.local",
      "x[::1]", // brackets only around the whole host
      "[::1",
      "[::1]x",
      "[::1]:8a",
      "[fe80::1%en0]", // the zone's "%" is written "%25"
      "[fe80::1%25]",  // and the zone is not empty
      // escapes and control characters
      "nas.local/100%",
      "nas.local/%4",
      "nas.local/a\tb",
      "nas.local/a\x7f",
      std::string("nas\0.local", 10),
      ":nas.local", // an empty scheme
      // empty host
      "https://",
      "https:///nas.local",
      "//nas.local", // prefixed to https:////nas.local
      "https://:8443",
      "https://[]",
  };
  for (const auto& text : refused) {
    SCOPED_TRACE(text);
    auto result = address::endpoint(text);
    EXPECT_EQ(result.address, "");
    EXPECT_EQ(result.error, kRefusal);
  }
}

} // namespace

} // namespace address_endpoint_test
