// A server's trust as the stand-in puts it to a delegate, and Security's C functions: the answers
// WebKit takes, and the ones it does not, which stop the process as WebKit's checks would.
#include "bridge/bridge.h"
#include "standin/foundation/object.h"
#include "standin/security/security.h"
#include "standin/webkit/webkit.h"

#include <gtest/gtest.h>

#include <optional>

namespace trust_standin_test {

using namespace bridge;
using standin::TrustOutcome;

extern "C" {
bool SecTrustEvaluateWithError(id trust, id* error);
NSInteger SecTrustGetCertificateCount(id trust);
id SecTrustGetCertificateAtIndex(id trust, NSInteger ix);
id SecCertificateCopyData(id certificate);
}

namespace {

const char* const challengeSelector =
    "webView:didReceiveAuthenticationChallenge:completionHandler:";

// How the delegate answers the next challenge.
enum class Answer { credential, defaultHandling, cancel, twice, never, noCredential, otherTrust };
Answer answer = Answer::credential;

void challenged(id, SEL, id, id challenge, Block handler) {
  id trust = send(send(challenge, "protectionSpace"), "serverTrust");
  id credential = sendClass("NSURLCredential", "credentialForTrust:", trust);
  switch (answer) {
  case Answer::credential:
    callBlock(handler, NSInteger{0}, credential);
    break;
  case Answer::defaultHandling:
    callBlock(handler, NSInteger{1}, static_cast<id>(nullptr));
    break;
  case Answer::cancel:
    callBlock(handler, NSInteger{2}, static_cast<id>(nullptr));
    break;
  case Answer::twice:
    callBlock(handler, NSInteger{2}, static_cast<id>(nullptr));
    callBlock(handler, NSInteger{2}, static_cast<id>(nullptr));
    break;
  case Answer::never:
    break;
  case Answer::noCredential:
    callBlock(handler, NSInteger{0}, static_cast<id>(nullptr));
    break;
  case Answer::otherTrust:
    callBlock(handler, NSInteger{0},
              sendClass("NSURLCredential", "credentialForTrust:",
                        standin::security::makeTrust("other", {"other"}, false)));
    break;
  }
}

id delegate() {
  static id d = [] {
    std::string error;
    Class cls =
        registerClass("TrustAnswerer", "NSObject", {method(challengeSelector, challenged)}, error);
    return send(reinterpret_cast<id>(cls), "new");
  }();
  return d;
}

TrustOutcome ask(Answer a, bool systemTrusts = false) {
  answer = a;
  std::optional<TrustOutcome> outcome;
  standin::pushPool();
  id trust = standin::security::makeTrust("tessera.local", {"leaf", "root"}, systemTrusts);
  standin::askServerTrust(delegate(), challengeSelector, nullptr, "tessera.local", 443, trust, true,
                          [&](TrustOutcome o) { outcome = o; });
  standin::popPool();
  EXPECT_TRUE(outcome.has_value());
  return outcome.value_or(TrustOutcome::cancelled);
}

TEST(TrustStandin, TheAnswersWebKitTakes) {
  EXPECT_EQ(ask(Answer::credential), TrustOutcome::proceed);
  EXPECT_EQ(ask(Answer::defaultHandling), TrustOutcome::untrusted);
  EXPECT_EQ(ask(Answer::defaultHandling, true), TrustOutcome::proceed);
  EXPECT_EQ(ask(Answer::cancel), TrustOutcome::cancelled);
}

TEST(TrustStandinDeathTest, TheAnswersItDoesNot) {
  EXPECT_DEATH(ask(Answer::twice), "was called twice");
  EXPECT_DEATH(ask(Answer::never), "was never called");
  EXPECT_DEATH(ask(Answer::noCredential), "with no credential for a server trust");
  EXPECT_DEATH(ask(Answer::otherTrust), "a credential not made for its trust");
}

TEST(TrustStandin, SecurityFunctions) {
  standin::pushPool();
  id trust = standin::security::makeTrust("tessera.local", {"leaf", "root"}, false);
  EXPECT_FALSE(SecTrustEvaluateWithError(trust, nullptr));
  id error = nullptr;
  EXPECT_FALSE(SecTrustEvaluateWithError(trust, &error));
  ASSERT_NE(error, nullptr); // the caller's, to release
  send<void>(error, "release");
  EXPECT_EQ(SecTrustGetCertificateCount(trust), 2);
  EXPECT_EQ(SecTrustGetCertificateAtIndex(trust, 2), nullptr);
  id der = SecCertificateCopyData(SecTrustGetCertificateAtIndex(trust, 0));
  EXPECT_EQ(std::string(static_cast<const char*>(send<const void*>(der, "bytes")),
                        send<NSUInteger>(der, "length")),
            "leaf");
  send<void>(der, "release"); // copied: the caller's
  EXPECT_TRUE(SecTrustEvaluateWithError(
      standin::security::makeTrust("tessera.local", {"leaf"}, true), nullptr));
  standin::popPool();
  EXPECT_DEATH(SecTrustGetCertificateCount(makeObj("NSObject")), "not a SecTrustRef");
}

} // namespace

} // namespace trust_standin_test
