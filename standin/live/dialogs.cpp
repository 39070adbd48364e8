// Modal alerts and file panels as GTK dialogs. Each runs the stand-in's loop in the modal mode
// until the person answers, so sources keep the modes they are scheduled in, as on a Mac.
#include "standin/appkit/appkit.h"
#include "standin/foundation/runloop.h"
#include "standin/live/platform.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace standin::platform {
namespace {

// The combo box of the alert that runs, and the GTK widget showing it.
struct ShownCombo {
  id combo = nullptr;
  GtkComboBoxText* widget = nullptr;
  bool syncing = false; // the platform is being told what the program holds
};
ShownCombo current;

std::vector<std::string> comboItems(id combo) {
  std::vector<std::string> items;
  NSInteger n = bridge::send<NSInteger>(combo, "numberOfItems");
  for (NSInteger i = 0; i < n; i++)
    items.push_back(textOrEmpty(bridge::send(combo, "itemObjectValueAtIndex:", i)));
  return items;
}

GtkEntry* comboEntry() {
  return GTK_ENTRY(gtk_bin_get_child(GTK_BIN(current.widget)));
}

// What the person types goes into the program's combo box as it is typed.
void onEntryChanged(GtkEditable*, gpointer) {
  if (current.syncing || !current.combo) return;
  EventPool pool;
  bridge::send<void>(current.combo,
                     "setStringValue:", bridge::str(gtk_entry_get_text(comboEntry())));
}

// Picking from the list selects the item and puts its text in the field.
void onComboPicked(GtkComboBox* box, gpointer) {
  if (current.syncing || !current.combo) return;
  int index = gtk_combo_box_get_active(box);
  if (index < 0) return;
  EventPool pool;
  id item = bridge::send(current.combo, "itemObjectValueAtIndex:", NSInteger{index});
  bridge::send<void>(current.combo, "selectItemWithObjectValue:", item);
  bridge::send<void>(current.combo, "setStringValue:", item);
}

// GTK hides an entry's placeholder while the entry has the focus; AppKit shows it until the
// person types, and the connect dialog opens with the focus in its field.
gboolean drawPlaceholder(GtkWidget* widget, cairo_t* cr, gpointer) {
  auto* entry = GTK_ENTRY(widget);
  const char* text = gtk_entry_get_placeholder_text(entry);
  if (!gtk_widget_has_focus(widget) || gtk_entry_get_text_length(entry) > 0 || !text || !*text)
    return FALSE;
  GdkRectangle area;
  gtk_entry_get_text_area(entry, &area);
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, text);
  int width, height;
  pango_layout_get_pixel_size(layout, &width, &height);
  // In the text's colour, faded, as a placeholder reads.
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  GdkRGBA color;
  gtk_style_context_get_color(style, gtk_style_context_get_state(style), &color);
  cairo_save(cr);
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha * 0.45);
  cairo_move_to(cr, area.x, area.y + (area.height - height) / 2);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
  return FALSE;
}

// A click on the arrow gives the arrow the keyboard; once the list closes (picked from, or
// dismissed with Escape) the field has it again, as an NSComboBox's field editor keeps it, with the
// cursor at the end of its text.
// Once the list has put a picked item's text in, on the loop's next turn.
void onListShownOrGone(GtkComboBox* box, GParamSpec*, gpointer) {
  gboolean shown = FALSE;
  g_object_get(box, "popup-shown", &shown, nullptr);
  if (shown) return;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) {
        GtkWidget* entry = gtk_bin_get_child(GTK_BIN(data));
        if (entry && gtk_widget_get_mapped(entry)) {
          gtk_widget_grab_focus(entry);
          gtk_editable_set_position(GTK_EDITABLE(entry), -1);
        }
        return G_SOURCE_REMOVE;
      },
      g_object_ref(box), g_object_unref);
}

