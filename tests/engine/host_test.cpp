// Host comparison held to the engine: server addresses as the gate prints them, handed to
// WebKitGTK's URL parser (the WebCore code WKWebView uses too), and the engine's answers put to
// the program's "on the server" and to the scripted web view's model of the engine.
#include "address/address.h"
#include "standin/webkit/canonical.h"
#include "tests/address/engine_hosts.h"
#include "tests/engine/engine.h"

#include <gtest/gtest.h>
#include <json-glib/json-glib.h>

#include <optional>
#include <string>
#include <vector>

namespace engine_host_test {

namespace {

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// What the engine makes of an address: its URL and that URL's host, or nothing.
struct Written {
  std::string url, host;
};

std::vector<std::optional<Written>> engineWrites(const std::vector<std::string>& addresses) {
  std::string list = "[";
  for (const auto& a : addresses)
    list += (list.size() > 1 ? "," : "") + jsonString(a);
  list += "]";
  std::string json = inPage(list + ".map(a=>{try{const u=new URL(a);return [u.href,u.host]}" +
                            "catch(e){return null}})");
  std::vector<std::optional<Written>> out;
  JsonNode* root = json_from_string(json.c_str(), nullptr);
  if (!root || !JSON_NODE_HOLDS_ARRAY(root)) {
    ADD_FAILURE() << "the engine answered " << json.substr(0, 200);
    if (root) json_node_unref(root);
    return out;
  }
  JsonArray* array = json_node_get_array(root);
  for (guint i = 0; i < json_array_get_length(array); ++i) {
    JsonNode* item = json_array_get_element(array, i);
    if (JSON_NODE_HOLDS_ARRAY(item)) {
      JsonArray* pair = json_node_get_array(item);
      out.push_back(
          Written{json_array_get_string_element(pair, 0), json_array_get_string_element(pair, 1)});
    } else {
      out.push_back(std::nullopt);
    }
  }
  json_node_unref(root);
  return out;
}

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
  }
  return out + static_cast<char>(0x80 | (c & 0x3F));
}

// The table's hosts, a few more of each kind, and a fixed sample of code points from every plane
// that has letters or symbols, alone as a label and between letters.
std::vector<std::string> typedHosts() {
  std::vector<std::string> hosts;
  for (const auto& row : engine_hosts::kRows)
    hosts.push_back(row.typed);
  for (const char* more : {
           "nas.local:8443",
           "NAS.local:8443",
           "nas.local:443",
           "other.local",
           "nas.local.other",
           "\u03BB\u03CC\u03B3\u03BF\u03C3.local",
           "ss.local",
           "xn--zca.local",
           "kas.local",
           "\u00DF\u00DF.local:8443",
           "\u0441\u0435\u0440\u0432\u0435\u0440.local:8443",
           "xn--b1afb6bcb.local:08443",
           "127.0.0.1",
           "0x7f.1",
           "0x7f000001:8443",
           "[::1]",
           "[0:0:0:0:0:0:0:1]:443",
           "[::127.0.0.1]",
           "[1:2:3:4::1.2.3.4]",
           "[1:2:3:4:5::1.2.3.4]",
           "[::1:2:3:4:1.2.3.4]",
           "[1:2:3:4::102:304]",
           "[::ffff:c0a8:114]",
           "XN--ZZ.local",
           "xn--zca.-a-.local",
           "XN--ZCA.A!B.local",
           "xn--8i7caa.local",
           "xn--zca.xn--zz.local",
           "a.0x",
           "0x.0x",
           "a.0x1g",
           "99999999999.a",
           "a.99999999999",
           "4294967295",
           "4294967296",
           "\u3002local",
           "a\u3002b",
           "\uFF1Ax.local",
           "nas\uFF05local",
           "\u2488.local",
           "\u00BD.local",
           "\u0627\u0644\u0639\u0631\u0628\u064A\u0629.local",
           "\u05D0\u05D1.\u0645",
           "\u0915\u094D\u200D\u0937.local",
           "e\u0301.local",
           "\u00E9.local",
           "\u0301a.local",
       })
    hosts.push_back(more);
  char32_t k = 0;
  const auto sample = [&](char32_t from, char32_t to, char32_t step) {
    for (char32_t c = from; c < to; c += step, ++k)
      if (c < 0xD800 || c > 0xDFFF)
        hosts.push_back(k % 2 ? "n" + utf8(c) + "s.local" : utf8(c) + ".local");
  };
  sample(0xA0, 0x10000, 331);
  sample(0x10000, 0x20000, 997);
  sample(0x20000, 0x32400, 4999);
  sample(0xE0000, 0xE0200, 97);
  return hosts;
}

