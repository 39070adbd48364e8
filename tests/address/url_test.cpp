#include "address/address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace address_url_test {

namespace {

using address::parse;

TEST(Parse, SplitsParts) {
  auto url = parse("HtTpS://me:pw@a@NAS.Local:08443/P%41th/x?q=1/2?#frag%20x");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_TRUE(url->hasUser);
  EXPECT_EQ(url->host, "NAS.Local:08443");
  EXPECT_EQ(url->path, "/P%41th/x");
  EXPECT_EQ(url->query, "q=1/2?");
  EXPECT_FALSE(url->queryMarker);
  EXPECT_EQ(url->fragment, "frag%20x");
}

TEST(Parse, QueryMarkerOnlyForALoneFinalQuestionMark) {
  struct Case {
    std::string text, path, query;
    bool marker;
  };
  const std::vector<Case> cases = {
      {"https://h/p?", "/p", "", true},    {"https://h?", "", "", true},
      {"https://h/p??", "/p", "?", false}, {"https://h/p?a?", "/p", "a?", false},
      {"https://h?/p", "", "/p", false},   {"https://h/p?#x?", "/p", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = parse(c.text);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host, "h");
    EXPECT_EQ(url->path, c.path);
    EXPECT_EQ(url->query, c.query);
    EXPECT_EQ(url->queryMarker, c.marker);
  }
}

TEST(Parse, SchemeAndAuthority) {
  struct Case {
    std::string text, scheme;
    bool authority;
    std::string host, path;
  };
  const std::vector<Case> cases = {
      {"blob:https://nas.local/1-2", "blob", false, "", "https://nas.local/1-2"},
      {"mailto:a@b", "mailto", false, "", "a@b"},
      // Without "//" a host with a port reads as a scheme: why the gate prefixes such a text.
      {"nas.local:8443", "nas.local", false, "", "8443"},
      {"a+b-c.d://h", "a+b-c.d", true, "h", ""},
      {"1https://h", "", false, "", "1https://h"}, // a scheme begins with a letter
      {"ht_tp://h", "", false, "", "ht_tp://h"},   // and holds no "_"
      {"//h/p", "", true, "h", "/p"},
      {"http://h:1:2/", "http", true, "h:1:2", "/"},
      {"", "", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = parse(c.text);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->hasAuthority, c.authority);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->path, c.path);
  }
}

TEST(Parse, UserInformationIsBeforeTheLastAt) {
  for (std::string text : {"https://@h/", "https://u@h", "https://u:p@x@h", "https://:@h"}) {
    SCOPED_TRACE(text);
    auto url = parse(text);
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->hasUser);
    EXPECT_EQ(url->host, "h");
  }
  EXPECT_FALSE(parse("https://h/@x")->hasUser);
}

TEST(Parse, Hosts) {
  const std::vector<std::string> good = {
      "[::1]",
      "[::1]:",
      "[::1]:0443",
      "[::]",
      "[1:2:3:4:5:6:7:8]",
      "[1:2:3:4:5:6:7::]",
      "[::2:3:4:5:6:7:8]",
      "[::1.2.3.4]",
      "[::ffff:192.168.1.20]",
      "[1:2:3:4:5:6:1.2.3.4]",
      "[FE80::aBc%25en0]",
      "[fe80::1%25eth%2E0]",
      "[fe80::1%25en~0]", // a zone may hold every unreserved character
      "h:",
      "h:0",
      "h:99999", // a port's form is checked, not its value
      "%25",
      "%c3%A9",
      "\xC3", // any non-ASCII byte: the engine, not the parser, wants UTF-8
      "a!$&'()*+,;=<>]\"~_-.b",
      "", // parses; the gate refuses an empty host
  };
  for (const auto& host : good) {
    SCOPED_TRACE(host);
    auto url = parse("https://" + host + "/");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host, host);
  }
  const std::vector<std::string> bad = {
      "[192.168.1.20]",
      "[1:2:3:4:5:6:7:8:9]",
      "[1::2::3]",
      "[12345::]",
      "[:1::]",
      "[1:]",
      "[::01.2.3.4]", // no leading zero in an IPv4 part
      "[::256.0.0.1]",
      "[::1.2.3]",
      "[1:2:3:4:5:6:7:1.2.3.4]", // nine groups
      "[g::]",
      "[::1",
      "::1]",
      "[::1]x",
      "[::1]:1:2",
      "a[::1]",
      "[[::1]",
      "[::1]]",
      "[fe80::1%en0]",
      "[fe80::1%25]",
      "[fe80::1%25a b]",
      "h:1:2",
      "h:x",
      "fd00::20",
      "a b",
      "a{b",
      "a}b",
      "a|b",
      "a\\b",
      "a^b",
      "a`b",
      "%",
      "%4",
      "%41", // escapes only of non-ASCII bytes, and "%25"
      "%7F",
      "%zz",
  };
  for (const auto& host : bad) {
    SCOPED_TRACE(host);
    EXPECT_FALSE(parse("https://" + host + "/"));
  }
  // Only https limits a host to one port colon.
  EXPECT_TRUE(parse("wss://a:b:c/"));
}

