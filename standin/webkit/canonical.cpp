// The form in which the web engine hands every URL to its delegates, after WebKit's URL parser:
// scheme in lower case, the host as that parser writes it (UTS #46 through ICU with WebKit's
// options, canonical IPv4 and IPv6), the default port and an empty port dropped, the port's
// leading zeros dropped, empty credentials dropped, "/" for an empty path, and characters outside
// the URL sets percent-escaped.
//
// The program brings hosts to the engine's form too (address/canonical.cpp); this is written apart
// from it on purpose. It is the engine the program is judged against in the scripted world, and
// a model that shared the program's code would agree with the program by construction, faults
// included. tests/engine holds both to WebKitGTK, address by address.
#include "standin/webkit/canonical.h"
#include "standin/foundation/chars.h"

#include <unicode/uidna.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace standin {
namespace {

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

int defaultPort(const std::string& scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}
bool special(const std::string& scheme) {
  return defaultPort(scheme) > 0 || scheme == "file";
}

std::string escape(const std::string& s, const std::string& extra) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x21 || c >= 0x7F || extra.find(static_cast<char>(c)) != std::string::npos)
      out += std::string("%") + hex[c >> 4] + hex[c & 15];
    else
      out += static_cast<char>(c);
  }
  return out;
}

// WebKit's IPv4 pieces: decimal, octal after a leading "0", hexadecimal after "0x" ("0x" alone
// is 0). A piece that does not fit in 32 bits overflows, which fails the whole host.
enum class Piece { number, notNumber, overflow };
Piece ipv4Piece(const std::string& s, uint64_t& value) {
  size_t i = 0;
  int base = 10;
  if (s.size() > 1 && s[0] == '0') {
    base = s[1] == 'x' || s[1] == 'X' ? 16 : 8;
    i = base == 16 ? 2 : 1;
  }
  value = 0;
  for (; i < s.size(); i++) {
    int d = hexValue(s[i]);
    if (d < 0 || d >= base) return Piece::notNumber;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (value > 0xFFFFFFFFull) return Piece::overflow;
  }
  return Piece::number;
}

// The last label (one trailing dot aside) is a number, so the host must be an IPv4 address.
bool endsInNumber(const std::string& name) {
  std::string last = name;
  if (!last.empty() && last.back() == '.') last.pop_back();
  last = last.substr(last.rfind('.') == std::string::npos ? 0 : last.rfind('.') + 1);
  if (last.empty() || !isDigit(last[0])) return false;
  size_t from = last.size() > 1 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') ? 2 : 0;
  for (size_t i = from; i < last.size(); i++)
    if (from ? hexValue(last[i]) < 0 : !isDigit(last[i])) return false;
  return true;
}

// WebKit's IPv4 reading: one to four pieces, the last filling the remaining bytes. Answers false
// when the host is not one; throws when it is one that does not fit.
bool ipv4(const std::string& host, std::string& out) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string::npos ? dot : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  if (parts.size() > 4) return false;
  std::vector<uint64_t> values(parts.size());
  bool overflow = false;
  for (size_t i = 0; i < parts.size(); i++) {
    if (parts[i].empty()) return false;
    Piece p = ipv4Piece(parts[i], values[i]);
    if (p == Piece::notNumber) return false;
    overflow = overflow || p == Piece::overflow;
  }
  if (overflow) throw std::invalid_argument("IPv4 piece overflows");
  uint64_t address = values.back();
  if (address >= (1ull << (8 * (5 - parts.size()))))
    throw std::invalid_argument("bad IPv4 address");
  for (size_t i = 0; i + 1 < parts.size(); i++) {
    if (values[i] > 255) throw std::invalid_argument("bad IPv4 address");
    address += values[i] << (8 * (3 - i));
  }
  out = std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
        std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
  return true;
}

// Four decimal pieces without leading zeros, as an IPv6 address may end.
bool ipv4InIpv6(const std::string& s, uint32_t& out) {
  out = 0;
  size_t i = 0;
  for (int n = 0; n < 4; n++) {
    if (n > 0 && (i >= s.size() || s[i++] != '.')) return false;
    size_t begin = i;
    unsigned piece = 0;
    while (i < s.size() && isDigit(s[i])) {
      piece = piece * 10 + static_cast<unsigned>(s[i++] - '0');
      if (piece > 255 || (i - begin > 1 && s[begin] == '0')) return false;
    }
    if (i == begin) return false;
    out = out << 8 | piece;
  }
  return i == s.size();
}

