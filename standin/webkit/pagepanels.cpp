// What a page asks of the person through the UI delegate: an alert, a confirmation, files to
// upload. The page waits until the delegate has answered.
#include "standin/foundation/array.h"
#include "standin/foundation/strings.h"
#include "standin/foundation/url.h"
#include "standin/foundation/world.h"
#include "standin/webkit/webkit.h"

namespace standin {
namespace {

struct OpenParametersState : Object {
  bool multiple = false, directories = false;
};

BOOL allowsMultipleSelection(id self, SEL) {
  return stateOf<OpenParametersState>(self).multiple ? YES : NO;
}
BOOL allowsDirectories(id self, SEL) {
  return stateOf<OpenParametersState>(self).directories ? YES : NO;
}

void pageUpload(bool multiple, bool directories) {
  id view = currentWebView();
  Ref keep(view);
  id d = webView(view).uiDelegate;
  const char* sel = "webView:runOpenPanelWithParameters:initiatedByFrame:completionHandler:";
  world().log(std::string("page upload: ") + (multiple ? "several" : "one") +
              (directories ? ", folders allowed" : ""));
  if (!implements(d, sel)) {
    world().log("page upload: no files");
    return;
  }
  id parameters = makeOpenParameters(multiple, directories);
  Handler<id> h(d, sel, [multiple](id urls) {
    if (!urls) {
      world().log("page upload: no files");
      return;
    }
    auto items = itemsOf(urls);
    if (items.size() > 1 && !multiple) fail("several files given to a single-file upload");
    std::string paths;
    for (id u : items) {
      std::string p = filePath(u);
      if (p.empty()) fail("an upload was given " + urlText(u) + ", which is not a file URL");
      paths += (paths.empty() ? "" : ", ") + p;
    }
    world().log("page upload: " + paths);
  });
  bridge::send<void>(d, sel, view, parameters, mainFrameInfo(), h.block());
  h.settle();
}

__attribute__((constructor)) void registerPagePanels() {
  world().provide("web alert", [](const std::string& m) { askAlert(currentWebView(), m); });
  world().provide("web confirm", [](const std::string& m) { askConfirm(currentWebView(), m); });
  world().provide("web upload", [](const std::string& flags) {
    pageUpload(flags.find('m') != std::string::npos, flags.find('d') != std::string::npos);
  });
  ClassDef("WKOpenPanelParameters", "NSObject", [] { return new OpenParametersState; })
      .method("allowsMultipleSelection", allowsMultipleSelection)
      .method("allowsDirectories", allowsDirectories)
      .done();
}

} // namespace

id mainFrameInfo() {
  return autoreleaseObject(bridge::sendClass("WKFrameInfo", "new"));
}

void askAlert(id view, const std::string& message) {
  Ref keep(view);
  id d = webView(view).uiDelegate;
  const char* sel =
      "webView:runJavaScriptAlertPanelWithMessage:initiatedByFrame:completionHandler:";
  world().log("page alert: " + message);
  if (!implements(d, sel)) {
    world().log("page alert dismissed by the engine");
    return;
  }
  Handler<> h(d, sel, [] { world().log("page alert done"); });
  bridge::send<void>(d, sel, view, makeString(message), mainFrameInfo(), h.block());
  h.settle();
}

bool askConfirm(id view, const std::string& message) {
  Ref keep(view);
  id d = webView(view).uiDelegate;
  const char* sel =
      "webView:runJavaScriptConfirmPanelWithMessage:initiatedByFrame:completionHandler:";
  world().log("page confirm: " + message);
  if (!implements(d, sel)) {
    world().log("page confirm answered: no");
    return false;
  }
  bool confirmed = false;
  Handler<BOOL> h(d, sel, [&confirmed](BOOL yes) {
    if (yes != YES && yes != NO) fail("a confirmation answered with BOOL " + std::to_string(yes));
    confirmed = yes == YES;
    world().log(std::string("page confirm answered: ") + (confirmed ? "yes" : "no"));
  });
  bridge::send<void>(d, sel, view, makeString(message), mainFrameInfo(), h.block());
  h.settle();
  return confirmed;
}

id makeOpenParameters(bool multiple, bool directories) {
  id parameters = autoreleaseObject(bridge::sendClass("WKOpenPanelParameters", "new"));
  stateOf<OpenParametersState>(parameters).multiple = multiple;
  stateOf<OpenParametersState>(parameters).directories = directories;
  return parameters;
}

} // namespace standin
