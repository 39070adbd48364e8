// NSWorkspace: what the program hands to other applications, here the default browser.
#include "standin/appkit/appkit.h"
#include "standin/foundation/live.h"
#include "standin/foundation/url.h"
#include "standin/foundation/world.h"

namespace standin {
namespace {

id sharedWorkspace(id cls, SEL) {
  static id shared = bridge::send(cls, "new");
  return shared;
}

BOOL openURL(id, SEL, id url) {
  requireMainThread("-[NSWorkspace openURL:]");
  if (!url) return NO;
  world().log("browser: " + urlText(url));
  if (Live* l = live()) l->openURL(urlText(url));
  return YES;
}

__attribute__((constructor)) void registerWorkspace() {
  ClassDef("NSWorkspace", "NSObject")
      .classMethod("sharedWorkspace", sharedWorkspace)
      .method("openURL:", openURL)
      .done();
}

} // namespace
} // namespace standin
