// Windows, the menu bar and the title-bar buttons as GTK shows them. The stand-in objects hold
// what the program set; this file shows it, and turns the person's clicks and keys back into the
// same actions the scripted world performs.
#include "standin/appkit/appkit.h"
#include "standin/live/platform.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>
#include <webkit2/webkit2.h>

namespace standin::platform {
namespace {

struct Shown {
  GtkWidget* window = nullptr;
  GtkWidget* header = nullptr;
  GtkWidget* box = nullptr;
  GtkWidget* menubar = nullptr;
  GtkWidget* content = nullptr;
  id contentView = nullptr; // not retained: the window state holds it
  GtkAccelGroup* accel = nullptr;
  std::map<id, GtkWidget*> buttons; // title-bar buttons by their NSButton
};

std::map<id, Shown>& shown() {
  static auto* s = new std::map<id, Shown>;
  return *s;
}

std::map<id, GtkWidget*>& buttonWidgets() {
  static auto* b = new std::map<id, GtkWidget*>;
  return *b;
}

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer window) {
  EventPool pool;
  clickCloseButton(static_cast<id>(window));
  return TRUE; // the program decides whether the window goes
}

void onButtonClicked(GtkButton*, gpointer button) {
  EventPool pool;
  bridge::send<void>(static_cast<id>(button), "performClick:", static_cast<id>(nullptr));
}

// A menu item whose target is the first responder acts on the focused widget, as the responder
// chain of the platform would.
void editInFocus(const std::string& action) {
  GtkWindow* w = mainWindow();
  GtkWidget* focus = w ? gtk_window_get_focus(w) : nullptr;
  if (!focus) return;
  if (WEBKIT_IS_WEB_VIEW(focus)) {
    const char* command = action == "cut:"         ? WEBKIT_EDITING_COMMAND_CUT
                          : action == "copy:"      ? WEBKIT_EDITING_COMMAND_COPY
                          : action == "paste:"     ? WEBKIT_EDITING_COMMAND_PASTE
                          : action == "selectAll:" ? WEBKIT_EDITING_COMMAND_SELECT_ALL
                                                   : nullptr;
    if (command) webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(focus), command);
  } else if (GTK_IS_EDITABLE(focus)) {
    auto* e = GTK_EDITABLE(focus);
    if (action == "cut:") gtk_editable_cut_clipboard(e);
    if (action == "copy:") gtk_editable_copy_clipboard(e);
    if (action == "paste:") gtk_editable_paste_clipboard(e);
    if (action == "selectAll:") gtk_editable_select_region(e, 0, -1);
  }
}

struct ItemAct {
  std::string title, action;
  bool toFirstResponder;
  id item; // held by its menu, which outlives this widget
};

// AppKit validates a menu's items as it opens: the greyed ones are those it would not send.
void validateItems(GtkWidget* menu, gpointer) {
  EventPool pool;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* c = children; c; c = c->next)
    if (auto* act = static_cast<ItemAct*>(g_object_get_data(G_OBJECT(c->data), "item-act")))
      gtk_widget_set_sensitive(GTK_WIDGET(c->data), menuItemEnabled(act->item) ? TRUE : FALSE);
  g_list_free(children);
}

// A key equivalent is validated when it fires (in clickMenu), not by what the menu last showed.
gboolean keyAlwaysReaches(GtkWidget*, guint, gpointer) {
  return TRUE;
}

void onMenuItem(GtkMenuItem*, gpointer data) {
  auto* act = static_cast<ItemAct*>(data);
  EventPool pool;
  if (act->toFirstResponder) {
    world().log("menu: " + act->title);
    editInFocus(act->action);
  } else {
    world().clickMenu(act->title);
  }
}

// Key equivalents with Ctrl, as Linux users expect; a capital letter adds Shift, as on a Mac.
void keyFor(const std::string& key, guint& keyval, GdkModifierType& mods) {
  keyval = 0;
  mods = GDK_CONTROL_MASK;
  if (key.size() != 1) return;
  char c = key[0];
  if (c >= 'A' && c <= 'Z') {
    mods = static_cast<GdkModifierType>(mods | GDK_SHIFT_MASK);
    c = static_cast<char>(c + 32);
  }
  keyval = gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(c)));
}