GtkWidget* makeCombo(id combo, bool focused) {
  current.combo = combo;
  current.widget = GTK_COMBO_BOX_TEXT(gtk_combo_box_text_new_with_entry());
  auto frame = stateOf<ViewState>(combo).frame;
  gtk_widget_set_size_request(GTK_WIDGET(current.widget), static_cast<int>(frame.W), -1);
  std::string placeholder = textOrEmpty(bridge::send(combo, "placeholderString"));
  gtk_entry_set_placeholder_text(comboEntry(), placeholder.c_str());
  g_signal_connect_after(comboEntry(), "draw", G_CALLBACK(drawPlaceholder), nullptr);
  comboChanged(combo);
  g_signal_connect(comboEntry(), "changed", G_CALLBACK(onEntryChanged), nullptr);
  g_signal_connect(current.widget, "changed", G_CALLBACK(onComboPicked), nullptr);
  g_signal_connect(current.widget, "notify::popup-shown", G_CALLBACK(onListShownOrGone), nullptr);
  gtk_entry_set_activates_default(comboEntry(), TRUE);
  if (focused) gtk_widget_grab_focus(GTK_WIDGET(comboEntry()));
  return GTK_WIDGET(current.widget);
}

// An alert that runs: it is answered by its buttons and by the key equivalents the stand-in's
// NSAlert gave them, never by the window system's close, and never by GTK's own Escape.
struct Running {
  Alert* alert;
  bool gone = false; // destroyed by someone else: the window system, another client
  GtkComboBoxText* combo = nullptr;
};

void onAlertResponse(GtkDialog*, int response, gpointer data) {
  auto* r = static_cast<Running*>(data);
  if (response >= 1000) r->alert->result = response;
}

gboolean onAlertKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* r = static_cast<Running*>(data);
  if (event->state & gtk_accelerator_get_default_mod_mask()) return FALSE;
  const char* name = nullptr;
  if (event->keyval == GDK_KEY_Escape) name = "Escape";
  if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
      event->keyval == GDK_KEY_ISO_Enter)
    name = "Return";
  if (!name) return FALSE;
  EventPool pool;
  r->alert->key(name);
  return TRUE;
}

gboolean keepOpen(GtkWidget*, GdkEvent*, gpointer) {
  return TRUE; // only an answer ends a dialog, and the stand-in destroys it then
}

gboolean refuseClose(GtkWidget*, GdkEvent*, gpointer) {
  world().log("close refused: an alert has no close button");
  return TRUE;
}

void onAlertGone(GtkWidget*, gpointer data) {
  auto* r = static_cast<Running*>(data);
  r->gone = true;
  if (r->combo && current.widget == r->combo) current = {};
}

// GTK's question about replacing a file, which the file chooser makes itself, draws its
// "Заменить" as the default button too.
gboolean onDialogMapped(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
  if (!GTK_IS_MESSAGE_DIALOG(widget)) return TRUE;
  GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(widget));
  if (parent && GTK_IS_FILE_CHOOSER_DIALOG(parent) &&
      gtk_dialog_get_widget_for_response(GTK_DIALOG(widget), GTK_RESPONSE_ACCEPT))
    markDefault(GTK_DIALOG(widget), GTK_RESPONSE_ACCEPT);
  return TRUE;
}

GtkWidget* showAlert(Alert& a, Running& running) {
  GtkWidget* dialog = gtk_message_dialog_new(mainWindow(), GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                             GTK_BUTTONS_NONE, "%s", a.message.c_str());
  if (!a.informative.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             a.informative.c_str());
  // As on a Mac, the first button is at the right end, the others to its left; the one Return
  // presses looks the default.
  for (size_t i = a.buttons.size(); i-- > 0;)
    gtk_dialog_add_button(GTK_DIALOG(dialog), a.buttons[i].c_str(), 1000 + static_cast<int>(i));
  for (size_t i = 0; i < a.keys.size(); i++)
    if (a.keys[i] == "\r") markDefault(GTK_DIALOG(dialog), 1000 + static_cast<int>(i));
  // An alert has no close, minimise or zoom button; the window manager is told by the functions
  // it may offer, since some ignore GTK's "all but close".
  gtk_window_set_deletable(GTK_WINDOW(dialog), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  gtk_widget_realize(dialog);
  gdk_window_set_functions(gtk_widget_get_window(dialog), GDK_FUNC_MOVE);
  running.combo = nullptr;
  if (a.accessory && bridge::yes(a.accessory, "isKindOfClass:", objc_getClass("NSComboBox"))) {
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    gtk_box_pack_start(GTK_BOX(area), makeCombo(a.accessory, a.accessoryFocused), FALSE, FALSE, 6);
    running.combo = current.widget;
  }
  g_signal_connect(dialog, "response", G_CALLBACK(onAlertResponse), &running);
  g_signal_connect(dialog, "key-press-event", G_CALLBACK(onAlertKey), &running);
  g_signal_connect(dialog, "delete-event", G_CALLBACK(refuseClose), nullptr);
  g_signal_connect(dialog, "destroy", G_CALLBACK(onAlertGone), &running);
  gtk_widget_show_all(dialog);
  // runModal makes the alert the key window, even when it comes up before its parent has had the
  // focus (a question at the first load, on a busy machine).
  gtk_window_present(GTK_WINDOW(dialog));
  if (current.widget && a.accessoryFocused) gtk_widget_grab_focus(GTK_WIDGET(comboEntry()));
  return dialog;
}

} // namespace

