// NSDistributedNotificationCenter: notifications other processes hear, such as the one the Dock's
// Downloads stack listens for. Only posting is modelled.
#include "standin/foundation/live.h"
#include "standin/foundation/strings.h"

namespace standin {
namespace {

id defaultCenter(id cls, SEL) {
  static id center = bridge::send(cls, "new"); // never released, as the real one
  return center;
}

// "The object of the notification … must be a string" (NSDistributedNotificationCenter): other
// processes get it as text.
void post(id, SEL, id name, id object) {
  const char* what = "-[NSDistributedNotificationCenter postNotificationName:object:]";
  if (!name) fail(std::string(what) + ": nil name");
  if (object && !isString(object)) fail(std::string(what) + ": the object must be a string");
  std::string text = object ? textOf(object) : "";
  if (Live* l = live())
    l->distributedNotification(textOf(name), text);
  else
    world().log("distributed notification: " + textOf(name) + " " + text);
}

__attribute__((constructor)) void registerDistributedCenter() {
  ClassDef("NSDistributedNotificationCenter", "NSObject")
      .classMethod("defaultCenter", defaultCenter)
      .method("postNotificationName:object:", post)
      .done();
}

} // namespace
} // namespace standin