GtkWidget* menuItem(id item, GtkAccelGroup* accel) {
  std::string title = textOrEmpty(bridge::send(item, "title"));
  std::string key = textOrEmpty(bridge::send(item, "keyEquivalent"));
  bool checked = bridge::send<NSInteger>(item, "state") != 0;
  id target = bridge::send(item, "target");
  SEL action = bridge::send<SEL>(item, "action");
  GtkWidget* w = checked ? gtk_check_menu_item_new_with_label(title.c_str())
                         : gtk_menu_item_new_with_label(title.c_str());
  // Set before the handler is connected: setting it activates the item.
  if (checked) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), TRUE);
  guint keyval;
  GdkModifierType mods;
  keyFor(key, keyval, mods);
  if (keyval && target) {
    gtk_widget_add_accelerator(w, "activate", accel, keyval, mods, GTK_ACCEL_VISIBLE);
  } else if (keyval) {
    // The focused widget handles these keys itself; the menu only shows them.
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(w))), keyval, mods);
  }
  auto* act = new ItemAct{title, action ? sel_getName(action) : "", target == nullptr, item};
  g_object_set_data(G_OBJECT(w), "item-act", act);
  g_signal_connect(w, "can-activate-accel", G_CALLBACK(keyAlwaysReaches), nullptr);
  g_signal_connect_data(
      w, "activate", G_CALLBACK(onMenuItem), act,
      [](gpointer data, GClosure*) { delete static_cast<ItemAct*>(data); },
      static_cast<GConnectFlags>(0));
  return w;
}

GtkWidget* buildMenuBar(GtkAccelGroup* accel) {
  id bar = bridge::send(sharedApp(), "mainMenu");
  if (!bar) return nullptr;
  GtkWidget* menubar = gtk_menu_bar_new();
  NSInteger n = bridge::send<NSInteger>(bar, "numberOfItems");
  for (NSInteger i = 0; i < n; i++) {
    id holder = bridge::send(bar, "itemAtIndex:", i);
    id sub = bridge::send(holder, "submenu");
    if (!sub) continue;
    GtkWidget* top = gtk_menu_item_new_with_label(textOrEmpty(bridge::send(sub, "title")).c_str());
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), accel);
    g_signal_connect(menu, "show", G_CALLBACK(validateItems), nullptr);
    NSInteger m = bridge::send<NSInteger>(sub, "numberOfItems");
    for (NSInteger j = 0; j < m; j++)
      gtk_menu_shell_append(GTK_MENU_SHELL(menu),
                            menuItem(bridge::send(sub, "itemAtIndex:", j), accel));
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(menubar), top);
  }
  return menubar;
}

void showMenuBar(Shown& s) {
  if (s.menubar) gtk_widget_destroy(s.menubar);
  s.menubar = buildMenuBar(s.accel);
  if (!s.menubar) return;
  gtk_box_pack_start(GTK_BOX(s.box), s.menubar, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(s.box), s.menubar, 0);
  gtk_widget_show_all(s.menubar);
}

