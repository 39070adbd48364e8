// The live world: where the scripted world plays a scenario, here the platform answers: GTK
// windows and dialogs, WebKitGTK as the web view, Avahi for the local network, PAM for the
// account password, and the real clock. It stands behind the same stand-in classes; they keep
// their state, selectors and strictness and hand over only what a person, the network, the page
// or time brings in. Every decision stays with the program.
//
// This is the interface the frameworks hand over through; it sits here, beside the world, so that
// each framework looks only down to it. The live world itself (standin/live/) implements it above
// all the frameworks, and Foundation loads it only when it is the chosen world.
#pragma once

#include "standin/foundation/world.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace standin {

class Live {
public:
  virtual ~Live() = default;

  // Run loop: one turn of the platform's loop, waiting at most `maxWait` seconds for an event
  // (forever when negative); wake() ends that wait from any thread.
  virtual void iterate(double maxWait) = 0;
  virtual void wake() = 0;

  // Windows, menus and title-bar buttons: the platform shows what the stand-in objects hold.
  virtual void windowChanged(id window) = 0;
  virtual void windowClosed(id window) = 0;
  virtual void viewChanged(id view) = 0; // a button's title or visibility, a combo box's list
  virtual void menusChanged() = 0;

  // Modal dialogs, each running the loop in the modal mode until the person answers.
  virtual long runAlert(Alert& alert) = 0;
  struct PanelRequest {
    bool open = false, multiple = false, directories = false, files = true;
    std::string name;
  };
  // The paths chosen, or nothing when the person cancelled.
  virtual std::optional<std::vector<std::string>> runPanel(const PanelRequest& request) = 0;
  virtual void openURL(const std::string& url) = 0;

  // The web view: the engine's view behind a WKWebView.
  virtual void webViewMade(id view) = 0;
  virtual void webViewGone(id view) = 0;
  virtual void load(id view, const std::string& url, id navigation) = 0;
  virtual void stopLoading(id view) = 0;
  // Runs an async function body with named arguments in a script world ("" for the page's);
  // `done` gets the result or an error, later, from the loop.
  virtual void callAsync(id view, const std::string& body,
                         const std::vector<std::pair<std::string, id>>& arguments,
                         const std::string& world, std::function<void(id, id)> done) = 0;

  // A download the program cancelled (-[WKDownload cancel:]): the engine stops it.
  virtual void cancelDownload(id download) = 0;

  // Published progresses, as Finder and the Dock show them beside the program's window: one
  // appears, changes (units, cancellability), and goes.
  virtual void progressPublished(id progress) = 0;
  virtual void progressChanged(id progress) = 0;
  virtual void progressUnpublished(id progress) = 0;
  // A notification posted for other processes (NSDistributedNotificationCenter).
  virtual void distributedNotification(const std::string& name, const std::string& object) = 0;

  // The account password, asked in a dialog of its own: the answer comes later, from the loop,
  // as (accepted, cancelled).
  virtual void askPassword(const std::string& reason, std::function<void(bool, bool)> answered) = 0;

  // Touch ID, where the world plays a Mac that has it (touchID()): the world's own prompt for the
  // sensor. The person touches it with an enrolled finger or another one, cancels, or asks for
  // the password (offered after a failed touch, and from the start where the password is
  // admitted). `heard` gets each act, from the loop, and answers whether the prompt goes; after a
  // failed touch it may stay for another try.
  enum class Touch { matched, unmatched, cancelled, password };
  virtual void askTouch(const std::string& reason, bool passwordAdmitted,
                        std::function<bool(Touch)> heard) = 0;

  // The updater: reads the appcast at `feed` and answers later, from the loop, with its newest
  // item newer than `current`, or why it could not tell. A check the person asked for also shows
  // the answer in the framework's own dialog, once `answered` has run.
  struct FeedAnswer {
    std::string error; // not empty: the feed could not be fetched or read
    bool found = false;
    std::string version, displayVersion;
  };
  virtual void checkFeed(const std::string& feed, const std::string& current,
                         const std::string& appName, bool shown,
                         std::function<void(const FeedAnswer&)> answered) = 0;
  // The framework's window for a check the person asked for: opened, saying that it checks, or
  // brought to the front when it is open already (`closed` is then not taken). `closed` runs,
  // from the loop, once the person has closed it; the check's answer is written into it.
  virtual void showUpdateWindow(std::function<void()> closed) = 0;
  // The updater's permission question in the framework's own window, not modal: the answer
  // (whether it may check by itself) comes later, from the loop.
  virtual void askUpdatePermission(const std::string& question,
                                   std::function<void(bool)> answered) = 0;
};

// The live platform once the application has started it; nullptr in the scripted world.
Live* live();
// Starts the live world when it is the chosen one; called when the application object is made.
void startLive();
bool liveWorldChosen();

// The entries of an NSDictionary, in order.
std::vector<std::pair<std::string, id>> dictionaryEntries(id dictionary);

} // namespace standin
