// What a scenario can make the web view, its pages and the network do, and how the person answers
// save and open panels. Scenarios do not link WebKit or AppKit: these go through the world's
// actions, which those frameworks provide when they load.
#pragma once

#include "standin/foundation/world.h"

#include <optional>
#include <string>
#include <vector>

namespace standin::web {

// How a navigation starts, numbered as WKNavigationType.
enum class Type : long {
  link = 0,        // the person followed a link
  form = 1,        // a form was submitted
  backForward = 2, // back or forward
  reload = 3,      // reloaded
  resubmit = 4,    // a form submitted again
  other = -1,      // a redirect, a script, a load by the program
};

enum class Target : int {
  main = 0,       // the page itself
  newWindow = 1,  // a link with a new-window target (no target frame)
  frame = 2,      // a frame inside the page
  windowOpen = 3, // the page's script calls window.open()
};

// What the network answers for a URL. Texts hold no "\x1f".
struct Answer {
  std::string mime = "text/html";
  std::string filename; // the name suggested when it is saved; empty: the URL's last part
  std::string errorDomain;
  long errorCode = 0;
  std::string errorText;
  std::string disposition; // its Content-Disposition header field; empty: none
  std::string body;        // the bytes a download of it saves
  long dropAfter = -1;     // the connection drops after this many bytes of the body; -1: never
  long chunk = 0;          // bytes that arrive per virtual second; 0: the whole body at once
  long diskFullAfter = -1; // the disk takes only this many bytes of the file; -1: all

  static Answer file(const std::string& mime, const std::string& filename = "") {
    return {mime, filename, "", 0, "", "", "", -1, 0, -1};
  }
  static Answer failure(const std::string& domain, long code, const std::string& text = "") {
    return {"", "", domain, code, text, "", "", -1, 0, -1};
  }
  // A file the server marks as an attachment, with these bytes.
  static Answer attachment(const std::string& mime, const std::string& filename,
                           const std::string& body) {
    return {mime, filename, "", 0, "", "attachment; filename=\"" + filename + "\"",
            body, -1,       0,  -1};
  }
};

struct Navigation {
  std::string url; // as the page wrote it; the engine hands it on in canonical form
  Type type = Type::link;
  Target target = Target::main;
  bool download = false;        // the link has a download attribute
  std::optional<Answer> answer; // else what serve() said for the URL, else a page
};

namespace detail {
inline std::string encode(const Answer& a) {
  return a.mime + '\x1f' + a.filename + '\x1f' + a.errorDomain + '\x1f' +
         std::to_string(a.errorCode) + '\x1f' + a.errorText + '\x1f' + a.disposition + '\x1f' +
         a.body + '\x1f' + std::to_string(a.dropAfter) + '\x1f' + std::to_string(a.chunk) + '\x1f' +
         std::to_string(a.diskFullAfter);
}
} // namespace detail

// The current web view starts the navigation; its policy is asked at the next turn of the loop.
inline void navigate(World& w, const Navigation& n) {
  std::string arg = n.url + '\x1f' + std::to_string(static_cast<long>(n.type)) + '\x1f' +
                    std::to_string(static_cast<int>(n.target)) + '\x1f' + (n.download ? "1" : "0");
  if (n.answer) arg += '\x1f' + detail::encode(*n.answer);
  w.act("web navigate", arg);
}

// From now on the network answers `url` with `answer`.
inline void serve(World& w, const std::string& url, const Answer& answer) {
  w.act("web serve", url + '\x1f' + detail::encode(answer));
}

// From now on the server at `hostAndPort` (as a URL writes it: "tessera.local", "host:8443")
// presents the certificate of these DER bytes on every new connection, which the Mac trusts or
// not. A server no scenario named presents one the Mac trusts.
inline void presents(World& w, const std::string& hostAndPort, const std::string& der,
                     bool trusted) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : der) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  w.act("web certificate", hostAndPort + '\x1f' + hex + '\x1f' + (trusted ? "1" : "0"));
}

// The current page loads `url` as a subresource (an image, a script): WebKit asks no navigation
// policy for it, but puts its connection's server trust to the navigation delegate like any
// other. Logs "subresource: URL", or "subresource failed: URL CODE".
inline void loadSubresource(World& w, const std::string& url) {
  w.act("web subresource", url);
}

// The current page shows an alert, asks for a confirmation, or asks for files to upload.
inline void alertFromPage(World& w, const std::string& message) {
  w.act("web alert", message);
}
inline void confirmFromPage(World& w, const std::string& message) {
  w.act("web confirm", message);
}
inline void uploadFromPage(World& w, bool multiple, bool directories) {
  w.act("web upload", std::string(multiple ? "m" : "") + (directories ? "d" : ""));
}

// The current page's script calls preventDefault on keydown for these Command keys (one
// character each, e.g. "rq,"), until another page is committed.
inline void pageTakesKeys(World& w, const std::string& keys) {
  w.act("web page takes keys", keys);
}

// Logs one line per web view made: deallocated, or whether it is in a window, its delegates and
// its page.
inline void reportWebViews(World& w) {
  w.act("web report");
}

// The person answers the next open panel: chooses these paths (a folder ends in "/").
inline void choose(World& w, const std::vector<std::string>& paths) {
  std::string arg;
  for (auto& p : paths)
    arg += (arg.empty() ? "" : "\n") + p;
  w.act("choose in panel", arg);
}
// The person answers the next save panel in `folder`, which must be there: confirms the name the
// program proposed, or types another.
inline void saveIn(World& w, const std::string& folder) {
  w.act("save in panel", folder);
}
inline void saveAs(World& w, const std::string& folder, const std::string& name) {
  w.act("save in panel", folder + "\n" + name);
}
// The person cancels, in Finder, the download published for the file `name` (its last path
// component): the cancel reaches the progress's cancellation handler.
inline void cancelInFinder(World& w, const std::string& name) {
  w.act("finder cancel", name);
}

// The person cancels the next save or open panel.
inline void cancelPanel(World& w) {
  w.act("cancel panel");
}

} // namespace standin::web
