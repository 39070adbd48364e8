// AppKit of the stand-in: state shared between its classes.
#pragma once

#include "standin/foundation/object.h"

#include <functional>
#include <string>
#include <vector>

namespace standin {

struct ViewState : Object {
  rect frame{};
  bool hidden = false;
  int hiddenSet = 0;   // setHidden: calls
  id window = nullptr; // the window showing it, not retained
};

struct ButtonState : ViewState {
  std::string title;
  id target = nullptr; // targets are not retained, as in AppKit
  SEL action = nullptr;
  int sizedToFit = 0;
  std::string keyEquivalent; // "\r" for Return, "\x1b" for Escape, "" for none
};

struct WindowState : Object {
  rect frame{};
  NSUInteger style = 0;
  std::string title;
  bool visible = false, key = false, centred = false, releasedWhenClosed = true, closed = false;
  Ref contentView;
  Ref initialFirstResponder;
  std::vector<Ref> accessories;
  id delegate = nullptr; // weak
};

// The application object and the windows it shows.
id sharedApp();
std::vector<id>& windows();
// What has the keyboard in each alert running modally, innermost last: its field, or nil when
// the alert's own panel has it. A running alert's panel is the key window.
std::vector<id>& modalFocus();
void closeWindow(id window);
// The person clicks the window's close button.
void clickCloseButton(id window);
// Ends the run as the person's Command-Q would.
void personQuits();

// A modal run of a window (an alert's panel, a save or open panel), from runModal until it
// returns; sessions nest. While one runs AppKit hands no mouse, keyboard, window-close or menu
// event to anything outside that window, unless the target works when modal.
class ModalSession {
public:
  explicit ModalSession(id window);
  ~ModalSession();
  ModalSession(const ModalSession&) = delete;
  ModalSession& operator=(const ModalSession&) = delete;
};
// The window of the innermost modal run; nil when none runs.
id modalWindow();
// Whether an action or event for `target` is delivered now.
bool reachableNow(id target);

// Command keys reach the key window's views before the menu (NSView's performKeyEquivalent:).
// A view class that takes them registers here: it answers whether it took the key. One that took
// it and later finds that nothing used it sends it again with resendKeyEquivalent, which goes to
// the menu alone, as the event an application sends again does.
using KeyEquivalentTaker = std::function<bool(id view, const std::string& key)>;
void takesKeyEquivalents(const char* className, KeyEquivalentTaker taker);
void resendKeyEquivalent(const std::string& key);

// Whether a menu item is enabled now, as AppKit works it out before the menu shows and before
// its key equivalent fires: its target (or the responder that would take its action) must answer
// the action and, when it implements validateMenuItem:, say YES to it.
bool menuItemEnabled(id item);

} // namespace standin
