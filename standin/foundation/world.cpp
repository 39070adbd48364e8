#include "standin/foundation/world.h"

#include "standin/foundation/defaults.h"
#include "standin/foundation/live.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace standin {

World& world() {
  static auto* w = new World;
  return *w;
}

void World::log(const std::string& line) {
  // The live world keeps no record to check; it tells what happens as it happens, when asked to.
  if (live()) {
    static bool tell = std::getenv("TESSERA_LOG") != nullptr;
    if (tell) std::fprintf(stderr, "tessera: %s\n", line.c_str());
    return;
  }
  lines_.push_back(line);
}

bool World::logged(const std::string& line) const {
  for (auto& l : lines_)
    if (l == line) return true;
  return false;
}

int World::count(const std::string& prefix) const {
  int n = 0;
  for (auto& l : lines_)
    if (l.compare(0, prefix.size(), prefix) == 0) n++;
  return n;
}

void World::answer(const std::string& message, const std::string& button, double after) {
  answer(
      message, [button](Alert& a) { a.press(button); }, after);
}

void World::answer(const std::string& message, std::function<void(Alert&)> act, double after) {
  answers_.push_back({message, after, std::move(act)});
}

void World::at(double t, std::function<void()> act) {
  schedule(t, DefaultMode, std::move(act), Keep::Script);
}

void World::network(double t, std::function<void()> act) {
  schedule(t, CommonModes, std::move(act), Keep::Script);
}

void World::runUntil(double until) {
  setRunLimit(until);
}

void World::atEnd(std::function<void()> check) {
  endChecks_.push_back(std::move(check));
}

void World::provide(const std::string& name, std::function<void(const std::string&)> act) {
  provided_[name] = std::move(act);
}

void World::act(const std::string& name, const std::string& arg) {
  auto it = provided_.find(name);
  if (it == provided_.end()) fail("nothing provides the world's action \"" + name + "\"");
  it->second(arg);
}

bool World::takeAuthentication(Authentication& how, double& after) {
  if (authentications_.empty()) return false;
  how = authentications_.front().first;
  after = authentications_.front().second;
  authentications_.erase(authentications_.begin());
  return true;
}

void World::preset(const std::string& key, bool value) {
  defaultsStore().setBool(key, value);
}
void World::preset(const std::string& key, const std::string& value) {
  defaultsStore().setString(key, value);
}
bool World::storedFlag(const std::string& key) const {
  return defaultsStore().boolValue(key);
}
std::string World::storedString(const std::string& key) const {
  return defaultsStore().stringValue(key);
}
bool World::stored(const std::string& key) const {
  return defaultsStore().has(key);
}

void World::check(bool ok, const char* what, const char* file, int line) {
  if (ok) return;
  failures_++;
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
}

void Alert::press(const std::string& title) {
  for (size_t i = 0; i < buttons.size(); i++)
    if (buttons[i] == title) {
      result = 1000 + static_cast<long>(i);
      return;
    }
  fail("the alert \"" + message + "\" has no button \"" + title + "\"");
}

bool Alert::key(const std::string& name) {
  std::string k = name == "Return" ? "\r" : name == "Escape" ? "\x1b" : "";
  if (k.empty()) fail("no key named \"" + name + "\" in an alert");
  for (size_t i = 0; i < keys.size(); i++)
    if (keys[i] == k) {
      result = 1000 + static_cast<long>(i);
      return true;
    }
  world().log("key: " + name + " answers nothing in \"" + message + "\"");
  return false;
}

void Alert::type(const std::string& t) {
  if (!accessory) fail("the alert \"" + message + "\" has no field to type into");
  bridge::send<void>(accessory, "setStringValue:", bridge::str(t));
}

std::string Alert::field() const {
  return accessory ? bridge::text(bridge::send(accessory, "stringValue")) : std::string();
}

std::vector<std::string> Alert::items() const {
  std::vector<std::string> out;
  if (!accessory) return out;
  NSInteger n = bridge::send<NSInteger>(accessory, "numberOfItems");
  for (NSInteger i = 0; i < n; i++)
    out.push_back(bridge::text(bridge::send(accessory, "itemObjectValueAtIndex:", i)));
  return out;
}

void Alert::pick(const std::string& item) {
  auto all = items();
  if (std::find(all.begin(), all.end(), item) == all.end())
    fail("the list of \"" + message + "\" has no item \"" + item + "\"");
  bridge::send<void>(accessory, "selectItemWithObjectValue:", bridge::str(item));
  bridge::send<void>(accessory, "setStringValue:", bridge::str(item));
}

