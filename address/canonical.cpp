// Hosts in the form the web engine navigates to. The engine rewrites every URL
// before it asks the navigation policy (lower case, IDNA ASCII, canonical IP
// text, default port dropped); the server address is kept as the user wrote
// it, so both sides are brought to that form before they are compared.
#include "address/address.h"
#include "address/ip.h"

#include <idn2.h>

namespace address {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool isAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

std::string asciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  return text;
}

// UTS #46 non-transitional, as the web engine does, one label at a time:
// libidn2 also applies IDNA2008's checks (hyphens, symbols) to every label it
// sees, and the engine does not, so ASCII labels are kept out of its way. A
// label that IDNA refuses keeps its folded form.
std::string toAscii(const std::string& folded) {
  if (isAscii(folded) || folded.find('\0') != std::string::npos) return folded;
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = folded.find('.', start);
    std::string label = folded.substr(start, dot == std::string::npos ? dot : dot - start);
    char* ascii = nullptr;
    if (!isAscii(label) && idn2_to_ascii_8z(label.c_str(), &ascii, IDN2_NONTRANSITIONAL) == IDN2_OK)
      out += asciiLower(ascii);
    else
      out += label;
    idn2_free(ascii);
    if (dot == std::string::npos) return out;
    out += '.';
    start = dot + 1;
  }
}

std::string canonicalName(std::string_view name) {
  if (!name.empty() && name.front() == '[' && name.back() == ']') {
    std::string_view inner = name.substr(1, name.size() - 2);
    std::size_t zone = inner.find("%25");
    if (auto address = ip::parseIpv6(inner.substr(0, zone))) {
      std::string out = "[" + ip::ipv6Text(*address);
      if (zone != std::string_view::npos) out += inner.substr(zone);
      return out + "]";
    }
  }
  std::string ascii = toAscii(foldCase(percentDecode(name)));
  if (ip::endsInNumber(ascii))
    if (auto address = ip::parseIpv4(ascii)) return ip::ipv4Text(*address);
  return ascii;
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
  std::string out = canonicalName(name);
  if (!port.empty() && port != "443") out += ":" + std::string(port);
  return out;
}

} // namespace address
