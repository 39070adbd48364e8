// Downloads: which responses are saved, the name the save panel proposes, replacing a file, and
// what the person hears when a download breaks. Files land in a folder of the scenario's home.
#include "scenario.h"
#include "server.h"
#include "standin/webkit/scripted.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace downloads_scenarios {

namespace {

using namespace standin::web;
namespace fs = std::filesystem;

using scenarios::follow;
using scenarios::openServer;
using scenarios::server;

// A folder of the scenario's own home, empty, or holding the files given.
std::string folder(const std::string& name,
                   std::initializer_list<std::pair<const char*, const char*>> files = {}) {
  fs::path f = fs::path(std::getenv("HOME")) / name;
  fs::create_directories(f);
  for (auto& [file, bytes] : files)
    std::ofstream(f / file, std::ios::binary) << bytes;
  return f.string();
}

std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The names in a folder, sorted, so that a left-over part shows.
std::string listing(const std::string& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (auto& n : names)
    out += (out.empty() ? "" : " ") + n;
  return out;
}

} // namespace

// A server's response is shown when the view can show it, unless the server sends it as an
// attachment; then it is saved, whatever its type.
SCENARIO(responses_are_shown_unless_sent_as_attachments) {
  openServer(w);
  struct Row {
    const char* page;
    const char* mime;
    const char* disposition;
    const char* answer;
  };
  static const Row rows[] = {
      {"report", "text/plain", "attachment; filename=\"report.txt\"", "download"},
      {"star", "text/plain", "attachment; filename*=UTF-8''%D0%BE%D1%82%D1%87%D1%91%D1%82.txt",
       "download"},
      {"upper", "text/plain", "  ATTACHMENT ;filename=a.txt", "download"},
      {"bare", "image/png", "attachment", "download"},
      {"inline", "text/plain", "inline; filename=\"attachment.txt\"", "allow"},
      {"not-quite", "text/plain", "attachments", "allow"},
      {"binary", "application/octet-stream", "", "download"},
      {"picture", "image/png", "", "allow"},
  };
  w.at(1, [&] {
    for (auto& r : rows) {
      Answer a = Answer::file(r.mime);
      a.disposition = r.disposition;
      serve(w, std::string(server) + "/" + r.page, a);
      if (std::string(r.answer) == "download") cancelPanel(w);
      follow(w, r.page);
    }
  });
  w.atEnd([&] {
    for (auto& r : rows)
      CHECK(w.logged("response " + std::string(server) + "/" + r.page + " " + r.mime + ": " +
                     r.answer));
    CHECK(w.count("page: " + std::string(server) + "/") == 4); // the first page and three shown
    CHECK(w.count("alert: ") == 0);
  });
}

SCENARIO(downloads_are_saved_where_the_person_says) {
  openServer(w);
  std::string downloads = folder("Downloads");
  std::string documents = folder("Documents");
  w.at(1, [&w, downloads, documents] {
    auto file = [](const char* mime, const char* name, const char* body) {
      Answer a = Answer::file(mime, name);
      a.body = body;
      return a;
    };
    serve(w, "https://nas.example.org/1", file("application/zip", "../../x.zip", "zip"));
    serve(w, "https://nas.example.org/2", file("application/octet-stream", "a/b/c.pdf", "pdf"));
    serve(w, "https://nas.example.org/3", file("application/zip", "c.pdf", "other pdf"));
    serve(w, "https://nas.example.org/4", file("application/pdf", "shown.pdf", ""));
    saveIn(w, downloads);
    cancelPanel(w);
    saveAs(w, documents, "отчёт.pdf");
    for (const char* n : {"1", "2", "3", "4"})
      follow(w, n);
  });
  w.at(2, [&w, downloads] {
    // A name the server cuts short with a NUL still reaches the panel whole, made safe.
    serve(w, "https://nas.example.org/5",
          Answer{"application/octet-stream", std::string("a\0b.txt", 7), "", 0, "", "", "nul", -1});
    saveIn(w, downloads);
    follow(w, "5");
  });
  w.atEnd([&w, downloads, documents] {
    CHECK(w.logged("response https://nas.example.org/1 application/zip: download"));
    // The panel proposes the last part of the suggested name; the person keeps it or types another.
    CHECK(w.logged("save panel: x.zip"));
    CHECK(w.logged("save panel: c.pdf"));
    CHECK(w.logged("save panel: a_b.txt"));
    CHECK(w.count("save panel: ") == 4);
    CHECK(w.logged("the person types in the save panel: отчёт.pdf"));
    CHECK(w.logged("download abandoned: a/b/c.pdf"));
    CHECK(bytesOf(fs::path(downloads) / "x.zip") == "zip");
    CHECK(bytesOf(fs::path(documents) / "отчёт.pdf") == "other pdf");
    CHECK(bytesOf(fs::path(downloads) / "a_b.txt") == "nul");
    CHECK(listing(downloads) == "a_b.txt x.zip");
    CHECK(listing(documents) == "отчёт.pdf");
    // A type the view can show is shown, not saved.
    CHECK(w.logged("response https://nas.example.org/4 application/pdf: allow"));
    CHECK(w.logged("page: https://nas.example.org/4"));
    // Each download ended its page's navigation with "interrupted", which is no failure; the
    // cancelled panel ends its download as cancelled, which is no failure either.
    CHECK(w.count("provisional failure: ") == 4);
    CHECK(w.logged("download failed: a/b/c.pdf NSURLErrorDomain -999"));
    CHECK(w.count("alert: ") == 0);
  });
}

