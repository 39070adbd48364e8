// LAContext: Touch ID and the Mac's password. An evaluation is answered on a thread of the
// framework's own, never the main thread, and a context freed while its evaluation is pending ends
// that evaluation with a failure, as Apple's invalidation does. The scripted world says whether
// biometrics are usable and how the person ends each evaluation.
#include "standin/foundation/error.h"
#include "standin/foundation/live.h"
#include "standin/foundation/runloop.h"
#include "standin/foundation/strings.h"
#include "standin/foundation/world.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

namespace standin {
namespace {

// LAPolicy
constexpr NSInteger biometricsOnly = 1;
constexpr NSInteger ownerAuthentication = 2;

// Codes of LAErrorDomain.
constexpr NSInteger authenticationFailed = -1;
constexpr NSInteger userCancel = -2;
constexpr NSInteger userFallback = -3;
constexpr NSInteger biometryNotAvailable = -6;
constexpr NSInteger biometryLockout = -8;
constexpr NSInteger appCancel = -9;

// The Mac's biometry, one for every context and every launch: five failed touches in a row lock
// it out until the account password has been given (an owner evaluation that succeeds); a
// matching touch starts the count again. The count is the system's, so it is kept in the user's
// folder of the stand-in, beside the defaults. Touched on the main thread only.
constexpr int touchesBeforeLockout = 5;

std::string biometryFile() {
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.local/share/tessera-standin/biometry";
}

int& failedTouches() {
  static int count = [] {
    int n = 0;
    std::ifstream(biometryFile()) >> n;
    return n;
  }();
  return count;
}

void setFailedTouches(int n) {
  failedTouches() = n;
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(biometryFile()).parent_path(), ignored);
  std::ofstream(biometryFile()) << n << "\n";
}

bool lockedOut() {
  return failedTouches() >= touchesBeforeLockout;
}

using Auth = World::Authentication;

// One evaluation: decided once on the main thread (by the person, or by the context's end), then
// answered on its own thread.
struct Evaluation {
  std::mutex mutex;
  std::condition_variable changed;
  bool decided = false, replied = false, success = false;
  NSInteger code = 0;
  uint64_t answer = 0; // the person's scheduled answer

  bool isDecided() {
    std::lock_guard lock(mutex);
    return decided;
  }
  bool decide(bool ok, NSInteger c) {
    std::lock_guard lock(mutex);
    if (decided) return false;
    decided = true;
    success = ok;
    code = c;
    changed.notify_all();
    return true;
  }
  // The reply takes real time on the other thread; the virtual clock waits for it, so the
  // program sees the answer before anything the world does later.
  void awaitReply() {
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, std::chrono::seconds(20), [&] { return replied; }))
      fail("the reply block of an LAContext evaluation never returned");
  }
};

struct ContextState : Object {
  std::vector<std::weak_ptr<Evaluation>> evaluations;
  ~ContextState() override;
};

ContextState::~ContextState() {
  for (auto& weak : evaluations) {
    auto e = weak.lock();
    if (!e || !e->decide(false, appCancel)) continue;
    // Freeing the context invalidates it, and invalidation ends what is pending.
    auto drop = [e] {
      cancel(e->answer);
      world().log("authentication ends: its context was freed");
    };
    if (onMainThread()) {
      drop();
      e->awaitReply();
    } else {
      postToMain(drop);
    }
  }
}

void checkPolicy(NSInteger policy, const char* what) {
  if (policy != biometricsOnly && policy != ownerAuthentication)
    fail(std::string(what) + " with policy " + std::to_string(policy) +
         ", which this Mac does not model");
}

bool touchUsable() {
  return world().biometricsAvailable() && !lockedOut();
}

bool canUse(NSInteger policy) {
  // Every Mac account has a password; Touch ID may be missing, not set up or locked out.
  return policy == ownerAuthentication || touchUsable();
}

// Why policy 1 cannot be evaluated.
NSInteger whyNoTouch() {
  return world().biometricsAvailable() ? biometryLockout : biometryNotAvailable;
}

id laError(NSInteger code) {
  const char* what = code == userCancel             ? "Canceled by user."
                     : code == userFallback         ? "Fallback authentication mechanism selected."
                     : code == biometryNotAvailable ? "Biometry is not available."
                     : code == biometryLockout      ? "Biometry is locked out."
                     : code == appCancel            ? "The context was invalidated."
                                                    : "Authentication failed.";
  return makeError("com.apple.LocalAuthentication", code, what);
}

BOOL canEvaluate(id, SEL, NSInteger policy, void* error) {
  checkPolicy(policy, "-[LAContext canEvaluatePolicy:error:]");
  bool ok = canUse(policy);
  world().log("can evaluate policy " + std::to_string(policy) + ": " + (ok ? "yes" : "no"));
  if (!ok && error) *static_cast<id*>(error) = laError(whyNoTouch());
  return ok ? YES : NO;
}

// Counts a touch at the sensor; answers whether it has just locked biometry out.
bool touched(bool matched) {
  if (matched) {
    if (failedTouches() != 0) setFailedTouches(0);
    return false;
  }
  setFailedTouches(failedTouches() + 1);
  world().log("touch not recognised (" + std::to_string(failedTouches()) + " in a row)");
  return lockedOut();
}

void passwordGiven() {
  if (failedTouches() != 0) setFailedTouches(0);
}

