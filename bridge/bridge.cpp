#include "bridge/bridge.h"

#include <bit>
#include <dlfcn.h>

namespace bridge {

id makeObj(const char* cls) {
  return sendClass(cls, "new");
}

id str(const std::string& s) {
  return sendClass("NSString", "stringWithUTF8String:", s.c_str());
}

std::string text(id string) {
  if (!string) return {};
  const char* bytes = send<const char*>(string, "UTF8String");
  return bytes ? std::string(bytes) : std::string();
}

id constant(const char* name) {
  auto* value = static_cast<id*>(dlsym(RTLD_DEFAULT, name));
  return value ? *value : nullptr;
}

Class registerClass(const char* name, const char* superclass, const std::vector<MethodDef>& methods,
                    std::string& error) {
  Class super = superclass ? objc_getClass(superclass) : Nil;
  if (superclass && !super) {
    error = std::string("cannot register ") + name + ": no class " + superclass;
    return Nil;
  }
  Class cls = objc_allocateClassPair(super, name, 0);
  if (!cls) {
    error = std::string("cannot register ") + name + ": the name is taken";
    return Nil;
  }
  // The runtime leaves the class pointer of a root class's objects to whoever makes the class;
  // it takes the alignment as its base-2 logarithm.
  if (!super) class_addIvar(cls, "isa", sizeof(Class), std::countr_zero(alignof(Class)), "#");
  Class meta = object_getClass(reinterpret_cast<id>(cls));
  for (const auto& m : methods) {
    if (!class_addMethod(m.onClass ? meta : cls, m.sel, m.imp, m.types.c_str())) {
      error = std::string("cannot register ") + name + ": method " + sel_getName(m.sel) +
              " is defined twice";
      objc_disposeClassPair(cls);
      return Nil;
    }
  }
  objc_registerClassPair(cls);
  return cls;
}

} // namespace bridge
