// How +[NSURL URLWithString:] reads a string. Which reading applies depends on the SDK the program
// was linked with: before macOS 14 CFURL's old parser refuses any character outside its URL set
// (nil); from 14 on, the RFC 3986 parser keeps a valid string as it is and repairs an invalid one,
// percent-encoding what a component does not allow and IDNA-encoding a host (swift-foundation's
// URLParser), and answers nil only where no repair makes a URL.
#include "standin/foundation/chars.h"
#include "standin/foundation/url.h"

#include <unicode/uidna.h>

#ifndef TESSERA_LINKED_MACOS_SDK
#define TESSERA_LINKED_MACOS_SDK 14
#endif

namespace standin {
namespace {

int& sdk() {
  static int major = TESSERA_LINKED_MACOS_SDK;
  return major;
}

bool in(char c, const char* set) {
  return c != 0 && std::string_view(set).find(c) != std::string_view::npos;
}
bool unreserved(char c) {
  return isAlpha(c) || isDigit(c) || in(c, "-._~");
}
bool subDelim(char c) {
  return in(c, "!$&'()*+,;=");
}

// The sets of RFC 3986, as swift-foundation's allowedURLComponents writes them.
enum class Part { user, host, ipLiteral, zone, path, firstSegment, query };

bool allowedIn(char c, Part part) {
  switch (part) {
  case Part::user:
  case Part::ipLiteral:
    return unreserved(c) || subDelim(c) || c == ':';
  case Part::host:
    return unreserved(c) || subDelim(c);
  case Part::zone:
    return unreserved(c);
  case Part::path:
    return unreserved(c) || subDelim(c) || in(c, ":@/");
  case Part::firstSegment:
    return unreserved(c) || subDelim(c) || in(c, "@/");
  case Part::query:
    return unreserved(c) || subDelim(c) || in(c, ":@/?");
  }
  return false;
}

bool valid(std::string_view s, Part part, bool escapes = true) {
  for (size_t i = 0; i < s.size(); i++) {
    if (escapes && s[i] == '%') {
      if (i + 2 >= s.size() || hexValue(s[i + 1]) < 0 || hexValue(s[i + 2]) < 0) return false;
      i += 2;
    } else if (!allowedIn(s[i], part)) {
      return false; // non-ASCII bytes too
    }
  }
  return true;
}

// Escapes every byte the part does not allow, leaving well-formed escapes as they are.
std::string encode(std::string_view s, Part part) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    auto c = static_cast<unsigned char>(s[i]);
    if (allowedIn(s[i], part)) {
      out += s[i];
    } else if (c == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += s.substr(i, 3);
      i += 2;
    } else {
      out += std::string("%") + hex[c >> 4] + hex[c & 15];
    }
  }
  return out;
}

bool validIPLiteral(std::string_view inner) {
  size_t percent = inner.find('%');
  if (percent == std::string_view::npos) return valid(inner, Part::ipLiteral, false);
  return inner.substr(percent, 3) == "%25" &&
         valid(inner.substr(0, percent), Part::ipLiteral, false) &&
         valid(inner.substr(percent + 3), Part::zone);
}

// Foundation's UTS #46 transcoder (swift-foundation's UIDNAHookICU): WebKit's options, but every
// error refuses.
std::optional<std::string> toASCII(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna =
      uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_UNICODE |
                          UIDNA_NONTRANSITIONAL_TO_ASCII,
                      &status);
  if (U_FAILURE(status)) return std::nullopt;
  char out[1024];
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  int32_t length = uidna_nameToASCII_UTF8(idna, name.data(), static_cast<int32_t>(name.size()), out,
                                          sizeof out, &info, &status);
  uidna_close(idna);
  if (U_FAILURE(status) || info.errors || length <= 0) return std::nullopt;
  return std::string(out, static_cast<size_t>(length));
}

struct Split {
  std::string scheme;
  bool hasScheme = false, hasAuthority = false, hasUser = false, hasPassword = false;
  bool hasPort = false, hasQuery = false, hasFragment = false, ipLiteral = false;
  std::string user, password, host, port, path, query, fragment;
};