TEST(Parse, Errors) {
  for (std::string text : {":h", "://h", "https://h/%", "https://h/%2x", "https://h/#%",
                           "https://h/a\x01", "https://h/\x7f", "\x1f https://h"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse(text));
  }
  // Control characters after the "#" belong to a fragment the gate refuses anyway.
  EXPECT_TRUE(parse("https://h/#a\tb"));
}

TEST(Print, HostAndPath) {
  struct Case {
    std::string text, printed;
  };
  const std::vector<Case> cases = {
      {"https://Caf\u00e9%c3%a9:08443", "https://Caf%C3%A9%C3%A9:08443"},
      {"https://[FE80::1%25en0]:1/", "https://[FE80::1%25en0]:1/"},
      {"https://h/%7e%7E", "https://h/%7e%7E"}, // nothing to escape: kept as typed
      // "$" and "%00" need no escaping: the path stays as typed, "%7e" too.
      {"https://h/a$b%00%7e", "https://h/a$b%00%7e"},
      {"https://h/a b$%00", "https://h/a%20b$%00"},
      // One character to escape, and the path is decoded and written anew, "!" escaped too.
      {"https://h/a!b c", "https://h/a%21b%20c"},
      {"https://h/%41 '*", "https://h/A%20%27%2A"},
      {"https://h/\u00e9", "https://h/%C3%A9"},
      {"https://h/a\"b", "https://h/a%22b"},
      {"https://u@h/p?q#f", "https://h/p"},
      {"https://h?", "https://h?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = parse(c.text);
    ASSERT_TRUE(url);
    EXPECT_EQ(address::print(*url), c.printed);
  }
}

TEST(HostOf, AsWrittenWithPort) {
  EXPECT_EQ(address::hostOf("https://NAS.local:08443/x?y#z"), "NAS.local:08443");
  EXPECT_EQ(address::hostOf("https://[fd00::20]:8443"), "[fd00::20]:8443");
  EXPECT_EQ(address::hostOf("https://%D1%81.local/"), "%D1%81.local");
  EXPECT_EQ(address::hostOf("https://u@h"), "h");
  EXPECT_EQ(address::hostOf("https://a b/"), "");
  EXPECT_EQ(address::hostOf("nas.local"), "");
}

TEST(HostEscape, EscapesWhatThePrinterEscapes) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"nas.local:8443", "nas.local:8443"},
      {"[fe80::1%en0]:8443", "[fe80::1%25en0]:8443"},
      {"My NAS.local:1", "My%20NAS.local:1"},
      {"\u0441.local:1", "%D1%81.local:1"},
      {"a!$&'()*+,;=<>\"~_-.[]:b", "a!$&'()*+,;=<>\"~_-.[]:b"},
      {"a/b?c#d@e{f}g|h\\i^j`k", "a%2Fb%3Fc%23d%40e%7Bf%7Dg%7Ch%5Ci%5Ej%60k"},
      {std::string("a\0\x7f", 3), "a%00%7F"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(address::hostEscape(c.in), c.out) << c.in;
}

} // namespace

} // namespace address_url_test
