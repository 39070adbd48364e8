// The updater framework: a standard controller, its updater, and the two delegate callbacks, which
// the scripted world drives and, in the live world, the appcast at the bundle's feed address. The
// framework's settings are kept in the app's defaults across launches, where the real framework
// keeps them, over the defaults the bundle's Info.plist gives; and, as the real one does, it asks
// the person's permission to check by itself when the bundle leaves that open. It starts only with
// a usable EdDSA public key in the Info.plist. A check the person asks for has one window, which
// a second request brings forward; a request while a scheduled check runs is ignored.
#include "standin/foundation/defaults.h"
#include "standin/foundation/live.h"
#include "standin/foundation/runloop.h"
#include "standin/foundation/strings.h"
#include "standin/foundation/world.h"

#include <cstdlib>
#include <optional>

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
  bool refused = false;   // asked to start, and did not
  bool asking = false;    // the permission question is on screen
  bool inSession = false; // a check runs until its answer comes, or its window is closed
  // The session is a check the person asked for: it lasts until its window is closed.
  bool userSession = false;
  bool windowShown = false; // that check's window is on screen
  unsigned session = 0;     // counts sessions, so that the answer of one that ended is dropped
};

struct ItemState : Object {
  std::string version;
  bool hasVersion = true;
};

id controller = nullptr;

void report(bool found, const std::string& version, bool hasVersion);

std::string hostName() {
  std::string name = bundleSetting("CFBundleName");
  return name.empty() ? "Tessera" : name;
}

