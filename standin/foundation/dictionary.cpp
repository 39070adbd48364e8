// NSDictionary (and its mutable kind), NSNumber and NSNull: the values that TXT records and page
// scripts come back as. Keys are strings, compared by their text; values are retained.
#include "standin/foundation/live.h"
#include "standin/foundation/strings.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace standin {
namespace {

struct DictionaryState : Object {
  std::vector<std::pair<std::string, Ref>> entries; // key text -> value, in insertion order
  bool foldKeys = false;                            // keys compare without regard to (ASCII) case
};

// The kinds Foundation keeps: an integer as a 64-bit integer ("q"), a double as a double ("d"),
// a BOOL as one of the two boolean numbers ("c").
struct NumberState : Object {
  enum Kind { Integer, Double, Boolean } kind = Integer;
  long long integer = 0;
  double real = 0;
};

DictionaryState& dict(id self) {
  return stateOf<DictionaryState>(self);
}

std::string keyText(id key, const char* what) {
  if (!key) fail(std::string(what) + ": key cannot be nil");
  if (!isString(key)) fail(std::string(what) + ": the stand-in takes string keys only");
  return textOf(key);
}

bool sameKey(const DictionaryState& d, const std::string& a, const std::string& b) {
  if (!d.foldKeys) return a == b;
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

void put(id self, id object, id key, const char* what) {
  if (!object) fail(std::string(what) + ": object cannot be nil (key: " + keyText(key, what) + ")");
  std::string k = keyText(key, what);
  for (auto& [name, value] : dict(self).entries)
    if (sameKey(dict(self), name, k)) {
      value.reset(object);
      return;
    }
  dict(self).entries.emplace_back(k, Ref(object));
}

id withObjectForKey(id cls, SEL, id object, id key) {
  id d = bridge::send(cls, "new");
  put(d, object, key, "+[NSDictionary dictionaryWithObject:forKey:]");
  return autoreleaseObject(d);
}

id objectForKey(id self, SEL, id key) {
  if (!key) return nullptr;
  if (!isString(key)) return nullptr;
  for (auto& [name, value] : dict(self).entries)
    if (sameKey(dict(self), name, textOf(key))) return value.get();
  return nullptr;
}

NSUInteger count(id self, SEL) {
  return dict(self).entries.size();
}

void setObjectForKey(id self, SEL, id object, id key) {
  put(self, object, key, "-[NSMutableDictionary setObject:forKey:]");
}

// NSNumber

NumberState& num(id self) {
  return stateOf<NumberState>(self);
}
id number(id cls, NumberState::Kind kind, long long integer, double real) {
  id n = bridge::send(cls, "new");
  num(n).kind = kind;
  num(n).integer = integer;
  num(n).real = real;
  return autoreleaseObject(n);
}
id withInteger(id cls, SEL, NSInteger v) {
  return number(cls, NumberState::Integer, v, 0);
}
id withDouble(id cls, SEL, double v) {
  return number(cls, NumberState::Double, 0, v);
}
id withBool(id cls, SEL, BOOL v) {
  return number(cls, NumberState::Boolean, v ? 1 : 0, 0);
}
// CFNumber's conversion of a double to an integer type: clamped to the type's range. NaN and 2^63
// itself (not above the maximum once it is a double) go through a C cast out of range there, whose
// result differs between Intel and Apple silicon.
long long clampedInteger(double d) {
  const double top = 9223372036854775808.0; // 2^63, LLONG_MAX as a double
  if (std::isnan(d) || d == top)
    fail("-[NSNumber integerValue] of " + std::to_string(d) + ": no defined answer");
  if (d < -top) return LLONG_MIN;
  if (d > top) return LLONG_MAX;
  return static_cast<long long>(d);
}
NSInteger integerValue(id self, SEL) {
  auto& n = num(self);
  return n.kind == NumberState::Double ? clampedInteger(n.real) : n.integer;
}
double doubleValue(id self, SEL) {
  auto& n = num(self);
  return n.kind == NumberState::Double ? n.real : static_cast<double>(n.integer);
}
// Foundation reads it as the 64-bit integer value, so 0.5 is NO.
BOOL boolValue(id self, SEL) {
  return integerValue(self, nullptr) != 0 ? YES : NO;
}
// descriptionWithLocale: nil: an integer in decimal, a double as "%0.16g".
id stringValue(id self, SEL) {
  auto& n = num(self);
  if (n.kind != NumberState::Double) return makeString(std::to_string(n.integer));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%0.16g", n.real);
  return makeString(buf);
}

// NSNull: one instance for the whole process.
id null(id, SEL) {
  static id only = bridge::sendClass("NSNull", "new");
  return only;
}

__attribute__((constructor)) void registerDictionary() {
  ClassDef("NSDictionary", "NSObject", [] { return new DictionaryState; })
      .classMethod("dictionaryWithObject:forKey:", withObjectForKey)
      .method("objectForKey:", objectForKey)
      .method("count", count)
      .done();
  ClassDef("NSMutableDictionary", "NSDictionary")
      .method("setObject:forKey:", setObjectForKey)
      .done();
  ClassDef("NSNumber", "NSObject", [] { return new NumberState; })
      .classMethod("numberWithInteger:", withInteger)
      .classMethod("numberWithDouble:", withDouble)
      .classMethod("numberWithBool:", withBool)
      .method("integerValue", integerValue)
      .method("doubleValue", doubleValue)
      .method("boolValue", boolValue)
      .method("stringValue", stringValue)
      .done();
  ClassDef("NSNull", "NSObject").classMethod("null", null).done();
}

} // namespace

id makeKeyFoldingDictionary() {
  id d = bridge::sendClass("NSMutableDictionary", "new");
  dict(d).foldKeys = true;
  return autoreleaseObject(d);
}

// For the live world, which hands a script's named arguments to the engine.
std::vector<std::pair<std::string, id>> dictionaryEntries(id dictionary) {
  std::vector<std::pair<std::string, id>> out;
  for (auto& [key, value] : dict(dictionary).entries)
    out.emplace_back(key, value.get());
  return out;
}

} // namespace standin
