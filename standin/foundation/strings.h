// NSString and NSData of the stand-in: UTF-8 text and bytes.
#pragma once

#include "standin/foundation/object.h"

#include <string>

namespace standin {

struct StringState : Object {
  std::string text;
};

struct DataState : Object {
  std::string bytes;
};

// A new autoreleased NSString / NSData.
id makeString(const std::string& text);
id makeData(const std::string& bytes);
// A new autoreleased NSMutableDictionary whose string keys compare without regard to case, as the
// dictionaries CFNetwork makes of TXT records (the stand-in folds ASCII letters only).
id makeKeyFoldingDictionary();
// The text of an NSString; fails for anything else, as a real NSString method would.
const std::string& textOf(id string);
bool isString(id obj);

} // namespace standin
