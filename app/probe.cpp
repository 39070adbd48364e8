// The session probe: every 15 seconds a script in the server's page asks the server's own API who
// is signed in and, for an administrator, which server update waits.
#include "address/address.h"
#include "app/handlers.h"
#include "app/pagescripts.h"

using namespace bridge;

namespace {

bool isKind(id obj, const char* cls) {
  return obj && yes(obj, "isKindOfClass:", objc_getClass(cls));
}

// Once per server address, after the first signed-in answer, offer the Touch ID lock.
void offerTouchOnce() {
  std::string key = "TouchIDOffered:" + state.serverURL;
  if (flag(key) || flag("ProtectApplication")) return;
  remember(key, true); // the offer counts as made even when Touch ID turns out to be missing
  id context = makeObj("LAContext");
  bool biometrics =
      yes(context, "canEvaluatePolicy:error:", NSInteger{1}, static_cast<void*>(nullptr));
  send<void>(context, "release");
  if (biometrics)
    send<void>(state.delegate,
               "performSelector:withObject:afterDelay:", sel_registerName("firstTouch:"),
               static_cast<id>(nullptr), 0.1);
}

void probeDone(id view, const std::string& server, id result, id error) {
  state.probeInFlight = false;
  // A result for a replaced view or an earlier server changes nothing.
  if (state.webView != view || state.serverURL != server) return;
  state.serverUpdateVersion.clear();
  if (!error && isKind(result, "NSDictionary")) {
    // Only a string is a version: a number or anything else the server put there is none.
    id version = send(result, "objectForKey:", str("version"));
    std::string v = isKind(version, "NSString") ? text(version) : std::string();
    if (v.size() <= 40) state.serverUpdateVersion = v;
    offerTouchOnce();
  }
  updateBadge();
}

} // namespace

void probe() {
  if (!state.opened || !state.webView || state.probeInFlight) return;
  std::string page = text(send(send(state.webView, "URL"), "absoluteString"));
  if (!address::onServer(page, state.serverURL)) {
    state.serverUpdateVersion.clear();
    updateBadge();
    return;
  }
  std::string base = state.serverURL;
  while (!base.empty() && base.back() == '/')
    base.pop_back();
  id arguments =
      sendClass("NSDictionary", "dictionaryWithObject:forKey:", str(base + "/api/v1/"), str("api"));
  id view = state.webView;
  std::string server = state.serverURL;
  state.probeInFlight = true;
  Block done = makeBlock<void, id, id>(
      [view, server](id result, id error) { probeDone(view, server, result, error); });
  send<void>(view, "callAsyncJavaScript:arguments:inFrame:inContentWorld:completionHandler:",
             str(probeScript), arguments, static_cast<id>(nullptr),
             sendClass("WKContentWorld", "defaultClientWorld"), done);
  releaseBlock(done);
}
