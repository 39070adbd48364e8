// The live world's start and its loop: GTK on the main thread, the stand-in's run loop turning
// GLib's main context between its own events.
#include "standin/live/platform.h"
#include "standin/appkit/appkit.h"
#include "standin/foundation/defaults.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <glib-unix.h>
#include <locale.h>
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

// A bundle localised only in its development region runs in that language whatever the person's
// own: AppKit's and WebKit's texts come in it. So do GTK's and the engine's here (the file
// chooser, error pages, context menus), where the region's locale is installed. Numbers keep the
// C form, which the stand-in's own formatting relies on.
void speakDevelopmentRegion() {
  std::string lang = bundleSetting("CFBundleDevelopmentRegion");
  if (lang.size() != 2) return;
  std::string name = lang + "_";
  for (char c : lang)
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  name += ".UTF-8";
  locale_t probe = newlocale(LC_MESSAGES_MASK, name.c_str(), nullptr);
  if (!probe) {
    std::fprintf(stderr,
                 "tessera: the locale %s is not installed (scripts/setup.sh makes it); "
                 "GTK and the engine speak the system's language\n",
                 name.c_str());
    return;
  }
  freelocale(probe);
  if (const char* all = g_getenv("LC_ALL")) {
    if (!g_getenv("LANG")) g_setenv("LANG", all, TRUE);
    g_unsetenv("LC_ALL");
  }
  for (const char* category : {"LC_CTYPE", "LC_MESSAGES", "LC_TIME", "LC_COLLATE"})
    g_setenv(category, name.c_str(), TRUE);
  g_setenv("LANGUAGE", lang.c_str(), TRUE);
}

} // namespace
} // namespace standin::platform

extern "C" __attribute__((visibility("default"))) standin::Live* tesseraLiveStart() {
  using namespace standin;
  // Without a session bus GTK's settings cannot be stored; they stay in memory for the run.
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
  platform::speakDevelopmentRegion();
  if (!gtk_init_check(nullptr, nullptr))
    fail("the live world needs a display: set DISPLAY, or run under xvfb-run");
  // The live world runs for days: it keeps the zombies of the latest frees only.
  keepZombies(4096);
  // Touch ID only where the world's switch says this machine plays a Mac that has it.
  world().biometrics(platform::touchID());
  // The Local Network privilege this Mac has given the app: denied where the switch says so.
  if (platform::localNetworkDenied()) world().localNetwork(World::LocalNetwork::Denied);
  g_unix_signal_add(SIGTERM, platform::quitOnSignal, nullptr);
  g_unix_signal_add(SIGINT, platform::quitOnSignal, nullptr);
  g_unix_signal_add(SIGUSR2, platform::reportCounts, nullptr);
  platform::startDiscovery();
  return new platform::Platform;
}
