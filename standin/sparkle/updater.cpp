// The updater framework: a standard controller, its updater, and the two delegate callbacks, which
// the scripted world drives and, in the live world, the appcast at the bundle's feed address. The
// framework's settings are kept in the app's defaults across launches, where the real framework
// keeps them, over the defaults the bundle's Info.plist gives; and, as the real one does, it asks
// the person's permission to check by itself when the bundle leaves that open.
#include "standin/foundation/defaults.h"
#include "standin/foundation/live.h"
#include "standin/foundation/runloop.h"
#include "standin/foundation/strings.h"
#include "standin/foundation/world.h"

#include <cstdlib>

namespace standin {
namespace {

const char* const automaticKey = "SUAutomaticallyUpdate";
const char* const checksKey = "SUEnableAutomaticChecks";
const char* const launchedBeforeKey = "SUHasLaunchedBefore";
const char* const promptOnFirstLaunchKey = "SUPromptUserOnFirstLaunch";
const char* const permissionQuestion = "Проверять обновления автоматически?";

struct ControllerState : Object {
  Ref updater;
  id delegate = nullptr; // weak, as the framework holds it
  bool started = false;
  bool asking = false; // the permission question is on screen
};

struct ItemState : Object {
  std::string version;
  bool hasVersion = true;
};

id controller = nullptr;

void report(bool found, const std::string& version, bool hasVersion);

// A check of the feed in the live world: a scheduled one tells only the delegate; one the person
// asked for also shows its answer, an unreadable feed included, which the delegate never hears of.
void checkFeed(bool shown) {
  const char* override = std::getenv("TESSERA_FEED_URL"); // the demo's feed, for the run command
  std::string feed = override && *override ? override : bundleSetting("SUFeedURL");
  std::string name = bundleSetting("CFBundleName");
  live()->checkFeed(feed, bundleSetting("CFBundleVersion"), name.empty() ? "Tessera" : name, shown,
                    [](const Live::FeedAnswer& a) {
                      if (a.error.empty()) report(a.found, a.displayVersion, true);
                    });
}

// The person's answer in the defaults, else the bundle's default, else no.
bool checksAutomatically() {
  if (defaultsStore().has(checksKey)) return defaultsStore().boolValue(checksKey);
  return bundleFlag(checksKey).value_or(false);
}

// A background check comes only while the updater checks by itself; the first a little after the
// start, as the framework finds it overdue.
void scheduleCheck() {
  if (!checksAutomatically()) {
    world().log("updater: no automatic checks");
    return;
  }
  if (live())
    schedule(
        now() + 3, DefaultMode, [] { checkFeed(false); }, Keep::Passive);
}

void answerPermission(id self, bool automatic) {
  auto& c = stateOf<ControllerState>(self);
  if (!c.asking) return;
  c.asking = false;
  defaultsStore().setBool(checksKey, automatic);
  world().log(std::string("updater permission: ") + (automatic ? "check automatically" : "not"));
  scheduleCheck();
}

// SPUUpdater's update cycle: it asks for permission unless the person has answered, the delegate
// decides, or the bundle sets the default; and then not before the second launch unless the bundle
// asks for the first.
void startUpdateCycle(id self) {
  auto& c = stateOf<ControllerState>(self);
  auto& d = defaultsStore();
  bool launchedBefore = d.boolValue(launchedBeforeKey);
  bool ask = false;
  const char* decides = "updaterShouldPromptForPermissionToCheckForUpdates:";
  if (d.has(checksKey))
    ask = false;
  else if (c.delegate && bridge::yes(c.delegate, "respondsToSelector:", sel_registerName(decides)))
    ask = bridge::yes(c.delegate, decides, c.updater.get());
  else if (!bundleHas(checksKey))
    ask = d.has(promptOnFirstLaunchKey) || bundleHas(promptOnFirstLaunchKey) || launchedBefore;
  if (!launchedBefore) d.setBool(launchedBeforeKey, true);
  if (!ask) {
    scheduleCheck();
    return;
  }
  // The framework's own window, not modal: the program goes on while it waits for an answer.
  c.asking = true;
  world().log(std::string("updater asks: ") + permissionQuestion);
  if (Live* l = live()) {
    Ref keep(self);
    l->askUpdatePermission(permissionQuestion,
                           [keep](bool automatic) { answerPermission(keep.get(), automatic); });
  }
}

// The cycle starts on the main queue's next turn, after the call that started the updater.
void startCycleSoon(id self) {
  Ref keep(self);
  schedule(now(), CommonModes, [keep] { startUpdateCycle(keep.get()); });
}

id initController(id self, SEL, BOOL start, id updaterDelegate, id userDriverDelegate) {
  if (userDriverDelegate) fail("the stand-in updater has no user driver delegate");
  auto& c = stateOf<ControllerState>(self);
  c.delegate = updaterDelegate;
  id u = bridge::sendClass("SPUUpdater", "new");
  c.updater.reset(u);
  bridge::send<void>(u, "release");
  controller = self;
  if (start) {
    c.started = true;
    startCycleSoon(self);
  }
  return self;
}

id updater(id self, SEL) {
  return stateOf<ControllerState>(self).updater.get();
}

void startUpdater(id self, SEL) {
  auto& c = stateOf<ControllerState>(self);
  if (c.started) fail("the updater was started twice");
  c.started = true;
  world().log("updater started");
  startCycleSoon(self);
}

void checkForUpdates(id self, SEL, id) {
  auto& c = stateOf<ControllerState>(self);
  if (!c.started) fail("check for updates before the updater started");
  if (c.asking) { // the framework only brings its question to the front
    world().log(std::string("updater asks again: ") + permissionQuestion);
    return;
  }
  world().log("updater: check for updates");
  if (live()) checkFeed(true);
}

BOOL automatic(id, SEL) {
  return defaultsStore().boolValue(automaticKey) ? YES : NO;
}
void setAutomatic(id, SEL, BOOL on) {
  defaultsStore().setBool(automaticKey, on != NO);
}

id displayVersion(id self, SEL) {
  auto& i = stateOf<ItemState>(self);
  return i.hasVersion ? makeString(i.version) : nullptr;
}

void report(bool found, const std::string& version, bool hasVersion) {
  if (!controller) fail("the updater reports before it exists");
  auto& c = stateOf<ControllerState>(controller);
  if (!c.started) fail("the updater reports before it was started");
  id u = c.updater.get();
  if (!found) {
    world().log("updater finds nothing");
    bridge::send<void>(c.delegate, "updaterDidNotFindUpdate:", u);
    return;
  }
  world().log("updater finds " + version);
  id item = autoreleaseObject(bridge::sendClass("SUAppcastItem", "new"));
  stateOf<ItemState>(item).version = version;
  stateOf<ItemState>(item).hasVersion = hasVersion;
  bridge::send<void>(c.delegate, "updater:didFindValidUpdate:", u, item);
}

__attribute__((constructor)) void registerUpdater() {
  ClassDef("SPUUpdater", "NSObject")
      .method("automaticallyDownloadsUpdates", automatic)
      .method("setAutomaticallyDownloadsUpdates:", setAutomatic)
      .done();
  ClassDef("SPUStandardUpdaterController", "NSObject", [] { return new ControllerState; })
      .method("initWithStartingUpdater:updaterDelegate:userDriverDelegate:", initController)
      .method("updater", updater)
      .method("startUpdater", startUpdater)
      .method("checkForUpdates:", checkForUpdates)
      .done();
  ClassDef("SUAppcastItem", "NSObject", [] { return new ItemState; })
      .method("displayVersionString", displayVersion)
      .done();
  world().provide("updater finds", [](const std::string& v) { report(true, v, true); });
  world().provide("updater finds no version", [](const std::string&) { report(true, "", false); });
  world().provide("updater finds nothing", [](const std::string&) { report(false, "", false); });
}

} // namespace
} // namespace standin
