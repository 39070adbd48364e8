// The argument and result kinds the program passes to the platform, and their type encodings as
// the runtime writes them, so calls can be checked against the methods they reach.
#pragma once

#include "bridge/runtime.h"

#include <string>

namespace bridge {

// A rectangle passed by value where AppKit takes an NSRect.
struct rect {
  double X, Y, W, H;
};

// A block, as a pointer to its Blocks ABI record.
struct BlockRecord;
using Block = BlockRecord*;

template <class T> struct Enc;
template <> struct Enc<void> { static constexpr const char* value = "v"; };
template <> struct Enc<id> { static constexpr const char* value = "@"; };
template <> struct Enc<Class> { static constexpr const char* value = "#"; };
template <> struct Enc<SEL> { static constexpr const char* value = ":"; };
template <> struct Enc<double> { static constexpr const char* value = "d"; };
template <> struct Enc<int> { static constexpr const char* value = "i"; };
template <> struct Enc<unsigned short> { static constexpr const char* value = "S"; }; // unichar
#if defined(__APPLE__)
template <> struct Enc<long> { static constexpr const char* value = "q"; };
template <> struct Enc<unsigned long> { static constexpr const char* value = "Q"; };
#else
template <> struct Enc<long> { static constexpr const char* value = "l"; };
template <> struct Enc<unsigned long> { static constexpr const char* value = "L"; };
#endif
#if defined(__APPLE__) && defined(__arm64__)
template <> struct Enc<BOOL> { static constexpr const char* value = "B"; };
#elif defined(__APPLE__)
template <> struct Enc<BOOL> { static constexpr const char* value = "c"; };
#else
template <> struct Enc<BOOL> { static constexpr const char* value = "C"; };
#endif
template <> struct Enc<const char*> { static constexpr const char* value = "r*"; };
template <> struct Enc<void*> { static constexpr const char* value = "^v"; };
template <> struct Enc<const void*> { static constexpr const char* value = "r^v"; };
template <> struct Enc<rect> {
  static constexpr const char* value = "{CGRect={CGPoint=dd}{CGSize=dd}}";
};
template <> struct Enc<Block> { static constexpr const char* value = "@?"; };

// The method type encoding of a function R(id, SEL, A...).
template <class R, class... A> std::string encodingOf() {
  std::string s = Enc<R>::value;
  s += "@:";
  ((s += Enc<A>::value), ...);
  return s;
}

// The signature encoding of a block R(^)(A...).
template <class R, class... A> std::string blockEncodingOf() {
  std::string s = Enc<R>::value;
  s += "@?";
  ((s += Enc<A>::value), ...);
  return s;
}

} // namespace bridge
