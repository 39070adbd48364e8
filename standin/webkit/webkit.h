// WebKit of the stand-in: state shared between its classes. The web view hands every URL to its
// delegates in the engine's canonical form, asks them as WebKit does, one step per turn of the
// run loop, and insists that each decision or completion handler is answered exactly once, before
// the delegate method returns.
#pragma once

#include "standin/appkit/appkit.h"
#include "standin/foundation/handlers.h"
#include "standin/webkit/canonical.h"
#include "standin/webkit/scripted.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace standin {

struct UserScriptState : Object {
  std::string source;
  NSInteger injectionTime = 0;
  bool mainFrameOnly = false;
};

struct ContentControllerState : Object {
  std::vector<Ref> scripts;
};

struct ConfigurationState : Object {
  Ref contentController;
  id relatedWebView = nullptr; // weak: the view a new window's configuration was made for
};

// What the network answers for a URL, as scenarios state it.
using Answer = web::Answer;

// A navigation in flight.
struct Load {
  enum Target { mainFrame, newWindow, subframe, windowOpen };
  std::string url; // canonical
  NSInteger type = -1;
  Target target = mainFrame;
  bool download = false; // the link has a download attribute
  std::optional<Answer> answer;
  Ref navigation; // the WKNavigation the delegate is shown
  Ref request;
  bool provisional = false; // allowed, waiting for its response
  uint64_t step = 0;        // the scheduled next step, 0 for none
};

struct WebViewState : ViewState {
  int number = 0; // 1 for the first view of the run
  Ref configuration;
  id navigationDelegate = nullptr; // weak, as in WebKit
  id uiDelegate = nullptr;         // weak, as in WebKit
  Ref url;                         // the committed page
  std::string keysTaken;           // Command keys whose keydown the page prevents
  std::vector<std::shared_ptr<Load>> loads;
  // Open TLS connections, "host:port" -> the DER bytes of the certificate they were made with:
  // later loads there reuse them and are not asked again.
  std::map<std::string, std::string> connections;
  ~WebViewState() override;
};

WebViewState& webView(id view);
// The most recent web view that is still alive; fails when there is none.
id currentWebView();
std::string nameOf(id view); // "web view 2"

// Starts a navigation: its policy is asked at the next turn of the run loop.
void startLoad(id view, std::shared_ptr<Load> load);
// Stops every navigation of the view; one already allowed fails as cancelled (-999).
void stopLoads(id view);
// What the network answers for a canonical URL.
Answer answerFor(const std::string& url);

// A decision or completion handler handed to a delegate method. WebKit's own rule is "exactly
// once"; the program's is also "before the method returns", so settle() after the call enforces
// both and gives up the stand-in's reference.
template <class... A> class Handler {
public:
  Handler(id delegate, const char* selector, std::function<void(A...)> fn)
      : what_(std::string("-[") + object_getClassName(delegate) + " " + selector + "]") {
    auto answered = answered_;
    block_ = onceHandler<A...>(what_, [answered, fn](A... args) {
      *answered = true;
      fn(args...);
    });
  }
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;
  Block block() const { return block_; }
  void settle() {
    if (!*answered_)
      fail("the completion handler of " + what_ + " was not called before the method returned");
    bridge::releaseBlock(block_);
  }

private:
  std::string what_;
  std::shared_ptr<bool> answered_ = std::make_shared<bool>(false);
  Block block_ = nullptr;
};

// A TLS connection's server trust put to `delegate` (`sel` with `sender` first: the web view's
// navigation delegate, or a download's delegate), as WebKit puts every one: `done` hears once,
// when the delegate answers, whether the connection goes on, fails as untrusted (-1202) or was
// cancelled (-999). A delegate without the method leaves it to the system. `quiet` leaves it out
// of the log (a certificate no scenario named).
enum class TrustOutcome { proceed, untrusted, cancelled };
void askServerTrust(id delegate, const char* sel, id sender, const std::string& host,
                    NSInteger port, id trust, bool quiet, std::function<void(TrustOutcome)> done);