// A Mac writes a window's title in the regular weight of the system font, where GTK's header bar
// makes it bold (and loads a bold face for it alone). Its window buttons are three coloured dots
// at the left; drawn here by style alone, they need none of the icon theme that GTK's own window
// buttons load (its caches, an image loader and three pictures: about 1.5 MiB for three glyphs).
void macTitleBarStyle() {
  static bool done = false;
  if (done) return;
  done = true;
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      css,
      "headerbar .title { font-weight: normal; }"
      "button.window-dot { min-width: 12px; min-height: 12px; padding: 0; margin: 0 2px;"
      " border: 1px solid rgba(0, 0, 0, 0.15); border-radius: 50%; box-shadow: none;"
      " background-image: none; }"
      "button.window-dot.close { background-color: #ff5f57; }"
      "button.window-dot.minimize { background-color: #febc2e; }"
      "button.window-dot.zoom { background-color: #28c840; }"
      "button.window-dot:disabled { background-color: #dddddd; }",
      -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

// The close dot asks as the window manager's close button does; the other two do what GTK's own
// buttons did.
GtkWidget* windowDot(const char* kind, bool enabled, GCallback clicked, GtkWidget* window) {
  GtkWidget* dot = gtk_button_new();
  GtkStyleContext* style = gtk_widget_get_style_context(dot);
  gtk_style_context_add_class(style, "window-dot");
  gtk_style_context_add_class(style, kind);
  gtk_widget_set_valign(dot, GTK_ALIGN_CENTER);
  gtk_widget_set_can_focus(dot, FALSE);
  gtk_widget_set_sensitive(dot, enabled ? TRUE : FALSE);
  g_signal_connect_swapped(dot, "clicked", clicked, window);
  return dot;
}

void zoomWindow(GtkWindow* window) {
  if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
}

// Command keys (Ctrl here) go to the page first while the web view has the keyboard, as WKWebView's
// performKeyEquivalent: takes them before the menu; GTK's window would try its accelerators (the
// menu) first. The engine answers later and puts a key the page neither handled nor prevented
// back through GTK, as WebKit on a Mac sends it to the application again: the view lets it pass
// then, and the menu gets it.
gboolean onWindowKey(GtkWidget* widget, GdkEventKey* event, gpointer) {
  auto* window = GTK_WINDOW(widget);
  GtkWidget* focus = gtk_window_get_focus(window);
  if (!(event->state & GDK_CONTROL_MASK) || !focus || !WEBKIT_IS_WEB_VIEW(focus)) return FALSE;
  if (gtk_window_propagate_key_event(window, event)) return TRUE;
  gtk_window_activate_key(window, event);
  return TRUE;
}

Shown& shownFor(id window) {
  auto it = shown().find(window);
  if (it != shown().end()) return it->second;
  macTitleBarStyle();
  auto& w = stateOf<WindowState>(window);
  Shown& s = shown()[window];
  s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  s.header = gtk_header_bar_new();
  // NSWindowStyleMask: closable 2, miniaturizable 4, resizable 8; a titled window shows all three
  // dots, those it cannot use greyed.
  GtkWidget* dots = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_container_add(GTK_CONTAINER(dots),
                    windowDot("close", w.style & 2, G_CALLBACK(gtk_window_close), s.window));
  gtk_container_add(GTK_CONTAINER(dots),
                    windowDot("minimize", w.style & 4, G_CALLBACK(gtk_window_iconify), s.window));
  gtk_container_add(GTK_CONTAINER(dots),
                    windowDot("zoom", w.style & 8, G_CALLBACK(zoomWindow), s.window));
  gtk_header_bar_pack_start(GTK_HEADER_BAR(s.header), dots);
  // The world's switch, where a person sees it: this machine plays a Mac with Touch ID.
  if (touchID()) {
    GtkWidget* mark = gtk_label_new("Touch ID");
    gtk_widget_set_tooltip_text(mark, "Стенд играет Mac с датчиком Touch ID (TESSERA_TOUCH_ID=1)");
    gtk_style_context_add_class(gtk_widget_get_style_context(mark), GTK_STYLE_CLASS_DIM_LABEL);
    gtk_header_bar_pack_end(GTK_HEADER_BAR(s.header), mark);
    world().log("title bar: Touch ID (this Mac has Touch ID, TESSERA_TOUCH_ID=1)");
  }
  if (localNetworkDenied()) {
    GtkWidget* mark = gtk_label_new("Локальная сеть: запрещено");
    gtk_widget_set_tooltip_text(mark,
                                "Стенд играет Mac, не давший приложению доступ к локальной сети "
                                "(TESSERA_LOCAL_NETWORK=denied)");
    gtk_style_context_add_class(gtk_widget_get_style_context(mark), GTK_STYLE_CLASS_DIM_LABEL);
    gtk_header_bar_pack_end(GTK_HEADER_BAR(s.header), mark);
    world().log("title bar: local network denied (TESSERA_LOCAL_NETWORK=denied)");
  }
  gtk_window_set_titlebar(GTK_WINDOW(s.window), s.header);
  s.box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(s.window), s.box);
  s.accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(s.window), s.accel);
  gtk_window_set_resizable(GTK_WINDOW(s.window), (w.style & 8) ? TRUE : FALSE);
  g_signal_connect(s.window, "delete-event", G_CALLBACK(onDelete), window);
  g_signal_connect(s.window, "key-press-event", G_CALLBACK(onWindowKey), nullptr);
  return s;
}

void showButton(id view, GtkWidget* b) {
  auto& state = stateOf<ButtonState>(view);
  // GTK rebuilds the button's label widget, and lays out and redraws the title bar, even for the
  // title it already shows; the badge is set again after every probe.
  const char* shown = gtk_button_get_label(GTK_BUTTON(b));
  if (!shown || state.title != shown) gtk_button_set_label(GTK_BUTTON(b), state.title.c_str());
  bool visible = gtk_widget_get_visible(b);
  if (visible == state.hidden) gtk_widget_set_visible(b, state.hidden ? FALSE : TRUE);
}

// Windows the program changed during the current event. GTK shows them once the event is over,
// as AppKit draws at the end of the run loop's turn: a window the program shows at launch is
// built and drawn after the launch has asked for the first page, while the engine starts on it.
std::vector<id>& pendingWindows() {
  static auto* p = new std::vector<id>;
  return *p;
}

void showNow(id window);

