// Downloads: where a file from the server is saved, how it replaces a file already there, and
// what the person hears when it does not arrive.
#include "app/alerts.h"
#include "app/filename.h"
#include "app/handlers.h"
#include "app/names.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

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

// A name beside the chosen file that nothing has yet. WebKit writes only to a path where nothing
// is, so the download fills this one and takes the chosen name once it is whole.
fs::path partialFor(const fs::path& chosen) {
  for (int n = 0;; n++) {
    fs::path partial = chosen.parent_path() / partName(chosen.filename().string(), n);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(partial, ec))) return partial;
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

void downloadFinished(id download) {
  auto it = state.downloads.find(download);
  if (it == state.downloads.end()) return;
  AppState::Saving saving = endDownload(it);
  // One step: the chosen name holds the old file or the whole new one, never a part.
  std::error_code ec;
  fs::rename(saving.partial, saving.chosen, ec);
  if (!ec) {
    // What Mac browsers post so that the Dock's Downloads stack takes note of the new file.
    send<void>(sendClass("NSDistributedNotificationCenter", "defaultCenter"),
               "postNotificationName:object:", str("com.apple.DownloadFileFinished"),
               str(saving.chosen));
    return;
  }
  std::error_code ignored;
  fs::remove(saving.partial, ignored);
  reportFailure(sendClass("NSError", "errorWithDomain:code:userInfo:", str("NSPOSIXErrorDomain"),
                          NSInteger{ec.value()}, static_cast<id>(nullptr)));
}

void downloadFailed(id download, id error) {
  auto it = state.downloads.find(download);
  if (it == state.downloads.end()) return; // no place was chosen: the person cancelled
  std::string partial = endDownload(it).partial;
  std::error_code ignored;
  fs::remove(partial, ignored); // what arrived is no file anyone asked for
  reportFailure(error);
}

void cancelDownload(id number) {
  NSInteger n = send<NSInteger>(number, "integerValue");
  auto it = std::find_if(state.downloads.begin(), state.downloads.end(),
                         [n](auto& d) { return d.second.number == n; });
  if (it == state.downloads.end()) return; // it ended meanwhile
  id download = it->first;
  // WebKit tells the delegate nothing of a cancel; once it has stopped writing, the part goes.
  Block stopped = makeBlock<void, id>([download](id) {
    auto it = state.downloads.find(download);
    if (it == state.downloads.end()) return;
    std::string partial = endDownload(it).partial;
    std::error_code ignored;
    fs::remove(partial, ignored);
  });
  send<void>(download, "cancel:", stopped);
  releaseBlock(stopped);
}