// Answers on the evaluation's own thread once it is decided, then drops the block there.
void replyWhenDecided(std::shared_ptr<Evaluation> e, std::shared_ptr<KeptBlock> reply) {
  {
    std::unique_lock lock(e->mutex);
    e->changed.wait(lock, [&] { return e->decided; });
  }
  pushPool();
  id error = e->success ? nullptr : laError(e->code);
  Block b = reply->get();
  if constexpr (bridge::checkedSends)
    bridge::checkBlockCall(b, bridge::blockEncodingOf<void, BOOL, id>());
  reinterpret_cast<void (*)(Block, BOOL, id)>(b->invoke)(b, e->success ? YES : NO, error);
  popPool();
  reply.reset();
  {
    std::lock_guard lock(e->mutex);
    e->replied = true;
    e->changed.notify_all();
  }
  endExternal();
}

void evaluate(id self, SEL, NSInteger policy, id reason, Block reply) {
  const char* what = "-[LAContext evaluatePolicy:localizedReason:reply:]";
  checkPolicy(policy, what);
  if (!reply) fail(std::string(what) + " with a nil reply block");
  if (!reason || textOf(reason).empty())
    fail(std::string(what) + ": a non-empty localizedReason must be provided");
  std::string because = textOf(reason);
  world().log("authentication: policy " + std::to_string(policy) + " — " + because);

  auto e = std::make_shared<Evaluation>();
  stateOf<ContextState>(self).evaluations.push_back(e);
  auto kept = std::make_shared<KeptBlock>(reply);
  beginExternal();
  std::thread(replyWhenDecided, e, kept).detach();

  // Without usable biometrics policy 1 fails at once, with no dialog for the person to answer.
  Auth how = Auth::Fails;
  double after = 0;
  bool unavailable = !canUse(policy);
  NSInteger noTouch = whyNoTouch();
  if (Live* l = live(); l && !unavailable) {
    auto end = [e](bool ok, NSInteger code, const char* line) {
      if (!e->decide(ok, code)) return;
      world().log(line);
      e->awaitReply();
    };
    // The person types the account password into a dialog of the system's.
    auto askPassword = [e, because, l, end] {
      l->askPassword(because, [e, end](bool ok, bool cancelled) {
        if (ok) passwordGiven();
        end(ok,
            ok          ? 0
            : cancelled ? userCancel
                        : authenticationFailed,
            ok          ? "authentication succeeds"
            : cancelled ? "authentication cancelled"
                        : "authentication fails");
      });
    };
    // Where the Mac has Touch ID its prompt comes first; the password is the fallback it offers,
    // which policy 1 does not admit (the evaluation ends with LAErrorUserFallback).
    auto ask = [e, because, l, policy, end, askPassword] {
      if (!touchUsable()) return askPassword();
      bool admitsPassword = policy == ownerAuthentication;
      l->askTouch(because, admitsPassword, [e, admitsPassword, end, askPassword](Live::Touch t) {
        if (e->isDecided()) return true; // ended meanwhile: the context was freed
        switch (t) {
        case Live::Touch::matched:
          touched(true);
          end(true, 0, "authentication succeeds");
          return true;
        case Live::Touch::unmatched:
          if (!touched(false)) return false; // the prompt stays for another try
          end(false, biometryLockout, "authentication fails: biometry locked out");
          return true;
        case Live::Touch::cancelled:
          end(false, userCancel, "authentication cancelled");
          return true;
        case Live::Touch::password:
          if (admitsPassword)
            askPassword();
          else
            end(false, userFallback, "authentication fails: the person asked for the password");
          return true;
        }
        return true;
      });
    };
    if (onMainThread())
      ask();
    else
      postToMain(ask);
    return;
  }
  if (!unavailable && !world().takeAuthentication(how, after))
    fail("nobody answers the authentication \"" + because + "\"");
  auto answer = [e, how, unavailable, noTouch, policy] {
    if (e->isDecided()) return;
    bool ok = !unavailable && how == Auth::Succeeds;
    NSInteger code = unavailable              ? noTouch
                     : how == Auth::Cancelled ? userCancel
                                              : authenticationFailed;
    // A scripted failure of policy 1 is a finger the sensor did not know.
    if (!unavailable && policy == biometricsOnly && how != Auth::Cancelled && touched(ok))
      code = biometryLockout;
    if (ok && policy == ownerAuthentication) passwordGiven();
    if (!e->decide(ok, ok ? 0 : code)) return;
    world().log(unavailable ? (noTouch == biometryLockout ? "authentication fails: locked out"
                                                          : "authentication fails: no biometrics")
                : ok        ? "authentication succeeds"
                : code == biometryLockout ? "authentication fails: biometry locked out"
                : how == Auth::Cancelled  ? "authentication cancelled"
                                          : "authentication fails");
    e->awaitReply();
  };
  // The system's dialog is another process: the person answers it whatever the app's loop does.
  if (onMainThread())
    e->answer = schedule(now() + after, CommonModes, answer, Keep::Script);
  else
    postToMain([e, answer, after] {
      e->answer = schedule(now() + after, CommonModes, answer, Keep::Script);
    });
}

__attribute__((constructor)) void registerContext() {
  ClassDef("LAContext", "NSObject", [] { return new ContextState; })
      .method("canEvaluatePolicy:error:", canEvaluate)
      .method("evaluatePolicy:localizedReason:reply:", evaluate)
      .done();
}

} // namespace
} // namespace standin
