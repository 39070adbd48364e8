// NSArray of the stand-in.
#pragma once

#include "standin/foundation/object.h"

#include <vector>

namespace standin {

struct ArrayState : Object {
  std::vector<Ref> items;
};

// A new autoreleased array holding `items` (none of them nil, as NSArray requires).
id makeArray(const std::vector<id>& items);
// The items of an NSArray; fails for anything else.
std::vector<id> itemsOf(id array);

} // namespace standin
