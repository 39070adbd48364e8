// The Network framework's C interface, as far as the program asks it about a connection's path:
// endpoints, TCP parameters, a connection started on the main queue, its state and its current
// path. Objects are counted like the framework's (each create or copy gives one reference, given
// back with nw_release). A started connection keeps itself until it is cancelled, and its state
// handler hears `cancelled` last, after which the handler is released.
#include "bridge/bridge.h"
#include "standin/foundation/localnet.h"
#include "standin/foundation/object.h"
#include "standin/foundation/runloop.h"
#include "standin/foundation/world.h"

#include <string>

namespace standin {
namespace {

struct NwObject {
  int refs = 1;
  virtual ~NwObject() = default;
};

struct Endpoint : NwObject {
  std::string host, port;
};
struct Parameters : NwObject {};
struct Path : NwObject {
  int status = 0; // nw_path_status_t: invalid 0, satisfied 1, unsatisfied 2, satisfiable 3
  int reason = 0; // nw_path_unsatisfied_reason_t: not available 0 … local network denied 3
};

enum State { invalid = 0, waiting = 1, preparing = 2, ready = 3, failed = 4, cancelled = 5 };

struct Connection : NwObject {
  Endpoint* endpoint = nullptr;
  bool queued = false, started = false, over = false;
  bridge::Block handler = nullptr;
  Path* path = nullptr;
  ~Connection() override;
};

void retain(NwObject* o) {
  o->refs++;
}
void release(NwObject* o) {
  if (o && --o->refs == 0) delete o;
}

Connection::~Connection() {
  release(endpoint);
  release(path);
  if (handler) bridge::releaseBlock(handler);
}

template <class T> T* as(void* object, const char* function) {
  auto* o = dynamic_cast<T*>(static_cast<NwObject*>(object));
  if (!o) fail(std::string(function) + ": not an object of the kind it takes");
  return o;
}

// The main queue is drained by the main run loop in its common modes.
void onMainQueue(Connection* c, int state) {
  retain(c);
  schedule(
      now(), CommonModes,
      [c, state] {
        if (c->handler && !(c->over && state != cancelled))
          bridge::callBlock(c->handler, state, static_cast<void*>(nullptr));
        if (state == cancelled) {
          if (c->handler) bridge::releaseBlock(c->handler);
          c->handler = nullptr;
          release(c); // the started connection's hold on itself
        }
        release(c);
      },
      Keep::Alive);
}

} // namespace
} // namespace standin

using namespace standin;

// The data the framework exports, defined in a linkage block: GCC refuses an initialised
// `extern "C"` declaration.
extern "C" {
// Stands for libdispatch's main queue object, which Linux has not: nw_connection_set_queue takes
// only this one.
__attribute__((visibility("default"))) struct { long unused; } _dispatch_main_q = {0};

// NW_PARAMETERS_DISABLE_PROTOCOL and NW_PARAMETERS_DEFAULT_CONFIGURATION: the framework exports
// them as blocks; only their identity is looked at.
__attribute__((visibility("default"))) void* _nw_parameters_configure_protocol_disable =
    &_nw_parameters_configure_protocol_disable;
__attribute__((
    visibility("default"))) void* _nw_parameters_configure_protocol_default_configuration =
    &_nw_parameters_configure_protocol_default_configuration;
}

extern "C" __attribute__((visibility("default"))) void* nw_endpoint_create_host(const char* host,
                                                                                const char* port) {
  if (!host || !port) fail("nw_endpoint_create_host: a NULL host or port");
  auto* e = new Endpoint;
  e->host = host;
  e->port = port;
  return static_cast<NwObject*>(e);
}

extern "C" __attribute__((visibility("default"))) void* nw_parameters_create_secure_tcp(void* tls,
                                                                                        void* tcp) {
  if (tls != &_nw_parameters_configure_protocol_disable &&
      tls != &_nw_parameters_configure_protocol_default_configuration)
    fail("nw_parameters_create_secure_tcp: a TLS configuration block the stand-in does not run");
  if (tcp != &_nw_parameters_configure_protocol_default_configuration)
    fail("nw_parameters_create_secure_tcp: TCP must have the default configuration");
  return static_cast<NwObject*>(new Parameters);
}

extern "C" __attribute__((visibility("default"))) void* nw_connection_create(void* endpoint,
                                                                             void* parameters) {
  as<Parameters>(parameters, "nw_connection_create");
  auto* c = new Connection;
  c->endpoint = as<Endpoint>(endpoint, "nw_connection_create");
  retain(c->endpoint);
  return static_cast<NwObject*>(c);
}

extern "C" __attribute__((visibility("default"))) void nw_connection_set_queue(void* connection,
                                                                               void* queue) {
  if (queue != &_dispatch_main_q) fail("nw_connection_set_queue: a queue nothing drains here");
  as<Connection>(connection, "nw_connection_set_queue")->queued = true;
}

extern "C" __attribute__((visibility("default"))) void
nw_connection_set_state_changed_handler(void* connection, bridge::Block handler) {
  auto* c = as<Connection>(connection, "nw_connection_set_state_changed_handler");
  if (c->started) fail("nw_connection_set_state_changed_handler after nw_connection_start");
  if (c->handler) bridge::releaseBlock(c->handler);
  c->handler = handler ? bridge::copyBlock(handler) : nullptr;
}

// The path is evaluated as the connection starts: offline nothing is available; a destination on
// the local network without the privilege is denied before any packet leaves; otherwise the path
// is satisfied and the connection prepares. It connects no further here.
extern "C" __attribute__((visibility("default"))) void nw_connection_start(void* connection) {
  requireMainThread("nw_connection_start");
  auto* c = as<Connection>(connection, "nw_connection_start");
  if (!c->queued) fail("nw_connection_start: no queue was set");
  if (c->started) return;
  c->started = true;
  retain(c);
  std::string refusal = connectionRefusal(c->endpoint->host);
  c->path = new Path;
  c->path->status = refusal.empty() ? 1 : 2;
  c->path->reason = refusal == "local network denied" ? 3 : 0;
  world().log("network: path to " + c->endpoint->host + ":" + c->endpoint->port + " " +
              (refusal.empty() ? "satisfied" : "unsatisfied, " + refusal));
  onMainQueue(c, refusal.empty() ? preparing : waiting);
}

extern "C" __attribute__((visibility("default"))) void*
nw_connection_copy_current_path(void* connection) {
  auto* c = as<Connection>(connection, "nw_connection_copy_current_path");
  if (!c->path) return nullptr;
  retain(c->path);
  return static_cast<NwObject*>(c->path);
}

extern "C" __attribute__((visibility("default"))) int nw_path_get_status(void* path) {
  return as<Path>(path, "nw_path_get_status")->status;
}

extern "C" __attribute__((visibility("default"))) int nw_path_get_unsatisfied_reason(void* path) {
  return as<Path>(path, "nw_path_get_unsatisfied_reason")->reason;
}

extern "C" __attribute__((visibility("default"))) void nw_connection_cancel(void* connection) {
  auto* c = as<Connection>(connection, "nw_connection_cancel");
  if (!c->started || c->over) return;
  c->over = true;
  onMainQueue(c, cancelled);
}

extern "C" __attribute__((visibility("default"))) void nw_release(void* object) {
  if (!object) fail("nw_release: NULL");
  release(static_cast<NwObject*>(object));
}