void showPending() {
  auto pending = std::exchange(pendingWindows(), {});
  for (id window : pending)
    if (std::ranges::find(windows(), window) != windows().end()) showNow(window);
}

} // namespace

GtkWindow* mainWindow() {
  showPending(); // a dialog belongs to the window as the program last set it
  for (id w : windows()) {
    auto it = shown().find(w);
    if (it != shown().end() && gtk_widget_get_visible(it->second.window))
      return GTK_WINDOW(it->second.window);
  }
  return nullptr;
}

void Platform::windowChanged(id window) {
  auto& pending = pendingWindows();
  if (std::ranges::find(pending, window) != pending.end()) return;
  pending.push_back(window);
  if (pending.size() == 1)
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer) {
          EventPool pool;
          showPending();
          return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
}

namespace {

void showNow(id window) {
  auto& w = stateOf<WindowState>(window);
  Shown& s = shownFor(window);
  gtk_window_set_title(GTK_WINDOW(s.window), w.title.c_str());
  gtk_header_bar_set_title(GTK_HEADER_BAR(s.header), w.title.c_str());
  if (w.centred) gtk_window_set_position(GTK_WINDOW(s.window), GTK_WIN_POS_CENTER);

  id view = w.contentView.get();
  if (view != s.contentView) {
    if (s.content) gtk_container_remove(GTK_CONTAINER(s.box), s.content);
    s.content = nullptr;
    s.contentView = view;
    if (view && bridge::yes(view, "isKindOfClass:", objc_getClass("WKWebView"))) {
      s.content = webWidget(view);
      gtk_box_pack_start(GTK_BOX(s.box), s.content, TRUE, TRUE, 0);
      gtk_widget_show(s.content);
    }
  }

  for (auto& controller : w.accessories) {
    id button = bridge::send(controller.get(), "view");
    if (!button || s.buttons.count(button) ||
        !bridge::yes(button, "isKindOfClass:", objc_getClass("NSButton")))
      continue;
    GtkWidget* b = gtk_button_new_with_label("");
    // NSLayoutAttributeLeft (1) goes to the left end, anything else to the right.
    if (bridge::send<NSInteger>(controller.get(), "layoutAttribute") == 1)
      gtk_header_bar_pack_start(GTK_HEADER_BAR(s.header), b);
    else
      gtk_header_bar_pack_end(GTK_HEADER_BAR(s.header), b);
    g_signal_connect(b, "clicked", G_CALLBACK(onButtonClicked), button);
    s.buttons[button] = b;
    buttonWidgets()[button] = b;
  }

  if (w.visible && !gtk_widget_get_visible(s.window)) {
    if (!s.menubar) showMenuBar(s);
    // The content gets the size the program asked for; the menu bar comes on top of it.
    int menuHeight = 0;
    if (s.menubar) gtk_widget_get_preferred_height(s.menubar, nullptr, &menuHeight);
    gtk_window_set_default_size(GTK_WINDOW(s.window), static_cast<int>(w.frame.W),
                                static_cast<int>(w.frame.H) + menuHeight);
    gtk_widget_show_all(s.window);
    for (auto& [button, b] : s.buttons)
      showButton(button, b);
    gtk_window_present(GTK_WINDOW(s.window));
  } else if (!w.visible && gtk_widget_get_visible(s.window)) {
    gtk_widget_hide(s.window);
  }
  for (auto& [button, b] : s.buttons)
    showButton(button, b);
}

} // namespace

void contentGoing(GtkWidget* widget) {
  for (auto& [window, s] : shown()) {
    if (s.content != widget) continue;
    gtk_container_remove(GTK_CONTAINER(s.box), widget);
    s.content = nullptr;
    s.contentView = nullptr;
  }
}

void Platform::windowClosed(id window) {
  std::erase(pendingWindows(), window);
  auto it = shown().find(window);
  if (it != shown().end()) gtk_widget_hide(it->second.window);
}

void Platform::viewChanged(id view) {
  auto it = buttonWidgets().find(view);
  if (it != buttonWidgets().end()) {
    showButton(view, it->second);
    return;
  }
  if (bridge::yes(view, "isKindOfClass:", objc_getClass("NSComboBox"))) comboChanged(view);
}

void Platform::menusChanged() {
  // Rebuilt once the current event is over: the change may come from a menu item's own action.
  static bool pending = false;
  if (pending) return;
  pending = true;
  g_idle_add(
      [](gpointer) {
        pending = false;
        EventPool pool;
        for (auto& [window, s] : shown())
          if (s.menubar || gtk_widget_get_visible(s.window)) showMenuBar(s);
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

} // namespace standin::platform