// WebKit's IPv6 reading and writing: "::" stands for at least one zero piece, an IPv4 tail takes
// two, no zone; written in lower-case hex without leading zeros, the first longest run of two or
// more zero pieces as "::".
std::string ipv6(const std::string& s) {
  const auto bad = [] { return std::invalid_argument("bad IPv6 address"); };
  uint16_t address[8] = {};
  size_t piece = 0, i = 0;
  std::optional<size_t> compress;
  if (s.empty()) throw bad();
  if (s[0] == ':') {
    if (s.size() < 2 || s[1] != ':') throw bad();
    i = 2;
    compress = ++piece;
  }
  while (i < s.size()) {
    if (piece == 8) throw bad();
    if (s[i] == ':') {
      if (compress) throw bad();
      i++;
      compress = ++piece;
      continue;
    }
    uint32_t tail = 0;
    if ((piece == 6 || (compress && piece < 6)) && ipv4InIpv6(s.substr(i), tail)) {
      if (compress && piece == 5) throw bad();
      address[piece++] = static_cast<uint16_t>(tail >> 16);
      address[piece++] = static_cast<uint16_t>(tail & 0xFFFF);
      i = s.size();
      break;
    }
    unsigned value = 0;
    size_t length = 0;
    while (length < 4 && i < s.size() && hexValue(s[i]) >= 0) {
      value = value * 16 + static_cast<unsigned>(hexValue(s[i++]));
      length++;
    }
    address[piece++] = static_cast<uint16_t>(value);
    if (i == s.size()) break;
    if (piece == 8 || s[i] != ':') throw bad();
    i++;
  }
  if (compress) {
    size_t swaps = piece - *compress;
    for (size_t at = 7; swaps > 0; at--, swaps--)
      std::swap(address[at], address[*compress + swaps - 1]);
  } else if (piece != 8) {
    throw bad();
  }
  size_t best = 8, bestLength = 1;
  for (size_t k = 0; k < 8;) {
    size_t run = 0;
    while (k + run < 8 && address[k + run] == 0)
      run++;
    if (run > bestLength) best = k, bestLength = run;
    k += run ? run : 1;
  }
  static const char* hex = "0123456789abcdef";
  std::string out = "[";
  for (size_t k = 0; k < 8; k++) {
    if (k == best) {
      out += k == 0 ? "::" : ":";
      k += bestLength - 1;
      continue;
    }
    std::string digits;
    for (unsigned v = address[k]; digits.empty() || v; v >>= 4)
      digits.insert(digits.begin(), hex[v & 15]);
    out += digits + (k < 7 ? ":" : "");
  }
  return out + "]";
}

// WebKit's options for ICU's UTS #46: non-transitional (ß and ς stay), the bidi and CONTEXTJ
// checks, no STD3 rules; DNS lengths and hyphen positions are let pass.
std::string uts46(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna =
      uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_UNICODE |
                          UIDNA_NONTRANSITIONAL_TO_ASCII,
                      &status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU has no UTS #46");
  constexpr uint32_t tolerated = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                 UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                 UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  // WebKit converts into a buffer of 2048 code units and gives up past it.
  char out[2048];
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  int32_t length = uidna_nameToASCII_UTF8(idna, name.data(), static_cast<int32_t>(name.size()), out,
                                          sizeof out, &info, &status);
  uidna_close(idna);
  if (U_FAILURE(status) || (info.errors & ~tolerated) || length <= 0)
    throw std::invalid_argument("IDNA refuses the host");
  return std::string(out, static_cast<size_t>(length));
}

bool validUTF8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80                ? 1
               : c >= 0xC2 && c < 0xE0 ? 2
               : c >= 0xE0 && c < 0xF0 ? 3
               : c >= 0xF0 && c < 0xF5 ? 4
                                       : 0;
    if (n == 0 || i + n > s.size()) return false;
    uint32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; k++) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) ||
        (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += n;
  }
  return true;
}

// Some label begins with "xn--", in any case.
bool aceLabel(const std::string& name) {
  for (size_t start = 0;;) {
    if (lower(name.substr(start, 4)) == "xn--") return true;
    size_t dot = name.find('.', start);
    if (dot == std::string::npos) return false;
    start = dot + 1;
  }
}

