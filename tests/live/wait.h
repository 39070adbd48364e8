// Waiting in the live world's run loop, for tests.
#pragma once

#include "standin/foundation/runloop.h"

#include <functional>
#include <gio/gio.h>

// Runs the loop until `done` holds or `seconds` have passed; answers whether it holds.
inline bool waitFor(const std::function<bool()>& done, double seconds = 15) {
  bool late = false;
  uint64_t timer =
      standin::schedule(standin::now() + seconds, standin::DefaultMode, [&] { late = true; });
  standin::runLoop(standin::DefaultMode, [&] { return done() || late; });
  standin::cancel(timer);
  return done();
}

// A port of this machine that nothing listens on, as a server that is off leaves it.
inline int freePort() {
  GSocketListener* l = g_socket_listener_new();
  int port = g_socket_listener_add_any_inet_port(l, nullptr, nullptr);
  g_object_unref(l);
  return port;
}