// The save panel asks about replacing; the old file then stays until the new one is whole, and
// WebKit, which never writes over a file, is given a fresh name beside it.
SCENARIO(a_download_replaces_a_file_the_person_chose_to_replace) {
  openServer(w);
  std::string dir = folder("Downloads", {{"report.txt", "old report"}});
  w.at(1, [&w, dir] {
    serve(w, "https://nas.example.org/report",
          Answer::attachment("text/plain", "report.txt", "new report"));
    saveIn(w, dir);
    follow(w, "report");
  });
  w.atEnd([&w, dir] {
    CHECK(w.logged("save panel asks to replace report.txt: yes"));
    CHECK(w.logged("download to: " + dir + "/report.txt.part"));
    CHECK(bytesOf(fs::path(dir) / "report.txt") == "new report");
    CHECK(listing(dir) == "report.txt");
    CHECK(w.count("alert: ") == 0);
  });
}

// A download that breaks off is said once, and what was there before is still there.
SCENARIO(a_broken_download_is_reported_and_the_old_file_kept) {
  openServer(w);
  std::string dir = folder("Downloads", {{"report.txt", "old report"}, {"report.txt.part", "x"}});
  w.answer("Не удалось сохранить файл", "Готово");
  w.at(1, [&w, dir] {
    Answer a = Answer::attachment("text/plain", "report.txt", "new report, longer than it got");
    a.dropAfter = 7;
    serve(w, "https://nas.example.org/report", a);
    saveIn(w, dir);
    follow(w, "report");
  });
  w.atEnd([&w, dir] {
    // A part of that name was already there: the download takes the next free one.
    CHECK(w.logged("download to: " + dir + "/report.txt.1.part"));
    CHECK(w.logged("download failed: " + dir + "/report.txt.1.part NSURLErrorDomain -1005"));
    CHECK(w.count("alert: ") == 1);
    CHECK(w.logged("alert: Не удалось сохранить файл — Сетевое соединение потеряно. [Готово]"));
    CHECK(bytesOf(fs::path(dir) / "report.txt") == "old report");
    CHECK(listing(dir) == "report.txt report.txt.part");
  });
}

// Cancelling the save panel saves nothing and says nothing, though WebKit ends the download as
// failed.
SCENARIO(a_cancelled_save_panel_says_nothing) {
  openServer(w);
  std::string dir = folder("Downloads", {{"report.txt", "old report"}});
  w.at(1, [&w] {
    serve(w, "https://nas.example.org/report",
          Answer::attachment("text/plain", "report.txt", "new report"));
    cancelPanel(w);
    follow(w, "report");
  });
  w.atEnd([&w, dir] {
    CHECK(w.logged("save panel cancelled"));
    CHECK(w.logged("download failed: report.txt NSURLErrorDomain -999"));
    CHECK(w.count("alert: ") == 0);
    CHECK(bytesOf(fs::path(dir) / "report.txt") == "old report");
    CHECK(listing(dir) == "report.txt");
  });
}

