// NSApplication: the event loop, the delegate and termination.
#include "standin/appkit/appkit.h"
#include "standin/foundation/live.h"
#include "standin/foundation/runloop.h"
#include "standin/foundation/world.h"

#include <optional>

namespace standin {
namespace {

// NSApplicationTerminateReply.
constexpr NSUInteger NSTerminateCancel = 0, NSTerminateNow = 1, NSTerminateLater = 2;

struct AppState : Object {
  id delegate = nullptr; // weak, as in AppKit
  NSInteger policy = -1;
  Ref mainMenu;
  bool running = false, active = false;
  bool awaitingReply = false;  // the delegate answered NSTerminateLater
  std::optional<bool> replied; // what it replied since
};

AppState& app() {
  return stateOf<AppState>(sharedApp());
}

id shared(id, SEL) {
  startLive(); // the live world, when it plays, comes with the application
  return sharedApp();
}

BOOL setActivationPolicy(id, SEL, NSInteger policy) {
  app().policy = policy;
  return YES;
}

void setDelegate(id, SEL, id delegate) {
  app().delegate = delegate;
}
id delegate(id, SEL) {
  return app().delegate;
}

void run(id self, SEL) {
  requireMainThread("-[NSApplication run]");
  auto& a = app();
  if (a.running) fail("-[NSApplication run] while it is already running");
  a.running = true;
  world().log("application runs, activation policy " + std::to_string(a.policy));
  schedule(now(), DefaultMode, [self] {
    id d = app().delegate;
    id note = autoreleaseObject(bridge::sendClass("NSNotification", "new"));
    if (d &&
        bridge::yes(d, "respondsToSelector:", sel_registerName("applicationDidFinishLaunching:")))
      bridge::send<void>(d, "applicationDidFinishLaunching:", note);
    (void)self;
  });
  // A quit the delegate refused leaves the application running: the run goes on, and the person
  // quits again once nothing is left to happen.
  for (;;) {
    runLoop(DefaultMode, [] { return false; });
    personQuits();
  }
}

bool responds(id object, const char* sel) {
  return object && bridge::yes(object, "respondsToSelector:", sel_registerName(sel));
}

// The delegate is asked first and may refuse, or answer later from a loop in the modal-panel mode;
// only then is it told that the application ends, and the process ends without returning.
void terminate(id self, SEL, id) {
  requireMainThread("-[NSApplication terminate:]");
  auto& a = app();
  if (a.awaitingReply) {
    world().log("terminate: ignored: a termination waits for the delegate's reply");
    return;
  }
  world().log("application asked to terminate");
  id d = a.delegate;
  NSUInteger reply = NSTerminateNow;
  if (responds(d, "applicationShouldTerminate:"))
    reply = bridge::send<NSUInteger>(d, "applicationShouldTerminate:", self);
  if (reply > NSTerminateLater)
    fail("applicationShouldTerminate: answered " + std::to_string(reply) +
         ", no NSApplicationTerminateReply");
  if (reply == NSTerminateLater) {
    world().log("termination waits for the delegate's reply");
    a.awaitingReply = true;
    a.replied.reset();
    bool answered = runLoop(ModalMode, [&a] { return a.replied.has_value(); });
    a.awaitingReply = false;
    if (!answered)
      fail("applicationShouldTerminate: answered NSTerminateLater, and nothing is left that could "
           "send replyToApplicationShouldTerminate:");
    reply = *a.replied ? NSTerminateNow : NSTerminateCancel;
  }
  if (reply == NSTerminateCancel) {
    world().log("termination cancelled");
    return;
  }
  world().log("application terminates");
  if (responds(d, "applicationWillTerminate:"))
    bridge::send<void>(d, "applicationWillTerminate:",
                       autoreleaseObject(bridge::sendClass("NSNotification", "new")));
  world().finish();
}

void replyToTerminate(id, SEL, BOOL shouldTerminate) {
  requireMainThread("-[NSApplication replyToApplicationShouldTerminate:]");
  auto& a = app();
  if (!a.awaitingReply || a.replied)
    fail("-[NSApplication replyToApplicationShouldTerminate:] with no termination waiting for it");
  a.replied = shouldTerminate != NO;
  world().log(std::string("the delegate replies to the termination: ") +
              (shouldTerminate ? "YES" : "NO"));
}

void setMainMenu(id, SEL, id menu) {
  app().mainMenu.reset(menu);
  if (Live* l = live()) l->menusChanged();
}
id mainMenu(id, SEL) {
  return app().mainMenu.get();
}

void activate(id, SEL, BOOL) {
  requireMainThread("-[NSApplication activateIgnoringOtherApps:]");
  if (!app().active) world().log("application activated");
  app().active = true;
}

// Ends the innermost modal session, whose runModal then answers NSModalResponseAbort. Outside a
// modal loop AppKit has nothing to end.
void abortModal(id, SEL) {
  requireMainThread("-[NSApplication abortModal]");
  Alert* running = world().runningAlert();
  if (!running) fail("-[NSApplication abortModal] without a modal session");
  running->abortModal();
  if (Live* l = live()) l->wake();
}

__attribute__((constructor)) void registerApplication() {
  ClassDef("NSApplication", "NSObject", [] { return new AppState; })
      .classMethod("sharedApplication", shared)
      .method("setActivationPolicy:", setActivationPolicy)
      .method("setDelegate:", setDelegate)
      .method("delegate", delegate)
      .method("run", run)
      .method("terminate:", terminate)
      .method("replyToApplicationShouldTerminate:", replyToTerminate)
      .method("setMainMenu:", setMainMenu)
      .method("mainMenu", mainMenu)
      .method("activateIgnoringOtherApps:", activate)
      .method("abortModal", abortModal)
      .done();
  ClassDef("NSNotification", "NSObject").done();
}

} // namespace

id sharedApp() {
  static id app = bridge::sendClass("NSApplication", "new");
  return app;
}

std::vector<id>& windows() {
  static auto* w = new std::vector<id>;
  return *w;
}

std::vector<id>& modalFocus() {
  static auto* f = new std::vector<id>;
  return *f;
}

void personQuits() {
  world().log("the person quits");
  bridge::send<void>(sharedApp(), "terminate:", static_cast<id>(nullptr));
}

namespace {
std::vector<id>& modalWindows() {
  static auto* m = new std::vector<id>;
  return *m;
}
} // namespace

ModalSession::ModalSession(id window) {
  modalWindows().push_back(window);
}
ModalSession::~ModalSession() {
  modalWindows().pop_back();
}

id modalWindow() {
  return modalWindows().empty() ? nullptr : modalWindows().back();
}

bool reachableNow(id target) {
  id modal = modalWindow();
  if (!modal || target == modal) return true;
  // A view in the modal window, such as an alert's field, gets its events too.
  if (target && bridge::yes(target, "isKindOfClass:", objc_getClass("NSView")) &&
      stateOf<ViewState>(target).window == modal)
    return true;
  return target && bridge::yes(target, "respondsToSelector:", sel_registerName("worksWhenModal")) &&
         bridge::yes(target, "worksWhenModal");
}

void closeWindow(id window) {
  requireMainThread("closing a window");
  auto& w = stateOf<WindowState>(window);
  if (w.closed) return;
  w.closed = true;
  w.visible = false;
  world().log("window closed: " + w.title);
  if (Live* l = live()) l->windowClosed(window);
  std::erase(windows(), window);
  bool releaseIt = w.releasedWhenClosed;
  bool lastOne = true;
  for (id other : windows())
    if (stateOf<WindowState>(other).visible) lastOne = false;
  if (releaseIt) bridge::send<void>(window, "release");
  id d = app().delegate;
  SEL ask = sel_registerName("applicationShouldTerminateAfterLastWindowClosed:");
  if (lastOne && d && bridge::yes(d, "respondsToSelector:", ask) &&
      bridge::yes(d, "applicationShouldTerminateAfterLastWindowClosed:", sharedApp()))
    bridge::send<void>(sharedApp(), "terminate:", static_cast<id>(nullptr));
}

} // namespace standin
