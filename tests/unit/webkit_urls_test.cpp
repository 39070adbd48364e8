// The stand-in's URLs must be the platform's: the web engine's canonical form, which the
// navigation policy sees, and what Foundation's NSURL accepts and answers as its host.
#include "bridge/bridge.h"
#include "standin/foundation/object.h"
#include "standin/webkit/webkit.h"

#include <gtest/gtest.h>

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

TEST(WebKitURLs, FoundationHost) {
  struct Case {
    const char* text;
    bool parses;
    const char* host; // null: no host
  } cases[] = {
      {"https://nas.example.org:8443/x", true, "nas.example.org"},
      {"https://NAS.local", true, "NAS.local"},
      {"https://%D1%81%D0%B5%D1%80%D0%B2%D0%B5%D1%80.local", true, "сервер.local"},
      {"https://[fd00::20]:8443", true, "fd00::20"},
      {"https://u:p@nas.local/", true, "nas.local"},
      {"mailto:a@b", true, nullptr},
      {"https://nas.example.org/%zz", false, nullptr},
      {"https://nas example.org", false, nullptr},
      {"https://сервер.local", false, nullptr},
      {"https://nas.local:8a/", false, nullptr},
      {"https://nas.local/#a#b", false, nullptr},
  };
  id pool = makeObj("NSAutoreleasePool");
  for (auto& c : cases) {
    id url = sendClass("NSURL", "URLWithString:", str(c.text));
    EXPECT_EQ(url != nullptr, c.parses) << c.text;
    if (!url) continue;
    id host = send(url, "host");
    EXPECT_EQ(host ? text(host) : "(nil)", c.host ? c.host : "(nil)") << c.text;
    EXPECT_EQ(text(send(url, "absoluteString")), c.text);
  }
  send<void>(pool, "drain");
}

} // namespace
