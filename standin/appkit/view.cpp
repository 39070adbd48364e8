// NSView and NSButton.
#include "standin/appkit/appkit.h"
#include "standin/foundation/live.h"
#include "standin/foundation/strings.h"
#include "standin/foundation/world.h"

namespace standin {
namespace {

id initWithFrame(id self, SEL, rect frame) {
  stateOf<ViewState>(self).frame = frame;
  return self;
}
void setHidden(id self, SEL, BOOL hidden) {
  stateOf<ViewState>(self).hidden = hidden != NO;
  stateOf<ViewState>(self).hiddenSet++;
  if (Live* l = live()) l->viewChanged(self);
}
BOOL isHidden(id self, SEL) {
  return stateOf<ViewState>(self).hidden ? YES : NO;
}
id window(id self, SEL) {
  return stateOf<ViewState>(self).window;
}

ButtonState& button(id self) {
  return stateOf<ButtonState>(self);
}

id buttonWithTitle(id cls, SEL, id title, id target, SEL action) {
  id b = bridge::send(cls, "new");
  auto& s = button(b);
  s.title = textOf(title);
  s.target = target;
  s.action = action;
  return autoreleaseObject(b);
}
void setTitle(id self, SEL, id title) {
  button(self).title = textOf(title);
  if (Live* l = live()) l->viewChanged(self);
}
id title(id self, SEL) {
  return makeString(button(self).title);
}
void sizeToFit(id self, SEL) {
  button(self).sizedToFit++;
}
void setTarget(id self, SEL, id target) {
  button(self).target = target;
}
void setAction(id self, SEL, SEL action) {
  button(self).action = action;
}
void setKeyEquivalent(id self, SEL, id key) {
  if (!key) fail("-[NSButton setKeyEquivalent:]: nil string");
  button(self).keyEquivalent = textOf(key);
}
id keyEquivalent(id self, SEL) {
  return makeString(button(self).keyEquivalent);
}
void performClick(id self, SEL, id) {
  auto& b = button(self);
  world().log("click: " + b.title);
  if (b.action) bridge::send<void>(b.target, sel_getName(b.action), self);
}

// The button in the main window's title bar, as the person sees it there; nil when there is none.
id titleBarButton() {
  for (id w : windows())
    for (auto& controller : stateOf<WindowState>(w).accessories) {
      id view = bridge::send(controller.get(), "view");
      if (view && dynamic_cast<ButtonState*>(objectOf(view))) return view;
    }
  return nullptr;
}

// Before the other AppKit files, whose views (the combo box) are NSView's subclasses.
__attribute__((constructor(150))) void registerViews() {
  // Writes the badge into the log: "badge: <title>", or "badge (hidden): <title>".
  world().provide("look at badge", [](const std::string&) {
    id b = titleBarButton();
    if (!b) fail("there is no badge in the title bar");
    world().log((button(b).hidden ? "badge (hidden): " : "badge: ") + button(b).title);
  });
  // How often the program has set the badge's visibility: every redraw of the badge does.
  world().provide("count badge redraws", [](const std::string&) {
    id b = titleBarButton();
    if (!b) fail("there is no badge in the title bar");
    world().log("badge redraws: " + std::to_string(button(b).hiddenSet));
  });
  ClassDef("NSView", "NSObject", [] { return new ViewState; })
      .method("initWithFrame:", initWithFrame)
      .method("setHidden:", setHidden)
      .method("isHidden", isHidden)
      .method("window", window)
      .done();
  ClassDef("NSButton", "NSView", [] { return new ButtonState; })
      .classMethod("buttonWithTitle:target:action:", buttonWithTitle)
      .method("setTitle:", setTitle)
      .method("title", title)
      .method("sizeToFit", sizeToFit)
      .method("setTarget:", setTarget)
      .method("setAction:", setAction)
      .method("setKeyEquivalent:", setKeyEquivalent)
      .method("keyEquivalent", keyEquivalent)
      .method("performClick:", performClick)
      .done();
}

} // namespace
} // namespace standin
