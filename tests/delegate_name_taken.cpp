// A library that registers a class under the program's delegate class name when it is loaded, so
// that the program's own registration finds the name taken. The start-up test puts it where the
// updater framework belongs.
#include <objc/runtime.h>

namespace {

__attribute__((constructor)) void takeTheName() {
  Class cls = objc_allocateClassPair(objc_getClass("NSObject"), "TSApplicationDelegate", 0);
  if (cls) objc_registerClassPair(cls);
}

} // namespace
