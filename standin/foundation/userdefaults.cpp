// NSUserDefaults over the per-user store.
#include "standin/foundation/defaults.h"
#include "standin/foundation/strings.h"

namespace standin {
namespace {

id standard(id, SEL) {
  static id defaults = bridge::sendClass("NSUserDefaults", "new");
  return defaults;
}

BOOL boolForKey(id, SEL, id key) {
  return defaultsStore().boolValue(textOf(key)) ? YES : NO;
}

void setBool(id, SEL, BOOL value, id key) {
  defaultsStore().setBool(textOf(key), value != NO);
}

id stringForKey(id, SEL, id key) {
  auto& store = defaultsStore();
  const std::string& k = textOf(key);
  if (!store.has(k)) return nullptr;
  return makeString(store.stringValue(k));
}

void setObject(id, SEL, id value, id key) {
  if (!value) return defaultsStore().remove(textOf(key)); // nil removes, as documented
  if (!isString(value)) fail("the stand-in NSUserDefaults stores strings and booleans only");
  defaultsStore().setString(textOf(key), textOf(value));
}

__attribute__((constructor)) void registerDefaults() {
  ClassDef("NSUserDefaults", "NSObject")
      .classMethod("standardUserDefaults", standard)
      .method("boolForKey:", boolForKey)
      .method("setBool:forKey:", setBool)
      .method("stringForKey:", stringForKey)
      .method("setObject:forKey:", setObject)
      .done();
}

} // namespace
} // namespace standin
