// NSProgress: a count of units done out of a total, a cancel that reaches the handler on a thread
// of its own, and publishing for other processes, which find a file progress by its file URL.
#include "standin/foundation/progress.h"

#include "standin/foundation/live.h"
#include "standin/foundation/runloop.h"
#include "standin/foundation/strings.h"
#include "standin/foundation/url.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

// The keys and values Foundation exports; the progress reads its own entries by their text.
extern "C" {
__attribute__((visibility("default"))) id NSProgressKindFile = nullptr;
__attribute__((visibility("default"))) id NSProgressFileURLKey = nullptr;
__attribute__((visibility("default"))) id NSProgressFileOperationKindKey = nullptr;
__attribute__((visibility("default"))) id NSProgressFileOperationKindDownloading = nullptr;
}

namespace standin {
namespace {

constexpr const char* fileURLKey = "NSProgressFileURLKey";
constexpr const char* operationKey = "NSProgressFileOperationKindKey";

struct ProgressState : Object {
  int64_t total = 0, completed = 0;
  Ref kind;
  std::vector<std::pair<std::string, Ref>> userInfo;
  bool cancellable = false, cancelled = false, published = false;
  bool shown = false; // published, and shown by Finder and the Dock
  std::shared_ptr<KeptBlock> cancellationHandler;
  ~ProgressState() override {
    if (published)
      fail("an NSProgress was deallocated while published: Finder would show it for good");
  }
};

ProgressState& progress(id self) {
  return stateOf<ProgressState>(self);
}

std::vector<id>& published() {
  static auto* p = new std::vector<id>;
  return *p;
}

id userInfoObject(ProgressState& p, const char* key) {
  for (auto& [k, v] : p.userInfo)
    if (k == key) return v.get();
  return nullptr;
}

// The path of its file URL; empty without one.
std::string fileOf(ProgressState& p) {
  id url = userInfoObject(p, fileURLKey);
  return url ? filePath(url) : "";
}

std::string nameOf(ProgressState& p) {
  std::string file = fileOf(p);
  return file.empty() ? "(no file)" : file;
}

// Finder and the Dock show a published progress as a file's only when it says so: kind file, a
// file operation kind beside it, and the file.
bool shownAsFile(ProgressState& p) {
  id operation = userInfoObject(p, operationKey);
  return p.kind && textOf(p.kind.get()) == "NSProgressKindFile" && operation &&
         textOf(operation).starts_with("NSProgressFileOperationKind") && !fileOf(p).empty();
}

std::string counts(ProgressState& p) {
  return std::to_string(p.completed) + "/" + std::to_string(p.total);
}

// A change of units another process shows: logged in the scripted world, drawn in the live one.
void changed(id self) {
  auto& p = progress(self);
  if (!p.shown) return;
  if (Live* l = live())
    l->progressChanged(self);
  else
    world().log("progress " + nameOf(p) + ": " + counts(p));
}

void runHandler(const std::shared_ptr<KeptBlock>& handler) {
  // "Your closure won't be called on any particular queue": never the caller's thread here.
  struct Call {
    std::mutex mutex;
    std::condition_variable done;
    bool returned = false;
  };
  auto call = std::make_shared<Call>();
  beginExternal();
  std::thread([handler, call] {
    pushPool();
    bridge::callBlock(handler->get());
    popPool();
    {
      std::lock_guard lock(call->mutex);
      call->returned = true;
      call->done.notify_all();
    }
    endExternal();
  }).detach();
  if (live()) return;
  // The handler takes real time; the virtual clock waits for it, so that what it hands to the
  // main thread comes before anything the world does later.
  std::unique_lock lock(call->mutex);
  if (!call->done.wait_for(lock, std::chrono::seconds(20), [&] { return call->returned; }))
    fail("the cancellation handler of an NSProgress never returned");
}

id withTotal(id cls, SEL, int64_t total) {
  id p = bridge::send(cls, "new");
  progress(p).total = total;
  return autoreleaseObject(p);
}

id initWithParent(id self, SEL, id parent, id userInfo) {
  if (parent) fail("-[NSProgress initWithParent:userInfo:]: a parent is not modelled");
  if (userInfo)
    for (auto& [key, value] : dictionaryEntries(userInfo))
      progress(self).userInfo.emplace_back(key, Ref(value));
  return self;
}

int64_t total(id self, SEL) {
  return progress(self).total;
}
void setTotal(id self, SEL, int64_t n) {
  if (progress(self).total == n) return;
  progress(self).total = n;
  changed(self);
}
int64_t completed(id self, SEL) {
  return progress(self).completed;
}
void setCompleted(id self, SEL, int64_t n) {
  if (progress(self).completed == n) return;
  progress(self).completed = n;
  changed(self);
}

// Less than zero on either side, or 0 of 0, is indeterminate: no fraction, not finished.
bool unknown(ProgressState& p) {
  return p.total < 0 || p.completed < 0 || (p.total == 0 && p.completed == 0);
}
BOOL indeterminate(id self, SEL) {
  return unknown(progress(self)) ? YES : NO;
}
double fraction(id self, SEL) {
  auto& p = progress(self);
  if (unknown(p) || p.total == 0) return 0;
  return static_cast<double>(p.completed) / static_cast<double>(p.total);
}
BOOL finished(id self, SEL) {
  auto& p = progress(self);
  return !unknown(p) && p.completed >= p.total ? YES : NO;
}

id kind(id self, SEL) {
  return progress(self).kind.get();
}
void setKind(id self, SEL, id k) {
  progress(self).kind.reset(k);
}

void setUserInfoObject(id self, SEL, id value, id key) {
  auto& p = progress(self);
  std::string k = textOf(key);
  std::erase_if(p.userInfo, [&](auto& e) { return e.first == k; });
  if (value) p.userInfo.emplace_back(k, Ref(value));
}
id userInfo(id self, SEL) {
  id d = autoreleaseObject(bridge::sendClass("NSMutableDictionary", "new"));
  for (auto& [k, v] : progress(self).userInfo)
    bridge::send<void>(d, "setObject:forKey:", v.get(), makeString(k));
  return d;
}
id fileURL(id self, SEL) {
  return userInfoObject(progress(self), fileURLKey);
}
void setFileURL(id self, SEL, id url) {
  if (url && filePath(url).empty())
    fail("-[NSProgress setFileURL:]: not a file URL: " + urlText(url));
  setUserInfoObject(self, nullptr, url, makeString(fileURLKey));
}
id operationKind(id self, SEL) {
  return userInfoObject(progress(self), operationKey);
}
void setOperationKind(id self, SEL, id k) {
  setUserInfoObject(self, nullptr, k, makeString(operationKey));
}

BOOL isCancellable(id self, SEL) {
  return progress(self).cancellable ? YES : NO;
}
void setCancellable(id self, SEL, BOOL yes) {
  progress(self).cancellable = yes;
}
BOOL isCancelled(id self, SEL) {
  return progress(self).cancelled ? YES : NO;
}
Block cancellationHandler(id self, SEL) {
  auto& h = progress(self).cancellationHandler;
  return h ? h->get() : nullptr;
}
// A handler set once the progress is cancelled runs at once, as the cancel would have run it.
void setCancellationHandler(id self, SEL, Block handler) {
  auto& p = progress(self);
  p.cancellationHandler = handler ? std::make_shared<KeptBlock>(handler) : nullptr;
  if (p.cancelled && p.cancellationHandler) runHandler(p.cancellationHandler);
}
// Each cancel runs the handler again: Foundation does not look whether it was cancelled before.
void cancelProgress(id self, SEL) {
  auto& p = progress(self);
  p.cancelled = true;
  world().log("progress cancelled: " + nameOf(p));
  if (p.cancellationHandler) runHandler(p.cancellationHandler);
  if (Live* l = live(); l && p.shown) l->progressChanged(self);
}

// Publishing twice, or taking back what was never published, is not documented; the stand-in
// takes both as the program losing track of its progress.
void publish(id self, SEL) {
  requireMainThread("-[NSProgress publish]");
  auto& p = progress(self);
  if (p.published) fail("-[NSProgress publish]: " + nameOf(p) + " is already published");
  p.published = true;
  if (!shownAsFile(p)) {
    world().log("progress published, shown as no file: " + nameOf(p) + " " + counts(p));
    return;
  }
  p.shown = true;
  published().push_back(self);
  world().log("progress published: " + nameOf(p) + " " + counts(p));
  if (Live* l = live()) l->progressPublished(self);
}
void unpublish(id self, SEL) {
  requireMainThread("-[NSProgress unpublish]");
  auto& p = progress(self);
  if (!p.published) fail("-[NSProgress unpublish]: " + nameOf(p) + " is not published");
  p.published = false;
  bool wasShown = p.shown;
  p.shown = false;
  std::erase(published(), self);
  world().log("progress unpublished: " + nameOf(p) + " " + counts(p));
  if (Live* l = live(); l && wasShown) l->progressUnpublished(self);
}

id constantString(const char* text) {
  id s = bridge::sendClass("NSString", "new");
  stateOf<StringState>(s).text = text;
  return s;
}

// After the strings (102).
__attribute__((constructor(103))) void registerProgress() {
  ClassDef("NSProgress", "NSObject", [] { return new ProgressState; })
      .classMethod("progressWithTotalUnitCount:", withTotal)
      .classMethod("discreteProgressWithTotalUnitCount:", withTotal)
      .method("initWithParent:userInfo:", initWithParent)
      .method("totalUnitCount", total)
      .method("setTotalUnitCount:", setTotal)
      .method("completedUnitCount", completed)
      .method("setCompletedUnitCount:", setCompleted)
      .method("fractionCompleted", fraction)
      .method("isIndeterminate", indeterminate)
      .method("isFinished", finished)
      .method("kind", kind)
      .method("setKind:", setKind)
      .method("userInfo", userInfo)
      .method("setUserInfoObject:forKey:", setUserInfoObject)
      .method("fileURL", fileURL)
      .method("setFileURL:", setFileURL)
      .method("fileOperationKind", operationKind)
      .method("setFileOperationKind:", setOperationKind)
      .method("isCancellable", isCancellable)
      .method("setCancellable:", setCancellable)
      .method("isCancelled", isCancelled)
      .method("cancellationHandler", cancellationHandler)
      .method("setCancellationHandler:", setCancellationHandler)
      .method("cancel", cancelProgress)
      .method("publish", publish)
      .method("unpublish", unpublish)
      .done();
  // Constants live as long as the process, as Foundation's do.
  for (auto [slot, text] :
       {std::pair{&NSProgressKindFile, "NSProgressKindFile"},
        {&NSProgressFileURLKey, fileURLKey},
        {&NSProgressFileOperationKindKey, operationKey},
        {&NSProgressFileOperationKindDownloading, "NSProgressFileOperationKindDownloading"}})
    *slot = constantString(text);
}

// The scripted person's Finder: cancels the download published for a file of this name.
__attribute__((constructor)) void provideFinder() {
  world().provide("finder cancel", [](const std::string& name) {
    for (id p : published())
      if (std::string file = viewOf(p).file; file.substr(file.rfind('/') + 1) == name) {
        world().log("the person cancels in Finder: " + name);
        cancelPublished(p);
        return;
      }
    fail("Finder shows no progress for " + name);
  });
}

} // namespace

std::vector<ProgressView> publishedProgresses() {
  std::vector<ProgressView> out;
  for (id p : published())
    out.push_back(viewOf(p));
  return out;
}

ProgressView viewOf(id self) {
  auto& p = progress(self);
  return {self, fileOf(p), p.total, p.completed, p.cancellable, p.cancelled};
}

void cancelPublished(id self) {
  auto& p = progress(self);
  if (!p.shown) fail("Finder cancels " + nameOf(p) + ", which it does not show");
  if (!p.cancellable) fail("Finder shows no cancel for " + nameOf(p) + ": it is not cancellable");
  bridge::send<void>(self, "cancel");
}

} // namespace standin
