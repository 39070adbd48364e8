// The session probe: every 15 seconds a script in the server's page asks the server's own API who
// is signed in and, for an administrator, which server update waits.
#include "address/address.h"
#include "app/handlers.h"
#include "app/names.h"
#include "app/pagescripts.h"

using namespace bridge;

namespace {

bool isKind(id obj, const char* cls) {
  return obj && yes(obj, "isKindOfClass:", objc_getClass(cls));
}

// Once per server address, after the first signed-in answer, offer the Touch ID lock.
void offerTouchOnce() {
  std::string key = keys::touchIDOffered + state.serverURL;
  if (flag(key) || flag(keys::protectApplication)) return;
  remember(key, true); // the offer counts as made even when Touch ID turns out to be missing
  if (biometricsAvailable())
    send<void>(state.delegate,
               "performSelector:withObject:afterDelay:", sel_registerName(selectors::firstTouch),
               static_cast<id>(nullptr), 0.1);
}

// What a call started when it kept the view (by its number: a freed view's address may come
// back for a new one) and the server address.
struct Context {
  unsigned call, view;
  std::string server;
};

void probeDone(const Context& context, id result, id error) {
  // The answer to a call given up comes after a newer call has taken its place: it must not
  // clear that call's flag, nor anything else.
  if (context.call != state.probeCall) return;
  state.probeInFlight = false;
  // A result for a replaced view or an earlier server changes nothing.
  if (context.view != state.webViews) return;
  if (context.server != state.serverURL) return;
  state.serverUpdateVersion.clear();
  if (!error && isKind(result, "NSDictionary")) {
    // Only a string is a version: a number or anything else the server put there is none. The
    // limit is on what the server sent; what is shown is its plain text.
    id version = send(result, "objectForKey:", str("version"));
    std::string v = isKind(version, "NSString") ? text(version) : std::string();
    if (v.size() <= 40) state.serverUpdateVersion = address::shownText(v);
    offerTouchOnce();
  }
  updateBadge();
}

} // namespace

void probe() {
  if (!state.opened || !state.webView) return;
  if (state.probeInFlight) {
    // The engine has no time-out: a call it never answers would stop every later probe. After
    // four ticks (a minute) the call is given up and this tick probes afresh.
    if (++state.probeWaits < 4) return;
    state.probeInFlight = false;
    state.probeCall++;
  }
  std::string page = text(send(send(state.webView, "URL"), "absoluteString"));
  if (!address::onServer(page, state.serverURL)) {
    state.serverUpdateVersion.clear();
    updateBadge();
    return;
  }
  id arguments = sendClass("NSDictionary", "dictionaryWithObject:forKey:",
                           str(address::serverPage(state.serverURL, "api/v1/")), str("api"));
  Context context{++state.probeCall, state.webViews, state.serverURL};
  state.probeInFlight = true;
  state.probeWaits = 0;
  Block done = makeBlock<void, id, id>(
      [context](id result, id error) { probeDone(context, result, error); });
  send<void>(
      state.webView,
      "callAsyncJavaScript:arguments:inFrame:inContentWorld:completionHandler:", str(probeScript),
      arguments, static_cast<id>(nullptr), sendClass("WKContentWorld", "defaultClientWorld"), done);
  releaseBlock(done);
}
