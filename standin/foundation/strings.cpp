#include "standin/foundation/strings.h"

#include <cstring>
#include <functional>

namespace standin {

id makeString(const std::string& text) {
  id s = bridge::sendClass("NSString", "new");
  stateOf<StringState>(s).text = text;
  return autoreleaseObject(s);
}

id makeData(const std::string& bytes) {
  id d = bridge::sendClass("NSData", "new");
  stateOf<DataState>(d).bytes = bytes;
  return autoreleaseObject(d);
}

bool isString(id obj) {
  return obj && dynamic_cast<StringState*>(objectOf(obj)) != nullptr;
}

const std::string& textOf(id string) {
  return stateOf<StringState>(string).text;
}

namespace {

bool validUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80             ? 0
               : (c & 0xE0) == 0xC0 ? 1
               : (c & 0xF0) == 0xE0 ? 2
               : (c & 0xF8) == 0xF0 ? 3
                                    : 9;
    if (n == 9 || i + n >= s.size()) return false;
    unsigned cp = n == 0 ? c : c & (0x3Fu >> n);
    for (size_t k = 1; k <= n; k++) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static const unsigned least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

id withUTF8(id, SEL, const char* bytes) {
  if (!bytes) fail("+[NSString stringWithUTF8String:]: NULL cString");
  std::string s(bytes);
  if (!validUtf8(s)) return nullptr; // as Foundation answers for bytes that are not UTF-8
  return makeString(s);
}

const char* utf8(id self, SEL) {
  return textOf(self).c_str();
}

id initWithData(id self, SEL, id data, NSUInteger encoding) {
  const std::string& bytes = stateOf<DataState>(data).bytes;
  if (encoding != 4) fail("the stand-in NSString decodes UTF-8 (4) only");
  if (!validUtf8(bytes) || bytes.find('\0') != std::string::npos) {
    bridge::send<void>(self, "release");
    return nullptr;
  }
  stateOf<StringState>(self).text = bytes;
  return self;
}

NSUInteger length(id self, SEL) {
  NSUInteger n = 0;
  for (unsigned char c : textOf(self)) {
    if ((c & 0xC0) != 0x80) n++;
    if ((c & 0xF8) == 0xF0) n++; // outside the BMP: a surrogate pair
  }
  return n;
}

// The UTF-16 unit at `index`, as NSString counts its characters; beyond the end is an exception.
unsigned short characterAtIndex(id self, SEL, NSUInteger index) {
  const std::string& t = textOf(self);
  NSUInteger at = 0;
  for (size_t i = 0; i < t.size();) {
    auto c = static_cast<unsigned char>(t[i]);
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    char32_t cp = n == 1 ? c : c & (0x7Fu >> n);
    for (size_t k = 1; k < n && i + k < t.size(); k++)
      cp = (cp << 6) | (static_cast<unsigned char>(t[i + k]) & 0x3F);
    i += n;
    if (cp < 0x10000) {
      if (at++ == index) return static_cast<unsigned short>(cp);
    } else {
      if (at++ == index) return static_cast<unsigned short>(0xD800 + ((cp - 0x10000) >> 10));
      if (at++ == index) return static_cast<unsigned short>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  fail("-[NSString characterAtIndex:]: index " + std::to_string(index) + " beyond bounds " +
       std::to_string(at));
}

BOOL isEqualToString(id self, SEL, id other) {
  return other && textOf(self) == textOf(other) ? YES : NO;
}

// Strings and data are equal by content, and hash so.
BOOL stringIsEqual(id self, SEL, id other) {
  return other && isString(other) && textOf(self) == textOf(other) ? YES : NO;
}
NSUInteger stringHash(id self, SEL) {
  return std::hash<std::string>{}(textOf(self));
}
BOOL dataIsEqual(id self, SEL, id other) {
  auto* d = other ? dynamic_cast<DataState*>(objectOf(other)) : nullptr;
  return d && d->bytes == stateOf<DataState>(self).bytes ? YES : NO;
}
NSUInteger dataHash(id self, SEL) {
  return std::hash<std::string>{}(stateOf<DataState>(self).bytes);
}

id lastPathComponent(id self, SEL) {
  std::string p = textOf(self);
  while (p.size() > 1 && p.back() == '/')
    p.pop_back();
  if (p == "/") return makeString(p);
  auto slash = p.rfind('/');
  return makeString(slash == std::string::npos ? p : p.substr(slash + 1));
}

NSUInteger dataLength(id self, SEL) {
  return stateOf<DataState>(self).bytes.size();
}

// The bytes stay where they are while the data lives, as NSData's do.
const void* dataBytes(id self, SEL) {
  return stateOf<DataState>(self).bytes.data();
}

id dataWithBytes(id, SEL, void* bytes, NSUInteger length) {
  return makeData(std::string(static_cast<const char*>(bytes), length));
}

// Early, so that constants made when the library loads can be strings.
__attribute__((constructor(102))) void registerStrings() {
  ClassDef("NSString", "NSObject", [] { return new StringState; })
      .classMethod("stringWithUTF8String:", withUTF8)
      .method("UTF8String", utf8)
      .method("initWithData:encoding:", initWithData)
      .method("length", length)
      .method("characterAtIndex:", characterAtIndex)
      .method("isEqualToString:", isEqualToString)
      .method("isEqual:", stringIsEqual)
      .method("hash", stringHash)
      .method("lastPathComponent", lastPathComponent)
      .done();
  ClassDef("NSData", "NSObject", [] { return new DataState; })
      .classMethod("dataWithBytes:length:", dataWithBytes)
      .method("length", dataLength)
      .method("bytes", dataBytes)
      .method("isEqual:", dataIsEqual)
      .method("hash", dataHash)
      .done();
}

} // namespace
} // namespace standin
