// C functions of the system's frameworks, reached like their classes: looked up by name among the
// frameworks start-up loaded, typed once here, and nil where the running system predates them so
// that the program answers as it did before them.
#pragma once

#include <dlfcn.h>

namespace bridge {

// The named function or datum of a loaded framework as `T`; nil when the system has none.
template <class T> T function(const char* name) {
  return reinterpret_cast<T>(dlsym(RTLD_DEFAULT, name));
}

// The Network framework's connection and path calls (macOS 10.14, the unsatisfied reason 11.0).
// Its objects are plain pointers here, counted with nw_release.
namespace nw {
using Object = void*;
using EndpointCreateHost = Object (*)(const char* host, const char* port);
using ParametersCreateSecureTCP = Object (*)(void* configureTLS, void* configureTCP);
using ConnectionCreate = Object (*)(Object endpoint, Object parameters);
using ConnectionSetQueue = void (*)(Object connection, void* queue);
using ConnectionSetStateChangedHandler = void (*)(Object connection, struct BlockRecord* handler);
using ConnectionStart = void (*)(Object connection);
using ConnectionCopyCurrentPath = Object (*)(Object connection);
using PathGetUnsatisfiedReason = int (*)(Object path);
using ConnectionCancel = void (*)(Object connection);
using Release = void (*)(Object object);

// nw_connection_state_t and nw_path_unsatisfied_reason_t values.
constexpr int stateInvalid = 0;
constexpr int statePreparing = 2;
constexpr int unsatisfiedLocalNetworkDenied = 3;
} // namespace nw

} // namespace bridge
