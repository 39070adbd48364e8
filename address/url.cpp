// The absolute-URL parser and printer. Its rules are narrower and more exact
// than a general URL library's: they decide which server addresses exist, so
// they are written out here rather than borrowed.
#include "address/address.h"
#include "address/chars.h"
#include "address/ip.h"

namespace address {
namespace {

using chars::escapeAt;
using chars::escapesWellFormed;
using chars::is;
using chars::isAlpha;
using chars::isDigit;

bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

bool isPortDigits(std::string_view text) {
  for (char c : text)
    if (!isDigit(c)) return false;
  return true;
}

// IPv6 zones: unreserved characters and escapes, nothing that would need
// escaping again when printed as written.
bool validZone(std::string_view zone) {
  if (zone.empty()) return false;
  for (std::size_t i = 0; i < zone.size(); ++i) {
    unsigned char c = zone[i];
    if (c == '%') {
      if (escapeAt(zone, i) < 0) return false;
      i += 2;
    } else if (!is(chars::Unreserved, c)) {
      return false;
    }
  }
  return true;
}

bool validBracketedHost(std::string_view host) {
  // Nothing may stand before the brackets: the printer writes "[", the
  // address, "]" and the port, and would lose it.
  if (host.rfind('[') != 0) return false;
  std::size_t close = host.find(']');
  if (close == std::string_view::npos) return false;
  std::string_view after = host.substr(close + 1);
  if (!after.empty() && (after[0] != ':' || !isPortDigits(after.substr(1)))) return false;
  std::string_view inner = host.substr(1, close - 1);
  std::size_t zone = inner.find("%25");
  if (zone != std::string_view::npos && !validZone(inner.substr(zone + 3))) return false;
  return ip::parseIpv6(inner.substr(0, zone)).has_value();
}

bool validPlainHost(std::string_view host, bool https) {
  if (https) {
    std::size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
      if (!isPortDigits(host.substr(colon + 1))) return false; // also a second ':'
      host = host.substr(0, colon);
    }
  }
  for (std::size_t i = 0; i < host.size(); ++i) {
    unsigned char c = host[i];
    if (c >= 0x80 || is(chars::HostByte, c) || (!https && c == ':')) continue;
    if (c != '%') return false;
    // Only escapes of non-ASCII bytes, and of "%" itself.
    int byte = escapeAt(host, i);
    if (byte < 0x80 && byte != 0x25) return false;
    i += 2;
  }
  return true;
}

bool validHost(std::string_view host, bool https) {
  if (host.find('[') != std::string_view::npos) return validBracketedHost(host);
  return validPlainHost(host, https);
}

std::string printHost(std::string_view host) {
  if (!host.empty() && host[0] == '[') return std::string(host);
  std::string out;
  for (std::size_t i = 0; i < host.size(); ++i) {
    unsigned char c = host[i];
    int byte = c == '%' ? escapeAt(host, i) : -1;
    if (byte >= 0) {
      chars::appendEscape(out, static_cast<unsigned char>(byte));
      i += 2;
    } else if (c >= 0x80) {
      chars::appendEscape(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string printPath(std::string_view path) {
  bool plain = true;
  for (std::size_t i = 0; i < path.size() && plain; ++i) {
    unsigned char c = path[i];
    if (c == '%' && escapeAt(path, i) >= 0)
      i += 2;
    else
      plain = is(chars::PathPlain, c);
  }
  if (plain) return std::string(path);
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    int escaped = path[i] == '%' ? escapeAt(path, i) : -1;
    unsigned char c = escaped >= 0 ? static_cast<unsigned char>(escaped) : path[i];
    if (escaped >= 0) i += 2;
    if (is(chars::PathKept, c))
      out += static_cast<char>(c);
    else
      chars::appendEscape(out, c);
  }
  return out;
}

} // namespace

std::optional<Url> parse(std::string_view text) {
  Url url;
  std::size_t hash = text.find('#');
  std::string_view rest = text.substr(0, hash);
  if (hash != std::string_view::npos) {
    url.fragment = text.substr(hash + 1);
    if (!escapesWellFormed(url.fragment)) return std::nullopt;
  }
  for (unsigned char c : rest)
    if (isControl(c)) return std::nullopt;
  if (!rest.empty() && rest[0] == ':') return std::nullopt;

  std::size_t colon = rest.find(':');
  if (colon != std::string_view::npos && isAlpha(rest[0])) {
    bool scheme = true;
    for (std::size_t i = 0; i < colon && scheme; ++i)
      scheme = is(chars::Scheme, rest[i]);
    if (scheme) {
      for (std::size_t i = 0; i < colon; ++i)
        url.scheme += static_cast<char>(isAlpha(rest[i]) ? rest[i] | 0x20 : rest[i]);
      rest.remove_prefix(colon + 1);
    }
  }

  // The query comes off before the authority is looked for, so a "?" right
  // after the host starts it too.
  std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    if (question + 1 == rest.size())
      url.queryMarker = true;
    else
      url.query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }

  if (rest.substr(0, 2) == "//") {
    url.hasAuthority = true;
    std::size_t slash = rest.find('/', 2);
    std::string_view authority =
        rest.substr(2, slash == std::string_view::npos ? slash : slash - 2);
    if (slash != std::string_view::npos) url.path = rest.substr(slash);
    std::size_t at = authority.rfind('@');
    url.hasUser = at != std::string_view::npos;
    std::string_view host = url.hasUser ? authority.substr(at + 1) : authority;
    if (!validHost(host, url.scheme == "https")) return std::nullopt;
    url.host = host;
  } else {
    url.path = rest;
  }
  if (!escapesWellFormed(url.path)) return std::nullopt;
  return url;
}

std::string print(const Url& url) {
  std::string out = url.scheme + ":";
  if (url.hasAuthority) out += "//" + printHost(url.host);
  out += printPath(url.path);
  if (url.queryMarker) out += '?';
  return out;
}

std::string hostOf(std::string_view text) {
  auto url = parse(text);
  return url ? url->host : std::string();
}

std::string hostEscape(std::string_view hostAndPort) {
  std::string out;
  for (unsigned char c : hostAndPort) {
    if (is(chars::HostKept, c))
      out += static_cast<char>(c);
    else
      chars::appendEscape(out, c);
  }
  return out;
}

} // namespace address
