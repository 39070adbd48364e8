// NSMenu, NSMenuItem and the title-bar accessory controller. The person reaches menu items by
// their title or by their key equivalent.
#include "standin/appkit/appkit.h"
#include "standin/foundation/strings.h"
#include "standin/foundation/world.h"

namespace standin {

struct MenuState : Object {
  std::string title;
  std::vector<Ref> items;
};

struct MenuItemState : Object {
  std::string title, key;
  SEL action = nullptr;
  id target = nullptr; // not retained, as in AppKit
  Ref submenu;
  NSInteger state = 0;
  bool inMenu = false;
};

struct AccessoryState : Object {
  NSInteger layout = 0;
  Ref view;
};

namespace {

MenuState& menu(id self) {
  return stateOf<MenuState>(self);
}
MenuItemState& menuItem(id self) {
  return stateOf<MenuItemState>(self);
}

id initMenu(id self, SEL, id title) {
  menu(self).title = textOf(title);
  return self;
}
void addItem(id self, SEL, id item) {
  auto& it = menuItem(item);
  // AppKit raises when an item is put in a second menu.
  if (it.inMenu) fail("-[NSMenu addItem:] with an item that is already in a menu");
  it.inMenu = true;
  menu(self).items.emplace_back(item);
}
NSInteger numberOfItems(id self, SEL) {
  return static_cast<NSInteger>(menu(self).items.size());
}
id itemAtIndex(id self, SEL, NSInteger i) {
  auto& items = menu(self).items;
  if (i < 0 || static_cast<size_t>(i) >= items.size()) fail("-[NSMenu itemAtIndex:] out of range");
  return items[static_cast<size_t>(i)].get();
}

id initItem(id self, SEL, id title, SEL action, id key) {
  auto& it = menuItem(self);
  it.title = textOf(title);
  it.action = action;
  it.key = textOf(key);
  return self;
}
void setTarget(id self, SEL, id target) {
  menuItem(self).target = target;
}
void setSubmenu(id self, SEL, id sub) {
  menuItem(self).submenu.reset(sub);
}
void setState(id self, SEL, NSInteger s) {
  menuItem(self).state = s;
}
NSInteger itemState(id self, SEL) {
  return menuItem(self).state;
}
id itemTitle(id self, SEL) {
  return makeString(menuItem(self).title);
}

void setLayoutAttribute(id self, SEL, NSInteger a) {
  stateOf<AccessoryState>(self).layout = a;
}
void setView(id self, SEL, id view) {
  stateOf<AccessoryState>(self).view.reset(view);
}

void clickMenu(const std::string& title);
void pressKey(const std::string& key);

__attribute__((constructor)) void registerMenus() {
  world().provide("click menu", clickMenu);
  world().provide("press key", pressKey);
  ClassDef("NSMenu", "NSObject", [] { return new MenuState; })
      .method("initWithTitle:", initMenu)
      .method("addItem:", addItem)
      .method("numberOfItems", numberOfItems)
      .method("itemAtIndex:", itemAtIndex)
      .done();
  ClassDef("NSMenuItem", "NSObject", [] { return new MenuItemState; })
      .method("initWithTitle:action:keyEquivalent:", initItem)
      .method("setTarget:", setTarget)
      .method("setSubmenu:", setSubmenu)
      .method("setState:", setState)
      .method("state", itemState)
      .method("title", itemTitle)
      .done();
  ClassDef("NSTitlebarAccessoryViewController", "NSObject", [] { return new AccessoryState; })
      .method("setLayoutAttribute:", setLayoutAttribute)
      .method("setView:", setView)
      .done();
}

// Sends an item's action as AppKit does: to its target, or, with no target, to the first
// responder chain, which ends at the application and its delegate.
void perform(MenuItemState& it, id sender) {
  world().log("menu: " + it.title);
  if (!it.action) return;
  id target = it.target;
  if (!target) {
    for (id candidate : {bridge::send(sharedApp(), "delegate"), sharedApp()})
      if (candidate && bridge::yes(candidate, "respondsToSelector:", it.action)) target = candidate;
    if (!target) return; // nothing in the chain handles it: the item is disabled
  }
  bridge::send<void>(target, sel_getName(it.action), sender);
}

MenuItemState* find(id m, const std::function<bool(MenuItemState&)>& match, id& found) {
  for (auto& r : menu(m).items) {
    auto& it = menuItem(r.get());
    if (match(it)) {
      found = r.get();
      return &it;
    }
    if (it.submenu)
      if (auto* f = find(it.submenu.get(), match, found)) return f;
  }
  return nullptr;
}

void clickMenu(const std::string& title) {
  id m = bridge::send(sharedApp(), "mainMenu");
  if (!m) fail("there is no menu bar to click \"" + title + "\" in");
  id found = nullptr;
  auto* it = find(
      m, [&](MenuItemState& i) { return i.title == title; }, found);
  if (!it) fail("no menu item \"" + title + "\"");
  perform(*it, found);
}

void pressKey(const std::string& key) {
  id m = bridge::send(sharedApp(), "mainMenu");
  id found = nullptr;
  auto* it = m ? find(
                     m, [&](MenuItemState& i) { return i.key == key; }, found)
               : nullptr;
  if (!it) {
    world().log("key: Command-" + key + " does nothing");
    return;
  }
  perform(*it, found);
}

} // namespace
} // namespace standin
