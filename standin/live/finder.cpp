// What Finder and the Dock show of published progresses, in a window of their own beside the
// program's: each file being written with its percentage and bytes and a cancel button, and its
// end. The cancel reaches the progress as Finder's does, through -[NSProgress cancel].
#include "standin/foundation/defaults.h"
#include "standin/foundation/progress.h"
#include "standin/live/platform.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <langinfo.h>
#include <map>
#include <string>
#include <sys/stat.h>

namespace standin::platform {
namespace {

struct Row {
  GtkWidget *name, *folder, *bar, *counts, *cancel;
  std::string file;
  bool ended = false;
};

GtkWidget* window = nullptr;
GtkWidget* scroller = nullptr;
GtkWidget* list = nullptr;
std::map<id, Row*>& rows() { // published progress -> its row
  static auto* r = new std::map<id, Row*>;
  return *r;
}
std::vector<Row*>& allRows() {
  static auto* r = new std::vector<Row*>;
  return *r;
}
guint pending = 0; // a redraw is scheduled

std::string baseName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

std::string folderOf(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

// The folder as Finder names it: the home folder as "~".
std::string shownFolder(const std::string& path) {
  std::string dir = folderOf(path);
  std::string home = g_get_home_dir();
  if (!home.empty() && (dir == home || dir.starts_with(home + "/")))
    return "~" + dir.substr(home.size());
  return dir;
}

// The bundle's language writes the numbers (Finder formats them in the app's locale).
std::string region() {
  static std::string r = bundleSetting("CFBundleDevelopmentRegion");
  return r;
}

bool onDisk(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

void draw(Row& row, const ProgressView& v) {
  gtk_label_set_text(GTK_LABEL(row.name),
                     baseName(v.file.empty() ? "(без файла)" : v.file).c_str());
  gtk_label_set_text(GTK_LABEL(row.folder), v.file.empty() ? "" : shownFolder(v.file).c_str());
  std::string counts;
  if (v.total > 0) {
    double f = static_cast<double>(v.completed) / static_cast<double>(v.total);
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(row.bar), f > 1 ? 1 : f);
    counts = std::to_string(static_cast<int>(f * 100)) + " % · " +
             megabytes(v.completed, region()) + " из " + megabytes(v.total, region()) + " МБ";
  } else {
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(row.bar));
    counts = megabytes(v.completed, region()) + " МБ";
  }
  if (v.cancelled) counts += " · отменяется";
  gtk_label_set_text(GTK_LABEL(row.counts), counts.c_str());
  gtk_widget_set_sensitive(row.cancel, v.cancellable && !v.cancelled);
}

// The window redraws a few times a second, however often the bytes come.
gboolean redraw(gpointer) {
  pending = 0;
  EventPool pool;
  for (auto& [p, row] : rows())
    draw(*row, viewOf(p));
  return G_SOURCE_REMOVE;
}

void onCancel(GtkButton*, gpointer data) {
  EventPool pool;
  for (auto& [p, row] : rows())
    if (row == data) {
      cancelPublished(p);
      return;
    }
}

constexpr int finderWidth = 460, margin = 24;

// The screen area windows may take, of the monitor showing the program's window.
GdkRectangle workArea() {
  GdkDisplay* display = gdk_display_get_default();
  GtkWindow* main = mainWindow();
  GdkWindow* shown = main ? gtk_widget_get_window(GTK_WIDGET(main)) : nullptr;
  GdkMonitor* monitor = shown ? gdk_display_get_monitor_at_window(display, shown)
                              : gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 1024, 768};
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// A download that starts brings the window up where the person sees it: wholly on the screen, in
// its top right corner, above the program's window (as Finder's window is another app's). The
// list scrolls once it would be taller than the screen.
void bringForward() {
  GdkRectangle area = workArea();
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller),
                                             std::max(80, area.height - 4 * margin));
  gtk_widget_show_all(scroller);
  int natural = 0;
  int width = std::min(finderWidth, area.width - 2 * margin);
  gtk_widget_get_preferred_height_for_width(window, width, nullptr, &natural);
  int height = std::min(natural, area.height - 2 * margin);
  gtk_window_resize(GTK_WINDOW(window), width, height);
  gtk_window_move(GTK_WINDOW(window), area.x + area.width - width - margin, area.y + margin);
  gtk_widget_show(window);
  gdk_window_raise(gtk_widget_get_window(window));
}

void showWindow() {
  if (window) return;
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Finder — Загрузки");
  gtk_window_set_default_size(GTK_WINDOW(window), finderWidth, -1);
  gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
  // Placed where the stand-in says, not where the window manager would put a new window.
  gtk_window_set_gravity(GTK_WINDOW(window), GDK_GRAVITY_NORTH_WEST);
  g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
  list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(list), 12);
  gtk_container_add(GTK_CONTAINER(scroller), list);
  gtk_container_add(GTK_CONTAINER(window), scroller);
}

} // namespace

