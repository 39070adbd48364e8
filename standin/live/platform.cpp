// The live world's start and its loop: GTK on the main thread, the stand-in's run loop turning
// GLib's main context between its own events.
#include "standin/live/platform.h"
#include "standin/appkit/appkit.h"

#include <glib-unix.h>
#include <signal.h>

namespace standin::platform {

void Platform::iterate(double maxWait) {
  // A timeout source bounds the wait; it is dropped whether or not it fired.
  GSource* timeout = nullptr;
  if (maxWait > 0) {
    auto ms = static_cast<guint>(maxWait * 1000.0 + 0.999);
    timeout = g_timeout_source_new(ms);
    g_source_set_callback(
        timeout, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(timeout, nullptr);
  }
  g_main_context_iteration(nullptr, maxWait != 0 ? TRUE : FALSE);
  if (timeout) {
    g_source_destroy(timeout);
    g_source_unref(timeout);
  }
}

void Platform::wake() {
  g_main_context_wakeup(nullptr);
}

std::string textOrEmpty(id string) {
  return string ? bridge::text(string) : std::string();
}

namespace {

// The session ending (SIGTERM, or Ctrl-C in a terminal) is the person quitting.
gboolean quitOnSignal(gpointer) {
  EventPool pool;
  personQuits();
  return G_SOURCE_REMOVE;
}

} // namespace
} // namespace standin::platform

extern "C" __attribute__((visibility("default"))) standin::Live* tesseraLiveStart() {
  using namespace standin;
  // Without a session bus GTK's settings cannot be stored; they stay in memory for the run.
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
  if (!gtk_init_check(nullptr, nullptr))
    fail("the live world needs a display: set DISPLAY, or run under xvfb-run");
  // There is no Touch ID on this machine.
  world().biometrics(false);
  g_unix_signal_add(SIGTERM, platform::quitOnSignal, nullptr);
  g_unix_signal_add(SIGINT, platform::quitOnSignal, nullptr);
  platform::startDiscovery();
  return new platform::Platform;
}
