// NSRunLoop: the object through which sources are scheduled in the main loop's modes. The stand-in
// has one run loop, the main thread's.
#include "standin/foundation/runloop.h"
#include "standin/foundation/strings.h"

// The common-modes marker as Foundation and CoreFoundation export it: one constant object, which
// the run loop recognises by identity alone. Another string of the same text names an ordinary
// mode of that name, which nobody runs.
extern "C" {
__attribute__((visibility("default"))) id NSRunLoopCommonModes = nullptr;
__attribute__((visibility("default"))) id kCFRunLoopCommonModes = nullptr;
}

namespace standin {

// The values of NSDefaultRunLoopMode and NSModalPanelRunLoopMode. Named modes are matched by
// their text, so any string with the same text names the same mode.
constexpr const char* defaultModeName = "kCFRunLoopDefaultMode";
constexpr const char* modalPanelModeName = "NSModalPanelRunLoopMode";

id mainRunLoop() {
  static id loop = bridge::sendClass("NSRunLoop", "new"); // never released, as the real one
  return loop;
}

unsigned modesNamed(id modeName) {
  if (!modeName) fail("a run loop mode of nil");
  if (modeName == kCFRunLoopCommonModes) return CommonModes;
  const std::string& name = textOf(modeName);
  if (name == defaultModeName) return DefaultMode;
  if (name == modalPanelModeName) return ModalMode;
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

// After the strings (102): the marker is an NSString that lives as long as the process.
__attribute__((constructor(103))) void registerRunLoop() {
  id common = bridge::sendClass("NSString", "new");
  stateOf<StringState>(common).text = "kCFRunLoopCommonModes";
  NSRunLoopCommonModes = kCFRunLoopCommonModes = common;
  ClassDef("NSRunLoop", "NSObject")
      .classMethod("mainRunLoop", mainLoop)
      .classMethod("currentRunLoop", currentLoop)
      .done();
}

} // namespace
} // namespace standin
