// The character facts every address rule reads: hex digits, escapes, UTF-8, and the named ASCII
// classes the parser and the printer test bytes against. One table, so a class is spelled once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace address::chars {

constexpr bool isAlpha(unsigned char c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
constexpr bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}
constexpr bool isAlnum(unsigned char c) {
  return isAlpha(c) || isDigit(c);
}

inline int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte of a well-formed escape starting at `at`, or -1.
inline int escapeAt(std::string_view text, std::size_t at) {
  if (at + 2 >= text.size() || text[at] != '%') return -1;
  int high = hexValue(text[at + 1]), low = hexValue(text[at + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

inline bool escapesWellFormed(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '%' && escapeAt(text, i) < 0) return false;
  return true;
}

// `text` with its well-formed escapes decoded; a "%" that starts none stays as it is.
inline std::string percentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int byte = text[i] == '%' ? escapeAt(text, i) : -1;
    if (byte >= 0) {
      out += static_cast<char>(byte);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The same, only when every "%" starts a well-formed escape.
inline std::optional<std::string> percentDecodeStrict(std::string_view text) {
  if (!escapesWellFormed(text)) return std::nullopt;
  return percentDecode(text);
}

inline void appendEscape(std::string& out, unsigned char byte) {
  static constexpr char digits[] = "0123456789ABCDEF";
  out += '%';
  out += digits[byte >> 4];
  out += digits[byte & 15];
}

// The next code point of UTF-8 `text` at `i`, or -1 (and one byte on) where the bytes are not
// UTF-8: overlong forms, surrogates and values past U+10FFFF count as not UTF-8.
inline long nextCodePoint(std::string_view text, std::size_t& i) {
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
  static constexpr long least[] = {0, 0x80, 0x800, 0x10000, 0};
  if (!ok || cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    i++;
    return -1;
  }
  i += n + 1;
  return cp;
}

inline bool isUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();)
    if (nextCodePoint(text, i) < 0) return false;
  return true;
}

// Named classes of ASCII bytes; letters and digits belong to every one. Each says where it is
// used, since the sets differ by a character or two and each difference is a rule.
enum Class : std::uint8_t {
  Scheme = 1 << 0,     // after the first letter of a scheme: + - .
  Unreserved = 1 << 1, // RFC 3986 unreserved: - . _ ~ (IPv6 zones)
  HostByte = 1 << 2,   // a plain host may hold as written (https adds nothing; others ":")
  PathPlain = 1 << 3,  // a path printed as written when it holds only these and escapes
  PathKept = 1 << 4,   // a re-escaped path keeps these; every other byte is escaped
  HostKept = 1 << 5,   // a host's printed form keeps these; every other byte is escaped
};

namespace detail {
constexpr std::array<std::uint8_t, 128> table() {
  std::array<std::uint8_t, 128> t{};
  auto add = [&](std::uint8_t cls, std::string_view set) {
    for (char c : set)
      t[static_cast<unsigned char>(c)] |= cls;
  };
  std::uint8_t all = Scheme | Unreserved | HostByte | PathPlain | PathKept | HostKept;
  for (int c = 0; c < 128; ++c)
    if (isAlnum(static_cast<unsigned char>(c))) t[c] = all;
  add(Scheme, "+-.");
  add(Unreserved, "-._~");
  add(HostByte, "-._~!$&'()*+,;=<>]\"");
  add(PathPlain, "-._~!$&'()*+,;=:@/[]");
  add(PathKept, "-._~$&+,/:;=@");
  add(HostKept, "-._~!$&'()*+,;=:[]<>\"");
  return t;
}
inline constexpr std::array<std::uint8_t, 128> kTable = table();
} // namespace detail

inline bool is(Class cls, unsigned char c) {
  return c < 128 && (detail::kTable[c] & cls) != 0;
}

} // namespace address::chars
