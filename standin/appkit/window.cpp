// NSWindow and NSPanel: the main window and an alert's window.
#include "standin/appkit/appkit.h"
#include "standin/foundation/live.h"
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
  if (Live* l = live()) l->windowChanged(self);
}

id title(id self, SEL) {
  return makeString(win(self).title);
}

void center(id self, SEL) {
  win(self).centred = true;
  if (Live* l = live()) l->windowChanged(self);
}

void setContentView(id self, SEL, id view) {
  auto& w = win(self);
  if (w.contentView) stateOf<ViewState>(w.contentView.get()).window = nullptr;
  w.contentView.reset(view);
  if (view) stateOf<ViewState>(view).window = self;
  if (Live* l = live()) l->windowChanged(self);
}

id contentView(id self, SEL) {
  return win(self).contentView.get();
}

void makeKeyAndOrderFront(id self, SEL, id) {
  requireMainThread("-[NSWindow makeKeyAndOrderFront:]");
  auto& w = win(self);
  // A closed window that was kept can be shown again.
  w.closed = false;
  if (!w.visible) {
    w.visible = true;
    windows().push_back(self);
    world().log("window shown: " + w.title);
  }
  w.key = true;
  if (Live* l = live()) l->windowChanged(self);
}

void addAccessory(id self, SEL, id controller) {
  Class cls = objc_getClass("NSTitlebarAccessoryViewController");
  if (!bridge::yes(controller, "isKindOfClass:", cls))
    fail("-[NSWindow addTitlebarAccessoryViewController:] with something else");
  win(self).accessories.emplace_back(controller);
  if (id view = bridge::send(controller, "view")) stateOf<ViewState>(view).window = self;
  if (Live* l = live()) l->windowChanged(self);
}

void setInitialFirstResponder(id self, SEL, id view) {
  win(self).initialFirstResponder.reset(view);
}

// Held weakly, as NSWindow holds its delegate.
void setDelegate(id self, SEL, id delegate) {
  if (delegate) markWeaklyHeld(delegate);
  win(self).delegate = delegate;
}
id delegate(id self, SEL) {
  id d = win(self).delegate;
  return d && !isZombie(d) ? d : nullptr;
}

// Closes without asking anyone.
void close(id self, SEL) {
  closeWindow(self);
}
// As a click on the close button: a window without one beeps and stays; the delegate may keep it.
void performClose(id self, SEL, id) {
  if (!(win(self).style & 2)) {
    world().log("beep: the window has no close button");
    return;
  }
  id d = delegate(self, nullptr);
  if (d && bridge::yes(d, "respondsToSelector:", sel_registerName("windowShouldClose:")) &&
      !bridge::yes(d, "windowShouldClose:", self)) {
    world().log("window stays: its delegate would not let it close");
    return;
  }
  closeWindow(self);
}
BOOL isVisible(id self, SEL) {
  return win(self).visible ? YES : NO;
}

// What the person sees of the main window and its title bar, one line each.
void describeWindow(const std::string&) {
  if (windows().empty()) fail("there is no window to describe");
  id self = windows().front();
  auto& w = win(self);
  world().log("window: " + w.title + ", " + std::to_string(static_cast<int>(w.frame.W)) + "x" +
              std::to_string(static_cast<int>(w.frame.H)) + ", style " + std::to_string(w.style) +
              (w.key ? ", key" : "") + (w.centred ? ", centred" : "") +
              (w.releasedWhenClosed ? ", released when closed" : ", kept when closed"));
  for (auto& c : w.accessories) {
    id view = bridge::send(c.get(), "view");
    std::string line = "title-bar accessory: layout " +
                       std::to_string(bridge::send<NSInteger>(c.get(), "layoutAttribute"));
    if (view && bridge::yes(view, "isKindOfClass:", objc_getClass("NSButton"))) {
      auto& b = stateOf<ButtonState>(view);
      id d = bridge::send(sharedApp(), "delegate");
      line += ", button \"" + b.title + "\" " + (b.action ? sel_getName(b.action) : "no action") +
              (b.target && b.target == d ? " to the delegate" : " to another target") +
              (b.hidden ? ", hidden" : ", shown") + (b.sizedToFit ? ", sized to fit" : "");
    }
    world().log(line);
  }
}

// The person clicks the button in the title bar, which they can only do while it shows.
void clickTitlebarButton(const std::string&) {
  if (windows().empty()) fail("there is no window with a title-bar button");
  for (auto& c : win(windows().front()).accessories) {
    id view = bridge::send(c.get(), "view");
    if (!view || !bridge::yes(view, "isKindOfClass:", objc_getClass("NSButton"))) continue;
    if (stateOf<ButtonState>(view).hidden)
      fail("the title-bar button is hidden: nobody can click it");
    bridge::send<void>(view, "performClick:", static_cast<id>(nullptr));
    return;
  }
  fail("the window has no title-bar button");
}

__attribute__((constructor(150))) void registerWindow() {
  world().provide("describe window", describeWindow);
  world().provide("click title-bar button", clickTitlebarButton);
  world().provide("close window", [](const std::string&) {
    if (windows().empty()) fail("there is no window to close");
    clickCloseButton(windows().front());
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
      .method("setDelegate:", setDelegate)
      .method("delegate", delegate)
      .method("close", close)
      .method("performClose:", performClose)
      .method("isVisible", isVisible)
      .done();
  ClassDef("NSPanel", "NSWindow").done();
}

} // namespace

void clickCloseButton(id window) {
  world().log("the person closes the window");
  if (!reachableNow(window)) {
    world().log("ignored: a dialog runs");
    return;
  }
  bridge::send<void>(window, "performClose:", static_cast<id>(nullptr));
}

} // namespace standin