// Each host typed into the gate, the address it prints and what the engine makes of it.
struct Server {
  std::string typed, address;
  std::optional<Written> engine;
};

std::vector<Server> servers() {
  static std::vector<Server> all;
  if (!all.empty()) return all;
  if (!load("/gallery")) return all;
  std::vector<std::string> addresses;
  for (const auto& typed : typedHosts()) {
    auto gate = address::endpoint(typed);
    if (gate.address.empty()) continue;
    all.push_back({typed, gate.address, std::nullopt});
    addresses.push_back(gate.address);
  }
  auto written = engineWrites(addresses);
  if (written.size() != all.size()) return all = {};
  for (std::size_t i = 0; i < all.size(); ++i)
    all[i].engine = written[i];
  return all;
}

TEST(EngineHosts, TheTableIsTheEngines) {
  std::vector<std::string> addresses;
  for (const auto& row : engine_hosts::kRows) {
    addresses.push_back(address::endpoint(row.typed).address);
    ASSERT_FALSE(addresses.back().empty()) << row.typed;
  }
  ASSERT_TRUE(load("/gallery"));
  auto written = engineWrites(addresses);
  ASSERT_EQ(written.size(), addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i)
    EXPECT_EQ(written[i] ? written[i]->host : "", engine_hosts::kRows[i].host)
        << engine_hosts::kRows[i].typed << " → " << addresses[i];
}

// WebKit until mid-2026, WebKitGTK 2.50 among them, checks an ASCII name's "xn--" labels and
// refuses one that is not valid punycode; later WebKit only lowercases it. The program's rule
// suits both; this shows which one the engine under test follows.
TEST(EngineHosts, AnAsciiNameWithAMalformedAceLabel) {
  ASSERT_TRUE(load("/gallery"));
  auto written = engineWrites({"https://XN--ZZ.local", "https://XN--ZCA.local"});
  ASSERT_EQ(written.size(), 2u);
  EXPECT_FALSE(written[0]) << written[0]->url;
  ASSERT_TRUE(written[1]);
  EXPECT_EQ(written[1]->host, "xn--zca.local");
  EXPECT_TRUE(address::onServer(written[1]->url, "https://XN--ZCA.local"));
}

// Reports at most a few of many failures, with their count.
struct Failures {
  explicit Failures(const char* what) : what(what) {}
  const char* what;
  int count = 0;
  std::string first;
  void add(const std::string& line) {
    if (count++ < 12) first += "\n  " + line;
  }
  ~Failures() {
    if (count) ADD_FAILURE() << count << " " << what << ":" << first;
  }
};

TEST(EngineHosts, TheServersOwnPagesAreOnIt) {
  auto all = servers();
  ASSERT_GT(all.size(), 300u);
  Failures refused{"addresses whose engine URL is not on their own server"};
  for (const auto& s : all)
    if (s.engine && !address::onServer(s.engine->url, s.address))
      refused.add(s.address + " ← " + s.engine->url);
}

TEST(EngineHosts, NoOtherHostIsOnTheServer) {
  auto all = servers();
  ASSERT_GT(all.size(), 300u);
  Failures taken{"engine URLs on a server the engine gives another host (or none)"};
  Failures missed{"engine URLs not on a server the engine gives the same host"};
  for (const auto& page : all) {
    if (!page.engine) continue;
    for (const auto& server : all) {
      bool same = server.engine && server.engine->host == page.engine->host;
      if (address::onServer(page.engine->url, server.address) == same) continue;
      (same ? missed : taken).add(page.engine->url + " on " + server.address);
    }
  }
}

TEST(EngineHosts, TheScriptedWebViewWritesAsTheEngine) {
  auto all = servers();
  ASSERT_GT(all.size(), 300u);
  Failures differ{"addresses the scripted web view writes otherwise than the engine"};
  for (const auto& s : all) {
    std::string model = standin::canonicalURL(s.address);
    std::string engine = s.engine ? s.engine->url : "";
    if (model != engine) differ.add(s.address + ": engine [" + engine + "] model [" + model + "]");
  }
}

} // namespace

} // namespace engine_host_test
