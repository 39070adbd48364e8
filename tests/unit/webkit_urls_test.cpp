// The stand-in's URLs must be the platform's: the web engine's canonical form, which the
// navigation policy sees, and what Foundation's NSURL accepts and answers as its host.
#include "bridge/bridge.h"
#include "standin/foundation/object.h"
#include "standin/foundation/url.h"
#include "standin/webkit/webkit.h"

#include <gtest/gtest.h>

namespace webkit_urls_test {

using namespace bridge;

namespace {

TEST(WebKitURLs, CanonicalForm) {
  struct Case {
    const char* given;
    const char* canonical; // empty: the engine does not parse it
  } cases[] = {
      {"HTTPS://NAS.Example.ORG", "https://nas.example.org/"},
      {"https://nas.example.org:443/a", "https://nas.example.org/a"},
      {"https://nas.example.org:/a", "https://nas.example.org/a"},
      {"https://nas.example.org:08443/a", "https://nas.example.org:8443/a"},
      {"https://nas.example.org:0443/", "https://nas.example.org/"},
      {"http://nas.example.org:80/", "http://nas.example.org/"},
      {"https://nas.example.org:80/", "https://nas.example.org:80/"},
      {"https://тессера.рф/", "https://xn--80aja8bdae.xn--p1ai/"},
      {"https://ТЕССЕРА.РФ/", "https://xn--80aja8bdae.xn--p1ai/"},
      {"https://%D1%82%D0%B5%D1%81%D1%81%D0%B5%D1%80%D0%B0.%D1%80%D1%84",
       "https://xn--80aja8bdae.xn--p1ai/"},
      {"https://nas_box.local/", "https://nas_box.local/"},
      {"https://@nas.example.org/", "https://nas.example.org/"},
      {"https://u:@nas.example.org/", "https://u@nas.example.org/"},
      {"https://u:p@NAS.example.org/", "https://u:p@nas.example.org/"},
      {"https://192.168.001.020:8443/", "https://192.168.1.16:8443/"},
      {"https://0x7f.1/", "https://127.0.0.1/"},
      {"https://nas.example.org/a/../b/./c", "https://nas.example.org/b/c"},
      {"https://nas.example.org/my photos", "https://nas.example.org/my%20photos"},
      {"blob:https://nas.example.org/0f9c", "blob:https://nas.example.org/0f9c"},
      {"MAILTO:a@b", "mailto:a@b"},
      {"https://nas.example.org:65536/", ""},
      {"https://nas.example.org:8a/", ""},
      {"https://", ""},
      {"https://nas example.org/", ""},
      {"nas.example.org", ""},
  };
  for (auto& c : cases)
    EXPECT_EQ(standin::canonicalURL(c.given), c.canonical) << c.given;
}

// URLWithString: in a program linked before the macOS 14 SDK (CFURL refuses the text) and from
// it on (RFC 3986: a valid string kept, an invalid one repaired), and the host it answers.
TEST(WebKitURLs, FoundationURLWithStringAndHost) {
  struct Case {
    const char* text;
    bool before14;      // made into a URL, unchanged, by the old parser
    const char* from14; // the URL's string from 14 on; null: nil
    const char* host;   // host of that URL; null: no host
  } cases[] = {
      {"https://nas.example.org:8443/x", true, "https://nas.example.org:8443/x", "nas.example.org"},
      {"https://NAS.local", true, "https://NAS.local", "NAS.local"},
      // The host's escapes come out, as CFURLCopyHostName does.
      {"https://%D1%81%D0%B5%D1%80%D0%B2%D0%B5%D1%80.local", true,
       "https://%D1%81%D0%B5%D1%80%D0%B2%D0%B5%D1%80.local", "сервер.local"},
      {"https://%FF.local/", true, "https://%FF.local/", nullptr}, // no UTF-8: no host string
      {"https://[fd00::20]:8443", true, "https://[fd00::20]:8443", "fd00::20"},
      {"https://[fe80::1%25en0]/", true, "https://[fe80::1%25en0]/", "fe80::1%en0"},
      {"https://u:p@nas.local/", true, "https://u:p@nas.local/", "nas.local"},
      {"https://nas.local/?", true, "https://nas.local/?", "nas.local"},
      {"https://https:/nas.local", true, "https://https:/nas.local", "https"},
      {"mailto:a@b", true, "mailto:a@b", nullptr},
      // From 14 on, what the old parser refused is repaired where a component allows it.
      {"https://nas.example.org/%zz", false, "https://nas.example.org/%25zz", "nas.example.org"},
      {"https://сервер.local", false, "https://xn--b1afb6bcb.local", "xn--b1afb6bcb.local"},
      {"https://nas.local/#a#b", false, "https://nas.local/#a%23b", "nas.local"},
      {"https://nas.local/a[b]", false, "https://nas.local/a%5Bb%5D", "nas.local"},
      {"https://nas.local/a%20b c", false, "https://nas.local/a%20b%20c", "nas.local"},
      // Repairing writes the port again as a number.
      {"https://nas.local:08443/my photos", false, "https://nas.local:8443/my%20photos",
       "nas.local"},
      {"https://nas.local:/a b", false, "https://nas.local/a%20b", "nas.local"},
      {"https://nas example.org", false, nullptr, nullptr},
      {"https://a<b.local/", false, nullptr, nullptr},
      {"https://nas.local:8a/", false, nullptr, nullptr},
      {"https://[192.168.1.20/", false, nullptr, nullptr},
  };
  id pool = makeObj("NSAutoreleasePool");
  for (int sdk : {13, 14}) {
    standin::setLinkedSDK(sdk);
    for (auto& c : cases) {
      const char* expected = sdk < 14 ? (c.before14 ? c.text : nullptr) : c.from14;
      id url = sendClass("NSURL", "URLWithString:", str(c.text));
      std::string where = std::string(c.text) + " linked with SDK " + std::to_string(sdk);
      EXPECT_EQ(url ? text(send(url, "absoluteString")) : "(nil)", expected ? expected : "(nil)")
          << where;
      if (!url) continue;
      id host = send(url, "host");
      EXPECT_EQ(host ? text(host) : "(nil)", c.host ? c.host : "(nil)") << where;
    }
  }
  standin::setLinkedSDK(14);
  send<void>(pool, "drain");
}

} // namespace

} // namespace webkit_urls_test