// Splits by the delimiters alone, as URLParser's parse(buffer:) does; nullopt where it gives up.
std::optional<Split> split(const std::string& text) {
  Split u;
  size_t i = 0;
  for (size_t k = 0; k < text.size(); k++) {
    if (text[k] == ':') {
      if (k > 0) {
        u.hasScheme = true;
        u.scheme = text.substr(0, k);
        i = k + 1;
      }
      break;
    }
    if (in(text[k], "/?#[]@")) break;
  }
  if (u.hasScheme) {
    if (!isAlpha(u.scheme[0])) return std::nullopt;
    for (char c : u.scheme)
      if (!isAlpha(c) && !isDigit(c) && !in(c, "+-.")) return std::nullopt;
  }
  std::string rest = text.substr(i);
  size_t hash = rest.find('#');
  if (hash != std::string::npos) {
    u.hasFragment = true;
    u.fragment = rest.substr(hash + 1);
    rest.resize(hash);
  }
  size_t question = rest.find('?');
  if (question != std::string::npos) {
    u.hasQuery = true;
    u.query = rest.substr(question + 1);
    rest.resize(question);
  }
  if (rest.starts_with("//")) {
    u.hasAuthority = true;
    size_t end = rest.find('/', 2);
    std::string authority = rest.substr(2, end == std::string::npos ? end : end - 2);
    u.path = end == std::string::npos ? "" : rest.substr(end);
    size_t at = authority.rfind('@');
    if (at != std::string::npos) {
      std::string info = authority.substr(0, at);
      authority.erase(0, at + 1);
      size_t colon = info.find(':');
      u.hasUser = true;
      u.user = info.substr(0, colon);
      if (colon != std::string::npos) {
        u.hasPassword = true;
        u.password = info.substr(colon + 1);
      }
    }
    size_t colon;
    if (authority.starts_with("[")) {
      size_t close = authority.find(']');
      if (close == std::string::npos) return std::nullopt;
      u.ipLiteral = true;
      u.host = authority.substr(0, close + 1);
      colon = close + 1;
      if (colon < authority.size() && authority[colon] != ':') return std::nullopt;
    } else {
      colon = authority.find(':');
      u.host = authority.substr(0, colon);
    }
    if (colon < authority.size()) {
      u.hasPort = true;
      u.port = authority.substr(colon + 1);
      for (char c : u.port)
        if (!isDigit(c)) return std::nullopt;
    }
  } else {
    u.path = rest;
  }
  return u;
}

std::optional<std::string> rfc3986(const std::string& text) {
  if (text.empty()) return std::nullopt;
  auto u = split(text);
  if (!u) return std::nullopt;
  Part pathPart = u->hasScheme || u->hasAuthority ? Part::path : Part::firstSegment;
  bool userOk = valid(u->user, Part::user) && valid(u->password, Part::user);
  bool hostOk = u->ipLiteral
                    ? validIPLiteral(std::string_view(u->host).substr(1, u->host.size() - 2))
                    : valid(u->host, Part::host);
  bool pathOk = valid(u->path, pathPart);
  bool queryOk = valid(u->query, Part::query), fragmentOk = valid(u->fragment, Part::query);
  if (userOk && hostOk && pathOk && queryOk && fragmentOk) return text;

  // Something is invalid: the string is built again from repaired components.
  std::string out;
  if (u->hasScheme) out += u->scheme + ":";
  if (u->hasAuthority) out += "//";
  if (u->hasUser) {
    out += userOk ? u->user : encode(u->user, Part::user);
    if (u->hasPassword) out += ":" + (userOk ? u->password : encode(u->password, Part::user));
    out += "@";
  }
  if (u->hasAuthority) {
    if (hostOk) {
      out += u->host;
    } else if (u->ipLiteral) {
      return std::nullopt; // only a zone could be repaired, and its "%25" is what is missing
    } else {
      auto idna = toASCII(u->host);
      if (!idna || !valid(*idna, Part::host)) return std::nullopt;
      out += *idna;
    }
  }
  // The port is written again as a number: leading zeros and an empty port go.
  if (u->hasPort && !u->port.empty()) {
    size_t nonZero = u->port.find_first_not_of('0');
    out += ":" + (nonZero == std::string::npos ? std::string("0") : u->port.substr(nonZero));
  }
  out += pathOk ? u->path : encode(u->path, pathPart);
  if (u->hasQuery) out += "?" + (queryOk ? u->query : encode(u->query, Part::query));
  if (u->hasFragment) out += "#" + (fragmentOk ? u->fragment : encode(u->fragment, Part::query));
  return out;
}

} // namespace

int linkedSDK() {
  return sdk();
}

void setLinkedSDK(int major) {
  sdk() = major;
}

std::optional<std::string> urlStringFor(const std::string& text) {
  if (sdk() >= 14) return rfc3986(text);
  if (parsesAsURL(text)) return text;
  return std::nullopt;
}

} // namespace standin
