// NSTimer on the virtual clock. A scheduled timer lives in the main loop's default mode, as
// scheduledTimerWithTimeInterval: puts it: it does not fire while a modal dialog runs. The loop
// holds the timer and the timer holds its target until it is invalidated.
#include "standin/foundation/runloop.h"
#include "standin/foundation/world.h"

#include <cstdio>

namespace standin {
namespace {

struct TimerState : Object {
  Ref target, userInfo;
  SEL selector = nullptr;
  double interval = 0;
  bool repeats = false;
  bool valid = false;
  uint64_t handle = 0;
};

TimerState& timerOf(id self) {
  return stateOf<TimerState>(self);
}

void invalidate(id self, SEL) {
  auto& t = timerOf(self);
  if (!t.valid) return;
  t.valid = false;
  cancel(t.handle); // drops the loop's hold on the timer
  t.target.reset(nullptr);
  t.userInfo.reset(nullptr);
}

void fire(id timer) {
  auto& t = timerOf(timer);
  if (!t.valid) return;
  Ref keep(timer); // a one-shot timer is invalidated before its target runs
  Ref target = t.target;
  SEL sel = t.selector;
  if (!t.repeats) invalidate(timer, nullptr);
  bridge::send<void>(target.get(), sel_getName(sel), timer);
}

id scheduled(id, SEL, double interval, id target, SEL selector, id userInfo, BOOL repeats) {
  requireMainThread("+[NSTimer scheduledTimerWithTimeInterval:target:selector:userInfo:repeats:]");
  if (!target) fail("+[NSTimer scheduledTimerWithTimeInterval:...]: nil target");
  if (!selector) fail("+[NSTimer scheduledTimerWithTimeInterval:...]: nil selector");
  if (!bridge::yes(target, "respondsToSelector:", selector))
    fail(std::string("a timer's target does not respond to ") + sel_getName(selector));
  if (interval <= 0) interval = 0.0001; // as Foundation does with a non-positive interval
  id timer = bridge::sendClass("NSTimer", "new");
  auto& t = timerOf(timer);
  t.target.reset(target);
  t.userInfo.reset(userInfo);
  t.selector = selector;
  t.interval = interval;
  t.repeats = repeats != NO;
  t.valid = true;
  Ref held(timer);
  t.handle = schedule(
      now() + interval, DefaultMode, [held] { fire(held.get()); },
      t.repeats ? Keep::Passive : Keep::Alive, t.repeats ? interval : 0);
  char every[32];
  std::snprintf(every, sizeof every, "%g", interval);
  world().log(std::string("timer: ") + sel_getName(selector) + (t.repeats ? " every " : " in ") +
              every + " s");
  return autoreleaseObject(timer);
}

BOOL isValid(id self, SEL) {
  return timerOf(self).valid ? YES : NO;
}
double timeInterval(id self, SEL) {
  auto& t = timerOf(self);
  return t.repeats ? t.interval : 0;
}
id userInfo(id self, SEL) {
  return timerOf(self).userInfo.get();
}

__attribute__((constructor)) void registerTimer() {
  ClassDef("NSTimer", "NSObject", [] { return new TimerState; })
      .classMethod("scheduledTimerWithTimeInterval:target:selector:userInfo:repeats:", scheduled)
      .method("invalidate", invalidate)
      .method("isValid", isValid)
      .method("timeInterval", timeInterval)
      .method("userInfo", userInfo)
      .done();
}

} // namespace
} // namespace standin
