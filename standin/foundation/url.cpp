// NSURL, NSURLRequest and NSURLResponse. NSURL keeps the string it was made from and answers its
// parts the way Foundation does: the host without port or brackets, escapes decoded.
#include "standin/foundation/url.h"

#include "standin/foundation/chars.h"
#include "standin/foundation/strings.h"

#include <cctype>
#include <filesystem>
#include <optional>

namespace standin {

namespace {

// Characters RFC 3986 allows anywhere in a URL, besides escapes.
bool allowed(char c) {
  static const std::string marks = "-._~:/?#[]@!$&'()*+,;=";
  return isAlpha(c) || isDigit(c) || marks.find(c) != std::string::npos;
}

struct Parts {
  std::string scheme;
  bool hasAuthority = false;
  std::string authority, path;
};

Parts split(const std::string& text) {
  Parts p;
  std::string rest = text;
  size_t colon = text.find(':');
  if (colon != std::string::npos && colon > 0 && isAlpha(text[0])) {
    bool ok = true;
    for (size_t i = 0; i < colon; i++)
      ok = ok && (isAlpha(text[i]) || isDigit(text[i]) || text[i] == '+' || text[i] == '-' ||
                  text[i] == '.');
    if (ok) {
      p.scheme = text.substr(0, colon);
      rest = text.substr(colon + 1);
    }
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.rfind("//", 0) == 0) {
    p.hasAuthority = true;
    size_t end = rest.find('/', 2);
    p.authority = rest.substr(2, end == std::string::npos ? end : end - 2);
    p.path = end == std::string::npos ? "" : rest.substr(end);
  } else {
    p.path = rest;
  }
  return p;
}

// The host as written: without user information, port and the brackets of an IPv6 literal.
std::string hostOf(const Parts& p) {
  std::string h = p.authority;
  size_t at = h.rfind('@');
  if (at != std::string::npos) h = h.substr(at + 1);
  if (!h.empty() && h[0] == '[') {
    size_t close = h.find(']');
    return close == std::string::npos ? "" : h.substr(1, close - 1);
  }
  size_t colon = h.rfind(':');
  if (colon != std::string::npos) h = h.substr(0, colon);
  return h;
}

// CFURLCreateStringByReplacingPercentEscapes: every escape decoded; a malformed one fails.
std::optional<std::string> decodeAll(const std::string& s) {
  for (size_t i = s.find('%'); i != std::string::npos; i = s.find('%', i + 3))
    if (i + 2 >= s.size() || hexValue(s[i + 1]) < 0 || hexValue(s[i + 2]) < 0) return std::nullopt;
  return percentDecode(s);
}

const char* const pathMarks = "-._~!$&'()*+,;=:@/";

std::string escapePath(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (isAlpha(static_cast<char>(c)) || isDigit(static_cast<char>(c)) ||
        std::string(pathMarks).find(static_cast<char>(c)) != std::string::npos)
      out += static_cast<char>(c);
    else
      out += std::string("%") + hex[c >> 4] + hex[c & 15];
  }
  return out;
}

URLState& url(id self) {
  return stateOf<URLState>(self);
}

id urlWithString(id, SEL, id string) {
  if (!string) fail("+[NSURL URLWithString:]: nil string parameter");
  auto text = urlStringFor(textOf(string));
  return text ? makeURL(*text) : nullptr;
}

id fileURLWithPath(id, SEL, id path) {
  if (!path) fail("+[NSURL fileURLWithPath:]: nil string parameter");
  std::filesystem::path p(textOf(path));
  if (p.is_relative()) p = std::filesystem::current_path() / p;
  std::string s = p.lexically_normal().string();
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec) && (s.empty() || s.back() != '/')) s += '/';
  return makeURL("file://" + escapePath(s));
}

id absoluteString(id self, SEL) {
  return makeString(url(self).text);
}

id scheme(id self, SEL) {
  Parts p = split(url(self).text);
  return p.scheme.empty() ? nullptr : makeString(p.scheme);
}

id host(id self, SEL) {
  Parts p = split(url(self).text);
  if (!p.hasAuthority) return nullptr;
  // CFURLCopyHostName takes the escapes out of the host; where they are malformed or do not
  // decode to UTF-8 there is no host string.
  auto h = decodeAll(hostOf(p));
  if (!h || h->empty()) return nullptr;
  return bridge::sendClass("NSString", "stringWithUTF8String:", h->c_str());
}

id path(id self, SEL) {
  return makeString(percentDecode(split(url(self).text).path));
}

id lastPathComponent(id self, SEL) {
  return bridge::send(makeString(percentDecode(split(url(self).text).path)), "lastPathComponent");
}

BOOL isFileURL(id self, SEL) {
  std::string s = split(url(self).text).scheme;
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s == "file" ? YES : NO;
}

BOOL urlIsEqual(id self, SEL, id other) {
  if (!other || !dynamic_cast<URLState*>(objectOf(other))) return NO;
  return url(self).text == url(other).text ? YES : NO;
}

id requestWithURL(id, SEL, id u) {
  return makeRequest(u);
}
id requestURL(id self, SEL) {
  return stateOf<RequestState>(self).url.get();
}

