// Checking of sends against the method they reach. A wrong argument count or kind is the kind of
// fault that only shows on a Mac, as a crash or a silently wrong value; checked builds stop at once
// instead, naming the selector and both signatures.
#pragma once

#include "bridge/runtime.h"
#include "bridge/types.h"

#include <string>
#include <vector>

namespace bridge {

// The kinds of an encoding, one per result and argument, with sizes and qualifiers normalised so
// that encodings of the same shape compare equal ("v@:q" and "v16@0:8l16" do on LP64).
std::vector<std::string> shapeOf(const char* encoding);

// Aborts when `receiver` has a method for `sel` whose encoding has another shape than
// `callEncoding`. Nil receivers and methods the class does not list are left to the runtime.
void checkSend(id receiver, SEL sel, const std::string& callEncoding);

// The same for a call of a block that carries a signature.
void checkBlockCall(Block block, const std::string& callEncoding);

#if defined(NDEBUG) && !defined(TESSERA_CHECK_SENDS)
constexpr bool checkedSends = false;
#else
constexpr bool checkedSends = true;
#endif

} // namespace bridge
