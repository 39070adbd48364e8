// Simple case folding from the generated Unicode table.
#include "address/address.h"
#include "address/casefold_table.h"

#include <algorithm>

namespace address {
namespace {

char32_t foldCodePoint(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
  const auto* end = std::end(casefold::kFolds);
  const auto* it = std::lower_bound(std::begin(casefold::kFolds), end, c,
                                    [](const casefold::Fold& f, char32_t v) { return f.from < v; });
  return it != end && it->from == c ? it->to : c;
}

// Decodes one well-formed UTF-8 sequence at `at`; returns its length, or 0
// when the bytes there are not one.
std::size_t decode(std::string_view text, std::size_t at, char32_t& out) {
  unsigned char lead = text[at];
  std::size_t length = lead < 0x80                    ? 1
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0 || at + length > text.size()) return 0;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    unsigned char next = text[at + k];
    if ((next & 0xC0) != 0x80) return 0;
    c = c << 6 | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
  out = c;
  return length;
}

void encode(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

} // namespace

std::string foldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    std::size_t length = decode(text, i, c);
    if (length == 0) {
      out += text[i++];
      continue;
    }
    encode(out, foldCodePoint(c));
    i += length;
  }
  return out;
}

bool sameHost(std::string_view a, std::string_view b) {
  return foldCase(a) == foldCase(b);
}

} // namespace address
