// Local network privacy: which destinations it covers and when it refuses them.
#include "standin/foundation/localnet.h"

#include "standin/foundation/world.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstring>

namespace standin {

bool onLocalNetwork(const std::string& host) {
  std::string h = host;
  if (h.size() > 1 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) {
    uint32_t a = ntohl(v4.s_addr);
    return (a >> 24) == 10 || (a >> 20) == 0xAC1 || (a >> 16) == 0xC0A8 || (a >> 16) == 0xA9FE;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) {
    const unsigned char* b = v6.s6_addr;
    if ((b[0] & 0xfe) == 0xfc || (b[0] == 0xfe && (b[1] & 0xc0) == 0x80)) return true;
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(b, mapped, 12) != 0) return false;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, b + 12, text, sizeof text);
    return onLocalNetwork(text);
  }
  for (auto& c : h)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!h.empty() && h.back() == '.') h.pop_back();
  return h == "local" || h.ends_with(".local");
}

std::string connectionRefusal(const std::string& host) {
  if (world().isOffline()) return "offline";
  if (onLocalNetwork(host) && !world().localNetworkAllowed()) return "local network denied";
  return "";
}

std::string loadRefusal(const std::string& url) {
  size_t start = url.find("://");
  if (start == std::string::npos) return "";
  start += 3;
  std::string authority = url.substr(start, url.find_first_of("/?#", start) - start);
  authority = authority.substr(authority.rfind('@') + 1);
  std::string host = authority;
  if (!host.empty() && host.front() == '[')
    host = host.substr(0, host.find(']') + 1);
  else
    host = host.substr(0, host.find(':'));
  return host.empty() ? "" : connectionRefusal(host);
}

} // namespace standin