// The button Return presses is drawn in the accent colour, as AppKit draws the default button;
// GTK's own default button looks like the others in most themes.
void markDefault(GtkDialog* dialog, int response) {
  gtk_dialog_set_default_response(dialog, response);
  if (GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response))
    gtk_style_context_add_class(gtk_widget_get_style_context(button),
                                GTK_STYLE_CLASS_SUGGESTED_ACTION);
}

void comboChanged(id combo) {
  if (combo != current.combo || !current.widget) return;
  current.syncing = true;
  gtk_combo_box_text_remove_all(current.widget);
  for (auto& item : comboItems(combo))
    gtk_combo_box_text_append_text(current.widget, item.c_str());
  std::string value = textOrEmpty(bridge::send(combo, "stringValue"));
  if (value != gtk_entry_get_text(comboEntry())) gtk_entry_set_text(comboEntry(), value.c_str());
  current.syncing = false;
}

long Platform::runAlert(Alert& a) {
  ShownCombo before = current;
  Running running{&a};
  // A dialog destroyed from outside before it was answered comes back: the modal loop never waits
  // on a dialog that is gone.
  while (a.result == 0) {
    running.gone = false;
    GtkWidget* dialog = showAlert(a, running);
    runLoop(ModalMode, [&] { return a.result != 0 || running.gone; });
    if (!running.gone) {
      g_signal_handlers_disconnect_by_data(dialog, &running);
      gtk_widget_destroy(dialog);
    } else if (a.result == 0) {
      world().log("the alert \"" + a.message + "\" was destroyed unanswered: shown again");
    }
    current = before;
  }
  return a.result;
}

namespace {

constexpr int panelWidth = 760, panelHeight = 520;

// Centred on its window, once the size the chooser gives itself on showing has been replaced.
gboolean centrePanel(gpointer dialog) {
  auto* window = GTK_WINDOW(dialog);
  if (GtkWindow* parent = gtk_window_get_transient_for(window)) {
    int x, y, w, h, width = panelWidth, height = panelHeight;
    gtk_window_get_position(parent, &x, &y);
    gtk_window_get_size(parent, &w, &h);
    gtk_window_move(window, x + std::max(0, (w - width) / 2), y + std::max(0, (h - height) / 2));
  }
  return G_SOURCE_REMOVE;
}

void placePanel(GtkWidget*, gpointer dialog) {
  gtk_window_resize(GTK_WINDOW(dialog), panelWidth, panelHeight);
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, centrePanel, g_object_ref(dialog), g_object_unref);
}

} // namespace

