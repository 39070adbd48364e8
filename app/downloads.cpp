// Downloads: where a file from the server is saved, how it replaces a file already there, what
// the person hears when it does not arrive, and the question before leaving while files arrive.
#include "app/alerts.h"
#include "app/filename.h"
#include "app/handlers.h"
#include "app/names.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

using namespace bridge;
namespace fs = std::filesystem;

namespace {

constexpr NSInteger NSModalResponseOK = 1;

// Every character of a platform string; `text` would stop at a NUL.
std::u16string characters(id string) {
  std::u16string out;
  NSUInteger n = send<NSUInteger>(string, "length");
  for (NSUInteger i = 0; i < n; i++)
    out.push_back(static_cast<char16_t>(send<unsigned short>(string, "characterAtIndex:", i)));
  return out;
}

bool onDisk(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Whether a running download fills `path`, or will take it as its name once whole.
bool heldByDownload(const fs::path& path) {
  for (auto& [download, saving] : state.downloads)
    if (saving.partial == path || saving.chosen == path) return true;
  return false;
}

bool filledByDownload(const fs::path& path) {
  for (auto& [download, saving] : state.downloads)
    if (saving.partial == path) return true;
  return false;
}

// A name beside the chosen file that nothing has yet, on disk or among the running downloads.
// WebKit writes only to a path where nothing is, so the download fills this one and takes the
// chosen name once it is whole; two downloads never share one.
fs::path partialFor(const fs::path& chosen) {
  for (int n = 0;; n++) {
    fs::path partial = chosen.parent_path() / partName(chosen.filename().string(), n);
    if (!onDisk(partial) && !heldByDownload(partial)) return partial;
  }
}

// Where a whole download goes when its chosen name is no longer the person's to give: Finder's
// "Keep Both", the next free numbered name beside it.
fs::path keptBeside(const fs::path& chosen) {
  for (int n = 2;; n++) {
    fs::path kept = chosen.parent_path() / numberedName(chosen.filename().string(), n);
    if (!onDisk(kept) && !heldByDownload(kept)) return kept;
  }
}

// Said once per download, the way a page that failed to open is.
void reportFailure(id error) {
  message("Не удалось сохранить файл", text(send(error, "localizedDescription")));
}

// The download's own progress, which WebKit keeps in bytes as they are written, shown by Finder
// on the file being written and in the Dock, with a cancel that comes back here.
id progressOf(id download) {
  return send(download, "progress");
}

void publishProgress(id download, id partialURL, NSInteger number) {
  id progress = progressOf(download);
  send<void>(progress, "setKind:", constant("NSProgressKindFile"));
  send<void>(progress, "setFileOperationKind:", constant("NSProgressFileOperationKindDownloading"));
  send<void>(progress, "setFileURL:", partialURL);
  send<void>(progress, "setCancellable:", static_cast<BOOL>(YES));
  // Called on no particular thread, maybe once the download has ended and gone: it names the
  // download by its number, reads no state and holds nothing. WebKit's own handler would cancel
  // without a word to the delegate, leaving the part and this progress.
  Block cancel = makeBlock<void>([number, delegate = state.delegate] {
    send<void>(delegate, "performSelectorOnMainThread:withObject:waitUntilDone:",
               sel_registerName(selectors::cancelDownload),
               sendClass("NSNumber", "numberWithInteger:", number), static_cast<BOOL>(NO));
  });
  send<void>(progress, "setCancellationHandler:", cancel);
  releaseBlock(cancel);
  send<void>(progress, "publish");
}

// The end of a download the program followed: Finder stops showing it, and the program lets go.
AppState::Saving endDownload(std::unordered_map<id, AppState::Saving>::iterator it) {
  id download = it->first;
  AppState::Saving saving = it->second;
  state.downloads.erase(it);
  send<void>(progressOf(download), "unpublish");
  send<void>(download, "release");
  return saving;
}

} // namespace

void adoptDownload(id download) {
  send<void>(download, "setDelegate:", state.delegate);
}

void destination(id download, id suggestedName, Block handler) {
  if (state.abandoning) { // the person is leaving: nothing new starts
    reply(handler, static_cast<id>(nullptr));
    return;
  }
  id panel = sendClass("NSSavePanel", "savePanel");
  std::string name = safeFileName(characters(send(suggestedName, "lastPathComponent")));
  send<void>(panel, "setNameFieldStringValue:", str(name));
  if (send<NSInteger>(panel, "runModal") != NSModalResponseOK) {
    reply(handler, static_cast<id>(nullptr));
    return;
  }
  // The panel has asked about replacing a file of that name; the answer stands once the new one
  // is whole.
  fs::path chosen = text(send(send(panel, "URL"), "path"));
  fs::path partial = partialFor(chosen);
  id partialURL = sendClass("NSURL", "fileURLWithPath:", str(partial.string()));
  send(download, "retain"); // until it ends, so that no other download takes its place here
  NSInteger number = ++state.downloadsFollowed;
  state.downloads[download] = {partial.string(), chosen.string(), number};
  reply(handler, partialURL);
  publishProgress(download, partialURL, number);
}

namespace {

// A termination that waits for the downloads to stop goes on once the last has let go.
void replyIfStopped() {
  if (!state.terminationWaits || !state.downloads.empty()) return;
  state.terminationWaits = false;
  send<void>(state.app, "replyToApplicationShouldTerminate:", static_cast<BOOL>(YES));
}

// WebKit tells the delegate nothing of a cancel; once it has stopped writing, the part goes.
void stopDownload(id download) {
  Block stopped = makeBlock<void, id>([download](id) {
    auto it = state.downloads.find(download);
    if (it != state.downloads.end()) {
      std::string partial = endDownload(it).partial;
      std::error_code ignored;
      fs::remove(partial, ignored);
    }
    replyIfStopped();
  });
  send<void>(download, "cancel:", stopped);
  releaseBlock(stopped);
}

// Asked before the window closes or the application quits: true when it may, the running
// downloads then stopping. Any answer but "Прервать и выйти" keeps everything as it is.
bool mayAbandonDownloads() {
  if (state.downloads.empty() || state.abandoning) return true;
  std::string info =
      state.downloads.size() == 1
          ? "Файл «" + fs::path(state.downloads.begin()->second.chosen).filename().string() +
                "» ещё загружается. Если закрыть Tessera сейчас, загрузка прервётся."
          : "Загружается файлов: " + std::to_string(state.downloads.size()) +
                ". Если закрыть Tessera сейчас, загрузки прервутся.";
  id question = alert("Прервать загрузку?", info, {"Продолжить загрузку", "Прервать и выйти"});
  if (send<NSInteger>(question, "runModal") != NSAlertSecondButtonReturn) return false;
  state.abandoning = true;
  std::vector<id> running;
  for (auto& [download, saving] : state.downloads)
    running.push_back(download);
  for (id download : running)
    stopDownload(download);
  return true;
}

} // namespace

void downloadFinished(id download) {
  auto it = state.downloads.find(download);
  if (it == state.downloads.end()) return;
  AppState::Saving saving = endDownload(it);
  // The person's word covers what had the chosen name when they chose it: a file another
  // download of this run has put there since, or is filling there, is kept, and so is this one.
  fs::path target = saving.chosen;
  if (saving.taken || filledByDownload(target)) target = keptBeside(target);
  // One step: the name holds the old file or the whole new one, never a part.
  std::error_code ec;
  fs::rename(saving.partial, target, ec);
  if (!ec) {
    for (auto& [other, s] : state.downloads)
      if (s.chosen == target) s.taken = true;
    // What Mac browsers post so that the Dock's Downloads stack takes note of the new file.
    send<void>(sendClass("NSDistributedNotificationCenter", "defaultCenter"),
               "postNotificationName:object:", str("com.apple.DownloadFileFinished"),
               str(target.string()));
  } else {
    std::error_code ignored;
    fs::remove(saving.partial, ignored);
    reportFailure(sendClass("NSError", "errorWithDomain:code:userInfo:", str("NSPOSIXErrorDomain"),
                            NSInteger{ec.value()}, static_cast<id>(nullptr)));
  }
  replyIfStopped();
}

void downloadFailed(id download, id error) {
  auto it = state.downloads.find(download);
  if (it == state.downloads.end()) return; // no place was chosen: the person cancelled
  std::string partial = endDownload(it).partial;
  std::error_code ignored;
  fs::remove(partial, ignored);                // what arrived is no file anyone asked for
  if (!state.abandoning) reportFailure(error); // the person is leaving and let it go
  replyIfStopped();
}

void cancelDownload(id number) {
  NSInteger n = send<NSInteger>(number, "integerValue");
  auto it = std::find_if(state.downloads.begin(), state.downloads.end(),
                         [n](auto& d) { return d.second.number == n; });
  if (it == state.downloads.end()) return; // it ended meanwhile
  stopDownload(it->first);
}

BOOL shouldClose(id) {
  return mayAbandonDownloads() ? YES : NO;
}

NSUInteger shouldTerminate() {
  constexpr NSUInteger NSTerminateCancel = 0, NSTerminateNow = 1, NSTerminateLater = 2;
  if (!mayAbandonDownloads()) return NSTerminateCancel;
  if (state.downloads.empty()) return NSTerminateNow;
  state.terminationWaits = true; // until the last download has stopped and its part gone
  return NSTerminateLater;
}
