// NSAlert, run modally through the world.
#include "standin/appkit/appkit.h"
#include "standin/foundation/strings.h"
#include "standin/foundation/world.h"

namespace standin {
namespace {

struct AlertState : Object {
  std::string message, informative;
  std::vector<Ref> buttons;
  Ref accessory;
  Ref window;
  bool running = false;
};

AlertState& alertOf(id self) {
  return stateOf<AlertState>(self);
}

void setMessageText(id self, SEL, id s) {
  alertOf(self).message = textOf(s);
}
void setInformativeText(id self, SEL, id s) {
  alertOf(self).informative = textOf(s);
}
id messageText(id self, SEL) {
  return makeString(alertOf(self).message);
}
id informativeText(id self, SEL) {
  return makeString(alertOf(self).informative);
}

// The key equivalents NSAlert gives its buttons: Return to the first, Escape to one titled
// "Cancel" (AppKit's own word, in no other language). The program may set others.
id addButton(id self, SEL, id title) {
  id b = bridge::sendClass("NSButton", "buttonWithTitle:target:action:", title, self,
                           static_cast<SEL>(nullptr));
  auto& a = alertOf(self);
  if (a.buttons.empty())
    stateOf<ButtonState>(b).keyEquivalent = "\r";
  else if (textOf(title) == "Cancel")
    stateOf<ButtonState>(b).keyEquivalent = "\x1b";
  a.buttons.emplace_back(b);
  return b;
}

void setAccessoryView(id self, SEL, id view) {
  alertOf(self).accessory.reset(view);
}
id accessoryView(id self, SEL) {
  return alertOf(self).accessory.get();
}

id window(id self, SEL) {
  auto& a = alertOf(self);
  if (!a.window) {
    id panel = bridge::sendClass("NSPanel", "new");
    a.window.reset(panel);
    bridge::send<void>(panel, "release");
  }
  return a.window.get();
}

NSInteger runModal(id self, SEL) {
  requireMainThread("-[NSAlert runModal]");
  auto& a = alertOf(self);
  if (a.running) fail("-[NSAlert runModal] on an alert that is already running");
  // An alert without buttons gets AppKit's "OK", in the bundle's language.
  if (a.buttons.empty()) addButton(self, nullptr, makeString("ОК"));
  Alert seen;
  seen.message = a.message;
  seen.informative = a.informative;
  for (auto& b : a.buttons) {
    seen.buttons.push_back(stateOf<ButtonState>(b.get()).title);
    seen.keys.push_back(stateOf<ButtonState>(b.get()).keyEquivalent);
  }
  seen.accessory = a.accessory.get();
  // The field has the keyboard only when it was made the panel's initial first responder.
  if (seen.accessory) {
    seen.accessoryFocused =
        a.window &&
        stateOf<WindowState>(a.window.get()).initialFirstResponder.get() == seen.accessory;
    if (!seen.accessoryFocused) world().log("the alert's field does not have the keyboard focus");
  }
  // Keep the alert alive while it runs, as AppKit does; its panel is the key window meanwhile.
  Ref keep(self);
  a.running = true;
  id panel = window(self, nullptr);
  if (seen.accessory && bridge::yes(seen.accessory, "isKindOfClass:", objc_getClass("NSView")))
    stateOf<ViewState>(seen.accessory).window = panel; // the accessory is in the alert's panel
  ModalSession modal(panel);
  modalFocus().push_back(seen.accessoryFocused ? seen.accessory : nullptr);
  long result = world().runAlert(seen);
  modalFocus().pop_back();
  a.running = false;
  return result;
}

__attribute__((constructor)) void registerAlert() {
  ClassDef("NSAlert", "NSObject", [] { return new AlertState; })
      .method("setMessageText:", setMessageText)
      .method("setInformativeText:", setInformativeText)
      .method("messageText", messageText)
      .method("informativeText", informativeText)
      .method("addButtonWithTitle:", addButton)
      .method("setAccessoryView:", setAccessoryView)
      .method("accessoryView", accessoryView)
      .method("window", window)
      .method("runModal", runModal)
      .done();
}

} // namespace
} // namespace standin
