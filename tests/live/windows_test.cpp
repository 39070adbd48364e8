// The live world's windows and the program's alerts as a person meets them: drawn when the event
// that showed them is over, their title-bar buttons, the default button, and the combo box's field.
// Linked into the live mapping tests, whose main starts the live world and shows its window.
#include "bridge/bridge.h"
#include "standin/foundation/runloop.h"
#include "standin/live/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <gtk/gtk.h>
#include <string>
#include <vector>

using namespace bridge;

namespace {

// A window is drawn once the event that showed it is over; a dialog opened in that same event
// still finds it on screen to belong to.
TEST(LiveWindows, ShownForADialogInTheSameEvent) {
  standin::pushPool();
  id window = send(sendClass("NSWindow", "alloc"),
                   "initWithContentRect:styleMask:backing:defer:", rect{0, 0, 300, 200},
                   NSUInteger{15}, NSUInteger{2}, static_cast<BOOL>(NO));
  send<void>(window, "setTitle:", str("Второе окно"));
  send<void>(window, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
  ASSERT_NE(standin::platform::mainWindow(), nullptr);
  bool shown = false;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(w->data));
    if (title && std::string(title) == "Второе окно" && gtk_widget_get_visible(GTK_WIDGET(w->data)))
      shown = true;
  }
  g_list_free(all);
  EXPECT_TRUE(shown);
  send<void>(window, "close");
  standin::popPool();
}

GtkWidget* toplevelTitled(const std::string& title) {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next) {
    const char* t = gtk_window_get_title(GTK_WINDOW(w->data));
    if (t && title == t && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_WIDGET(w->data);
  }
  g_list_free(all);
  return found;
}

void collectDots(GtkWidget* w, std::map<std::string, GtkWidget*>& dots) {
  GtkStyleContext* style = gtk_widget_get_style_context(w);
  if (GTK_IS_BUTTON(w) && gtk_style_context_has_class(style, "window-dot"))
    for (const char* kind : {"close", "minimize", "zoom"})
      if (gtk_style_context_has_class(style, kind)) dots[kind] = w;
  if (GTK_IS_CONTAINER(w))
    gtk_container_forall(
        GTK_CONTAINER(w),
        [](GtkWidget* child, gpointer data) {
          collectDots(child, *static_cast<std::map<std::string, GtkWidget*>*>(data));
        },
        &dots);
}

// A titled window shows close, minimise and zoom in its title bar; those its style mask does not
// allow are there but disabled. The close button asks the window to close as the window manager's
// does.
TEST(LiveWindows, TitleBarButtonsFollowTheStyleMask) {
  standin::pushPool();
  struct Case {
    NSUInteger mask;
    bool close, minimize, zoom;
  } cases[] = {{1, false, false, false}, {3, true, false, false}, {15, true, true, true}};
  for (const auto& c : cases) {
    std::string title = "Маска " + std::to_string(c.mask);
    id window = send(sendClass("NSWindow", "alloc"),
                     "initWithContentRect:styleMask:backing:defer:", rect{0, 0, 300, 200}, c.mask,
                     NSUInteger{2}, static_cast<BOOL>(NO));
    send<void>(window, "setReleasedWhenClosed:", static_cast<BOOL>(NO));
    send<void>(window, "setTitle:", str(title));
    send<void>(window, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
    ASSERT_NE(standin::platform::mainWindow(), nullptr);
    GtkWidget* shown = toplevelTitled(title);
    ASSERT_NE(shown, nullptr) << title;
    std::map<std::string, GtkWidget*> dots;
    collectDots(gtk_window_get_titlebar(GTK_WINDOW(shown)), dots);
    ASSERT_EQ(dots.size(), 3u) << title;
    EXPECT_EQ(gtk_widget_get_sensitive(dots["close"]), c.close) << title;
    EXPECT_EQ(gtk_widget_get_sensitive(dots["minimize"]), c.minimize) << title;
    EXPECT_EQ(gtk_widget_get_sensitive(dots["zoom"]), c.zoom) << title;
    if (c.close) {
      gtk_button_clicked(GTK_BUTTON(dots["close"]));
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      EXPECT_FALSE(send<BOOL>(window, "isVisible")) << title;
      EXPECT_EQ(toplevelTitled(title), nullptr) << title;
    } else {
      send<void>(window, "close");
    }
    send<void>(window, "release");
  }
  standin::popPool();
}

// The program's alerts as a person meets them in the live world.

// Pumps GTK's events for a while: what an X server and GTK do with a click or a key takes turns.
void settle(int ms = 300) {
  gint64 end = g_get_monotonic_time() + ms * 1000;
  while (g_get_monotonic_time() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(10000);
  }
}

GtkWidget* shownAlert() {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next)
    if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
      found = GTK_WIDGET(w->data);
  g_list_free(all);
  return found;
}

// Runs `alert` modally; once its dialog is on screen, `act` does what the person does, and must
// end it.
long runAlertWith(id alert, std::function<void(GtkDialog*)> act) {
  struct Step {
    std::function<void(GtkDialog*)> act;
    bool done = false;
  } step{std::move(act)};
  guint watch = g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto* s = static_cast<Step*>(data);
        GtkWidget* dialog = shownAlert();
        if (s->done || !dialog) return G_SOURCE_CONTINUE;
        s->done = true;
        settle(); // mapped, focused and drawn
        s->act(GTK_DIALOG(dialog));
        return G_SOURCE_CONTINUE;
      },
      &step);
  long result = send<NSInteger>(alert, "runModal");
  g_source_remove(watch);
  return result;
}

