// What the live world holds, told on request (SIGUSR2: the engine takes SIGUSR1 for its collector)
// as one line on standard error, so that a long run can be watched from outside: the stand-in's
// live objects by class, what waits in its run loop, the engine's web views still alive, and the
// GTK windows and widgets, and malloc's bytes in use (what is held, apart from what the allocator
// keeps of freed memory).
#include "standin/live/platform.h"

#include <webkit2/webkit2.h>

#include <malloc.h>

#include <cstdio>

namespace standin::platform {
namespace {

int engineViews = 0; // made and not yet finalized

struct Widgets {
  int all = 0, web = 0;
};

void countWidget(GtkWidget* w, gpointer data) {
  auto* n = static_cast<Widgets*>(data);
  n->all++;
  if (WEBKIT_IS_WEB_VIEW(w)) n->web++;
  // forall, not foreach: a dialog's internal children count too.
  if (GTK_IS_CONTAINER(w)) gtk_container_forall(GTK_CONTAINER(w), countWidget, data);
}

} // namespace

void noteEngineView(GObject* web) {
  engineViews++;
  g_object_weak_ref(
      web, [](gpointer, GObject*) { engineViews--; }, nullptr);
}

gboolean reportCounts(gpointer) {
  Pending p = pending();
  Widgets widgets;
  int toplevels = 0;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) {
    toplevels++;
    countWidget(GTK_WIDGET(l->data), &widgets);
  }
  g_list_free(windows);
  std::string line =
      "tessera counts: repeating=" + std::to_string(p.repeating) +
      " oneshot=" + std::to_string(p.oneShot) + " engineViews=" + std::to_string(engineViews) +
      " toplevels=" + std::to_string(toplevels) + " widgets=" + std::to_string(widgets.all) +
      " webWidgets=" + std::to_string(widgets.web) + " zombies=" + std::to_string(zombieCount());
  struct mallinfo2 heap = mallinfo2();
  line += " heap=" + std::to_string(heap.uordblks + heap.hblkhd);
  int total = 0;
  std::string classes;
  for (auto& [name, n] : liveCounts()) {
    total += n;
    classes += " class:" + name + "=" + std::to_string(n);
  }
  std::fprintf(stderr, "%s objects=%d%s\n", line.c_str(), total, classes.c_str());
  std::fflush(stderr);
  return G_SOURCE_CONTINUE;
}

} // namespace standin::platform
