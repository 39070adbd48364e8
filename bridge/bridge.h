// The program's only way into the platform: messages named by their selector text, objects made
// by class name, strings in both directions, and the platform's blocks answered. Nothing is
// cached; the runtime's own tables make the lookups cheap.
#pragma once

#include "bridge/blocks.h"
#include "bridge/functions.h"
#include "bridge/runtime.h"
#include "bridge/signature.h"
#include "bridge/types.h"

#include <string>
#include <string_view>
#include <vector>

namespace bridge {

// A function pointer as another function type, through the generic `void (*)()` that C++ and
// both compilers accept for the purpose (a direct cast draws GCC's cast-function-type).
template <class To, class From> To functionAs(From f) {
  return reinterpret_cast<To>(reinterpret_cast<void (*)()>(f));
}

#if defined(__APPLE__)
// Apple's send primitive for a method R(id, SEL, A...), cast to its type. objc_msgSend_stret is
// named only where it exists: Apple's headers make it unavailable on arm64.
template <class R, class... A> R (*sendFunction())(id, SEL, A...) {
#if BRIDGE_SEND_STRET
  if constexpr (primitiveFor<R>() == Primitive::SendStret)
    return functionAs<R (*)(id, SEL, A...)>(objc_msgSend_stret);
  else
#endif
    return functionAs<R (*)(id, SEL, A...)>(objc_msgSend);
}
#endif

// Sends `selector` to `receiver` with `args`, typed exactly as the method expects them, and
// returns its result as R. A message to nil answers 0.
template <class R = id, class... A> R send(id receiver, const char* selector, A... args) {
  SEL sel = sel_registerName(selector);
  if constexpr (checkedSends) checkSend(receiver, sel, encodingOf<R, A...>());
#if defined(__APPLE__)
  return sendFunction<R, A...>()(receiver, sel, args...);
#else
  static_assert(primitiveFor<R>() == Primitive::Send);
  return functionAs<R (*)(id, SEL, A...)>(lookup(receiver, sel))(receiver, sel, args...);
#endif
}

// The same, for a class named by its name.
template <class R = id, class... A> R sendClass(const char* cls, const char* selector, A... args) {
  return send<R>(reinterpret_cast<id>(objc_getClass(cls)), selector, args...);
}

// Every yes/no answer of the platform is a BOOL; reading it as a word would pick up garbage.
template <class... A> bool yes(id receiver, const char* selector, A... args) {
  return send<BOOL>(receiver, selector, args...) != NO;
}

// A new object of the named class, owned by the caller; nil when the class is unknown.
id makeObj(const char* cls);

// A platform string of `s` (autoreleased). It ends at the first NUL byte.
id str(const std::string& s);

// A copy of a platform string's text; the empty string for nil.
std::string text(id string);

// An object constant a loaded framework exports by name, such as NSRunLoopCommonModes; nil when
// none does. Some are compared by identity, so an equal string made here would not do.
id constant(const char* name);

// Calls a block with its arguments, synchronously, checked against its signature.
template <class... T> void callBlock(Block block, T... args) {
  if constexpr (checkedSends) checkBlockCall(block, blockEncodingOf<void, T...>());
  reinterpret_cast<void (*)(Block, T...)>(block->invoke)(block, args...);
}

// Answers a completion or decision handler the platform handed in, synchronously.
template <class T> void reply(Block handler, T value) {
  callBlock(handler, value);
}
inline void replyVoid(Block handler) {
  callBlock(handler);
}

// Results of runModal for the first, second and third button of an alert.
constexpr NSInteger NSAlertFirstButtonReturn = 1000;
constexpr NSInteger NSAlertSecondButtonReturn = 1001;
constexpr NSInteger NSAlertThirdButtonReturn = 1002;

// A method of a class made at run time: selector, implementation and type encoding, and whether
// the class itself answers it rather than its instances.
struct MethodDef {
  SEL sel;
  IMP imp;
  std::string types;
  bool onClass = false;
};

// A method implemented by a plain function; its encoding follows the function's C++ type.
template <class R, class... A> MethodDef method(const char* selector, R (*fn)(id, SEL, A...)) {
  return {sel_registerName(selector), functionAs<IMP>(fn), encodingOf<R, A...>()};
}

// The same for a lambda that captures nothing, so a class's method table can carry the call itself.
template <class F> MethodDef method(const char* selector, F fn) {
  return method(selector, +fn);
}

// A method the class itself answers, such as alloc.
template <class R, class... A> MethodDef classMethod(const char* selector, R (*fn)(id, SEL, A...)) {
  MethodDef m = method(selector, fn);
  m.onClass = true;
  return m;
}

// An action method (receiver, selector, sender) that ignores all three and calls `F`.
template <void (*F)()> MethodDef action(const char* selector) {
  return method(selector, [](id, SEL, id) { F(); });
}

// Registers a class with the given superclass and methods; on failure (no such superclass, the
// name taken, a selector given twice) returns Nil and sets `error`. With no superclass the class
// is a root class, whose objects hold nothing but the class pointer; only the stand-in makes one.
Class registerClass(const char* name, const char* superclass, const std::vector<MethodDef>& methods,
                    std::string& error);

} // namespace bridge
