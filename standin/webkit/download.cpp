// WKDownload: its delegate, where it saves, and how it ends. Both engines run their downloads
// through these rules, so the scripted and the live world refuse and report alike.
#include "standin/foundation/error.h"
#include "standin/foundation/live.h"
#include "standin/foundation/runloop.h"
#include "standin/foundation/strings.h"
#include "standin/foundation/url.h"
#include "standin/foundation/world.h"
#include "standin/webkit/webkit.h"

#include <filesystem>

namespace standin {
namespace {

const char* const destinationSelector =
    "download:decideDestinationUsingResponse:suggestedFilename:completionHandler:";
const char* const finishSelector = "downloadDidFinish:";
const char* const failSelector = "download:didFailWithError:resumeData:";

struct DownloadState : Object {
  Ref request, response;
  std::string name;
  // Weak, as WebKit holds it; which optional methods it has is asked once, when it is set.
  id delegate = nullptr;
  bool tellsFinish = false, tellsFailure = false;
  std::string destination;
  bool ended = false;
  Ref progress; // made when first asked for, as WebKit makes it
};

DownloadState& state(id download) {
  return stateOf<DownloadState>(download);
}

// The delegate, or nil once it has gone: a weak reference does not keep a dead object.
id delegateOf(id download) {
  id d = state(download).delegate;
  return d && !isZombie(d) ? d : nullptr;
}

void setDelegate(id self, SEL, id delegate) {
  auto& s = state(self);
  if (delegate) markWeaklyHeld(delegate);
  s.delegate = delegate;
  s.tellsFinish = implements(delegate, finishSelector);
  s.tellsFailure = implements(delegate, failSelector);
}
id delegate(id self, SEL) {
  return delegateOf(self);
}
id originalRequest(id self, SEL) {
  return state(self).request.get();
}

// WebKit's own progress for the download: a file progress of unknown size, "downloading", whose
// cancel cancels the download from the main run loop (WKDownload holds itself weakly there).
id progress(id self, SEL) {
  auto& dl = state(self);
  if (dl.progress) return dl.progress.get();
  id p = bridge::sendClass("NSProgress", "progressWithTotalUnitCount:", int64_t{-1});
  bridge::send<void>(p, "setKind:", bridge::constant("NSProgressKindFile"));
  bridge::send<void>(
      p, "setFileOperationKind:", bridge::constant("NSProgressFileOperationKindDownloading"));
  bridge::send<void>(p, "setCancellable:", YES);
  markWeaklyHeld(self);
  Block cancel = bridge::makeBlock<void>([self] {
    postToMain([self] {
      if (!isZombie(self)) bridge::send<void>(self, "cancel:", static_cast<Block>(nullptr));
    });
  });
  bridge::send<void>(p, "setCancellationHandler:", cancel);
  bridge::releaseBlock(cancel);
  dl.progress.reset(p);
  return p;
}

// The download stops; the completion gets the resume data (none here) at a later turn. The
// delegate hears nothing more: WebKit's download client has no call for a cancel, and what was
// written stays where it is.
void cancel(id self, SEL, Block completion) {
  requireMainThread("-[WKDownload cancel:]");
  auto& dl = state(self);
  if (!dl.ended) {
    dl.ended = true;
    world().log("download cancelled: " + (dl.destination.empty() ? dl.name : dl.destination));
    if (Live* l = live()) l->cancelDownload(self);
  }
  auto kept = std::make_shared<KeptBlock>(completion);
  Ref keep(self);
  schedule(
      now(), CommonModes,
      [kept, keep] {
        if (kept->get()) bridge::callBlock(kept->get(), static_cast<id>(nullptr));
      },
      Keep::Alive);
}

__attribute__((constructor)) void registerDownload() {
  ClassDef("WKDownload", "NSObject", [] { return new DownloadState; })
      .method("setDelegate:", setDelegate)
      .method("delegate", delegate)
      .method("originalRequest", originalRequest)
      .method("progress", progress)
      .method("cancel:", cancel)
      .done();
}

} // namespace

id makeDownload(id request, id response, const std::string& name) {
  id download = autoreleaseObject(bridge::sendClass("WKDownload", "new"));
  auto& dl = state(download);
  dl.request.reset(request);
  dl.response.reset(response);
  dl.name = name;
  return download;
}

std::string decideDownloadDestination(id download, id response, const std::string& name) {
  id d = delegateOf(download);
  if (!d) {
    world().log("download cancelled: nobody chose where to save " + name);
    return "";
  }
  auto destination = std::make_shared<Ref>();
  Handler<id> h(d, destinationSelector, [destination](id url) { destination->reset(url); });
  bridge::send<void>(d, destinationSelector, download, response, makeString(name), h.block());
  h.settle();
  if (!*destination) {
    world().log("download abandoned: " + name);
    return "";
  }
  // WebKit raises for anything but a file URL, and never writes over a file or into a folder
  // that is not there: the download then ends as cancelled.
  if (!bridge::yes(destination->get(), "isFileURL"))
    fail("-[WKDownload decideDestination]: destination must be a file URL, not " +
         urlText(destination->get()));
  std::filesystem::path path = filePath(destination->get());
  std::error_code ec;
  if (!std::filesystem::is_directory(path.parent_path(), ec)) {
    world().log("download refused: no folder " + path.parent_path().string());
    return "";
  }
  if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    world().log("download refused: " + path.string() + " exists");
    return "";
  }
  bridge::send<void>(bridge::send(download, "progress"), "setFileURL:", destination->get());
  state(download).destination = path.string();
  world().log("download to: " + path.string());
  return path.string();
}

void downloadFinished(id download) {
  auto& dl = state(download);
  if (dl.ended) return;
  dl.ended = true;
  world().log("download saved: " + dl.destination);
  id d = delegateOf(download);
  if (d && dl.tellsFinish) bridge::send<void>(d, finishSelector, download);
}

void downloadFailed(id download, id error) {
  auto& dl = state(download);
  if (dl.ended) return;
  dl.ended = true;
  auto& e = stateOf<ErrorState>(error);
  world().log("download failed: " + (dl.destination.empty() ? dl.name : dl.destination) + " " +
              e.domain + " " + std::to_string(e.code));
  id d = delegateOf(download);
  if (d && dl.tellsFailure)
    bridge::send<void>(d, failSelector, download, error, static_cast<id>(nullptr));
}

void downloadReceived(id download, int64_t written, int64_t expected) {
  id p = bridge::send(download, "progress");
  bridge::send<void>(p, "setTotalUnitCount:", expected); // as WebKit sets it, 0 included
  bridge::send<void>(p, "setCompletedUnitCount:", written);
}

bool downloadEnded(id download) {
  return state(download).ended;
}

id downloadResponse(id download) {
  return state(download).response.get();
}

const std::string& downloadName(id download) {
  return state(download).name;
}

} // namespace standin