id makeAlert(const std::vector<std::string>& buttons, std::vector<id>* made = nullptr) {
  id alert = send(sendClass("NSAlert", "new"), "autorelease");
  send<void>(alert, "setMessageText:", str("Подключить Tessera"));
  for (auto& b : buttons) {
    id button = send(alert, "addButtonWithTitle:", str(b));
    if (made) made->push_back(button);
  }
  return alert;
}

// The button Return presses is drawn as the default, in the accent colour; no other is.
TEST(LiveAlerts, TheDefaultButtonLooksTheDefault) {
  struct Case {
    std::vector<std::string> buttons;
    std::vector<std::string> keys; // set by the program; empty: NSAlert's own
    int expected;                  // the button drawn as the default; -1: none
  } cases[] = {
      {{"Подключиться", "Отмена"}, {}, 0},
      {{"Отмена", "Выключить"}, {}, 0},
      {{"Позже", "Включить"}, {"\x1b", "\r"}, 1},
      {{"Готово"}, {""}, -1},
  };
  for (const auto& c : cases) {
    standin::pushPool();
    std::vector<id> made;
    id alert = makeAlert(c.buttons, &made);
    for (size_t i = 0; i < c.keys.size(); i++)
      send<void>(made[i], "setKeyEquivalent:", str(c.keys[i]));
    std::vector<std::string> drawn, defaults;
    long result = runAlertWith(alert, [&](GtkDialog* dialog) {
      for (size_t i = 0; i < c.buttons.size(); i++) {
        GtkWidget* b = gtk_dialog_get_widget_for_response(dialog, 1000 + static_cast<int>(i));
        if (gtk_style_context_has_class(gtk_widget_get_style_context(b),
                                        GTK_STYLE_CLASS_SUGGESTED_ACTION))
          drawn.push_back(c.buttons[i]);
        if (gtk_widget_has_default(b)) defaults.push_back(c.buttons[i]);
      }
      gtk_dialog_response(dialog, 1000);
    });
    EXPECT_EQ(result, 1000);
    std::vector<std::string> expected;
    if (c.expected >= 0) expected.push_back(c.buttons[static_cast<size_t>(c.expected)]);
    EXPECT_EQ(drawn, expected) << c.buttons[0];
    // GTK also lends the default to a focused button; the one Return presses has it.
    if (c.expected >= 0) {
      EXPECT_EQ(defaults, expected) << c.buttons[0];
    }
    standin::popPool();
  }
}

// What the person does with the mouse and the keyboard, by the X server's test extension, as
// xdotool gives it.
bool xdotool(const std::string& args) {
  int status = std::system(("xdotool " + args + " >/dev/null 2>&1").c_str());
  settle();
  return status == 0;
}

// Clicks the middle of `widget`.
bool clickOn(GtkWidget* widget) {
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  int x = 0, y = 0, ox = 0, oy = 0;
  gtk_widget_translate_coordinates(widget, top, a.width / 2, a.height / 2, &x, &y);
  gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
  return xdotool("mousemove " + std::to_string(ox + x) + " " + std::to_string(oy + y) + " click 1");
}

GtkWidget* arrowOf(GtkWidget* w) {
  if (GTK_IS_TOGGLE_BUTTON(w)) return w;
  GtkWidget* found = nullptr;
  if (GTK_IS_CONTAINER(w))
    gtk_container_forall(
        GTK_CONTAINER(w),
        [](GtkWidget* child, gpointer data) {
          auto* f = static_cast<GtkWidget**>(data);
          if (!*f) *f = arrowOf(child);
        },
        &found);
  return found;
}

// The person opens the connect dialog's list with its arrow, closes it with Escape (or picks the
// item), and types: the text goes into the field.
TEST(LiveAlerts, TheFieldHasTheKeyboardOnceTheListCloses) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
  for (bool pick : {false, true}) {
    standin::pushPool();
    id alert = makeAlert({"Подключиться", "Отмена"});
    id combo = send(sendClass("NSComboBox", "alloc"), "initWithFrame:", rect{0, 0, 300, 26});
    send(combo, "autorelease");
    send<void>(combo, "addItemWithObjectValue:", str("https://nas.local/"));
    send<void>(alert, "setAccessoryView:", combo);
    send<void>(send(alert, "window"), "setInitialFirstResponder:", combo);
    std::string focus, typed;
    long result = runAlertWith(alert, [&](GtkDialog* dialog) {
      GtkWidget* box = nullptr;
      GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
      GList* children = gtk_container_get_children(GTK_CONTAINER(area));
      for (GList* c = children; c; c = c->next)
        if (GTK_IS_COMBO_BOX(c->data)) box = GTK_WIDGET(c->data);
      g_list_free(children);
      if (!box) return gtk_dialog_response(dialog, 1001);
      clickOn(arrowOf(box));
      gboolean shown = FALSE;
      g_object_get(box, "popup-shown", &shown, nullptr);
      if (!shown) focus = "the list did not open";
      xdotool(pick ? "key Down Return" : "key Escape");
      GtkWidget* focused = gtk_window_get_focus(GTK_WINDOW(dialog));
      if (focus.empty())
        focus = focused == gtk_bin_get_child(GTK_BIN(box)) ? "field" : G_OBJECT_TYPE_NAME(focused);
      xdotool("type z");
      typed = text(send(combo, "stringValue"));
      gtk_dialog_response(dialog, 1001);
    });
    EXPECT_EQ(result, 1001);
    EXPECT_EQ(focus, "field") << (pick ? "picked" : "Escape");
    EXPECT_EQ(typed, pick ? "https://nas.local/z" : "z") << (pick ? "picked" : "Escape");
    standin::popPool();
  }
}

} // namespace
