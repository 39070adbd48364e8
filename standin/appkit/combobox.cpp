// NSComboBox: an editable text field with a list of items to pick from. Items are compared as
// AppKit compares them, by identity or equal value, and removing a value removes every item equal
// to it.
#include "standin/appkit/appkit.h"
#include "standin/foundation/live.h"
#include "standin/foundation/strings.h"
#include "standin/foundation/world.h"

namespace standin {
namespace {

struct ComboState : ViewState {
  std::string value, placeholder;
  std::vector<Ref> items;
  NSInteger selected = -1;
};

ComboState& combo(id self) {
  return stateOf<ComboState>(self);
}

bool same(id a, id b) {
  if (a == b) return true;
  return a && b && isString(a) && isString(b) && textOf(a) == textOf(b);
}

void setStringValue(id self, SEL, id value) {
  if (!value) fail("-[NSComboBox setStringValue:]: nil string");
  combo(self).value = textOf(value);
  if (Live* l = live()) l->viewChanged(self);
}
id stringValue(id self, SEL) {
  return makeString(combo(self).value);
}
void setPlaceholder(id self, SEL, id text) {
  combo(self).placeholder = text ? textOf(text) : std::string();
}
id placeholder(id self, SEL) {
  auto& c = combo(self);
  return c.placeholder.empty() ? nullptr : makeString(c.placeholder);
}

void addItem(id self, SEL, id object) {
  if (!object) fail("-[NSComboBox addItemWithObjectValue:]: nil object");
  combo(self).items.emplace_back(object);
  world().log("list: + " + (isString(object) ? textOf(object) : std::string("(object)")));
  if (Live* l = live()) l->viewChanged(self);
}

void removeItem(id self, SEL, id object) {
  auto& c = combo(self);
  world().log("list: - " + (isString(object) ? textOf(object) : std::string("(object)")));
  id chosen = c.selected >= 0 ? c.items[static_cast<size_t>(c.selected)].get() : nullptr;
  std::erase_if(c.items, [&](const Ref& item) { return same(item.get(), object); });
  c.selected = -1;
  for (size_t i = 0; i < c.items.size(); i++)
    if (c.items[i].get() == chosen) c.selected = static_cast<NSInteger>(i);
  if (Live* l = live()) l->viewChanged(self);
}

NSInteger numberOfItems(id self, SEL) {
  return static_cast<NSInteger>(combo(self).items.size());
}

id itemAtIndex(id self, SEL, NSInteger index) {
  auto& c = combo(self);
  if (index < 0 || index >= static_cast<NSInteger>(c.items.size()))
    fail("-[NSComboBox itemObjectValueAtIndex:]: index " + std::to_string(index) +
         " beyond bounds");
  return c.items[static_cast<size_t>(index)].get();
}

// Selects the first equal item; the text of the field stays as it is, as in AppKit.
void selectItem(id self, SEL, id object) {
  auto& c = combo(self);
  c.selected = -1;
  for (size_t i = 0; i < c.items.size(); i++)
    if (same(c.items[i].get(), object)) {
      c.selected = static_cast<NSInteger>(i);
      return;
    }
}

NSInteger indexOfSelectedItem(id self, SEL) {
  return combo(self).selected;
}

// The editing actions reach the field while it has the keyboard; on a Mac its field editor
// answers them.
void editCommand(id, SEL cmd, id) {
  world().log(std::string("combo box edits: ") + sel_getName(cmd));
}

__attribute__((constructor)) void registerComboBox() {
  ClassDef("NSComboBox", "NSView", [] { return new ComboState; })
      .method("cut:", editCommand)
      .method("copy:", editCommand)
      .method("paste:", editCommand)
      .method("selectAll:", editCommand)
      .method("setStringValue:", setStringValue)
      .method("stringValue", stringValue)
      .method("setPlaceholderString:", setPlaceholder)
      .method("placeholderString", placeholder)
      .method("addItemWithObjectValue:", addItem)
      .method("removeItemWithObjectValue:", removeItem)
      .method("numberOfItems", numberOfItems)
      .method("itemObjectValueAtIndex:", itemAtIndex)
      .method("selectItemWithObjectValue:", selectItem)
      .method("indexOfSelectedItem", indexOfSelectedItem)
      .done();
}

} // namespace
} // namespace standin
