// File panels, the page's alerts and the report of a page that failed to open: what the web view
// asks of the person.
#include "app/alerts.h"
#include "app/handlers.h"

using namespace bridge;

namespace {

constexpr NSInteger NSModalResponseOK = 1;

// A frame load interrupted by a policy change: the navigation became a download.
constexpr NSInteger WebKitErrorFrameLoadInterruptedByPolicyChange = 102;
constexpr NSInteger NSURLErrorCancelled = -999;

} // namespace

void openFiles(id parameters, Block handler) {
  id panel = sendClass("NSOpenPanel", "openPanel");
  send<void>(panel, "setAllowsMultipleSelection:",
             static_cast<BOOL>(yes(parameters, "allowsMultipleSelection")));
  send<void>(panel,
             "setCanChooseDirectories:", static_cast<BOOL>(yes(parameters, "allowsDirectories")));
  if (send<NSInteger>(panel, "runModal") == NSModalResponseOK)
    reply(handler, send(panel, "URLs"));
  else
    reply(handler, static_cast<id>(nullptr));
}

void pageAlert(id message, Block handler) {
  ::message("Tessera", text(message));
  replyVoid(handler);
}

void pageConfirm(id message, Block handler) {
  id confirm = alert("Tessera", text(message), {"Отмена", "Подтвердить"});
  bool confirmed = send<NSInteger>(confirm, "runModal") == NSAlertSecondButtonReturn;
  reply(handler, static_cast<BOOL>(confirmed ? YES : NO));
}

void loadFailed(id error) {
  NSInteger code = send<NSInteger>(error, "code");
  if (code == NSURLErrorCancelled) return;
  // A navigation that became a download ends this way; nothing failed.
  if (code == WebKitErrorFrameLoadInterruptedByPolicyChange &&
      text(send(error, "domain")) == "WebKitErrorDomain")
    return;
  reportLoadFailure(text(send(error, "localizedDescription")));
}
