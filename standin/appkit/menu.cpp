// NSMenu, NSMenuItem and the title-bar accessory controller. The person reaches menu items by
// their title or by their key equivalent.
#include "standin/appkit/appkit.h"
#include "standin/foundation/live.h"
#include "standin/foundation/strings.h"
#include "standin/foundation/world.h"

namespace standin {

struct MenuState : Object {
  std::string title;
  std::vector<Ref> items;
  bool isSubmenu = false;
  bool autoenables = true; // AppKit's default
};

struct MenuItemState : Object {
  std::string title, key;
  SEL action = nullptr;
  id target = nullptr; // not retained, as in AppKit
  Ref submenu;
  NSInteger state = 0;
  bool inMenu = false;
  id menu = nullptr;   // the menu that holds it, not retained
  bool enabled = true; // read only where its menu does not enable its items itself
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
  it.menu = self;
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
  // AppKit asserts both strings; "no key equivalent" is the empty string.
  if (!title || !key)
    fail("-[NSMenuItem initWithTitle:action:keyEquivalent:]: Invalid parameter not satisfying: "
         "aString != nil");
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
  if (sub) {
    if (menu(sub).isSubmenu)
      fail("-[NSMenuItem setSubmenu:] with a menu that already has a supermenu");
    menu(sub).isSubmenu = true;
  }
  if (auto& old = menuItem(self).submenu) menu(old.get()).isSubmenu = false;
  menuItem(self).submenu.reset(sub);
}
id submenu(id self, SEL) {
  return menuItem(self).submenu.get();
}
SEL itemAction(id self, SEL) {
  return menuItem(self).action;
}
id itemTarget(id self, SEL) {
  return menuItem(self).target;
}
id keyEquivalent(id self, SEL) {
  return makeString(menuItem(self).key);
}
id menuTitle(id self, SEL) {
  return makeString(menu(self).title);
}
void setState(id self, SEL, NSInteger s) {
  menuItem(self).state = s;
  if (Live* l = live()) l->menusChanged();
}
NSInteger itemState(id self, SEL) {
  return menuItem(self).state;
}
id itemTitle(id self, SEL) {
  return makeString(menuItem(self).title);
}
BOOL autoenablesItems(id self, SEL) {
  return menu(self).autoenables ? YES : NO;
}
void setAutoenablesItems(id self, SEL, BOOL on) {
  menu(self).autoenables = on != NO;
}
BOOL isEnabled(id self, SEL) {
  return menuItemEnabled(self) ? YES : NO;
}
void setEnabled(id self, SEL, BOOL on) {
  menuItem(self).enabled = on != NO;
}

void setLayoutAttribute(id self, SEL, NSInteger a) {
  stateOf<AccessoryState>(self).layout = a;
}
NSInteger layoutAttribute(id self, SEL) {
  return stateOf<AccessoryState>(self).layout;
}
void setView(id self, SEL, id view) {
  stateOf<AccessoryState>(self).view.reset(view);
}
id view(id self, SEL) {
  return stateOf<AccessoryState>(self).view.get();
}

void clickMenu(const std::string& title);
void pressKey(const std::string& key);
void describeMenus(const std::string&);

__attribute__((constructor)) void registerMenus() {
  world().provide("click menu", clickMenu);
  world().provide("press key", pressKey);
  world().provide("describe menus", describeMenus);
  ClassDef("NSMenu", "NSObject", [] { return new MenuState; })
      .method("initWithTitle:", initMenu)
      .method("addItem:", addItem)
      .method("numberOfItems", numberOfItems)
      .method("itemAtIndex:", itemAtIndex)
      .method("title", menuTitle)
      .method("autoenablesItems", autoenablesItems)
      .method("setAutoenablesItems:", setAutoenablesItems)
      .done();
  ClassDef("NSMenuItem", "NSObject", [] { return new MenuItemState; })
      .method("initWithTitle:action:keyEquivalent:", initItem)
      .method("setTarget:", setTarget)
      .method("setSubmenu:", setSubmenu)
      .method("submenu", submenu)
      .method("action", itemAction)
      .method("target", itemTarget)
      .method("keyEquivalent", keyEquivalent)
      .method("setState:", setState)
      .method("state", itemState)
      .method("title", itemTitle)
      .method("isEnabled", isEnabled)
      .method("setEnabled:", setEnabled)
      .done();
  ClassDef("NSTitlebarAccessoryViewController", "NSObject", [] { return new AccessoryState; })
      .method("setLayoutAttribute:", setLayoutAttribute)
      .method("layoutAttribute", layoutAttribute)
      .method("setView:", setView)
      .method("view", view)
      .done();
}

// The object an item's action goes to, as AppKit finds it: its target, or, without one, the first
// that answers the action in the responder chains: the key window's, then the main window's (its
// content view, then the window), the application and its delegate. While an alert runs, its
// panel is the key window, starting with the field that has the keyboard. Nil when nobody answers.
id targetOf(MenuItemState& it) {
  auto answers = [&](id candidate) {
    return candidate && bridge::yes(candidate, "respondsToSelector:", it.action);
  };
  if (!it.action) return nullptr;
  if (it.target) return answers(it.target) ? it.target : nullptr;
  std::vector<id> chain;
  if (!modalFocus().empty()) chain.push_back(modalFocus().back());
  for (id w : windows())
    if (stateOf<WindowState>(w).key) {
      chain.push_back(stateOf<WindowState>(w).contentView.get());
      chain.push_back(w);
    }
  chain.push_back(sharedApp());
  chain.push_back(bridge::send(sharedApp(), "delegate"));
  for (id candidate : chain)
    if (answers(candidate)) return candidate;
  return nullptr;
}

// Automatic enabling: an item nobody answers is disabled; one whose target implements
// validateMenuItem: is what that says. A menu that does not enable its items itself reads the
// item's own setting.
bool enabledNow(MenuItemState& it, id item, id target) {
  if (it.menu && !menu(it.menu).autoenables) return it.enabled;
  if (!target) return false;
  static SEL validate = sel_registerName("validateMenuItem:");
  if (!bridge::yes(target, "respondsToSelector:", validate)) return true;
  return bridge::yes(target, "validateMenuItem:", item);
}

// Sends an item's action as AppKit does, once it has validated the item: a disabled item does
// nothing. While any dialog runs modally, an item whose target is outside its window is disabled
// unless the target works when modal.
void perform(MenuItemState& it, id sender) {
  world().log("menu: " + it.title);
  if (!it.action) return;
  id target = targetOf(it);
  if (!enabledNow(it, sender, target)) {
    world().log("menu item disabled: " + it.title);
    return;
  }
  if (!reachableNow(target)) {
    world().log("menu item disabled while a dialog runs: " + it.title);
    return;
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

std::vector<std::pair<std::string, KeyEquivalentTaker>>& keyTakers() {
  static auto* t = new std::vector<std::pair<std::string, KeyEquivalentTaker>>;
  return *t;
}

// The view that has the keyboard: while a modal window runs, that window's (never the main
// window's views); otherwise the key window's content view, as the page has it once clicked.
id keyboardView() {
  if (modalWindow()) return nullptr;
  for (id w : windows())
    if (stateOf<WindowState>(w).key) return stateOf<WindowState>(w).contentView.get();
  return nullptr;
}

void menuKey(const std::string& key) {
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

// The key window's views see a Command key first; the menu gets it when none takes it.
void pressKey(const std::string& key) {
  if (id view = keyboardView())
    for (auto& [name, taker] : keyTakers())
      if (bridge::yes(view, "isKindOfClass:", objc_getClass(name.c_str())) && taker(view, key))
        return;
  menuKey(key);
}

} // namespace

void takesKeyEquivalents(const char* className, KeyEquivalentTaker taker) {
  keyTakers().emplace_back(className, std::move(taker));
}

void resendKeyEquivalent(const std::string& key) {
  menuKey(key);
}

bool menuItemEnabled(id item) {
  auto& it = menuItem(item);
  return enabledNow(it, item, targetOf(it));
}

} // namespace standin

namespace standin {
namespace {

// The menu bar as the person reads it: one line per item, in order.
void describeMenus(const std::string&) {
  id bar = bridge::send(sharedApp(), "mainMenu");
  if (!bar) fail("there is no menu bar to describe");
  id d = bridge::send(sharedApp(), "delegate");
  for (auto& holder : menu(bar).items) {
    auto& h = menuItem(holder.get());
    if (!h.submenu) {
      world().log("menu bar item without a menu: " + h.title);
      continue;
    }
    for (auto& r : menu(h.submenu.get()).items) {
      auto& it = menuItem(r.get());
      std::string target = !it.target                 ? "the first responder"
                           : it.target == d           ? "the delegate"
                           : it.target == sharedApp() ? "the application"
                                                      : object_getClassName(it.target);
      world().log(menu(h.submenu.get()).title + " / " + it.title + " / " +
                  (it.action ? sel_getName(it.action) : "no action") + " / " +
                  (it.key.empty() ? "no key" : "Command-" + it.key) + " / " + target +
                  (it.state ? " / checked" : "") + (it.submenu ? " / with a submenu" : "") +
                  (menuItemEnabled(r.get()) ? "" : " / greyed"));
    }
  }
}

} // namespace
} // namespace standin
