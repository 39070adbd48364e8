// SecTrust and SecCertificate as Core Foundation objects: objects of the runtime that answer
// retain and release, and the C functions that read them. Strict as Security is: a function given
// something that is not its object stops the process, as CF's type check would.
#include "standin/foundation/error.h"
#include "standin/foundation/strings.h"
#include "standin/security/security.h"

namespace standin::security {
namespace {

struct CertificateState : Object {
  std::string der;
};

struct TrustState : Object {
  std::string host;
  std::vector<Ref> chain;
  bool systemTrusts = false;
  bool evaluated = false;
};

TrustState& trustOf(id trust, const char* function) {
  if (!trust) fail(std::string(function) + " of NULL (the trust is nonnull)");
  auto* t = dynamic_cast<TrustState*>(objectOf(trust));
  if (!t) fail(std::string(function) + " of an object that is not a SecTrustRef");
  return *t;
}

__attribute__((constructor)) void registerSecurity() {
  ClassDef("__SecTrust", "NSObject", [] { return new TrustState; }).done();
  ClassDef("__SecCertificate", "NSObject", [] { return new CertificateState; }).done();
}

} // namespace

id makeCertificate(const std::string& der) {
  id c = bridge::sendClass("__SecCertificate", "new");
  stateOf<CertificateState>(c).der = der;
  return autoreleaseObject(c);
}

id makeTrust(const std::string& host, const std::vector<std::string>& chain, bool systemTrusts) {
  if (chain.empty()) fail("a TLS connection presents at least its own certificate");
  id t = bridge::sendClass("__SecTrust", "new");
  auto& s = stateOf<TrustState>(t);
  s.host = host;
  for (auto& der : chain)
    s.chain.emplace_back(makeCertificate(der));
  s.systemTrusts = systemTrusts;
  return autoreleaseObject(t);
}

const std::string& presented(id trust) {
  return stateOf<CertificateState>(trustOf(trust, "presented").chain.front().get()).der;
}

} // namespace standin::security

using namespace standin;
using namespace standin::security;

// The functions as SecTrust.h and SecCertificate.h declare them, with the C names the program
// looks up.
extern "C" {

// Evaluates the chain against the system's anchors and the person's trust settings. The error, when
// asked for and the trust fails, is the caller's to release (CF_RETURNS_RETAINED).
__attribute__((visibility("default"))) bool SecTrustEvaluateWithError(id trust, id* error) {
  auto& t = trustOf(trust, "SecTrustEvaluateWithError");
  t.evaluated = true;
  if (error) *error = nullptr;
  if (t.systemTrusts) return true;
  if (error)
    *error = bridge::send(
        makeError("NSOSStatusErrorDomain", -67843, "“" + t.host + "” certificate is not trusted"),
        "retain");
  return false;
}

__attribute__((visibility("default"))) NSInteger SecTrustGetCertificateCount(id trust) {
  return static_cast<NSInteger>(trustOf(trust, "SecTrustGetCertificateCount").chain.size());
}

// Not owned by the caller; NULL past the end of the chain.
__attribute__((visibility("default"))) id SecTrustGetCertificateAtIndex(id trust, NSInteger ix) {
  auto& t = trustOf(trust, "SecTrustGetCertificateAtIndex");
  if (ix < 0 || ix >= static_cast<NSInteger>(t.chain.size())) return nullptr;
  return t.chain[static_cast<size_t>(ix)].get();
}

// The DER bytes, owned by the caller (Copy rule).
__attribute__((visibility("default"))) id SecCertificateCopyData(id certificate) {
  if (!certificate) fail("SecCertificateCopyData of NULL (the certificate is nonnull)");
  auto* c = dynamic_cast<CertificateState*>(objectOf(certificate));
  if (!c) fail("SecCertificateCopyData of an object that is not a SecCertificateRef");
  return bridge::send(makeData(c->der), "retain");
}

} // extern "C"