// A long download is shown the Mac's way: its own progress, published for Finder on the file
// being written, rising in bytes, taken back once when the file is whole, and the Dock's
// Downloads stack told of the file. Nothing in the window changes.
SCENARIO(a_long_download_is_shown_in_finder_until_it_ends) {
  openServer(w);
  std::string dir = folder("Downloads");
  w.at(1, [&w, dir] {
    Answer a = Answer::attachment("video/mp4", "video.mp4", std::string(40, 'v'));
    a.chunk = 10;
    serve(w, "https://nas.example.org/video", a);
    saveIn(w, dir);
    follow(w, "video");
  });
  w.atEnd([&w, dir] {
    std::string part = dir + "/video.mp4.part";
    CHECK(w.logged("progress published: " + part + " 0/-1"));
    for (const char* units : {"10/40", "20/40", "30/40", "40/40"})
      CHECK(w.logged("progress " + part + ": " + units));
    CHECK(w.count("progress published: ") == 1);
    CHECK(w.count("progress unpublished: ") == 1);
    CHECK(w.logged("progress unpublished: " + part + " 40/40"));
    CHECK(
        w.logged("distributed notification: com.apple.DownloadFileFinished " + dir + "/video.mp4"));
    CHECK(bytesOf(fs::path(dir) / "video.mp4") == std::string(40, 'v'));
    CHECK(listing(dir) == "video.mp4");
    CHECK(w.count("alert: ") == 0);
    CHECK(standin::liveCount("WKDownload") == 0); // the program let go of it
  });
}

// The person's own cancel, in Finder: the download stops, its part goes, the file it was to
// replace stays, nothing is said, and the program lets go of the download.
SCENARIO(a_download_cancelled_in_finder_leaves_what_was_there) {
  openServer(w);
  std::string dir = folder("Downloads", {{"report.txt", "old report"}});
  w.at(1, [&w, dir] {
    Answer a = Answer::attachment("text/plain", "report.txt", std::string(30, 'n'));
    a.chunk = 5;
    serve(w, "https://nas.example.org/report", a);
    saveIn(w, dir);
    follow(w, "report");
  });
  w.at(3.5, [&w] { cancelInFinder(w, "report.txt.part"); });
  w.atEnd([&w, dir] {
    std::string part = dir + "/report.txt.part";
    CHECK(w.logged("progress " + part + ": 10/30"));
    CHECK(w.logged("progress cancelled: " + part));
    CHECK(w.logged("download cancelled: " + part));
    CHECK(w.count("progress unpublished: ") == 1);
    CHECK(w.logged("progress unpublished: " + part + " 10/30"));
    CHECK(!w.logged("progress " + part + ": 15/30")); // no byte after the cancel
    CHECK(w.count("download failed: ") == 0);         // WebKit tells the delegate nothing
    CHECK(w.count("alert: ") == 0);
    CHECK(w.count("distributed notification: ") == 0);
    CHECK(bytesOf(fs::path(dir) / "report.txt") == "old report");
    CHECK(listing(dir) == "report.txt");
    CHECK(standin::liveCount("WKDownload") == 0);
  });
}