id responseURL(id self, SEL) {
  return stateOf<ResponseState>(self).url.get();
}
id mimeType(id self, SEL) {
  return makeString(stateOf<ResponseState>(self).mime);
}
id suggestedFilename(id self, SEL) {
  return makeString(stateOf<ResponseState>(self).suggestedName);
}

NSInteger statusCode(id self, SEL) {
  return stateOf<ResponseState>(self).status;
}
bool sameField(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
// Header field names are matched without regard to case, as HTTP has them.
id valueForHTTPHeaderField(id self, SEL, id field) {
  if (!field) fail("-[NSHTTPURLResponse valueForHTTPHeaderField:]: nil field");
  for (auto& [name, value] : stateOf<ResponseState>(self).headers)
    if (sameField(name, textOf(field))) return makeString(value);
  return nullptr;
}
id allHeaderFields(id self, SEL) {
  id fields = autoreleaseObject(bridge::sendClass("NSMutableDictionary", "new"));
  for (auto& [name, value] : stateOf<ResponseState>(self).headers)
    bridge::send<void>(fields, "setObject:forKey:", makeString(value), makeString(name));
  return fields;
}

__attribute__((constructor)) void registerURL() {
  ClassDef("NSURL", "NSObject", [] { return new URLState; })
      .classMethod("URLWithString:", urlWithString)
      .classMethod("fileURLWithPath:", fileURLWithPath)
      .method("absoluteString", absoluteString)
      .method("scheme", scheme)
      .method("host", host)
      .method("path", path)
      .method("lastPathComponent", lastPathComponent)
      .method("isFileURL", isFileURL)
      .method("isEqual:", urlIsEqual)
      .done();
  ClassDef("NSURLRequest", "NSObject", [] { return new RequestState; })
      .classMethod("requestWithURL:", requestWithURL)
      .method("URL", requestURL)
      .done();
  ClassDef("NSURLResponse", "NSObject", [] { return new ResponseState; })
      .method("URL", responseURL)
      .method("MIMEType", mimeType)
      .method("suggestedFilename", suggestedFilename)
      .done();
  ClassDef("NSHTTPURLResponse", "NSURLResponse")
      .method("statusCode", statusCode)
      .method("valueForHTTPHeaderField:", valueForHTTPHeaderField)
      .method("allHeaderFields", allHeaderFields)
      .done();
}

} // namespace

bool parsesAsURL(const std::string& text) {
  int hashes = 0;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0)
        return false;
      i += 2;
    } else if (!allowed(c)) {
      return false; // spaces, non-ASCII, controls, "<", ">", "{", "|", "\\", "^", "`"...
    } else if (c == '#' && ++hashes > 1) {
      return false;
    }
  }
  if (!text.empty() && text[0] == ':') return false;
  Parts p = split(text);
  // "[" and "]" only enclose an IPv6 host; anywhere else CFURL refuses them.
  size_t brackets = 0, hostBrackets = 0;
  for (char c : text)
    brackets += c == '[' || c == ']';
  for (char c : p.authority)
    hostBrackets += c == '[' || c == ']';
  if (brackets != hostBrackets) return false;
  if (p.hasAuthority) {
    // A port must be digits; brackets belong around an IPv6 host only.
    std::string h = p.authority.substr(p.authority.rfind('@') + 1);
    std::string port;
    if (!h.empty() && h[0] == '[') {
      size_t close = h.find(']');
      if (close == std::string::npos) return false;
      std::string tail = h.substr(close + 1);
      if (!tail.empty() && tail[0] != ':') return false;
      if (!tail.empty()) port = tail.substr(1);
    } else {
      if (h.find_first_of("[]") != std::string::npos) return false;
      size_t colon = h.find(':');
      if (colon != std::string::npos) port = h.substr(colon + 1);
    }
    for (char c : port)
      if (!isDigit(c)) return false;
  }
  return true;
}

id makeURL(const std::string& text) {
  id u = bridge::sendClass("NSURL", "new");
  url(u).text = text;
  return autoreleaseObject(u);
}

id makeRequest(id u) {
  id r = bridge::sendClass("NSURLRequest", "new");
  if (u) urlText(u); // only an NSURL will do
  stateOf<RequestState>(r).url.reset(u);
  return autoreleaseObject(r);
}

id makeResponse(id u, const std::string& mime, const std::string& suggestedName) {
  id r = bridge::sendClass("NSURLResponse", "new");
  auto& s = stateOf<ResponseState>(r);
  s.url.reset(u);
  s.mime = mime;
  s.suggestedName = suggestedName;
  return autoreleaseObject(r);
}

id makeHTTPResponse(id u, const std::string& mime, const std::string& suggestedName,
                    NSInteger status,
                    const std::vector<std::pair<std::string, std::string>>& headers) {
  id r = bridge::sendClass("NSHTTPURLResponse", "new");
  auto& s = stateOf<ResponseState>(r);
  s.url.reset(u);
  s.mime = mime;
  s.suggestedName = suggestedName;
  s.status = status;
  s.headers = headers;
  return autoreleaseObject(r);
}

const std::string& urlText(id u) {
  return url(u).text;
}

std::string filePath(id u) {
  if (!bridge::yes(u, "isFileURL")) return "";
  return percentDecode(split(url(u).text).path);
}

} // namespace standin