long World::runAlert(Alert& a) {
  std::string buttons;
  for (auto& b : a.buttons)
    buttons += (buttons.empty() ? "" : " | ") + b;
  log("alert: " + a.message + " — " + a.informative + " [" + buttons + "]");
  running_.push_back(&a);
  struct Pop {
    std::vector<Alert*>& running;
    ~Pop() { running.pop_back(); }
  } pop{running_};
  auto pressed = [this, &a] {
    if (a.result >= 1000 && a.result < 1000 + static_cast<long>(a.buttons.size()))
      log("pressed: " + a.buttons[static_cast<size_t>(a.result - 1000)]);
    else
      log("modal session ended: " + std::to_string(a.result));
  };
  if (Live* l = live()) {
    a.result = l->runAlert(a);
    pressed();
    return a.result;
  }
  size_t i = 0;
  while (i < answers_.size() && answers_[i].message != a.message)
    i++;
  if (i == answers_.size()) fail("nobody answers the alert \"" + a.message + "\"");
  AlertAnswer ans = answers_[i];
  answers_.erase(answers_.begin() + static_cast<long>(i));
  bool done = false;
  uint64_t act = schedule(
      now() + ans.after, ModalMode,
      [&] {
        ans.act(a);
        if (a.result == 0) fail("the answer to \"" + a.message + "\" pressed no button");
        done = true;
      },
      Keep::Script);
  if (!runLoop(ModalMode, [&] { return done || a.result != 0; }))
    fail("the alert \"" + a.message + "\" was never answered");
  // Ended from outside before the person answered: the answer waits for the next such alert.
  if (!done) {
    cancel(act);
    answers_.insert(answers_.begin() + static_cast<long>(i), ans);
  }
  pressed();
  return a.result;
}

bool World::localNetworkAllowed() {
  if (localNetwork_ == LocalNetwork::Undetermined) {
    localNetwork_ = allowWhenAsked_ ? LocalNetwork::Allowed : LocalNetwork::Denied;
    log(std::string("system: asks for local network access; the person ") +
        (allowWhenAsked_ ? "allows it" : "does not allow it"));
  }
  return localNetwork_ == LocalNetwork::Allowed;
}

void World::finish() {
  if (live()) {
    std::fflush(stderr);
    std::fflush(stdout);
    std::_Exit(0);
  }
  for (auto& c : endChecks_)
    c();
  std::fflush(stderr);
  for (auto& l : lines_)
    std::printf("%s\n", l.c_str());
  std::fflush(stdout);
  std::_Exit(failures_ ? 1 : 0);
}

int launchNumber() {
  const char* n = std::getenv("TESSERA_LAUNCH");
  return n ? std::atoi(n) : 1;
}

namespace {

bool liveChosen = false;

// The stand-in, not the program, is told which world to play: the scripted world runs the named
// scenario from a scenario library (or, without one, whatever the process scripts itself); the
// live world, the default, lets the platform answer.
__attribute__((constructor(110))) void chooseWorld() {
  const char* kind = std::getenv("TESSERA_WORLD");
  if (!kind || std::string(kind) == "live") {
    liveChosen = true;
    return;
  }
  if (std::string(kind) != "scripted") fail(std::string("unknown world ") + kind);
  const char* lib = std::getenv("TESSERA_SCENARIO_LIB");
  const char* name = std::getenv("TESSERA_SCENARIO");
  if (!lib && !name) return;
  if (!lib || !name) fail("the scripted world needs TESSERA_SCENARIO_LIB and TESSERA_SCENARIO");
  void* handle = dlopen(lib, RTLD_NOW | RTLD_GLOBAL);
  if (!handle) fail(std::string("cannot load scenarios: ") + dlerror());
  using Play = bool (*)(const char*, int);
  auto play = reinterpret_cast<Play>(dlsym(handle, "tesseraPlayScenario"));
  if (!play) fail("the scenario library has no tesseraPlayScenario");
  if (!play(name, launchNumber())) fail(std::string("no scenario named ") + name);
}

std::atomic<Live*> started{nullptr}; // read from any thread to wake the loop

} // namespace

bool liveWorldChosen() {
  return liveChosen;
}

Live* live() {
  return started.load();
}

// The live platform is a library of its own, loaded only when the live world plays: it brings
// GTK and WebKitGTK, which the scripted world never needs.
void startLive() {
  if (!liveChosen || started) return;
  requireMainThread("starting the live world");
#ifdef TESSERA_LIVE_LIBRARY
  void* handle = dlopen(TESSERA_LIVE_LIBRARY, RTLD_LAZY | RTLD_GLOBAL);
  if (!handle) fail(std::string("cannot load the live world: ") + dlerror());
  using Start = Live* (*)();
  auto start = reinterpret_cast<Start>(dlsym(handle, "tesseraLiveStart"));
  if (!start) fail("the live world library has no tesseraLiveStart");
  started = start();
#else
  fail("this build has no live world (it needs gtk+-3.0 and webkit2gtk-4.1); "
       "run with TESSERA_WORLD=scripted");
#endif
}

} // namespace standin