// Each fault while the bytes come is said once; no part is left; the file the person chose to
// replace is whole where its folder still is.
SCENARIO(faults_while_downloading_are_said_once_and_lose_nothing) {
  openServer(w);
  struct Row {
    const char* name;
    long dropAfter, diskFullAfter;
    const char* failure; // the download's failure as logged, empty for none
    const char* said;    // the alert's text
  };
  static const Row rows[] = {
      {"dropped", 25, -1, "NSURLErrorDomain -1005", "Сетевое соединение потеряно."},
      {"full", -1, 15, "NSCocoaErrorDomain 640",
       "Не удалось сохранить файл, так как недостаточно места."},
      {"unwritable", -1, -1, "NSURLErrorDomain -3000", "Не удалось создать файл."},
      // The file WebKit keeps open is written whole, but its folder has gone: the move fails.
      {"removed", -1, -1, "", "Не удалось завершить операцию. (NSPOSIXErrorDomain, ошибка 2)"},
      // Something else took the chosen name meanwhile (a folder with files): the move fails and
      // the part goes.
      {"taken", -1, -1, "", "Не удалось завершить операцию. (NSPOSIXErrorDomain, ошибка 21)"},
  };
  double t = 1;
  for (auto& r : rows) {
    std::string dir = folder(r.name, {{"report.txt", "old report"}});
    w.answer("Не удалось сохранить файл", "Готово");
    w.at(t, [&w, dir, &r] {
      Answer a = Answer::attachment("text/plain", "report.txt", std::string(40, 'n'));
      a.chunk = 10;
      a.dropAfter = r.dropAfter;
      a.diskFullAfter = r.diskFullAfter;
      serve(w, std::string("https://nas.example.org/") + r.name, a);
      saveIn(w, dir);
      follow(w, r.name);
    });
    // After the panel has closed, before the first byte, or while the bytes come.
    if (std::string(r.name) == "unwritable")
      w.at(t + 0.5,
           [dir] { fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove); });
    if (std::string(r.name) == "removed") w.at(t + 2.5, [dir] { fs::remove_all(dir); });
    if (std::string(r.name) == "taken")
      w.at(t + 2.5, [dir] {
        fs::remove(fs::path(dir) / "report.txt");
        fs::create_directories(fs::path(dir) / "report.txt" / "inside");
      });
    t += 10;
  }
  w.atEnd([&w] {
    CHECK(w.count("alert: ") == 5);
    CHECK(w.count("progress published: ") == 5);
    CHECK(w.count("progress unpublished: ") == 5);
    CHECK(w.count("distributed notification: ") == 0);
    for (auto& r : rows) {
      std::string dir = std::string(std::getenv("HOME")) + "/" + r.name;
      if (*r.failure) CHECK(w.logged("download failed: " + dir + "/report.txt.part " + r.failure));
      CHECK(w.logged("alert: Не удалось сохранить файл — " + std::string(r.said) + " [Готово]"));
      if (std::string(r.name) == "removed") {
        CHECK(!fs::exists(dir)); // nothing made again where the person removed it
        continue;
      }
      if (std::string(r.name) == "taken") {
        CHECK(fs::is_directory(fs::path(dir) / "report.txt" / "inside"));
        CHECK(listing(dir) == "report.txt");
        continue;
      }
      fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
      CHECK(bytesOf(fs::path(dir) / "report.txt") == "old report");
      CHECK(listing(dir) == "report.txt");
    }
    CHECK(w.logged("progress unpublished: " + std::string(std::getenv("HOME")) +
                   "/full/report.txt.part 15/40"));
    CHECK(standin::liveCount("WKDownload") == 0);
  });
}

namespace {

// Two downloads in flight; Finder cancels the one published for `cancelled`: that one alone
// stops and leaves nothing, the other arrives whole.
void twoDownloadsOneCancelled(standin::World& w, const std::string& cancelled) {
  openServer(w);
  std::string dir = folder("Downloads");
  w.at(1, [&w, dir] {
    for (const char* name : {"first.txt", "second.txt"}) {
      Answer a = Answer::attachment("text/plain", name, std::string(30, name[0]));
      a.chunk = 5;
      serve(w, std::string("https://nas.example.org/") + name, a);
      saveIn(w, dir);
      follow(w, name);
    }
  });
  w.at(3.5, [&w, cancelled] { cancelInFinder(w, cancelled + ".part"); });
  w.atEnd([&w, dir, cancelled] {
    std::string kept = cancelled == "first.txt" ? "second.txt" : "first.txt";
    CHECK(w.count("download cancelled: ") == 1);
    CHECK(w.logged("download cancelled: " + dir + "/" + cancelled + ".part"));
    CHECK(bytesOf(fs::path(dir) / kept) == std::string(30, kept[0]));
    CHECK(listing(dir) == kept);
    CHECK(w.count("progress unpublished: ") == 2);
    CHECK(w.count("alert: ") == 0);
    CHECK(standin::liveCount("WKDownload") == 0);
  });
}

} // namespace

