// C functions of the platform's frameworks, reached as their classes are: the framework loaded by
// path at start, each function looked up by its name when it is called, typed once here as
// Apple's headers declare it. A function the running system does not have is null, and the
// program then answers as it would without it.
#pragma once

#include "bridge/runtime.h"
#include "bridge/types.h"

#include <dlfcn.h>

namespace bridge {

// The named function or datum of a loaded framework as `T`; null when the system has none.
template <class T> T function(const char* name) {
  return reinterpret_cast<T>(dlsym(RTLD_DEFAULT, name));
}

// The function a loaded framework exports as `name`, typed as F; null when none does.
template <class F> F* cFunction(const char* name) {
  return function<F*>(name);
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

// Security.framework (SecTrust.h, SecCertificate.h). Its objects are Core Foundation objects,
// which are objects of the runtime: a CFDataRef answers NSData's messages and is released with
// `release`. CFIndex is a signed word; bool is C's.
namespace security {
// bool SecTrustEvaluateWithError(SecTrustRef, CFErrorRef _Nullable *): macOS 10.14
using EvaluateWithError = bool(id trust, id* error);
// CFIndex SecTrustGetCertificateCount(SecTrustRef): macOS 10.0
using GetCertificateCount = NSInteger(id trust);
// SecCertificateRef SecTrustGetCertificateAtIndex(SecTrustRef, CFIndex), not owned: macOS 10.7,
// deprecated from 12.0 for SecTrustCopyCertificateChain, which 11 lacks
using GetCertificateAtIndex = id(id trust, NSInteger index);
// CFDataRef SecCertificateCopyData(SecCertificateRef), owned, the DER bytes: macOS 10.6
using CopyData = id(id certificate);
} // namespace security

} // namespace bridge
