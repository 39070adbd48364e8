// NSError of the stand-in.
#pragma once

#include "standin/foundation/object.h"

#include <string>

namespace standin {

struct ErrorState : Object {
  std::string domain, description;
  NSInteger code = 0;
  Ref userInfo; // the dictionary it was made with, or nil
};

// A new autoreleased error; an empty description gives Foundation's generic one.
id makeError(const std::string& domain, NSInteger code, const std::string& description);

// A file write that found no room (`posix` ENOSPC or EDQUOT), as Foundation reports it:
// NSCocoaErrorDomain's NSFileWriteOutOfSpaceError with the POSIX error beneath it.
id makeOutOfSpaceError(int posix);

} // namespace standin
