// The only header that knows which Objective-C runtime is underneath: Apple's on macOS, the GNU
// runtime (libobjc4) with the Blocks runtime elsewhere.
#pragma once

#include <objc/message.h>
#include <objc/runtime.h>

#include <cstdint>
#include <type_traits>

namespace bridge {

using NSInteger = long;
using NSUInteger = unsigned long;

// Finds the code that answers `sel` for `receiver`. On Apple platforms the send primitive does the
// lookup itself, so this only exists for the GNU runtime.
#if !defined(__APPLE__)
inline IMP lookup(id receiver, SEL sel) {
  return objc_msg_lookup(receiver, sel);
}
#endif

// Apple's x86_64 ABI returns structs over 16 bytes through a hidden pointer, which needs the stret
// send variant; arm64 and the GNU runtime need nothing special.
template <class R> constexpr bool needsStret() {
#if defined(__APPLE__) && defined(__x86_64__)
  if constexpr (std::is_class_v<R>)
    return sizeof(R) > 16;
  else
    return false;
#else
  return false;
#endif
}

} // namespace bridge