void Platform::progressPublished(id progress) {
  showWindow();
  auto* row = new Row;
  GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  GtkWidget* text = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  row->name = gtk_label_new("");
  row->folder = gtk_label_new("");
  row->bar = gtk_progress_bar_new();
  row->counts = gtk_label_new("");
  row->cancel = gtk_button_new_with_label("✕");
  gtk_widget_set_tooltip_text(row->cancel, "Остановить");
  gtk_label_set_xalign(GTK_LABEL(row->name), 0);
  gtk_label_set_xalign(GTK_LABEL(row->folder), 0);
  gtk_label_set_xalign(GTK_LABEL(row->counts), 0);
  // Two files of one name are told apart by their folders.
  gtk_label_set_ellipsize(GTK_LABEL(row->folder), PANGO_ELLIPSIZE_START);
  gtk_style_context_add_class(gtk_widget_get_style_context(row->folder), GTK_STYLE_CLASS_DIM_LABEL);
  gtk_box_pack_start(GTK_BOX(text), row->name, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(text), row->folder, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(text), row->bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(text), row->counts, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(line), text, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(line), row->cancel, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(list), line, FALSE, FALSE, 0);
  g_signal_connect(row->cancel, "clicked", G_CALLBACK(onCancel), row);
  gtk_widget_show_all(line);
  ProgressView v = viewOf(progress);
  row->file = v.file;
  draw(*row, v);
  rows()[progress] = row;
  allRows().push_back(row);
  bringForward();
}

void Platform::progressChanged(id) {
  if (!pending) pending = g_timeout_add(250, redraw, nullptr);
}

void Platform::progressUnpublished(id progress) {
  auto it = rows().find(progress);
  if (it == rows().end()) return;
  Row* row = it->second;
  rows().erase(it);
  ProgressView v = viewOf(progress);
  draw(*row, v);
  row->ended = true;
  gtk_widget_set_sensitive(row->cancel, FALSE);
  // Finder shows what is on disk: every byte counted is no file when the file has gone with its
  // folder, or was removed as the download failed.
  bool whole = v.total >= 0 && v.completed >= v.total && !v.cancelled && onDisk(v.file);
  gtk_label_set_text(GTK_LABEL(row->counts),
                     (whole ? "Загружено · " + megabytes(v.completed, region()) + " МБ"
                            : std::string(v.cancelled ? "Отменено" : "Прервано"))
                         .c_str());
}

// The Dock's Downloads stack hears of a finished file: its row shows the file's own name.
void Platform::distributedNotification(const std::string& name, const std::string& object) {
  if (name != "com.apple.DownloadFileFinished") return;
  std::string dir = folderOf(object);
  for (auto it = allRows().rbegin(); it != allRows().rend(); ++it)
    if ((*it)->ended && folderOf((*it)->file) == dir) {
      gtk_label_set_text(GTK_LABEL((*it)->name), baseName(object).c_str());
      (*it)->file = object;
      return;
    }
}

std::string megabytes(int64_t bytes, const std::string& language) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / 1e6);
  std::string text = buf;
  // The C form's point becomes the language's own decimal mark, where its locale is installed.
  if (language.size() != 2) return text;
  std::string name = language + "_";
  for (char c : language)
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  locale_t numbers = newlocale(LC_NUMERIC_MASK, (name + ".UTF-8").c_str(), nullptr);
  if (!numbers) return text;
  std::string mark = nl_langinfo_l(RADIXCHAR, numbers);
  freelocale(numbers);
  if (auto dot = text.find('.'); dot != std::string::npos && !mark.empty())
    text.replace(dot, 1, mark);
  return text;
}

std::vector<std::string> finderLines() {
  std::vector<std::string> out;
  for (Row* r : allRows())
    out.push_back(std::string(gtk_label_get_text(GTK_LABEL(r->name))) + " (" +
                  gtk_label_get_text(GTK_LABEL(r->folder)) + ") — " +
                  gtk_label_get_text(GTK_LABEL(r->counts)));
  return out;
}

std::vector<int> finderPlace() {
  if (!window || !gtk_widget_get_mapped(window)) return {};
  GdkRectangle frame, area = workArea();
  gdk_window_get_frame_extents(gtk_widget_get_window(window), &frame);
  return {frame.x, frame.y, frame.width, frame.height, area.x, area.y, area.width, area.height};
}

bool clickFinderCancel(const std::string& name) {
  for (auto& [p, row] : rows())
    if (baseName(row->file) == name && gtk_widget_get_sensitive(row->cancel)) {
      gtk_button_clicked(GTK_BUTTON(row->cancel));
      return true;
    }
  return false;
}

} // namespace standin::platform
