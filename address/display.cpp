// What a person reads of an address and of other text from outside, and the addresses of the
// server's own pages.
#include "address/address.h"
#include "address/chars.h"

namespace address {
namespace {

using chars::nextCodePoint;

// Control characters (C0, DEL, C1), the bidirectional formatting characters (Bidi_Control), the
// line and paragraph separators, and the two invisible characters the gate lets into a host
// (zero width space, byte order mark): none of them belongs in a title, a button or a host name.
bool unshowable(long cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 ||
         cp == 0x2029 || cp == 0x200B || cp == 0xFEFF;
}

// The text reads as itself: UTF-8 throughout, nothing unshowable in it.
bool readable(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    long cp = nextCodePoint(text, i);
    if (cp < 0 || unshowable(cp)) return false;
  }
  return true;
}

// Bytes that are not printable ASCII as escapes, for a host that is unreadable even as written.
std::string escaped(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7F)
      chars::appendEscape(out, c);
    else
      out += static_cast<char>(c);
  }
  return out;
}

} // namespace

std::string shownText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t from = i;
    long cp = nextCodePoint(text, i);
    if (cp >= 0 && !unshowable(cp)) out += text.substr(from, i - from);
  }
  return out;
}

std::string shownHost(std::string_view address, bool withPort) {
  auto url = parse(address);
  if (!url) return "";
  std::string_view host = url->host, port;
  std::size_t colon = host.rfind(':');
  if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
  if (bracketed) host = host.substr(1, host.size() - 2);
  // Escapes are how the address stores a name; a person reads the name, unless the decoded form
  // would hide or reorder what it says.
  auto name = chars::percentDecodeStrict(host);
  std::string shown = name && readable(*name) ? *name
                      : readable(host)        ? std::string(host)
                                              : escaped(host);
  if (!withPort) return shown;
  if (bracketed) shown = "[" + shown + "]";
  if (!port.empty()) shown += ":" + std::string(port);
  return shown;
}

std::string serverPage(std::string_view address, std::string_view path) {
  // A lone "?" only marks an empty query: the pages lie below the address without it.
  if (address.ends_with('?')) address.remove_suffix(1);
  while (address.ends_with('/'))
    address.remove_suffix(1);
  return std::string(address) + "/" + std::string(path);
}

} // namespace address
