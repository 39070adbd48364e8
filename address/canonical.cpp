// Hosts in the form the web engine writes them. The engine rewrites every URL
// before it asks the navigation policy; the server address is kept as the
// user wrote it, so both sides are brought to the engine's form before they
// are compared. The steps are the engine's own: percent-decode, UTS #46 for a
// name that is not all ASCII (which does the case too), the forbidden
// characters, the IPv4 and IPv6 readings, the port. A host the engine would
// refuse has no canonical form.
//
// The stand-in's web view writes hosts with code of its own
// (standin/webkit/canonical.cpp), not with this: it plays the engine this
// code is judged against, and a model that borrowed the program's code would
// agree with the program whatever the engine does. tests/engine holds both
// to WebKitGTK, address by address.
#include "address/address.h"
#include "address/chars.h"
#include "address/idna.h"
#include "address/ip.h"

#include <cstring>

namespace address {
namespace {

using chars::isUtf8;
using chars::percentDecode;

bool isAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// ASCII the engine never lets into a domain name.
bool forbidden(unsigned char c) {
  return c <= 0x20 || c == 0x7F || (c != 0 && std::strchr("#%/:<>?@[\\]^|", c) != nullptr);
}

std::optional<std::string> domainName(std::string_view name) {
  std::string decoded = percentDecode(name);
  std::string ascii;
  if (isAscii(decoded)) {
    // An ASCII name only gets lower case, a malformed "xn--" label included.
    // WebKit since mid-2026 does just that; before, it refused such a name
    // (WebKitGTK 2.50 does), so never wrote it in a URL: lower case is right
    // with either.
    ascii = decoded;
    for (char& c : ascii)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  } else {
    if (!isUtf8(decoded)) return std::nullopt;
    auto converted = idna::toAscii(decoded);
    if (!converted) return std::nullopt;
    ascii = *converted;
  }
  for (unsigned char c : ascii)
    if (forbidden(c)) return std::nullopt;
  // A name whose last label is a number is an IPv4 address or nothing.
  if (ip::endsInNumber(ascii)) {
    auto address = ip::parseIpv4(ascii);
    if (!address) return std::nullopt;
    return ip::ipv4Text(*address);
  }
  return ascii;
}

// The engine refuses an IPv4 tail after "::" and exactly four groups
// (1:2:3:4::1.2.3.4, ::1:2:3:4:1.2.3.4), which the IPv6 text rules allow.
bool refusedTail(std::string_view text) {
  if (text.find('.') == std::string_view::npos || text.find("::") == std::string_view::npos)
    return false;
  int groups = 0;
  for (std::size_t start = 0, colon; (colon = text.find(':', start)) != std::string_view::npos;
       start = colon + 1)
    groups += colon > start;
  return groups == 4;
}

std::optional<std::string> canonicalName(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.front() != '[') return domainName(name);
  // The engine knows no zones: "%25" inside the brackets refuses the host.
  if (name.back() != ']') return std::nullopt;
  std::string_view text = name.substr(1, name.size() - 2);
  auto address = ip::parseIpv6(text);
  if (!address || refusedTail(text)) return std::nullopt;
  return "[" + ip::ipv6Text(*address) + "]";
}

} // namespace

std::string canonicalHost(std::string_view hostAndPort) {
  std::string_view name = hostAndPort, port;
  std::size_t colon = hostAndPort.rfind(':');
  if (colon != std::string_view::npos) {
    bool digits = true;
    for (char c : hostAndPort.substr(colon + 1))
      digits = digits && c >= '0' && c <= '9';
    if (digits) {
      name = hostAndPort.substr(0, colon);
      port = hostAndPort.substr(colon + 1);
    }
  }
  while (port.size() > 1 && port.front() == '0')
    port.remove_prefix(1);
  if (port.size() > 5 || (port.size() == 5 && port > "65535")) return "";
  auto out = canonicalName(name);
  if (!out) return "";
  if (!port.empty() && port != "443") *out += ":" + std::string(port);
  return *out;
}

} // namespace address