// The bytes of base64 text as NSData's initWithBase64EncodedString:options:0 reads it: the
// alphabet only, "=" only at the end, whole groups of four; nothing when it is not such text.
std::optional<std::string> base64(const std::string& text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  unsigned bits = 0, count = 0, padding = 0;
  for (char c : text) {
    if (c == '=') {
      if (++padding > 2) return std::nullopt;
      continue;
    }
    auto v = alphabet.find(c);
    if (v == std::string::npos || padding) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return out;
}

// SPUUpdater's configuration check, as far as the key goes: an SUPublicEDKey that is there must
// decode, past blanks around it, to the 32 bytes of an Ed25519 key; without one, a bundle that is
// not code-signed (none is here) may not update at all. The error's text is the framework's.
std::string keyError() {
  const char* key = "SUPublicEDKey";
  if (!bundleHas(key))
    return "For security reasons, updates need to be signed with an EdDSA key for " + hostName() +
           ". See Sparkle's documentation for more information.";
  std::string text = bundleSetting(key);
  auto first = text.find_first_not_of(" \t\r\n");
  text = first == std::string::npos
             ? ""
             : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  auto bytes = base64(text);
  if (!bytes || bytes->size() != 32)
    return "The EdDSA public key is not valid for " + hostName() + ".";
  return {};
}

// The standard controller's answer to an updater that did not start: its alert, four seconds on,
// on the main queue.
void refuseToStart(id self, const std::string& error) {
  stateOf<ControllerState>(self).refused = true;
  world().log("updater did not start: " + error);
  schedule(now() + 4, CommonModes, [] {
    id alert = bridge::makeObj("NSAlert");
    bridge::send<void>(alert, "setMessageText:", makeString("Unable to Check For Updates"));
    bridge::send<void>(alert, "setInformativeText:",
                       makeString("The update checker failed to start correctly. You should "
                                  "contact the app developer to report this issue and verify that "
                                  "you have the latest version."));
    bridge::send(alert, "addButtonWithTitle:", makeString("OK"));
    bridge::send<bridge::NSInteger>(alert, "runModal");
    bridge::send<void>(alert, "release");
  });
}

// A check the person asked for ends when its window is closed; a scheduled one with its answer.
void answered() {
  auto& c = stateOf<ControllerState>(controller);
  if (!c.userSession) c.inSession = false;
}

void closeWindow(id self, unsigned session) {
  auto& c = stateOf<ControllerState>(self);
  if (!c.userSession || c.session != session) return;
  c.inSession = c.userSession = c.windowShown = false;
  world().log("updater window closed");
}

// A check of the feed in the live world: a scheduled one tells only the delegate; one the person
// asked for also shows its answer, an unreadable feed included, which the delegate never hears of.
// The answer of a check whose window was closed first (cancelled) goes nowhere.
void checkFeed(bool shown, unsigned session) {
  const char* override = std::getenv("TESSERA_FEED_URL"); // the demo's feed, for the run command
  std::string feed = override && *override ? override : bundleSetting("SUFeedURL");
  live()->checkFeed(feed, bundleSetting("CFBundleVersion"), hostName(), shown,
                    [session](const Live::FeedAnswer& a) {
                      auto& c = stateOf<ControllerState>(controller);
                      if (c.session != session || !c.inSession) {
                        world().log("updater: the answer of a cancelled check is dropped");
                        return;
                      }
                      if (a.error.empty())
                        report(a.found, a.displayVersion, true);
                      else
                        answered();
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
        now() + 3, DefaultMode,
        [] {
          // The framework's background check does not start while another session runs.
          auto& c = stateOf<ControllerState>(controller);
          if (c.inSession || c.asking) return;
          c.inSession = true;
          world().log("updater checks by itself");
          checkFeed(false, ++c.session);
        },
        Keep::Passive);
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

void startUpdater(id self, SEL);

id initController(id self, SEL, BOOL start, id updaterDelegate, id userDriverDelegate) {
  if (userDriverDelegate) fail("the stand-in updater has no user driver delegate");
  auto& c = stateOf<ControllerState>(self);
  c.delegate = updaterDelegate;
  id u = bridge::sendClass("SPUUpdater", "new");
  c.updater.reset(u);
  bridge::send<void>(u, "release");
  controller = self;
  if (start) {
    // The controller starts its updater on the loop's next turn.
    Ref keep(self);
    schedule(now(), DefaultMode, [keep] { startUpdater(keep.get(), nullptr); });
  }
  return self;
}

id updater(id self, SEL) {
  return stateOf<ControllerState>(self).updater.get();
}

void startUpdater(id self, SEL) {
  auto& c = stateOf<ControllerState>(self);
  if (c.started || c.refused) fail("the updater was started twice");
  if (std::string error = keyError(); !error.empty()) {
    refuseToStart(self, error);
    return;
  }
  c.started = true;
  world().log("updater started");
  startCycleSoon(self);
}

void checkForUpdates(id self, SEL, id) {
  auto& c = stateOf<ControllerState>(self);
  if (c.asking) { // the framework only brings its question to the front
    world().log(std::string("updater asks again: ") + permissionQuestion);
    return;
  }
  if (c.inSession && c.windowShown) { // the framework's one window comes forward
    world().log("updater: its window comes to the front");
    if (Live* l = live()) l->showUpdateWindow(nullptr);
    return;
  }
  if (c.refused) { // the framework logs it and does nothing
    world().log("updater: check ignored, the updater did not start");
    return;
  }
  if (!c.started) fail("check for updates before the updater started");
  if (c.inSession) { // the framework logs it and does nothing
    world().log("updater: check ignored, a check is in progress");
    return;
  }
  c.inSession = c.userSession = true;
  c.windowShown = false;
  unsigned session = ++c.session;
  world().log("updater: check for updates");
  // The window comes once the check has begun, a turn later; from then on the updater can be
  // asked again, which brings it forward.
  Ref keep(self);
  schedule(now(), CommonModes, [keep, session] {
    auto& c = stateOf<ControllerState>(keep.get());
    if (c.session != session || !c.inSession) return;
    c.windowShown = true;
    world().log("updater shows its window");
    if (Live* l = live()) {
      l->showUpdateWindow([keep, session] { closeWindow(keep.get(), session); });
      checkFeed(true, session);
    }
  });
}

// What the standard controller's menu item reads: whether a check may start now.
BOOL canCheckForUpdates(id, SEL) {
  if (!controller) return NO;
  auto& c = stateOf<ControllerState>(controller);
  return c.started && (!c.inSession || c.windowShown) ? YES : NO;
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
  answered();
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
      .method("canCheckForUpdates", canCheckForUpdates)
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
  world().provide("updater window closed", [](const std::string&) {
    if (!controller) fail("there is no updater window to close");
    auto& c = stateOf<ControllerState>(controller);
    if (!c.windowShown) fail("the updater shows no window to close");
    closeWindow(controller, c.session);
  });
}

} // namespace
} // namespace standin
