// NSArray: an immutable list that retains its items.
#include "standin/foundation/array.h"

#include <string>

namespace standin {
namespace {

ArrayState& array(id self) {
  return stateOf<ArrayState>(self);
}

id emptyArray(id, SEL) {
  return makeArray({});
}
id arrayWithObject(id, SEL, id obj) {
  return makeArray({obj});
}
NSUInteger count(id self, SEL) {
  return array(self).items.size();
}
id objectAtIndex(id self, SEL, NSUInteger index) {
  auto& items = array(self).items;
  if (index >= items.size())
    fail("-[NSArray objectAtIndex:]: index " + std::to_string(index) + " beyond bounds" +
         (items.empty() ? " for empty array" : " [0 .. " + std::to_string(items.size() - 1) + "]"));
  return items[index].get();
}
id firstObject(id self, SEL) {
  auto& items = array(self).items;
  return items.empty() ? nullptr : items.front().get();
}

__attribute__((constructor)) void registerArray() {
  ClassDef("NSArray", "NSObject", [] { return new ArrayState; })
      .classMethod("array", emptyArray)
      .classMethod("arrayWithObject:", arrayWithObject)
      .method("count", count)
      .method("objectAtIndex:", objectAtIndex)
      .method("firstObject", firstObject)
      .done();
}

} // namespace

id makeArray(const std::vector<id>& items) {
  id a = bridge::sendClass("NSArray", "new");
  for (id item : items) {
    if (!item) fail("*** -[NSArray initWithObjects:count:]: attempt to insert nil object");
    array(a).items.emplace_back(item);
  }
  return autoreleaseObject(a);
}

std::vector<id> itemsOf(id a) {
  std::vector<id> out;
  for (auto& r : array(a).items)
    out.push_back(r.get());
  return out;
}

} // namespace standin