// Two downloads never fill one part, and one that ends on a name another download of this run has
// taken since the person chose it, or is filling, is kept beside it under Finder's numbered name:
// the person's word to replace covered only what was there when they were asked. A file that was
// already there when the panel asked is replaced as they said.
SCENARIO(downloads_of_one_name_end_whole_and_distinct) {
  openServer(w);
  struct Download {
    double at; // after the row's start
    char fill;
    int size;          // bytes, ten a second from a second after the panel
    const char* typed; // the name typed in the save panel; "" keeps the proposed "report.txt"
  };
  using Files = std::vector<std::pair<std::string, std::string>>; // name, bytes
  struct Row {
    const char* folder;
    Files before;
    std::vector<Download> downloads;
    std::vector<const char*> parts; // where each download was written, in order
    int asked;                      // replace questions its save panels asked
    Files after;
  };
  auto bytes = [](char fill, int size) { return std::string(size, fill); };
  static const Row rows[] = {
      // Both at once in an empty folder, the second before the first has written a byte: the
      // first to end takes the name.
      {"both",
       {},
       {{0, 'a', 40, ""}, {0.5, 'b', 40, ""}},
       {"report.txt.part", "report.txt.1.part"},
       0,
       {{"report 2.txt", bytes('b', 40)}, {"report.txt", bytes('a', 40)}}},
      // The person agreed to replace the old file, not the other download's.
      {"replaced",
       {{"report.txt", "old"}},
       {{0, 'a', 40, ""}, {0.5, 'b', 40, ""}},
       {"report.txt.part", "report.txt.1.part"},
       2,
       {{"report 2.txt", bytes('b', 40)}, {"report.txt", bytes('a', 40)}}},
      // The one chosen later ends first.
      {"overtaken",
       {},
       {{0, 'a', 40, ""}, {1, 'b', 10, ""}},
       {"report.txt.part", "report.txt.1.part"},
       0,
       {{"report 2.txt", bytes('a', 40)}, {"report.txt", bytes('b', 10)}}},
      // The first was whole before the second panel asked: the person's "replace" is about it.
      {"asked",
       {},
       {{0, 'a', 10, ""}, {3, 'b', 10, ""}},
       {"report.txt.part", "report.txt.part"},
       1,
       {{"report.txt", bytes('b', 10)}}},
      // The numbered name is taken on disk too.
      {"numbered",
       {{"report 2.txt", "other"}},
       {{0, 'a', 40, ""}, {0.5, 'b', 40, ""}},
       {"report.txt.part", "report.txt.1.part"},
       0,
       {{"report 2.txt", "other"},
        {"report 3.txt", bytes('b', 40)},
        {"report.txt", bytes('a', 40)}}},
      // A name typed over the part another download is filling does not end that download.
      {"part",
       {},
       {{0, 'a', 40, ""}, {1.5, 'b', 10, "report.txt.part"}},
       {"report.txt.part", "report.txt.part.part"},
       1,
       {{"report.txt", bytes('a', 40)}, {"report.txt 2.part", bytes('b', 10)}}},
  };
  double t = 1;
  int asks = 0;
  for (auto& r : rows) {
    std::string dir = folder(r.folder);
    for (auto& [file, content] : r.before)
      std::ofstream(fs::path(dir) / file, std::ios::binary) << content;
    int i = 0;
    for (auto& d : r.downloads) {
      std::string page = std::string(r.folder) + "-" + std::to_string(i++);
      w.at(t + d.at, [&w, dir, page, &d] {
        Answer a = Answer::attachment("text/plain", "report.txt", std::string(d.size, d.fill));
        a.chunk = 10;
        serve(w, std::string(server) + "/" + page, a);
        if (*d.typed)
          saveAs(w, dir, d.typed);
        else
          saveIn(w, dir);
        follow(w, page);
      });
    }
    // The questions this row's panels asked, counted before the next row begins.
    asks += r.asked;
    w.at(t + 9, [&w, asks] { CHECK(w.count("save panel asks to replace ") == asks); });
    t += 10;
  }
  w.atEnd([&w] {
    std::string home = std::getenv("HOME");
    for (auto& r : rows) {
      std::string dir = home + "/" + r.folder;
      std::vector<std::string> parts;
      for (auto& l : w.lines())
        if (l.starts_with("download to: " + dir + "/"))
          parts.push_back(l.substr(("download to: " + dir + "/").size()));
      CHECK(parts == std::vector<std::string>(r.parts.begin(), r.parts.end()));
      Files after;
      std::vector<std::string> names;
      for (auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
      std::sort(names.begin(), names.end());
      for (auto& n : names)
        after.emplace_back(n, bytesOf(fs::path(dir) / n));
      CHECK(after == r.after);
      // The Dock hears of each file where it landed.
      for (auto& [name, content] : r.after)
        if (content != "other")
          CHECK(w.logged("distributed notification: com.apple.DownloadFileFinished " + dir + "/" +
                         name));
    }
    CHECK(w.count("alert: ") == 0);
    CHECK(w.count("progress unpublished: ") == 12);
    CHECK(standin::liveCount("WKDownload") == 0);
  });
}

namespace {

// Where `line` was logged first; the end of the log when it never was.
size_t whereLogged(standin::World& w, const std::string& line) {
  auto& l = w.lines();
  return static_cast<size_t>(std::find(l.begin(), l.end(), line) - l.begin());
}

const char* const leaveOne = "alert: Прервать загрузку? — Файл «video.mp4» ещё загружается. Если "
                             "закрыть Tessera сейчас, загрузка прервётся. [Продолжить загрузку | "
                             "Прервать и выйти]";

// A video of `size` bytes saved in `dir`, ten bytes a second from a second after its panel.
void startVideo(standin::World& w, const std::string& dir, int size = 40) {
  Answer a = Answer::attachment("video/mp4", "video.mp4", std::string(size, 'v'));
  a.chunk = 10;
  serve(w, std::string(server) + "/video", a);
  saveIn(w, dir);
  follow(w, "video");
}

} // namespace

// Each download's cancel names its own download, whichever of two in flight the person cancels.
SCENARIO(finder_cancels_the_first_of_two_downloads) {
  twoDownloadsOneCancelled(w, "first.txt");
}
SCENARIO(finder_cancels_the_second_of_two_downloads) {
  twoDownloadsOneCancelled(w, "second.txt");
}

// A cancel in Finder at the moment the last bytes arrive reaches the program after the download
// has ended: the file stays whole and nothing else happens.
SCENARIO(a_cancel_in_finder_as_the_download_ends_changes_nothing) {
  openServer(w);
  std::string dir = folder("Downloads");
  w.at(1, [&w, dir] {
    Answer a = Answer::attachment("text/plain", "report.txt", std::string(10, 'n'));
    a.chunk = 5;
    serve(w, "https://nas.example.org/report", a);
    saveIn(w, dir);
    follow(w, "report");
  });
  // The bytes come at 2 and 3; the cancel is handed over at 3, behind the last of them.
  w.at(3, [&w] { cancelInFinder(w, "report.txt.part"); });
  w.atEnd([&w, dir] {
    CHECK(w.logged("the person cancels in Finder: report.txt.part"));
    CHECK(w.count("download cancelled: ") == 0);
    CHECK(bytesOf(fs::path(dir) / "report.txt") == std::string(10, 'n'));
    CHECK(listing(dir) == "report.txt");
    CHECK(w.count("alert: ") == 0);
    CHECK(standin::liveCount("WKDownload") == 0);
  });
}

// Quitting while a file arrives asks first. Return keeps the download and the app (Escape, which
// no button has, changes nothing); the file then lands whole, and the quit at the end asks nothing.
SCENARIO(quitting_during_a_download_asks_and_can_keep_it) {
  openServer(w);
  std::string dir = folder("Downloads");
  w.answer("Прервать загрузку?", [](standin::Alert& a) {
    CHECK(a.keys == (std::vector<std::string>{"\r", ""}));
    CHECK(!a.key("Escape"));
    CHECK(a.key("Return"));
  });
  w.at(1, [&w, dir] { startVideo(w, dir); });
  w.at(3.5, [&w] { w.pressKey("q"); });
  w.atEnd([&w, dir] {
    CHECK(w.logged(leaveOne));
    CHECK(w.count("alert: ") == 1);
    CHECK(w.logged("pressed: Продолжить загрузку"));
    CHECK(whereLogged(w, "termination cancelled") <
          whereLogged(w, "progress " + dir + "/video.mp4.part: 30/40"));
    CHECK(bytesOf(fs::path(dir) / "video.mp4") == std::string(40, 'v'));
    CHECK(listing(dir) == "video.mp4");
    CHECK(w.count("application asked to terminate") == 2); // Command-Q, then the run's end
    CHECK(w.logged("application terminates"));
  });
}

// "Прервать и выйти" with two files arriving: the one that ends while the question is open lands
// whole; the other stops, its part goes, the file it was to replace stays, Finder stops showing
// it, and only then does the application end, in AppKit's order.
SCENARIO(quitting_during_downloads_can_abandon_them_and_loses_nothing) {
  openServer(w);
  std::string dir = folder("Downloads", {{"video.mp4", "old video"}});
  w.answer("Прервать загрузку?", "Прервать и выйти", 2);
  w.at(1, [&w, dir] { startVideo(w, dir, 80); });
  w.at(2, [&w, dir] {
    Answer a = Answer::attachment("text/plain", "notes.txt", std::string(30, 'n'));
    a.chunk = 10;
    serve(w, std::string(server) + "/notes", a);
    saveIn(w, dir);
    follow(w, "notes");
  });
  w.at(3.5, [&w] { w.pressKey("q"); });
  w.atEnd([&w, dir] {
    CHECK(w.logged("alert: Прервать загрузку? — Загружается файлов: 2. Если закрыть Tessera "
                   "сейчас, загрузки прервутся. [Продолжить загрузку | Прервать и выйти]"));
    std::string part = dir + "/video.mp4.part";
    std::vector<std::string> order = {
        "application asked to terminate",
        "pressed: Прервать и выйти",
        "download cancelled: " + part,
        "termination waits for the delegate's reply",
        "progress unpublished: " + part + " 40/80",
        "the delegate replies to the termination: YES",
        "application terminates",
    };
    for (size_t i = 0; i + 1 < order.size(); i++)
      CHECK(whereLogged(w, order[i]) < whereLogged(w, order[i + 1]));
    CHECK(!w.logged("progress " + part + ": 50/80"));
    // notes.txt ended at 5 s, while the question was open.
    CHECK(bytesOf(fs::path(dir) / "notes.txt") == std::string(30, 'n'));
    CHECK(bytesOf(fs::path(dir) / "video.mp4") == "old video");
    CHECK(listing(dir) == "notes.txt video.mp4");
    CHECK(w.count("progress published: ") == 2);
    CHECK(w.count("progress unpublished: ") == 2);
    CHECK(w.count("alert: ") == 1);
    CHECK(w.count("application asked to terminate") == 1);
  });
}

// The close button asks the same question before the window goes (closing it ends the app).
// "Продолжить загрузку" leaves the window and the download as they were; once the file is whole
// the window closes without a question.
SCENARIO(closing_the_window_during_a_download_asks_and_can_keep_it) {
  openServer(w);
  std::string dir = folder("Downloads");
  w.answer("Прервать загрузку?", "Продолжить загрузку");
  w.at(1, [&w, dir] { startVideo(w, dir); });
  w.at(2.5, [&w] { w.closeWindow(); });
  w.at(7, [&w] { w.closeWindow(); });
  w.atEnd([&w, dir] {
    CHECK(w.logged(leaveOne));
    CHECK(w.count("alert: ") == 1);
    CHECK(w.count("window stays: its delegate would not let it close") == 1);
    CHECK(whereLogged(w, "window stays: its delegate would not let it close") <
          whereLogged(w, "progress " + dir + "/video.mp4.part: 20/40"));
    CHECK(w.count("window closed: Tessera — nas.example.org") == 1);
    CHECK(whereLogged(w, "distributed notification: com.apple.DownloadFileFinished " + dir +
                             "/video.mp4") <
          whereLogged(w, "window closed: Tessera — nas.example.org"));
    CHECK(bytesOf(fs::path(dir) / "video.mp4") == std::string(40, 'v'));
    CHECK(w.count("application asked to terminate") == 1);
  });
}

// "Прервать и выйти" at the close button: the window goes, the download stops and its part with
// it, and the application ends without asking again.
SCENARIO(closing_the_window_during_a_download_can_abandon_it) {
  openServer(w);
  std::string dir = folder("Downloads");
  w.answer("Прервать загрузку?", "Прервать и выйти");
  w.at(1, [&w, dir] { startVideo(w, dir); });
  w.at(2.5, [&w] { w.closeWindow(); });
  w.atEnd([&w, dir] {
    std::string part = dir + "/video.mp4.part";
    std::vector<std::string> order = {
        "pressed: Прервать и выйти",
        "download cancelled: " + part,
        "window closed: Tessera — nas.example.org",
        "application asked to terminate",
        "progress unpublished: " + part + " 10/40",
        "application terminates",
    };
    for (size_t i = 0; i + 1 < order.size(); i++)
      CHECK(whereLogged(w, order[i]) < whereLogged(w, order[i + 1]));
    CHECK(w.count("alert: ") == 1);
    CHECK(listing(dir).empty());
    CHECK(w.count("progress unpublished: ") == 1);
    CHECK(w.count("distributed notification: ") == 0);
  });
}

} // namespace downloads_scenarios