std::optional<std::vector<std::string>> Platform::runPanel(const PanelRequest& p) {
  GtkFileChooserAction action = !p.open                     ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : p.directories && !p.files ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(nullptr, mainWindow(), action, "Отмена", GTK_RESPONSE_CANCEL,
                                  p.open ? "Открыть" : "Сохранить", GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE); // nothing else takes input while it runs

  markDefault(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  static gulong replaceHook = g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0,
                                                         onDialogMapped, nullptr, nullptr);
  (void)replaceHook;
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  gtk_file_chooser_set_current_folder(chooser, downloads ? downloads : g_get_home_dir());
  if (!p.open) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, p.name.c_str());
  }
  gtk_file_chooser_set_select_multiple(chooser, p.open && p.multiple ? TRUE : FALSE);
  // Escape and the window system's close answer as "Отмена" does; the dialog goes only when
  // the run ends, and only once.
  int response = 0;
  bool gone = false;
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, int r, gpointer data) {
                     *static_cast<int*>(data) = r;
                   }),
                   &response);
  g_signal_connect(dialog, "delete-event", G_CALLBACK(keepOpen), nullptr);
  gulong goneHandler = g_signal_connect(
      dialog, "destroy",
      G_CALLBACK(+[](GtkWidget*, gpointer data) { *static_cast<bool*>(data) = true; }), &gone);
  // As it is shown the chooser sizes its dialog from the font when no size is stored: most of the
  // screen. A Mac's panel opens far smaller, centred on its window: size and place are set again
  // before the dialog's window appears.
  GList* parts =
      gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))));
  for (GList* part = parts; part; part = part->next)
    if (GTK_IS_FILE_CHOOSER_WIDGET(part->data))
      g_signal_connect_after(part->data, "map", G_CALLBACK(placePanel), dialog);
  g_list_free(parts);
  gtk_widget_show_all(dialog);
  runLoop(ModalMode, [&] { return response != 0 || gone; });
  if (gone) return std::nullopt;
  g_signal_handler_disconnect(dialog, goneHandler);
  std::optional<std::vector<std::string>> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    chosen.emplace();
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* f = files; f; f = f->next) {
      std::string path = static_cast<char*>(f->data);
      // A folder is told by its closing slash.
      if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) && path.back() != '/') path += '/';
      chosen->push_back(path);
    }
    g_slist_free_full(files, g_free);
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

// A link the program hands to the default browser. Where none can take it, the person is told
// where the link went, in a notice of the system's that waits for nobody, as macOS tells of a
// link no application opens.
void Platform::openURL(const std::string& url) {
  // System Settings, which this machine has not: its window says where on a Mac it would open.
  if (url.starts_with("x-apple.systempreferences:")) {
    world().log("system settings: " + url);
    GtkWidget* settings =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                               GTK_BUTTONS_CLOSE, "Конфиденциальность и безопасность");
    gtk_window_set_title(GTK_WINDOW(settings), "Системные настройки");
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(settings),
        "Так стенд показывает Системные настройки Mac, открытые на %s. Доступ к локальной "
        "сети даётся здесь, в разделе «Локальная сеть»; на стенде его задаёт "
        "TESSERA_LOCAL_NETWORK при запуске.",
        url.c_str());
    g_signal_connect(settings, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    // Another application's window on a Mac, which the program's modal dialog does not hold: a
    // window group of its own keeps it out of the dialog's grab.
    GtkWindowGroup* group = gtk_window_group_new();
    gtk_window_group_add_window(group, GTK_WINDOW(settings));
    g_object_unref(group);
    gtk_window_set_keep_above(GTK_WINDOW(settings), TRUE);
    gtk_widget_show_all(settings);
    return;
  }
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return;
  std::string why = error ? error->message : "";
  if (error) g_error_free(error);
  std::fprintf(stderr, "tessera: no browser opened %s: %s\n", url.c_str(), why.c_str());
  GtkWidget* notice =
      gtk_message_dialog_new(mainWindow(), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                             GTK_BUTTONS_NONE, "Не удалось открыть ссылку в браузере");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(notice),
      "Ссылка %s передана браузеру по умолчанию, но он не открыл её: %s. Откройте ссылку в "
      "браузере сами или назначьте браузер по умолчанию.",
      url.c_str(), why.c_str());
  gtk_dialog_add_button(GTK_DIALOG(notice), "ОК", GTK_RESPONSE_OK);
  g_signal_connect(
      notice, "response",
      G_CALLBACK(+[](GtkDialog* d, int, gpointer) { gtk_widget_destroy(GTK_WIDGET(d)); }), nullptr);
  g_signal_connect(notice, "delete-event", G_CALLBACK(keepOpen), nullptr);
  gtk_widget_show_all(notice);
}

} // namespace standin::platform
