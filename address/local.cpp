// Which servers local network privacy can keep the program from: addresses on the local network
// and names resolved there, never loopback.
#include "address/address.h"
#include "address/ip.h"

namespace address {
namespace {

bool privateIpv4(std::uint32_t a) {
  return (a >> 24) == 10 || (a >> 20) == ((172u << 4) | 1) || (a >> 16) == ((192u << 8) | 168) ||
         (a >> 16) == ((169u << 8) | 254);
}

} // namespace

bool onLocalNetwork(std::string_view address) {
  std::string host = canonicalHost(hostOf(address));
  if (host.empty()) return false;
  if (host.front() == '[') {
    auto v6 = ip::parseIpv6(host.substr(1, host.find(']') - 1));
    if (!v6) return false;
    const ip::Ipv6& g = *v6;
    if ((g[0] & 0xfe00) == 0xfc00 || (g[0] & 0xffc0) == 0xfe80) return true; // unique, link local
    bool mapped = g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0 && g[5] == 0xffff;
    return mapped && privateIpv4((std::uint32_t{g[6]} << 16) | g[7]);
  }
  std::string name =
      host.substr(0, host.rfind(':') == std::string::npos ? host.size() : host.rfind(':'));
  if (auto v4 = ip::parseIpv4(name); v4 && ip::endsInNumber(name)) return privateIpv4(*v4);
  if (name.ends_with(".")) name.pop_back();
  // Multicast DNS names: resolving one is itself a local network operation.
  return name == "local" || name.ends_with(".local");
}

} // namespace address
