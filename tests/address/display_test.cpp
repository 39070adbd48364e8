// How an accepted address reads to a person and which pages of the server it leads to.
#include "address/address.h"

#include <gtest/gtest.h>

namespace address_display_test {

namespace {

struct Row {
  const char* text;   // as typed
  const char* title;  // the window title's host
  const char* dialog; // the host in the releases dialog
  const char* api;    // the probe's API base
  const char* update; // the server's update page
};

// Every accepted worked example of the gate.
const Row kAccepted[] = {
    {"nas.local", "nas.local", "nas.local", "https://nas.local/api/v1/",
     "https://nas.local/account/settings/updates/"},
    {"  nas.local:8443/\n", "nas.local", "nas.local:8443", "https://nas.local:8443/api/v1/",
     "https://nas.local:8443/account/settings/updates/"},
    {"HTTPS://NAS.local", "NAS.local", "NAS.local", "https://NAS.local/api/v1/",
     "https://NAS.local/account/settings/updates/"},
    {"192.168.1.20:8443", "192.168.1.20", "192.168.1.20:8443", "https://192.168.1.20:8443/api/v1/",
     "https://192.168.1.20:8443/account/settings/updates/"},
    // The title names the host as the system names it, without brackets; with a port they stay.
    {"[fd00::20]:8443", "fd00::20", "[fd00::20]:8443", "https://[fd00::20]:8443/api/v1/",
     "https://[fd00::20]:8443/account/settings/updates/"},
    {"[::ffff:192.168.1.20]", "::ffff:192.168.1.20", "[::ffff:192.168.1.20]",
     "https://[::ffff:192.168.1.20]/api/v1/",
     "https://[::ffff:192.168.1.20]/account/settings/updates/"},
    // A path stays part of the base: the server lives below it.
    {"nas.local/my photos", "nas.local", "nas.local", "https://nas.local/my%20photos/api/v1/",
     "https://nas.local/my%20photos/account/settings/updates/"},
    {"nas.local/a(b)", "nas.local", "nas.local", "https://nas.local/a(b)/api/v1/",
     "https://nas.local/a(b)/account/settings/updates/"},
    {"nas.local/a b(c)", "nas.local", "nas.local", "https://nas.local/a%20b%28c%29/api/v1/",
     "https://nas.local/a%20b%28c%29/account/settings/updates/"},
    // Stored escaped, read as the name it is.
    {"сервер.local", "сервер.local", "сервер.local",
     "https://%D1%81%D0%B5%D1%80%D0%B2%D0%B5%D1%80.local/api/v1/",
     "https://%D1%81%D0%B5%D1%80%D0%B2%D0%B5%D1%80.local/account/settings/updates/"},
    // The lone "?" only marks an empty query; the pages are below the address without it.
    {"nas.local/?", "nas.local", "nas.local", "https://nas.local/api/v1/",
     "https://nas.local/account/settings/updates/"},
    {"nas.local/#", "nas.local", "nas.local", "https://nas.local/api/v1/",
     "https://nas.local/account/settings/updates/"},
    // An empty port is no port to a person; the pages keep the address as stored.
    {"nas.local:", "nas.local", "nas.local", "https://nas.local:/api/v1/",
     "https://nas.local:/account/settings/updates/"},
    {"nas.local:08443", "nas.local", "nas.local:08443", "https://nas.local:08443/api/v1/",
     "https://nas.local:08443/account/settings/updates/"},
    {"nas.local:99999", "nas.local", "nas.local:99999", "https://nas.local:99999/api/v1/",
     "https://nas.local:99999/account/settings/updates/"},
    // The host is "https" with an empty port; "/nas.local" is the path.
    {"https:/nas.local", "https", "https", "https://https:/nas.local/api/v1/",
     "https://https:/nas.local/account/settings/updates/"},
};

TEST(Display, EveryAcceptedExampleReadsRightAndLeadsToItsPages) {
  for (const Row& row : kAccepted) {
    auto accepted = address::endpoint(row.text);
    ASSERT_EQ(accepted.error, "") << row.text;
    const std::string& a = accepted.address;
    EXPECT_EQ(address::shownHost(a, false), row.title) << a;
    EXPECT_EQ(address::shownHost(a, true), row.dialog) << a;
    EXPECT_EQ(address::serverPage(a, "api/v1/"), row.api) << a;
    EXPECT_EQ(address::serverPage(a, "account/settings/updates/"), row.update) << a;
  }
}

TEST(Display, EscapesStayWhereTheDecodedNameWouldMislead) {
  struct Case {
    const char* address;
    const char* dialog;
  } cases[] = {
      {"https://%D1%81.local:8443", "с.local:8443"},
      {"https://%d1%81.local", "с.local"},                        // lower-case escapes decode alike
      {"https://%E2%80%AEnas.local", "%E2%80%AEnas.local"},       // right-to-left override
      {"https://%E2%81%A6x.local", "%E2%81%A6x.local"},           // left-to-right isolate
      {"https://%C2%85nas.local", "%C2%85nas.local"},             // a C1 control (next line)
      {"https://%E2%80%A8nas.local", "%E2%80%A8nas.local"},       // line separator
      {"https://%E2%80%8Bnas.local", "%E2%80%8Bnas.local"},       // invisible: would read nas.local
      {"https://%FF.local", "%FF.local"},                         // not UTF-8
      {"https://%ED%A0%80.local", "%ED%A0%80.local"},             // a lone surrogate
      {"https://%C0%AE.local", "%C0%AE.local"},                   // an overlong "."
      {"https://%E0%80%AE.local", "%E0%80%AE.local"},             // overlong in three bytes
      {"https://%F0%80%80%AE.local", "%F0%80%80%AE.local"},       // overlong in four bytes
      {"https://%ED%B0%80.local", "%ED%B0%80.local"},             // a lone low surrogate
      {"https://%F4%90%80%80.local", "%F4%90%80%80.local"},       // past U+10FFFF
      {"https://%F8%80%80%80%AE.local", "%F8%80%80%80%AE.local"}, // no lead byte from F8 up
      {"https://a%25b.local", "a%b.local"},
      {"https://[fe80::1%25en0]:8443", "[fe80::1%en0]:8443"},
      {"not an address", ""},
  };
  for (auto& c : cases)
    EXPECT_EQ(address::shownHost(c.address, true), c.dialog) << c.address;
}

TEST(Display, ShownTextDropsWhatWouldBreakOrReorderALine) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"2.1.0", "2.1.0"},
      {"1.0\nX", "1.0X"},
      {"1.0\r\n\tX", "1.0X"},
      {"\xE2\x80\xAE"
       "0.1",
       "0.1"},                                // right-to-left override
      {"1\xE2\x80\x8F.2\xE2\x81\xA9", "1.2"}, // right-to-left mark, pop isolate
      {"1\xD8\x9C.0", "1.0"},                 // Arabic letter mark
      {"\xE2\x80\xAA"
       "1.0",
       "1.0"}, // left-to-right embedding, the first of its block
      {"1.0\xC2\x85"
       "beta",
       "1.0beta"}, // next line (C1)
      {"1.0\xE2\x80\xA9"
       "2",
       "1.02"}, // paragraph separator
      {"1.0\x7F", "1.0"},
      {"2.0 «Ёлка» — β", "2.0 «Ёлка» — β"}, // ordinary text stays whole
      {"1.0\xFF", "1.0"},                   // not UTF-8
  };
  for (auto& c : cases)
    EXPECT_EQ(address::shownText(c.text), c.shown) << c.text;
}

} // namespace

} // namespace address_display_test
