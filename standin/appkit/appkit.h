// AppKit of the stand-in: state shared between its classes.
#pragma once

#include "standin/foundation/object.h"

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
};

struct WindowState : Object {
  rect frame{};
  NSUInteger style = 0;
  std::string title;
  bool visible = false, key = false, centred = false, releasedWhenClosed = true, closed = false;
  Ref contentView;
  Ref initialFirstResponder;
  std::vector<Ref> accessories;
};

// The application object and the windows it shows.
id sharedApp();
std::vector<id>& windows();
// What has the keyboard in each alert running modally, innermost last: its field, or nil when
// the alert's own panel has it. A running alert's panel is the key window.
std::vector<id>& modalFocus();
void closeWindow(id window);
// Ends the run as the person's Command-Q would.
void personQuits();

} // namespace standin
