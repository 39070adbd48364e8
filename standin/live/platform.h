// The live world's parts, one file each: the loop and start (platform.cpp), windows and menus
// (windows.cpp), modal dialogs (dialogs.cpp), the web engine (web.cpp), the local network
// (discovery.cpp), the account password (password.cpp), the Touch ID sensor (touchid.cpp), the
// updater's feed (updater.cpp) and Finder's view of published progresses (finder.cpp).
#pragma once

#include "standin/foundation/live.h"

#include <gtk/gtk.h>

struct _WebKitWebContext;

namespace standin::platform {

// Every platform event the program hears of gets its own autorelease pool, as AppKit gives it.
struct EventPool {
  EventPool() { pushPool(); }
  ~EventPool() { popPool(); }
  EventPool(const EventPool&) = delete;
  EventPool& operator=(const EventPool&) = delete;
};

class Platform : public Live {
public:
  void iterate(double maxWait) override;
  void wake() override;
  void windowChanged(id window) override;
  void windowClosed(id window) override;
  void viewChanged(id view) override;
  void menusChanged() override;
  long runAlert(Alert& alert) override;
  std::optional<std::vector<std::string>> runPanel(const PanelRequest& request) override;
  void openURL(const std::string& url) override;
  void webViewMade(id view) override;
  void webViewGone(id view) override;
  void load(id view, const std::string& url, id navigation) override;
  void stopLoading(id view) override;
  void callAsync(id view, const std::string& body,
                 const std::vector<std::pair<std::string, id>>& arguments, const std::string& world,
                 std::function<void(id, id)> done) override;
  void askPassword(const std::string& reason, std::function<void(bool, bool)> answered) override;
  void askTouch(const std::string& reason, bool passwordAdmitted,
                std::function<bool(Touch)> heard) override;
  void checkFeed(const std::string& feed, const std::string& current, const std::string& appName,
                 bool shown, std::function<void(const FeedAnswer&)> answered) override;
  void askUpdatePermission(const std::string& question,
                           std::function<void(bool)> answered) override;
  void showUpdateWindow(std::function<void()> closed) override;
  void cancelDownload(id download) override;
  void progressPublished(id progress) override;
  void progressChanged(id progress) override;
  void progressUnpublished(id progress) override;
  void distributedNotification(const std::string& name, const std::string& object) override;
};

// The platform window showing the program's key window, for dialogs to belong to; may be null.
GtkWindow* mainWindow();
// The engine's widget behind a WKWebView.
GtkWidget* webWidget(id view);
// A web view's widget is about to be destroyed by its owner (web.cpp): it leaves the window that
// shows it first, and the window forgets it.
void contentGoing(GtkWidget* widget);
// The web engine's context, shared by every web view and by the updater's feed.
_WebKitWebContext* engineContext();
// Makes the dialog's button for `response` its default, drawn as AppKit draws one.
void markDefault(GtkDialog* dialog, int response);
// The combo box of a running alert changed in the program: show its list and text.
void comboChanged(id combo);
// What the engine, libsoup or GIO reported for a load of `uri` (may be empty), as the
// NSURLErrorDomain code macOS gives for the same event, and as the error a Mac hands on
// (neterrors.cpp). The engine's policy errors stay in WebKitErrorDomain.
NSInteger urlErrorCode(const GError* error, const std::string& uri);
id urlErrorFor(const GError* error, const std::string& uri);
// Whether the engine refuses to load `uri` for its port, as WebKit on a Mac does.
bool restrictedPort(const std::string& uri);
// Starts browsing the local network (when this build has Avahi).
void startDiscovery();
// Whether this machine plays a Mac with Touch ID: the world's switch, TESSERA_TOUCH_ID=1.
bool touchID();
// The world's switch TESSERA_LOCAL_NETWORK=denied: this Mac keeps the app off the local network.
bool localNetworkDenied();

std::string textOrEmpty(id string);

// Counts what the live world holds; reportCounts tells it on standard error (counts.cpp).
void noteEngineView(GObject* web);
gboolean reportCounts(gpointer);

// Finder's window of published progresses: a line per file ("name (folder) — counts"), and its
// cancel button pressed for the file of that name, if it has one that works.
std::vector<std::string> finderLines();
bool clickFinderCancel(const std::string& name);
// Bytes as Finder's window writes them, in megabytes with one decimal, in a language ("ru": 87,8).
std::string megabytes(int64_t bytes, const std::string& language);
// Where Finder's window is and the screen area it must be within: x, y, width, height each.
std::vector<int> finderPlace();

} // namespace standin::platform