// -[WKWebView callAsyncJavaScript:arguments:inFrame:inContentWorld:completionHandler:]
void callAsyncJavaScript(id self, SEL, id source, id arguments, id frame, id world, Block done);

// A page's alert and confirmation put to the UI delegate, which must answer before it returns;
// the confirmation's answer, NO when the delegate has no such method.
void askAlert(id view, const std::string& message);
bool askConfirm(id view, const std::string& message);
// The frame info of the main frame, as the UI delegate's methods get it.
id mainFrameInfo();

// A page asks for a new window: window.open() comes here straight, a new-window link once the
// navigation policy has allowed it. WebKit asks the UI delegate for a web view made with a copy of
// the view's configuration; without the method, or with nil, no window opens.
void askForWebView(id view, id action);

// An optional delegate method is only sent when the delegate implements it.
bool implements(id delegate, const char* selector);

// The navigation delegate's answers, WKNavigationActionPolicy and WKNavigationResponsePolicy
// alike (WKNavigationDelegate.h).
enum : NSInteger { policyCancel = 0, policyAllow = 1, policyDownload = 2 };
// Asks the view's navigation delegate `sel` about `about` (an action or a response). The delegate
// must answer before it returns; the answer is logged after `line` when it is given, so the log
// shows what the delegate did before it. WebKit allows what no delegate decides.
NSInteger askNavigationPolicy(id view, const char* sel, id about, const std::string& line);
// The last part of a URL's path: the name a download suggests when the server gives none.
std::string lastPart(const std::string& url);

// What the live engine hands to the delegates, made as the scripted engine makes them (new,
// autoreleased): a navigation action (no target frame for a new window), a navigation response,
// a download, the parameters of an upload, and the name of a content world.
id makeNavigationAction(id request, NSInteger type, Load::Target target, bool download);
id makeNavigationResponse(id response, bool canShow, bool mainFrame);
id makeDownload(id request, id response, const std::string& name);
id makeOpenParameters(bool multiple, bool directories);
std::string contentWorldName(id world);

// WebKitErrorDomain's codes (WebKitErrors.h), the same in WebKitGTK's WebKitPolicyError.
namespace webkiterror {
constexpr NSInteger cannotShowMIMEType = 100;
constexpr NSInteger cannotShowURL = 101;
constexpr NSInteger frameLoadInterruptedByPolicyChange = 102;
constexpr NSInteger cannotUseRestrictedPort = 103;
} // namespace webkiterror
// A new autoreleased WebKitErrorDomain error with its text in the bundle's language (errors.cpp).
id makeWebKitError(NSInteger code);

// WKErrorDomain's codes for a page script that failed (WKError.h).
namespace wkerror {
constexpr NSInteger javaScriptExceptionOccurred = 4;
constexpr NSInteger javaScriptResultTypeIsUnsupported = 5;
} // namespace wkerror
// A new autoreleased WKErrorDomain error of a page script, with the text WebKit gives it.
id makeScriptError(NSInteger code);

// Downloads, as WKDownload runs them, in either engine. Its delegate is held weakly and asked
// only for the optional methods it had when it was set. The destination is asked once; a
// download that gets none, or one WebKit refuses (a file already there, a folder that is not),
// is for the engine to end as cancelled. Each download ends once: finished or failed.
std::string decideDownloadDestination(id download, id response, const std::string& name);
void downloadFinished(id download);
void downloadFailed(id download, id error);
// Bytes written so far, of `expected` (-1: unknown), as WKDownload's progress shows them.
void downloadReceived(id download, int64_t written, int64_t expected);
// Finished, failed or cancelled: the engine writes no more.
bool downloadEnded(id download);
id downloadResponse(id download);
const std::string& downloadName(id download);

} // namespace standin
