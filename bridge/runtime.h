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

// Where Apple's stret primitive exists: x86_64's ABI wants it, and Apple's message.h makes it
// unavailable wherever __arm64__ is defined, even beside __x86_64__ (an emulated arm64). The table
// below and the bridge's send both follow this one condition.
#if defined(__APPLE__) && defined(__x86_64__) && !defined(__arm64__)
#define BRIDGE_SEND_STRET 1
#else
#define BRIDGE_SEND_STRET 0
#endif

// The send primitive a message's result type goes through. On Apple's x86_64 a struct over 16
// bytes comes back through a hidden pointer, which only objc_msgSend_stret passes; everything
// else, and every type on arm64 and on the GNU runtime, goes through the plain send. x86_64 would
// also want objc_msgSend_fpret for long double and objc_msgSend_fp2ret for _Complex long double;
// the platform's calls return neither, so such a result is refused instead.
enum class Primitive { Send, SendStret };

template <class R> constexpr Primitive primitiveFor() {
  static_assert(!std::is_same_v<std::remove_cv_t<R>, long double>,
                "a long double result would need objc_msgSend_fpret on x86_64");
#if BRIDGE_SEND_STRET
  if constexpr (std::is_class_v<R>)
    return sizeof(R) > 16 || !std::is_trivially_copyable_v<R> ? Primitive::SendStret
                                                              : Primitive::Send;
#endif
  return Primitive::Send;
}

// The table of result types and their primitive on each architecture, checked in every compile
// (check-apple.sh compiles the Apple branch for both).
namespace primitives {
struct Pair { // 16 bytes, as NSPoint, NSSize and NSRange
  double a, b;
};
struct Quad { // 32 bytes, as NSRect
  double x, y, w, h;
};
static_assert(primitiveFor<id>() == Primitive::Send);
static_assert(primitiveFor<BOOL>() == Primitive::Send);
static_assert(primitiveFor<int>() == Primitive::Send);
static_assert(primitiveFor<NSInteger>() == Primitive::Send);
static_assert(primitiveFor<NSUInteger>() == Primitive::Send);
static_assert(primitiveFor<double>() == Primitive::Send);
static_assert(primitiveFor<Pair>() == Primitive::Send);
#if BRIDGE_SEND_STRET
static_assert(primitiveFor<Quad>() == Primitive::SendStret);
#else
static_assert(primitiveFor<Quad>() == Primitive::Send);
#endif
} // namespace primitives

} // namespace bridge
