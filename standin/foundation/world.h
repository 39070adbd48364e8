// The world outside the program: the person, the network, time and the updater's findings. The
// scripted world plays a scenario: it answers alerts and panels, acts at virtual times, records
// what the program showed, and at the end runs the scenario's checks.
#pragma once

#include "standin/foundation/object.h"
#include "standin/foundation/runloop.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace standin {

// A modal alert as the person sees it.
struct Alert {
  std::string message, informative;
  std::vector<std::string> buttons;
  std::vector<std::string> keys; // each button's key equivalent: "\r", "\x1b" or ""
  id accessory = nullptr;
  bool accessoryFocused = false; // the alert's window starts with the keyboard in the accessory
  long result = 0;

  void press(const std::string& title);
  // Ends the alert's modal session without a button, as NSApplication's abortModal does: runModal
  // then answers NSModalResponseAbort.
  void abortModal() { result = -1001; }
  // Presses "Return" or "Escape": the button with that key equivalent answers, or nothing does
  // and the alert stays. Returns whether a button answered.
  bool key(const std::string& name);
  // Types into the accessory combo box, replacing its text.
  void type(const std::string& text);
  std::string field() const;
  std::vector<std::string> items() const;
  // Picks an item from the combo box's list: it is selected and its text goes into the field.
  void pick(const std::string& item);
};

// What resolving a DNS-SD service gives: host name, port and the TXT record's strings ("key=value",
// or a bare "key"). A service with no entries has the empty TXT record, as DNS-SD requires. A
// responder that sends something else (a string running past the end, no bytes at all) is played
// by giving the record's bytes whole in `wire`, which then stands instead of `txt`.
struct ServiceRecord {
  std::string host;
  NSInteger port = 0;
  std::vector<std::string> txt;
  std::optional<std::string> wire = std::nullopt;
};

struct AlertAnswer {
  std::string message;
  double after = 0;
  std::function<void(Alert&)> act;
};

class World {
public:
  // What happened, in order, as the person would tell it.
  void log(const std::string& line);
  const std::vector<std::string>& lines() const { return lines_; }
  bool logged(const std::string& line) const;
  int count(const std::string& prefix) const;

  // The person answers the next alert with this message by pressing `button` (after `after`
  // virtual seconds), or by doing what `act` does.
  void answer(const std::string& message, const std::string& button, double after = 0);
  void answer(const std::string& message, std::function<void(Alert&)> act, double after = 0);
  // The person (or the network) does `act` at virtual time `at`.
  void at(double at, std::function<void()> act);
  // Keeps the run going until virtual time `until`, so that repeating timers fire meanwhile.
  void runUntil(double until);
  void atEnd(std::function<void()> check);

  // What the frameworks let the world do, by name: a framework provides an action when it loads,
  // so that scenarios reach it without linking it.
  void provide(const std::string& name, std::function<void(const std::string&)> act);
  void act(const std::string& name, const std::string& arg = "");
  void clickMenu(const std::string& title) { act("click menu", title); }
  void pressKey(const std::string& key) { act("press key", key); }
  void closeWindow() { act("close window"); }

  // The network acts at virtual time `at`, whatever mode the run loop is in; frameworks deliver
  // what it did in the modes their sources are scheduled in.
  void network(double at, std::function<void()> act);
  // The local network (played by the stand-in's service browser): a service of the type the app
  // browses for, named in the script, comes, resolves to `record` (for every resolution running
  // then or started later), or goes. Each report comes with a new object, equal to the others of
  // the same service.
  void announce(double at, const std::string& service);
  void resolves(double at, const std::string& service, const ServiceRecord& record);
  void withdraw(double at, const std::string& service);

  // Touch ID and the Mac's password as LocalAuthentication meets them: whether this Mac has
  // usable biometrics (it has unless told), and how the person ends each coming evaluation, in
  // order, `after` virtual seconds after it has started.
  enum class Authentication { Succeeds, Fails, Cancelled };
  void biometrics(bool available) { biometrics_ = available; }
  bool biometricsAvailable() const { return biometrics_; }
  void nextAuthentication(Authentication how, double after = 0) {
    authentications_.push_back({how, after});
  }
  // The answer to the evaluation just started; false when the script has none left.
  bool takeAuthentication(Authentication& how, double& after);

  // Local network privacy: the app's Local Network privilege, allowed unless told. Undetermined,
  // the first local network operation asks the person, who answers `allowWhenAsked`; the answer
  // is kept. Offline, no local network operation gets through, whatever the privilege says.
  enum class LocalNetwork { Undetermined, Allowed, Denied };
  void localNetwork(LocalNetwork privilege, bool allowWhenAsked = true) {
    localNetwork_ = privilege;
    allowWhenAsked_ = allowWhenAsked;
  }
  LocalNetwork localNetworkPrivilege() const { return localNetwork_; }
  // Whether a local network operation may go ahead now; asks the person the first time.
  bool localNetworkAllowed();
  void offline(bool off) { offline_ = off; }
  bool isOffline() const { return offline_; }

  // Stored preferences as the platform holds them, before and after a run.
  void preset(const std::string& key, bool value);
  void preset(const std::string& key, const std::string& value);
  bool storedFlag(const std::string& key) const;
  std::string storedString(const std::string& key) const;
  bool stored(const std::string& key) const;

  void check(bool ok, const char* what, const char* file, int line);
  int failures() const { return failures_; }

  // Runs an alert modally through the script; returns the button's result.
  long runAlert(Alert& alert);
  // The alert whose modal loop runs innermost; nullptr when none does.
  Alert* runningAlert() const { return running_.empty() ? nullptr : running_.back(); }
  // Ends the run: checks, the log, and the exit status.
  [[noreturn]] void finish();

private:
  std::vector<std::string> lines_;
  std::vector<AlertAnswer> answers_;
  std::vector<std::function<void()>> endChecks_;
  std::map<std::string, std::function<void(const std::string&)>> provided_;
  int failures_ = 0;
  bool biometrics_ = true;
  LocalNetwork localNetwork_ = LocalNetwork::Allowed;
  bool allowWhenAsked_ = true;
  bool offline_ = false;
  std::vector<Alert*> running_; // alerts whose modal loops run, innermost last
  std::vector<std::pair<Authentication, double>> authentications_;
};

World& world();

// Which launch of a multi-launch scenario this process is (1 for the first).
int launchNumber();

} // namespace standin

#define CHECK(expr) ::standin::world().check(static_cast<bool>(expr), #expr, __FILE__, __LINE__)
