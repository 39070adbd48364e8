// NSWindow and NSPanel: the main window and an alert's window.
#include "standin/appkit/appkit.h"
#include "standin/foundation/strings.h"
#include "standin/foundation/world.h"

namespace standin {
namespace {

WindowState& win(id self) {
  return stateOf<WindowState>(self);
}

id initWindow(id self, SEL, rect frame, NSUInteger style, NSUInteger backing, BOOL defer) {
  requireMainThread("-[NSWindow initWithContentRect:styleMask:backing:defer:]");
  auto& w = win(self);
  w.frame = frame;
  w.style = style;
  world().log("window made: " + std::to_string(static_cast<int>(frame.W)) + "x" +
              std::to_string(static_cast<int>(frame.H)) + " style " + std::to_string(style) +
              " backing " + std::to_string(backing) + (defer ? " deferred" : ""));
  return self;
}

void setReleasedWhenClosed(id self, SEL, BOOL flag) {
  win(self).releasedWhenClosed = flag != NO;
}

void setTitle(id self, SEL, id title) {
  win(self).title = textOf(title);
  world().log("title: " + win(self).title);
}

id title(id self, SEL) {
  return makeString(win(self).title);
}

void center(id self, SEL) {
  win(self).centred = true;
}

void setContentView(id self, SEL, id view) {
  auto& w = win(self);
  if (w.contentView) stateOf<ViewState>(w.contentView.get()).window = nullptr;
  w.contentView.reset(view);
  if (view) stateOf<ViewState>(view).window = self;
}

id contentView(id self, SEL) {
  return win(self).contentView.get();
}

void makeKeyAndOrderFront(id self, SEL, id) {
  auto& w = win(self);
  if (w.closed) fail("a closed window was ordered front");
  if (!w.visible) {
    w.visible = true;
    windows().push_back(self);
    world().log("window shown: " + w.title);
  }
  w.key = true;
}

void addAccessory(id self, SEL, id controller) {
  win(self).accessories.emplace_back(controller);
}

void setInitialFirstResponder(id self, SEL, id view) {
  win(self).initialFirstResponder.reset(view);
}

void close(id self, SEL) {
  closeWindow(self);
}
void performClose(id self, SEL, id) {
  closeWindow(self);
}
BOOL isVisible(id self, SEL) {
  return win(self).visible ? YES : NO;
}

__attribute__((constructor)) void registerWindow() {
  world().provide("close window", [](const std::string&) {
    if (windows().empty()) fail("there is no window to close");
    world().log("the person closes the window");
    bridge::send<void>(windows().front(), "performClose:", static_cast<id>(nullptr));
  });
  ClassDef("NSWindow", "NSObject", [] { return new WindowState; })
      .method("initWithContentRect:styleMask:backing:defer:", initWindow)
      .method("setReleasedWhenClosed:", setReleasedWhenClosed)
      .method("setTitle:", setTitle)
      .method("title", title)
      .method("center", center)
      .method("setContentView:", setContentView)
      .method("contentView", contentView)
      .method("makeKeyAndOrderFront:", makeKeyAndOrderFront)
      .method("addTitlebarAccessoryViewController:", addAccessory)
      .method("setInitialFirstResponder:", setInitialFirstResponder)
      .method("close", close)
      .method("performClose:", performClose)
      .method("isVisible", isVisible)
      .done();
  ClassDef("NSPanel", "NSWindow").done();
}

} // namespace
} // namespace standin
