// What a person reads of an address and of other text from outside, and the addresses of the
// server's own pages.
#include "address/address.h"

namespace address {
namespace {

// The next code point of UTF-8 `text` at `i`, or -1 (and one byte on) where the bytes are not
// UTF-8: overlong forms, surrogates and values past U+10FFFF count as not UTF-8.
long nextCodePoint(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  std::size_t n = c < 0x80             ? 0
                  : (c & 0xE0) == 0xC0 ? 1
                  : (c & 0xF0) == 0xE0 ? 2
                  : (c & 0xF8) == 0xF0 ? 3
                                       : 4;
  long cp = n == 0 ? c : c & (0x3F >> n);
  bool ok = n < 4 && i + n < text.size();
  for (std::size_t k = 1; ok && k <= n; k++) {
    ok = (byte(i + k) & 0xC0) == 0x80;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  static const long least[] = {0, 0x80, 0x800, 0x10000, 0};
  if (!ok || cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    i++;
    return -1;
  }
  i += n + 1;
  return cp;
}

// Control characters (C0, DEL, C1), the bidirectional formatting characters (Bidi_Control), the
// line and paragraph separators, and the two invisible characters the gate lets into a host
// (zero width space, byte order mark): none of them belongs in a title, a button or a host name.
bool unshowable(long cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 ||
         cp == 0x2029 || cp == 0x200B || cp == 0xFEFF;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `text` with its escapes decoded, when every "%" starts a well-formed escape.
std::optional<std::string> decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); i++) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size() || hexDigit(text[i + 1]) < 0 || hexDigit(text[i + 2]) < 0)
      return std::nullopt;
    out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
    i += 2;
  }
  return out;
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
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7F)
      out += std::string("%") + hex[c >> 4] + hex[c & 15];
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
  auto name = decoded(host);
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
