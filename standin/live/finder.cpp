// What Finder and the Dock show of published progresses, in a window of their own beside the
// program's: each file being written with its percentage and bytes and a cancel button, and its
// end. The cancel reaches the progress as Finder's does, through -[NSProgress cancel].
#include "standin/foundation/progress.h"
#include "standin/live/platform.h"

#include <cstdio>
#include <map>
#include <string>

namespace standin::platform {
namespace {

struct Row {
  GtkWidget *name, *bar, *counts, *cancel;
  std::string file;
  bool ended = false;
};

GtkWidget* window = nullptr;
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

std::string megabytes(int64_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / 1e6);
  return buf;
}

void draw(Row& row, const ProgressView& v) {
  gtk_label_set_text(GTK_LABEL(row.name),
                     baseName(v.file.empty() ? "(без файла)" : v.file).c_str());
  std::string counts;
  if (v.total > 0) {
    double f = static_cast<double>(v.completed) / static_cast<double>(v.total);
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(row.bar), f > 1 ? 1 : f);
    counts = std::to_string(static_cast<int>(f * 100)) + " % · " + megabytes(v.completed) + " из " +
             megabytes(v.total) + " МБ";
  } else {
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(row.bar));
    counts = megabytes(v.completed) + " МБ";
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

void showWindow() {
  if (window) return;
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Finder — Загрузки");
  gtk_window_set_default_size(GTK_WINDOW(window), 460, 120);
  gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
  g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(list), 12);
  gtk_container_add(GTK_CONTAINER(window), list);
  gtk_widget_show_all(window);
}

} // namespace

void Platform::progressPublished(id progress) {
  showWindow();
  auto* row = new Row;
  GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  GtkWidget* text = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  row->name = gtk_label_new("");
  row->bar = gtk_progress_bar_new();
  row->counts = gtk_label_new("");
  row->cancel = gtk_button_new_with_label("✕");
  gtk_widget_set_tooltip_text(row->cancel, "Остановить");
  gtk_label_set_xalign(GTK_LABEL(row->name), 0);
  gtk_label_set_xalign(GTK_LABEL(row->counts), 0);
  gtk_box_pack_start(GTK_BOX(text), row->name, FALSE, FALSE, 0);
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
  bool whole = v.total >= 0 && v.completed >= v.total && !v.cancelled;
  gtk_label_set_text(GTK_LABEL(row->counts),
                     (whole ? "Загружено · " + megabytes(v.completed) + " МБ"
                            : std::string(v.cancelled ? "Отменено" : "Прервано"))
                         .c_str());
}

// The Dock's Downloads stack hears of a finished file: its row shows the file's own name.
void Platform::distributedNotification(const std::string& name, const std::string& object) {
  if (name != "com.apple.DownloadFileFinished") return;
  std::string dir = object.substr(0, object.rfind('/'));
  for (auto it = allRows().rbegin(); it != allRows().rend(); ++it)
    if ((*it)->ended && (*it)->file.substr(0, (*it)->file.rfind('/')) == dir) {
      gtk_label_set_text(GTK_LABEL((*it)->name), baseName(object).c_str());
      (*it)->file = object;
      return;
    }
}

std::vector<std::string> finderLines() {
  std::vector<std::string> out;
  for (Row* r : allRows())
    out.push_back(std::string(gtk_label_get_text(GTK_LABEL(r->name))) + " — " +
                  gtk_label_get_text(GTK_LABEL(r->counts)));
  return out;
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
