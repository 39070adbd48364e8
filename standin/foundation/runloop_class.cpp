// NSRunLoop: the object through which sources are scheduled in the main loop's modes. The stand-in
// has one run loop, the main thread's.
#include "standin/foundation/runloop.h"
#include "standin/foundation/strings.h"

namespace standin {

// The values of NSDefaultRunLoopMode, NSModalPanelRunLoopMode and NSRunLoopCommonModes. Modes are
// matched by name, so any string with the same text names the same mode.
constexpr const char* defaultModeName = "kCFRunLoopDefaultMode";
constexpr const char* modalPanelModeName = "NSModalPanelRunLoopMode";
constexpr const char* commonModesName = "kCFRunLoopCommonModes";

id mainRunLoop() {
  static id loop = bridge::sendClass("NSRunLoop", "new"); // never released, as the real one
  return loop;
}

unsigned modesNamed(id modeName) {
  if (!modeName) fail("a run loop mode of nil");
  const std::string& name = textOf(modeName);
  if (name == defaultModeName) return DefaultMode;
  if (name == modalPanelModeName) return ModalMode;
  if (name == commonModesName) return CommonModes;
  return 0;
}

namespace {

id mainLoop(id, SEL) {
  return mainRunLoop();
}

id currentLoop(id, SEL) {
  requireMainThread("+[NSRunLoop currentRunLoop] (the stand-in runs the main thread's loop only)");
  return mainRunLoop();
}

__attribute__((constructor)) void registerRunLoop() {
  ClassDef("NSRunLoop", "NSObject")
      .classMethod("mainRunLoop", mainLoop)
      .classMethod("currentRunLoop", currentLoop)
      .done();
}

} // namespace
} // namespace standin
