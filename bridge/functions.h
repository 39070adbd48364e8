// C functions of the platform's frameworks, reached as their classes are: the framework loaded by
// path at start, each function looked up by its name when it is called, typed once here as
// Apple's headers declare it. A function the running system does not have is null, and the
// program then answers as it would without it.
#pragma once

#include "bridge/runtime.h"
#include "bridge/types.h"

#include <dlfcn.h>

namespace bridge {

// The function a loaded framework exports as `name`, typed as F; null when none does.
template <class F> F* cFunction(const char* name) {
  return reinterpret_cast<F*>(dlsym(RTLD_DEFAULT, name));
}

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
