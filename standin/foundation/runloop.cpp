#include "standin/foundation/runloop.h"

#include "standin/foundation/live.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace standin {
namespace {

struct Event {
  double at;
  unsigned modes;
  std::function<void()> fire;
  Keep keep;
  double repeat;
};

constexpr unsigned modeBits = 8;

struct Loop {
  double clock = 0;
  double limit = 0;
  uint64_t nextId = 1;
  std::map<uint64_t, Event> events; // id order breaks ties in time: first scheduled, first fired
  // Per mode: the events in time order, and how many of them keep a run going. Finding the next
  // event then costs the same with ten thousand pending as with ten.
  std::set<std::pair<double, uint64_t>> due[modeBits];
  int keeping[modeBits] = {};
  std::vector<unsigned> modes;

  std::mutex mutex; // guards what other threads touch: posted and external
  std::condition_variable wake;
  std::vector<std::function<void()>> posted;
  int external = 0;
};

Loop& loop() {
  static auto* l = new Loop;
  return *l;
}

// In the live world the clock is the real one, counted from the first look at it.
double clockNow(Loop& l) {
  if (live()) {
    static auto start = std::chrono::steady_clock::now();
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (t > l.clock) l.clock = t;
  }
  return l.clock;
}

void index(Loop& l, uint64_t id, const Event& e, int sign) {
  for (unsigned bit = 0; bit < modeBits; bit++) {
    if (!(e.modes & (1u << bit))) continue;
    if (sign > 0)
      l.due[bit].emplace(e.at, id);
    else
      l.due[bit].erase({e.at, id});
    if (e.keep != Keep::Passive) l.keeping[bit] += sign;
  }
}

void add(Loop& l, uint64_t id, Event e) {
  index(l, id, e, +1);
  l.events[id] = std::move(e);
}

void remove(Loop& l, std::map<uint64_t, Event>::iterator it) {
  index(l, it->first, it->second, -1);
  l.events.erase(it);
}

void takePosted(Loop& l) {
  std::vector<std::function<void()>> posted;
  {
    std::lock_guard lock(l.mutex);
    posted.swap(l.posted);
  }
  for (auto& f : posted)
    add(l, l.nextId++, {clockNow(l), CommonModes, std::move(f), Keep::Alive, 0});
}

// The next event that may fire in `mode`, or events.end().
std::map<uint64_t, Event>::iterator next(Loop& l, unsigned mode) {
  const std::pair<double, uint64_t>* best = nullptr;
  for (unsigned bit = 0; bit < modeBits; bit++)
    if ((mode & (1u << bit)) && !l.due[bit].empty() && (!best || *l.due[bit].begin() < *best))
      best = &*l.due[bit].begin();
  return best ? l.events.find(best->second) : l.events.end();
}

bool keepsRunning(Loop& l, unsigned mode) {
  for (unsigned bit = 0; bit < modeBits; bit++)
    if ((mode & (1u << bit)) && l.keeping[bit] > 0) return true;
  return false;
}

} // namespace

uint64_t schedule(double at, unsigned modes, std::function<void()> fire, Keep keep, double repeat) {
  requireMainThread("the run loop");
  auto& l = loop();
  uint64_t id = l.nextId++;
  clockNow(l);
  add(l, id, {at < l.clock ? l.clock : at, modes, std::move(fire), keep, repeat});
  return id;
}

void cancel(uint64_t handle) {
  auto& l = loop();
  auto it = l.events.find(handle);
  if (it != l.events.end()) remove(l, it);
}
double now() {
  return clockNow(loop());
}
Pending pending() {
  requireMainThread("the run loop");
  Pending p;
  for (auto& [id, e] : loop().events)
    (e.keep == Keep::Script ? p.script : e.repeat > 0 ? p.repeating : p.oneShot)++;
  return p;
}
unsigned currentMode() {
  auto& l = loop();
  return l.modes.empty() ? DefaultMode : l.modes.back();
}
void setRunLimit(double until) {
  loop().limit = until;
}

void beginExternal() {
  auto& l = loop();
  std::lock_guard lock(l.mutex);
  l.external++;
}

void endExternal() {
  auto& l = loop();
  std::lock_guard lock(l.mutex);
  l.external--;
  l.wake.notify_all();
}

void postToMain(std::function<void()> fire) {
  auto& l = loop();
  std::lock_guard lock(l.mutex);
  l.posted.push_back(std::move(fire));
  l.wake.notify_all();
  if (Live* platform = live()) platform->wake();
}

namespace {

void fireNext(Loop& l, std::map<uint64_t, Event>::iterator it) {
  Event e = it->second;
  if (e.repeat > 0) {
    index(l, it->first, it->second, -1);
    it->second.at = e.at + e.repeat;
    index(l, it->first, it->second, +1);
  } else {
    remove(l, it);
  }
  if (e.at > l.clock) l.clock = e.at;
  pushPool();
  e.fire();
  popPool();
}

// The live loop never runs dry: the person, the page and the network may always act. It turns
// the platform's loop between the stand-in's own events, which keep their modes.
bool runLive(Loop& l, Live& platform, unsigned mode, const std::function<bool()>& stop) {
  for (;;) {
    if (stop()) return true;
    takePosted(l);
    auto it = next(l, mode);
    double t = clockNow(l);
    if (it != l.events.end() && it->second.at <= t) {
      fireNext(l, it);
      platform.iterate(0); // the platform's events are not starved by a busy loop
      continue;
    }
    platform.iterate(it == l.events.end() ? -1 : it->second.at - t);
  }
}

} // namespace

bool runLoop(unsigned mode, const std::function<bool()>& stop) {
  requireMainThread("the run loop");
  auto& l = loop();
  l.modes.push_back(mode);
  struct PopMode {
    Loop& l;
    ~PopMode() { l.modes.pop_back(); }
  } popMode{l};
  if (Live* platform = live()) return runLive(l, *platform, mode, stop);
  for (;;) {
    if (stop()) return true;
    takePosted(l);
    auto it = next(l, mode);
    bool alive = keepsRunning(l, mode) ||
                 (l.limit > l.clock && it != l.events.end() && it->second.at <= l.limit);
    if (!alive || it == l.events.end()) {
      std::unique_lock lock(l.mutex);
      if (l.external == 0 && l.posted.empty()) return false;
      // Another thread will answer; real time passes, the virtual clock stands still.
      if (!l.wake.wait_for(lock, std::chrono::seconds(20),
                           [&] { return !l.posted.empty() || l.external == 0; }))
        fail("a platform thread never answered the main thread");
      continue;
    }
    fireNext(l, it);
  }
}

void performAfterDelay(id target, SEL sel, id arg, double delay) {
  Ref t(target), a(arg);
  schedule(now() + delay, DefaultMode,
           [t, a, sel] { bridge::send<void>(t.get(), sel_getName(sel), a.get()); });
}

void performOnMainThread(id target, SEL sel, id arg, bool wait) {
  if (wait && onMainThread()) {
    bridge::send<void>(target, sel_getName(sel), arg);
    return;
  }
  if (wait) fail("performSelectorOnMainThread with waitUntilDone YES from another thread");
  // The target and argument are retained until the perform has run, as Foundation does.
  bridge::send(target, "retain");
  if (arg) bridge::send(arg, "retain");
  postToMain([target, sel, arg] {
    bridge::send<void>(target, sel_getName(sel), arg);
    bridge::send<void>(target, "release");
    if (arg) bridge::send<void>(arg, "release");
  });
}

} // namespace standin
