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
constexpr NSInteger biometryNotAvailable = -6;
constexpr NSInteger appCancel = -9;

using Auth = World::Authentication;

// One evaluation: decided once on the main thread (by the person, or by the context's end), then
// answered on its own thread.
struct Evaluation {
  std::mutex mutex;
  std::condition_variable changed;
  bool decided = false, replied = false, success = false;
  NSInteger code = 0;
  uint64_t answer = 0; // the person's scheduled answer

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

bool canUse(NSInteger policy) {
  // Every Mac account has a password; Touch ID may be missing, not set up or locked out.
  return policy == ownerAuthentication || world().biometricsAvailable();
}

id laError(NSInteger code) {
  const char* what = code == userCancel             ? "Canceled by user."
                     : code == biometryNotAvailable ? "Biometry is not available."
                     : code == appCancel            ? "The context was invalidated."
                                                    : "Authentication failed.";
  return makeError("com.apple.LocalAuthentication", code, what);
}

BOOL canEvaluate(id, SEL, NSInteger policy, void* error) {
  checkPolicy(policy, "-[LAContext canEvaluatePolicy:error:]");
  bool ok = canUse(policy);
  world().log("can evaluate policy " + std::to_string(policy) + ": " + (ok ? "yes" : "no"));
  if (!ok && error) *static_cast<id*>(error) = laError(biometryNotAvailable);
  return ok ? YES : NO;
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
  if (Live* l = live(); l && !unavailable) {
    // The person types the account password into a dialog of the system's.
    auto ask = [e, because, l] {
      l->askPassword(because, [e](bool ok, bool cancelled) {
        if (!e->decide(ok, ok ? 0 : cancelled ? userCancel : authenticationFailed)) return;
        world().log(ok          ? "authentication succeeds"
                    : cancelled ? "authentication cancelled"
                                : "authentication fails");
        e->awaitReply();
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
  auto answer = [e, how, unavailable] {
    bool ok = !unavailable && how == Auth::Succeeds;
    NSInteger code = unavailable              ? biometryNotAvailable
                     : how == Auth::Cancelled ? userCancel
                                              : authenticationFailed;
    if (!e->decide(ok, ok ? 0 : code)) return;
    world().log(unavailable              ? "authentication fails: no biometrics"
                : ok                     ? "authentication succeeds"
                : how == Auth::Cancelled ? "authentication cancelled"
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
