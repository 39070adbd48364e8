// A server's certificate put to a delegate, as WebKit puts it: every TLS connection's server trust
// goes to the navigation delegate (a download's connection to the download's delegate) when it has
// the method, and the connection goes on, fails or is cancelled by its answer. Both worlds ask
// through here, so they read the answers alike.
#include "standin/foundation/challenge.h"
#include "standin/foundation/handlers.h"
#include "standin/foundation/world.h"
#include "standin/security/security.h"
#include "standin/webkit/webkit.h"

extern "C" bool SecTrustEvaluateWithError(id trust, id* error);

namespace standin {
namespace {

// NSURLSessionAuthChallengeDisposition (NSURLSession.h).
enum : NSInteger { useCredential = 0, performDefault = 1, cancelChallenge = 2, rejectSpace = 3 };

const char* dispositionName(NSInteger d) {
  switch (d) {
  case useCredential:
    return "use credential";
  case performDefault:
    return "default handling";
  case cancelChallenge:
    return "cancel";
  case rejectSpace:
    return "reject protection space";
  default:
    fail("there is no NSURLSessionAuthChallengeDisposition " + std::to_string(d));
  }
}

TrustOutcome byTheSystem(id trust) {
  return SecTrustEvaluateWithError(trust, nullptr) ? TrustOutcome::proceed
                                                   : TrustOutcome::untrusted;
}

} // namespace

void askServerTrust(id delegate, const char* sel, id sender, const std::string& host,
                    NSInteger port, id trust, bool quiet, std::function<void(TrustOutcome)> done) {
  std::string where = host + ":" + std::to_string(port);
  if (!implements(delegate, sel)) {
    TrustOutcome o = byTheSystem(trust);
    if (!quiet) world().log("trust challenge " + where + ": nobody asked");
    done(o);
    return;
  }
  Ref keepTrust(trust);
  std::string what = std::string("-[") + object_getClassName(delegate) + " " + sel + "]";
  // Answered once, on the main thread, now or later: WebKit waits for it
  // (CompletionHandlerCallChecker).
  Block handler = onceHandler<NSInteger, id>(
      what, [done, keepTrust, where, quiet, what](NSInteger disposition, id credential) {
        requireMainThread(what.c_str());
        const char* name = dispositionName(disposition);
        TrustOutcome o = TrustOutcome::cancelled;
        if (disposition == useCredential) {
          // A server trust takes only a credential made for this very trust.
          if (!credential)
            fail(what + " answered \"use credential\" with no credential for a server trust");
          if (credentialTrust(credential) != keepTrust.get())
            fail(what + " answered a server trust with a credential not made for its trust");
          o = TrustOutcome::proceed;
        } else if (disposition == performDefault || disposition == rejectSpace) {
          o = byTheSystem(keepTrust.get());
        }
        if (!quiet) world().log("trust challenge " + where + ": " + name);
        done(o);
      });
  id challenge = makeServerTrustChallenge(host, port, trust);
  bridge::send<void>(delegate, sel, sender, challenge, handler);
  bridge::releaseBlock(handler); // a delegate that keeps it has copied it
}

} // namespace standin
