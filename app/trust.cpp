// The server's own certificate. A home server's name is signed by no authority the Mac trusts, so
// the program asks the person once, showing the certificate's fingerprint, pins the answer for
// that address, and never lets another certificate take its place without asking again. Every
// other host, and every other kind of challenge, is left to the system.
#include "address/address.h"
#include "app/alerts.h"
#include "app/fingerprint.h"
#include "app/handlers.h"
#include "app/names.h"

using namespace bridge;

namespace {

// NSURLSessionAuthChallengeDisposition (NSURLSession.h).
constexpr NSInteger NSURLSessionAuthChallengeUseCredential = 0;
constexpr NSInteger NSURLSessionAuthChallengePerformDefaultHandling = 1;
constexpr NSInteger NSURLSessionAuthChallengeCancelAuthenticationChallenge = 2;

enum class Verdict {
  system,  // not the program's business, or the system trusts it: the system decides
  pinned,  // the certificate the person trusted for this address
  refused, // refused since the server was last opened
  ask,     // no pin yet
  changed, // a pin, and another certificate
};

struct Judged {
  Verdict verdict = Verdict::system;
  id trust = nullptr;
  std::string fingerprint, pin;
};

// Whether the protection space is the current server's own: its host and port, in the form the
// engine writes hosts, are the server address's (443 being the address without a port).
bool forServer(id space) {
  std::string server = address::canonicalHost(address::hostOf(state.serverURL));
  std::string host = text(send(space, "host"));
  if (server.empty() || host.empty()) return false;
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  std::string spaceHost =
      address::canonicalHost(host + ":" + std::to_string(send<NSInteger>(space, "port")));
  return spaceHost == server;
}

// The SHA-256 of the DER bytes of the certificate the server presented (the first of the trust's
// chain), as 64 lowercase hex digits; empty when the system cannot say.
std::string leafFingerprint(id trust) {
  auto count = cFunction<security::GetCertificateCount>("SecTrustGetCertificateCount");
  auto at = cFunction<security::GetCertificateAtIndex>("SecTrustGetCertificateAtIndex");
  auto copyData = cFunction<security::CopyData>("SecCertificateCopyData");
  if (!count || !at || !copyData || count(trust) < 1) return {};
  id certificate = at(trust, 0);
  id der = certificate ? copyData(certificate) : nullptr;
  if (!der) return {};
  auto* bytes = static_cast<const char*>(send<const void*>(der, "bytes"));
  NSUInteger length = send<NSUInteger>(der, "length");
  std::string hex = bytes ? hexDigest(sha256({bytes, length})) : std::string();
  send<void>(der, "release");
  return hex;
}

std::string pinKey() {
  return keys::trustedCertificate + state.serverURL;
}

Judged judge(id challenge) {
  Judged j;
  id space = send(challenge, "protectionSpace");
  if (!yes(send(space, "authenticationMethod"),
           "isEqualToString:", constant("NSURLAuthenticationMethodServerTrust")))
    return j;
  if (!forServer(space)) return j;
  j.trust = send(space, "serverTrust");
  auto evaluate = cFunction<security::EvaluateWithError>("SecTrustEvaluateWithError");
  if (!j.trust || !evaluate || evaluate(j.trust, nullptr)) return j;
  j.fingerprint = leafFingerprint(j.trust);
  if (j.fingerprint.empty()) return j;
  j.pin = text(send(state.defaults, "stringForKey:", str(pinKey())));
  j.verdict = j.pin == j.fingerprint                              ? Verdict::pinned
              : state.refusedCertificates.contains(j.fingerprint) ? Verdict::refused
              : j.pin.empty()                                     ? Verdict::ask
                                                                  : Verdict::changed;
  return j;
}

void answer(Block handler, NSInteger disposition, id credential = nullptr) {
  callBlock(handler, disposition, credential);
}

void useTrust(Block handler, id trust) {
  answer(handler, NSURLSessionAuthChallengeUseCredential,
         sendClass("NSURLCredential", "credentialForTrust:", trust));
}

// Puts the question to the person; Return answers "Не доверять", and only the second button
// trusts.
bool trusted(const Judged& j) {
  std::string host = address::shownHost(state.serverURL, true);
  std::string now = "SHA-256: " + shownFingerprint(j.fingerprint);
  id question =
      j.verdict == Verdict::changed
          ? alert("Сертификат сервера изменился",
                  "«" + host +
                      "» предъявил не тот сертификат, которому вы доверились раньше. Так бывает "
                      "после замены сертификата на сервере — или если кто-то выдаёт себя за "
                      "него.\n\nРаньше: SHA-256 " +
                      address::shownText(shownFingerprint(j.pin)) + "\nСейчас: SHA-256 " +
                      shownFingerprint(j.fingerprint),
                  {"Не доверять", "Доверять новому"})
          : alert("Не удаётся проверить сертификат сервера",
                  "Mac не может подтвердить подлинность «" + host +
                      "»: сертификат сервера не выдан доверенным центром. Если это ваш сервер "
                      "Tessera, сверьте отпечаток с тем, что показывает сам сервер, и доверяйте, "
                      "только если они совпадают.\n\n" +
                      now,
                  {"Не доверять", "Доверять"});
  return send<NSInteger>(question, "runModal") == NSAlertSecondButtonReturn;
}

// Answers a challenge whose verdict is known, asking the person when it is theirs to decide.
void settle(const Judged& j, Block handler) {
  switch (j.verdict) {
  case Verdict::system:
    answer(handler, NSURLSessionAuthChallengePerformDefaultHandling);
    return;
  case Verdict::pinned:
    useTrust(handler, j.trust);
    return;
  case Verdict::refused:
    answer(handler, NSURLSessionAuthChallengeCancelAuthenticationChallenge);
    return;
  case Verdict::ask:
  case Verdict::changed:
    break;
  }
  if (trusted(j)) {
    send<void>(state.defaults, "setObject:forKey:", str(j.fingerprint), str(pinKey()));
    useTrust(handler, j.trust);
  } else {
    state.refusedCertificates.insert(j.fingerprint);
    answer(handler, NSURLSessionAuthChallengeCancelAuthenticationChallenge);
  }
}

bool asks(const Judged& j) {
  return j.verdict == Verdict::ask || j.verdict == Verdict::changed;
}

} // namespace

void challenged(id challenge, Block handler) {
  Judged j = judge(challenge);
  if (!asks(j)) {
    settle(j, handler);
    return;
  }
  // One question at a time: a challenge that comes while it is on screen waits for its answer,
  // which the pin or the refusal then carries.
  if (state.trustAsking) {
    state.trustWaiting.push_back({send(challenge, "retain"), copyBlock(handler)});
    return;
  }
  state.trustAsking = true;
  settle(j, handler);
  while (!state.trustWaiting.empty()) {
    AppState::WaitingChallenge waiting = state.trustWaiting.front();
    state.trustWaiting.erase(state.trustWaiting.begin());
    settle(judge(waiting.challenge), waiting.handler);
    releaseBlock(waiting.handler);
    send<void>(waiting.challenge, "release");
  }
  state.trustAsking = false;
}
