// Downloads: where a file from the server is saved, how it replaces a file already there, and
// what the person hears when it does not arrive.
#include "app/alerts.h"
#include "app/filename.h"
#include "app/handlers.h"

#include <filesystem>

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
  std::string name = chosen.filename().string();
  for (int n = 0;; n++) {
    std::string suffix = (n ? "." + std::to_string(n) : "") + ".part";
    size_t cut = std::min(name.size(), 255 - suffix.size());           // still a file name
    while (cut > 0 && cut < name.size() && (name[cut] & 0xC0) == 0x80) // not inside a character
      cut--;
    fs::path partial = chosen.parent_path() / (name.substr(0, cut) + suffix);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(partial, ec))) return partial;
  }
}

// Said once per download, the way a page that failed to open is.
void reportFailure(id error) {
  message("Не удалось сохранить файл", text(send(error, "localizedDescription")));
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
  send(download, "retain"); // until it ends, so that no other download takes its place here
  state.downloads[download] = {partial.string(), chosen.string()};
  reply(handler, sendClass("NSURL", "fileURLWithPath:", str(partial.string())));
}

void downloadFinished(id download) {
  auto it = state.downloads.find(download);
  if (it == state.downloads.end()) return;
  AppState::Saving saving = it->second;
  state.downloads.erase(it);
  send<void>(download, "release");
  // One step: the chosen name holds the old file or the whole new one, never a part.
  std::error_code ec;
  fs::rename(saving.partial, saving.chosen, ec);
  if (!ec) return;
  std::error_code ignored;
  fs::remove(saving.partial, ignored);
  reportFailure(sendClass("NSError", "errorWithDomain:code:userInfo:", str("NSPOSIXErrorDomain"),
                          NSInteger{ec.value()}, static_cast<id>(nullptr)));
}

void downloadFailed(id download, id error) {
  auto it = state.downloads.find(download);
  if (it == state.downloads.end()) return; // no place was chosen: the person cancelled
  std::string partial = it->second.partial;
  state.downloads.erase(it);
  send<void>(download, "release");
  std::error_code ignored;
  fs::remove(partial, ignored); // what arrived is no file anyone asked for
  reportFailure(error);
}
