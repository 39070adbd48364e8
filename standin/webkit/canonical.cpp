// The form in which the web engine hands every URL to its delegates: scheme and host in lower
// case, a non-ASCII host in its IDNA ASCII form, the default port and an empty port dropped, the
// port's leading zeros dropped, empty credentials dropped, "/" for an empty path, and characters
// outside the URL sets percent-escaped.
#include "standin/foundation/chars.h"
#include "standin/webkit/webkit.h"

#include <idn2.h>

#include <cstdint>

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

// One number of an IPv4 address in decimal, octal (leading 0) or hexadecimal (0x).
bool ipv4Number(std::string s, uint64_t& value) {
  int base = 10;
  if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s = s.substr(2);
  } else if (s.size() > 1 && s[0] == '0') {
    base = 8;
    s = s.substr(1);
  }
  value = 0;
  for (char c : s) {
    int d = hexValue(c);
    if (d < 0 || d >= base) return false;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (value > 0xFFFFFFFFull) return false;
  }
  return true;
}

// A host that ends in a number is an IPv4 address in canonical dotted form, or nothing at all.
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
  uint64_t last = 0;
  if (parts.back().empty() || !ipv4Number(parts.back(), last)) return false;
  if (parts.size() > 4) throw std::invalid_argument("IPv4 address with too many parts");
  uint64_t address = 0;
  for (size_t i = 0; i + 1 < parts.size(); i++) {
    uint64_t n = 0;
    if (!ipv4Number(parts[i], n) || n > 255) throw std::invalid_argument("bad IPv4 address");
    address |= n << (8 * (3 - i));
  }
  if (last >= (1ull << (8 * (5 - parts.size())))) throw std::invalid_argument("bad IPv4 address");
  address += last;
  out = std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
        std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
  return true;
}

// UTS #46 to ASCII, label by label, as the engine does with ICU; ASCII labels only need lower
// case, and libidn2's IDNA2008 rules must not see them (it refuses "_" and leading hyphens).
std::string domain(const std::string& name) {
  std::string out;
  size_t start = 0;
  while (true) {
    size_t dot = name.find('.', start);
    std::string label = name.substr(start, dot == std::string::npos ? dot : dot - start);
    bool ascii = true;
    for (unsigned char c : label)
      ascii = ascii && c < 0x80;
    if (ascii) {
      out += lower(label);
    } else {
      char* converted = nullptr;
      int rc = idn2_to_ascii_8z(label.c_str(), &converted, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
      if (rc != IDN2_OK) throw std::invalid_argument(idn2_strerror(rc));
      out += lower(converted);
      idn2_free(converted);
    }
    if (dot == std::string::npos) break;
    out += '.';
    start = dot + 1;
  }
  return out;
}

std::string host(const std::string& raw) {
  if (!raw.empty() && raw[0] == '[') {
    if (raw.back() != ']') throw std::invalid_argument("unclosed IPv6 address");
    for (char c : raw.substr(1, raw.size() - 2))
      if (hexValue(c) < 0 && c != ':' && c != '.') throw std::invalid_argument("bad IPv6 address");
    return lower(raw);
  }
  std::string name = domain(percentDecode(raw));
  if (name.empty()) throw std::invalid_argument("empty host");
  for (unsigned char c : name)
    if (c <= 0x20 || c == 0x7F ||
        std::string("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string::npos)
      throw std::invalid_argument("forbidden host character");
  std::string address;
  if (ipv4(name, address)) return address;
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