// A special URL's host as WebKit writes it: an IPv6 address in brackets; otherwise the name
// percent-decoded, then lower case if it is all ASCII without an "xn--" label and UTS #46
// otherwise (so an ASCII name with a malformed "xn--" label is refused, as WebKit did until
// mid-2026 and WebKitGTK 2.50 does), no forbidden code point, and a name that ends in a number
// read as IPv4.
std::string host(const std::string& raw) {
  if (!raw.empty() && raw[0] == '[') {
    if (raw.back() != ']') throw std::invalid_argument("unclosed IPv6 address");
    return ipv6(raw.substr(1, raw.size() - 2));
  }
  if (raw.empty()) throw std::invalid_argument("empty host");
  std::string decoded = percentDecode(raw), name;
  bool ascii = true;
  for (unsigned char c : decoded)
    ascii = ascii && c < 0x80;
  if (ascii && !aceLabel(decoded)) {
    name = lower(decoded);
  } else {
    if (!validUTF8(decoded)) throw std::invalid_argument("host is not UTF-8");
    name = uts46(decoded);
  }
  for (unsigned char c : name)
    if (c <= 0x20 || c == 0x7F ||
        std::string("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string::npos)
      throw std::invalid_argument("forbidden host character");
  std::string address;
  if (ipv4(name, address)) return address;
  if (endsInNumber(name)) throw std::invalid_argument("name ends in a number");
  return name;
}

std::string dotSegments(const std::string& path) {
  std::vector<std::string> out;
  size_t start = 1;
  std::string last;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string seg = path.substr(start, slash == std::string::npos ? slash : slash - start);
    std::string l = lower(seg);
    bool end = slash == std::string::npos;
    if (l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e") {
      if (!out.empty()) out.pop_back();
      if (end) out.push_back("");
    } else if (l == "." || l == "%2e") {
      if (end) out.push_back("");
    } else {
      out.push_back(seg);
    }
    if (end) break;
    start = slash + 1;
  }
  std::string joined;
  for (auto& s : out)
    joined += "/" + s;
  return joined.empty() ? "/" : joined;
}

std::string canonical(std::string text) {
  // Leading and trailing C0 controls and spaces go; tabs and line breaks go everywhere.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
    text.erase(0, 1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
    text.pop_back();
  std::erase_if(text, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });

  size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || !isAlpha(text[0]))
    throw std::invalid_argument("no scheme");
  for (size_t i = 0; i < colon; i++)
    if (!isAlpha(text[i]) && !isDigit(text[i]) && text[i] != '+' && text[i] != '-' &&
        text[i] != '.')
      throw std::invalid_argument("no scheme");
  std::string scheme = lower(text.substr(0, colon));
  std::string rest = text.substr(colon + 1);

  std::string fragment, query;
  bool hasFragment = false, hasQuery = false;
  if (size_t hash = rest.find('#'); hash != std::string::npos) {
    hasFragment = true;
    fragment = rest.substr(hash + 1);
    rest.erase(hash);
  }
  if (size_t q = rest.find('?'); q != std::string::npos) {
    hasQuery = true;
    query = rest.substr(q + 1);
    rest.erase(q);
  }
  std::string tail = (hasQuery ? "?" + escape(query, special(scheme) ? "\"#<>'" : "\"#<>") : "") +
                     (hasFragment ? "#" + escape(fragment, "\"<>`") : "");

  bool isSpecial = special(scheme);
  if (isSpecial)
    for (char& c : rest)
      if (c == '\\') c = '/';
  if (!isSpecial && rest.rfind("//", 0) != 0) // an opaque path: mailto:, data:, blob:, about:...
    return scheme + ":" + escape(rest, "") + tail;

  size_t begin = 0;
  while (begin < rest.size() && rest[begin] == '/' && (isSpecial || begin < 2))
    begin++;
  if (scheme == "file") begin = std::min<size_t>(begin, 2);
  size_t end = rest.find('/', begin);
  std::string authority = rest.substr(begin, end == std::string::npos ? end : end - begin);
  std::string path = end == std::string::npos ? "" : rest.substr(end);

  std::string credentials;
  if (size_t at = authority.rfind('@'); at != std::string::npos) {
    std::string user = authority.substr(0, at), password;
    if (size_t c = user.find(':'); c != std::string::npos) {
      password = user.substr(c + 1);
      user.erase(c);
    }
    const std::string userinfoSet = "\"#<>?`{}/:;=@[\\]^|";
    if (!user.empty() || !password.empty())
      credentials = escape(user, userinfoSet) +
                    (password.empty() ? "" : ":" + escape(password, userinfoSet)) + "@";
    authority.erase(0, at + 1);
  }
  std::string port;
  size_t portColon = authority.rfind(':');
  if (portColon != std::string::npos && authority.find(']', portColon) == std::string::npos) {
    port = authority.substr(portColon + 1);
    authority.erase(portColon);
    for (char c : port)
      if (!isDigit(c)) throw std::invalid_argument("bad port");
    while (port.size() > 1 && port[0] == '0')
      port.erase(0, 1);
    if (port.size() > 5 || (!port.empty() && std::stol(port) > 65535))
      throw std::invalid_argument("port out of range");
    if (!port.empty() && std::stol(port) == defaultPort(scheme)) port.clear();
  }
  std::string name;
  if (scheme == "file") {
    name = authority.empty() ? "" : host(authority);
    if (name == "localhost") name.clear();
  } else {
    if (authority.empty()) throw std::invalid_argument("empty host");
    name = isSpecial ? host(authority) : escape(authority, "");
  }
  if (isSpecial) path = dotSegments(path.empty() ? "/" : path);
  return scheme + "://" + credentials + name + (port.empty() ? "" : ":" + port) +
         escape(path, "\"#<>?`{}") + tail;
}

} // namespace

std::string canonicalURL(const std::string& text) {
  try {
    return canonical(text);
  } catch (const std::exception&) {
    return "";
  }
}

} // namespace standin
