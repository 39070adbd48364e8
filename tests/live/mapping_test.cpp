// The live world's mapping of engine events to delegate calls: a WKWebView of the stand-in with
// WebKitGTK behind it, against the demo server, and a delegate that writes down what it is asked
// and answers as a table says. Downloads are answered by the program's own rules, with a person
// who answers the save panel and the dialogs that follow it, and land on disk.
#include "app/handlers.h"
#include "app/names.h"
#include "app/pagescripts.h"
#include "bridge/bridge.h"
#include "standin/foundation/error.h"
#include "standin/foundation/progress.h"
#include "standin/foundation/runloop.h"
#include "standin/foundation/url.h"
#include "standin/foundation/urlerror.h"
#include "standin/live/platform.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <locale.h>
#include <map>
#include <sstream>
#include <sys/mount.h>
#include <tuple>
#include <unistd.h>
#include <webkit2/webkit2.h>

using namespace bridge;
namespace fs = std::filesystem;

namespace {

std::string server;      // https://127.0.0.1:port
std::string otherServer; // https://localhost:port, which a test stops
GSubprocess* otherDemo = nullptr;
std::string host;
std::string tempDir;
std::vector<std::string> calls;
id view = nullptr;

std::string path(id url) {
  std::string u = standin::urlText(url);
  return u.starts_with(server) ? u.substr(server.size()) : u;
}

bool has(const std::string& line) {
  return std::find(calls.begin(), calls.end(), line) != calls.end();
}

bool waitForCall(const std::string& line) {
  return waitFor([&] { return has(line); });
}

void inPage(const std::string& script) {
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(standin::platform::webWidget(view)),
                                      script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

// The delegate: answers downloads for /files/, everything shown when it can be, files saved in
// the test's folder, confirmations with yes.
void decideAction(id, SEL, id, id action, Block handler) {
  id frame = send(action, "targetFrame");
  std::string url = path(send(send(action, "request"), "URL"));
  calls.push_back("action " + std::to_string(send<NSInteger>(action, "navigationType")) + " " +
                  (frame ? "frame" : "no frame") +
                  (yes(action, "shouldPerformDownload") ? " download " : " ") + url);
  NSInteger answer = yes(action, "shouldPerformDownload") ? 2 : 1;
  reply(handler, url.ends_with("?stop=action") ? NSInteger{0} : answer);
}
void decideResponse(id, SEL, id, id response, Block handler) {
  id r = send(response, "response");
  std::string url = path(send(r, "URL"));
  bool canShow = yes(response, "canShowMIMEType");
  calls.push_back("response " + text(send(r, "MIMEType")) + (canShow ? " shown " : " not shown ") +
                  (yes(response, "isForMainFrame") ? "main " : "sub ") + url);
  NSInteger answer = url.starts_with("/files/") || !canShow ? 2 : 1;
  reply(handler, url.ends_with("?stop=response") ? NSInteger{0} : answer);
}
// Asked for a web view for a new window: writes it down and makes none.
id createWebView(id, SEL, id, id configuration, id action, id features) {
  calls.push_back("create " + std::to_string(send<NSInteger>(action, "navigationType")) + " " +
                  (send(action, "targetFrame") ? "frame " : "no frame ") +
                  path(send(send(action, "request"), "URL")) +
                  (configuration && features ? "" : " without configuration or features"));
  return nullptr;
}
void actionDownload(id self, SEL, id, id, id download) {
  calls.push_back("action became download");
  send<void>(download, "setDelegate:", self);
}
void responseDownload(id self, SEL, id, id, id download) {
  calls.push_back("response became download");
  send<void>(download, "setDelegate:", self);
}
void decideDestination(id, SEL, id, id, id suggested, Block handler) {
  calls.push_back("destination for " + text(suggested));
  reply(handler, sendClass("NSURL", "fileURLWithPath:", str(tempDir + "/" + text(suggested))));
}
void alertPanel(id, SEL, id, id message, id, Block handler) {
  calls.push_back("alert " + text(message));
  replyVoid(handler);
}
void confirmPanel(id, SEL, id, id message, id, Block handler) {
  calls.push_back("confirm " + text(message));
  reply(handler, static_cast<BOOL>(YES));
}
void openPanel(id, SEL, id, id parameters, id, Block handler) {
  calls.push_back(std::string("open panel") +
                  (yes(parameters, "allowsMultipleSelection") ? " several" : " one"));
  reply(handler, sendClass("NSArray", "arrayWithObject:",
                           sendClass("NSURL", "fileURLWithPath:", str(tempDir + "/upload.txt"))));
}
std::string lastFailure; // the last error's description and failing URL, as the delegate read them
void failed(id, SEL, id, id, id error) {
  calls.push_back("failed " + text(send(error, "domain")) + " " +
                  std::to_string(send<NSInteger>(error, "code")));
  id failing = send(send(error, "userInfo"), "objectForKey:", str("NSErrorFailingURLStringKey"));
  lastFailure = text(send(error, "localizedDescription")) + " " + (failing ? text(failing) : "-");
}
void finished(id, SEL, id, id) {
  calls.push_back("finished " + path(send(view, "URL")));
}

// The delegate the program registers, reduced to the methods downloads reach: each call is
// written down and handed to the program.
void programAction(id, SEL, id web, id action, Block handler) {
  calls.push_back("action " + path(send(send(action, "request"), "URL")));
  decide(web, action, handler);
}
void programResponse(id, SEL, id web, id response, Block handler) {
  id r = send(response, "response");
  calls.push_back("response " + text(send(r, "MIMEType")) + " " + path(send(r, "URL")));
  respond(web, response, handler);
}
void programBecameDownload(id, SEL, id, id, id download) {
  calls.push_back("became download");
  adoptDownload(download);
}
void programDestination(id, SEL, id download, id, id suggested, Block handler) {
  calls.push_back("destination for " + text(suggested));
  destination(download, suggested, handler);
}
void programFinished(id, SEL, id download) {
  calls.push_back("download finished");
  downloadFinished(download);
}
void programFailed(id, SEL, id download, id error, id) {
  calls.push_back("download failed");
  downloadFailed(download, error);
}
void programCancel(id, SEL, id number) {
  calls.push_back("download cancelled");
  cancelDownload(number);
}
id programDelegate = nullptr;
id mappingDelegate = nullptr;

// The person at the screen: answers the save panel when it shows the test's folder, with the
// name it proposes or one typed, and presses the default button of any dialog that follows (the
// panel's question about replacing a file, the program's alerts). What they saw is written down.
struct Person {
  std::string type;   // a name to type in the save panel; empty: keep the proposed one
  std::string folder; // a folder to go to in the save panel; empty: the test's own
  std::function<void()> beforeAccept; // what happens to the folder as the panel closes
  std::vector<std::string> saw;
};
Person person;

void findPathBar(GtkWidget* widget, gpointer found) {
  auto** bar = static_cast<GtkWidget**>(found);
  if (*bar) return;
  if (g_str_equal(G_OBJECT_TYPE_NAME(widget), "GtkPathBar"))
    *bar = widget;
  else if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(GTK_CONTAINER(widget), findPathBar, found);
}

// GTK 3.24's path bar looks up the home folder's icon in the background; when the bar is rebuilt
// before the answer comes, the answer is written into a button already freed (a fatal critical
// here). A person sees the panel settle before going elsewhere, and so does this one: the bar
// holds its folders' buttons, and the icon of each named one with an icon (home, desktop) is in.
bool pathBarSettled(GtkWidget* dialog) {
  GtkWidget* bar = nullptr;
  gtk_container_forall(GTK_CONTAINER(dialog), findPathBar, &bar);
  if (!bar) return false;
  int folders = 0;
  bool iconsIn = true;
  GList* buttons = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList* b = buttons; b; b = b->next) {
    if (!GTK_IS_TOGGLE_BUTTON(b->data)) continue; // the scrolling arrows
    ++folders;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(b->data));
    if (!GTK_IS_BOX(child)) continue; // the root (an icon of its own) or a folder's name
    GList* parts = gtk_container_get_children(GTK_CONTAINER(child));
    for (GList* p = parts; p; p = p->next)
      if (GTK_IS_IMAGE(p->data) &&
          gtk_image_get_storage_type(GTK_IMAGE(p->data)) == GTK_IMAGE_EMPTY)
        iconsIn = false;
    g_list_free(parts);
  }
  g_list_free(buttons);
  return folders > 0 && iconsIn;
}

gboolean personLooks(gpointer) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    auto* widget = GTK_WIDGET(w->data);
    if (!gtk_widget_get_mapped(widget) || g_object_get_data(G_OBJECT(widget), "answered")) continue;
    if (GTK_IS_FILE_CHOOSER_DIALOG(widget)) {
      auto* chooser = GTK_FILE_CHOOSER(widget);
      char* folder = gtk_file_chooser_get_current_folder(chooser);
      std::string wanted = person.folder.empty() ? tempDir : person.folder;
      bool there = folder && wanted == folder;
      bool atStart = folder && tempDir == folder;
      g_free(folder);
      if (!there && atStart && pathBarSettled(widget))
        gtk_file_chooser_set_current_folder(chooser, wanted.c_str());
      if (!there) continue; // the panel is still going to its folder
      char* name = gtk_file_chooser_get_current_name(chooser);
      person.saw.push_back(std::string("save panel: ") + (name ? name : ""));
      g_free(name);
      if (!person.type.empty()) gtk_file_chooser_set_current_name(chooser, person.type.c_str());
      if (person.beforeAccept) person.beforeAccept();
      g_object_set_data(G_OBJECT(widget), "answered", widget);
      gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_ACCEPT);
    } else if (GTK_IS_MESSAGE_DIALOG(widget)) {
      char* message = nullptr;
      char* detail = nullptr;
      g_object_get(widget, "text", &message, "secondary-text", &detail, nullptr);
      person.saw.push_back(std::string("dialog: ") + (message ? message : "") +
                           (detail ? std::string(" — ") + detail : ""));
      g_free(message);
      g_free(detail);
      g_object_set_data(G_OBJECT(widget), "answered", widget);
      // The program's alerts answer 1000 for their first button; GTK's question about replacing
      // a file accepts.
      bool ours = gtk_dialog_get_widget_for_response(GTK_DIALOG(widget), 1000) != nullptr;
      gtk_dialog_response(GTK_DIALOG(widget), ours ? 1000 : GTK_RESPONSE_ACCEPT);
    }
  }
  g_list_free(windows);
  return G_SOURCE_CONTINUE;
}

std::string bytesOf(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Names in the test's folder that a download left behind unfinished.
std::vector<std::string> parts() {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(tempDir))
    if (e.path().string().ends_with(".part") || e.path().string().ends_with(".wkdownload"))
      out.push_back(e.path().filename().string());
  return out;
}

class LiveMapping : public testing::Test {
protected:
  void SetUp() override {
    calls.clear();
    standin::pushPool();
  }
  void TearDown() override { standin::popPool(); }

  void load(const std::string& url) {
    send(view, "loadRequest:",
         sendClass("NSURLRequest",
                   "requestWithURL:", sendClass("NSURL", "URLWithString:", str(url))));
  }
  void showGallery() {
    load(server + "/");
    ASSERT_TRUE(waitForCall("finished /")) << testing::PrintToString(calls);
    calls.clear();
  }
};

TEST_F(LiveMapping, LoadByTheProgram) {
  load(server + "/");
  ASSERT_TRUE(waitForCall("finished /"));
  EXPECT_EQ(calls, (std::vector<std::string>{"action -1 frame /", "response text/html shown main /",
                                             "finished /"}));
}

TEST_F(LiveMapping, PageNavigations) {
  struct Case {
    const char* click;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"updates",
       {"action 0 frame /account/settings/updates/",
        "response text/html shown main /account/settings/updates/",
        "finished /account/settings/updates/"}},
      // A target=_blank link is a new-window action: no target frame; allowed, it is the UI
      // delegate's to make the window, and this one makes none.
      {"new-window",
       {"action 0 no frame /account/settings/updates/",
        "create 0 no frame /account/settings/updates/"}},
      // window.open goes to the UI delegate alone, as on a Mac.
      {"open-window", {"create -1 no frame /account/settings/updates/"}},
  };
  for (auto& c : cases) {
    showGallery();
    inPage(std::string("document.getElementById('") + c.click + "').click()");
    ASSERT_TRUE(waitForCall(c.expected.back())) << c.click << testing::PrintToString(calls);
    waitFor([] { return false; }, 0.3); // nothing more comes
    EXPECT_EQ(calls, c.expected) << c.click;
  }
}

// Downloads under the program's own rules: the view and the person go through them as the app
// does.
class ProgramDownloads : public LiveMapping {
protected:
  guint looking = 0; // the person watches the screen while a download runs
  void SetUp() override {
    LiveMapping::SetUp();
    showGallery();
    send<void>(view, "setNavigationDelegate:", programDelegate);
    person = Person{};
    looking = g_timeout_add(50, personLooks, nullptr);
    for (auto& e : fs::directory_iterator(tempDir))
      if (e.is_regular_file()) fs::remove(e.path());
  }
  void TearDown() override {
    g_source_remove(looking);
    send<void>(view, "setNavigationDelegate:", mappingDelegate);
    LiveMapping::TearDown();
  }
};

TEST_F(ProgramDownloads, AnAttachmentIsSavedAndThePageStays) {
  inPage("document.getElementById('download').click()");
  std::string file = tempDir + "/report.txt";
  EXPECT_TRUE(waitFor([&] { return bytesOf(file) == "Отчёт Tessera\n"; })) << bytesOf(file);
  ASSERT_TRUE(waitForCall("download finished")) << testing::PrintToString(calls);
  // The engine ends the navigation and asks for the destination from two processes; only the
  // delegate's own calls are in order here.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "action /files/report.txt", "response text/plain /files/report.txt",
                       "became download", "destination for report.txt", "download finished"}))
      << testing::PrintToString(calls);
  EXPECT_EQ(person.saw, (std::vector<std::string>{"save panel: report.txt"}));
  EXPECT_EQ(path(send(view, "URL")), "/"); // the server's interface is still shown
  EXPECT_EQ(parts(), std::vector<std::string>{});
}

TEST_F(ProgramDownloads, ReplacingAFileTheSavePanelAskedAbout) {
  std::string file = tempDir + "/report.txt";
  std::ofstream(file) << "old report";
  inPage("document.getElementById('download').click()");
  ASSERT_TRUE(waitForCall("download finished")) << testing::PrintToString(calls);
  EXPECT_EQ(bytesOf(file), "Отчёт Tessera\n");
  ASSERT_EQ(person.saw.size(), 2u) << testing::PrintToString(person.saw);
  EXPECT_EQ(person.saw[0], "save panel: report.txt");
  EXPECT_TRUE(person.saw[1].starts_with("dialog: ")) << person.saw[1]; // GTK asks to replace
  EXPECT_EQ(parts(), std::vector<std::string>{});
}

TEST_F(ProgramDownloads, ABlobTheServerPageMade) {
  // A link with a download attribute: the engine asks about it as a navigation, then starts the
  // download, which comes to the delegate as the decision WebKit on a Mac asks.
  person.type = "заметка.txt";
  inPage("document.getElementById('blob').click()");
  std::string file = tempDir + "/заметка.txt";
  EXPECT_TRUE(waitFor([&] { return bytesOf(file) == "Заметка из Tessera\n"; }))
      << testing::PrintToString(calls);
  ASSERT_TRUE(waitForCall("download finished")) << testing::PrintToString(calls);
  ASSERT_EQ(calls.size(), 5u) << testing::PrintToString(calls);
  EXPECT_TRUE(calls[0].starts_with("action blob:" + server + "/")) << calls[0];
  EXPECT_TRUE(calls[1].starts_with("action blob:" + server + "/")) << calls[1];
  EXPECT_EQ(calls[2], "became download");
  EXPECT_EQ(calls[3], "destination for note.txt");
  EXPECT_EQ(person.saw, (std::vector<std::string>{"save panel: note.txt"}));
  EXPECT_EQ(parts(), std::vector<std::string>{});
}

TEST_F(ProgramDownloads, ABrokenDownloadIsSaidAndTheOldFileKept) {
  std::string file = tempDir + "/archive.zip";
  std::ofstream(file) << "old archive";
  inPage("document.getElementById('broken').click()");
  ASSERT_TRUE(waitForCall("download failed")) << testing::PrintToString(calls);
  waitFor([] { return false; }, 0.5); // and nothing more
  EXPECT_EQ(bytesOf(file), "old archive");
  ASSERT_EQ(person.saw.size(), 3u) << testing::PrintToString(person.saw);
  EXPECT_EQ(person.saw[0], "save panel: archive.zip");
  EXPECT_EQ(person.saw[2], "dialog: Не удалось сохранить файл — Сетевое соединение потеряно.");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "download failed"), 1);
  EXPECT_FALSE(has("download finished"));
  EXPECT_EQ(parts(), std::vector<std::string>{});
}

// A long download from the demo, shown the Mac way: Finder's window beside the program's shows
// its file, percentage and bytes while they come, and its end.
class LongDownloads : public ProgramDownloads {
protected:
  std::vector<std::string> mounted;
  void TearDown() override {
    for (auto& m : mounted)
      umount2(m.c_str(), MNT_DETACH);
    ProgramDownloads::TearDown();
  }
  // A folder on a small disk of its own; empty when this machine will not mount one.
  std::string smallDisk(const std::string& name, const std::string& size) {
    std::string dir = tempDir + "/" + name;
    fs::create_directories(dir);
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) return "";
    mounted.push_back(dir);
    return dir;
  }
  void start(const std::string& query) {
    inPage("location.href = '/files/video.mp4?" + query + "'");
  }
  static std::vector<standin::ProgressView> shown() { return standin::publishedProgresses(); }
  static bool partsIn(const std::string& dir) {
    for (auto& e : fs::directory_iterator(dir))
      if (e.path().string().ends_with(".part") || e.path().string().ends_with(".wkdownload"))
        return true;
    return false;
  }
};

TEST_F(LongDownloads, ShownInFinderUntilItEnds) {
  start("size=24000000&rate=8000000"); // three seconds
  ASSERT_TRUE(waitFor([] { return !shown().empty() && shown()[0].completed > 0; }))
      << testing::PrintToString(calls);
  auto first = shown()[0];
  EXPECT_EQ(first.file, tempDir + "/video.mp4.part");
  EXPECT_EQ(first.total, 24000000);
  EXPECT_TRUE(first.cancellable);
  ASSERT_TRUE(waitFor([&] { return !shown().empty() && shown()[0].completed > first.completed; }));
  waitFor([] { return false; }, 0.5); // the window draws a few times a second
  auto lines = standin::platform::finderLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().starts_with("video.mp4.part (~) — ")) << lines.back();
  // Wholly on the screen, whatever the window manager would have chosen.
  auto place = standin::platform::finderPlace();
  ASSERT_EQ(place.size(), 8u);
  EXPECT_GE(place[0], place[4]);
  EXPECT_GE(place[1], place[5]);
  EXPECT_LE(place[0] + place[2], place[4] + place[6]) << place[0] << "+" << place[2];
  EXPECT_LE(place[1] + place[3], place[5] + place[7]) << place[1] << "+" << place[3];
  EXPECT_NE(lines.back().find(" % · "), std::string::npos) << lines.back();
  ASSERT_TRUE(waitForCall("download finished")) << testing::PrintToString(calls);
  EXPECT_TRUE(shown().empty()); // unpublished
  EXPECT_EQ(fs::file_size(tempDir + "/video.mp4"), 24000000u);
  EXPECT_EQ(parts(), std::vector<std::string>{});
  waitFor([] { return false; }, 0.3); // the window draws the end
  lines = standin::platform::finderLines();
  EXPECT_EQ(lines.back(), "video.mp4 (~) — Загружено · 24.0 МБ");
  EXPECT_EQ(person.saw, (std::vector<std::string>{"save panel: video.mp4"}));
}

TEST_F(LongDownloads, CancelledInFinder) {
  std::string file = tempDir + "/video.mp4";
  std::ofstream(file) << "old video";
  start("size=80000000&rate=8000000");
  ASSERT_TRUE(waitFor([] { return !shown().empty() && shown()[0].completed > 0; }))
      << testing::PrintToString(calls);
  ASSERT_TRUE(standin::platform::clickFinderCancel("video.mp4.part"));
  ASSERT_TRUE(waitFor([] { return shown().empty(); })) << testing::PrintToString(calls);
  waitFor([] { return false; }, 1); // and nothing more
  EXPECT_EQ(bytesOf(file), "old video");
  EXPECT_EQ(parts(), std::vector<std::string>{});
  EXPECT_TRUE(has("download cancelled"));
  EXPECT_FALSE(has("download failed"));
  EXPECT_FALSE(has("download finished"));
  ASSERT_EQ(person.saw.size(), 2u) << testing::PrintToString(person.saw); // the panel, replacing
  auto lines = standin::platform::finderLines();
  EXPECT_EQ(lines.back(), "video.mp4.part (~) — Отменено");
}

// Faults while the bytes come: each said once, no part left, the replaced file whole.
TEST_F(LongDownloads, FaultsAreSaidOnceAndLoseNothing) {
  struct Case {
    const char* name;
    const char* query;
    std::function<void(const std::string& dir)> fault; // as the panel closes, or as bytes come
    bool closing;
  };
  const Case cases[] = {
      // The disk fills up part-way.
      {"full", "size=24000000&rate=12000000", nullptr, false},
      // The folder becomes read-only as the panel closes, before the engine makes the file (a
      // filesystem with a file open for writing cannot become read-only, and root writes into a
      // folder whatever its permissions say).
      {"unwritable", "size=24000000&rate=6000000",
       [](const std::string& dir) {
         ASSERT_EQ(mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64m"), 0)
             << std::strerror(errno);
       },
       true},
      // The folder is removed while the bytes come.
      {"removed", "size=24000000&rate=6000000",
       [](const std::string& dir) {
         umount2(dir.c_str(), MNT_DETACH);
         fs::remove_all(dir);
       },
       false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = smallDisk(c.name, std::string(c.name) == "full" ? "8m" : "64m");
    if (dir.empty()) GTEST_SKIP() << "this machine mounts no small disk (tmpfs needs root)";
    std::ofstream(dir + "/video.mp4") << "old video";
    person = Person{};
    person.folder = dir;
    if (c.closing) person.beforeAccept = [&c, dir] { c.fault(dir); };
    calls.clear();
    start(c.query);
    if (!c.closing) {
      ASSERT_TRUE(waitFor([] { return !shown().empty() && shown()[0].completed > 0; }))
          << testing::PrintToString(calls);
      if (c.fault) c.fault(dir);
    }
    ASSERT_TRUE(waitFor([&] { return shown().empty() && person.saw.size() >= 3; }, 30))
        << testing::PrintToString(calls) << testing::PrintToString(person.saw);
    waitFor([] { return false; }, 1); // and nothing more
    EXPECT_EQ(person.saw.size(), 3u) << testing::PrintToString(person.saw);
    EXPECT_TRUE(person.saw.back().starts_with("dialog: Не удалось сохранить файл — "))
        << person.saw.back();
    if (std::string(c.name) == "full") {
      EXPECT_EQ(person.saw.back(), "dialog: Не удалось сохранить файл — Не удалось сохранить "
                                   "файл, так как недостаточно места.");
    }
    // Finder's row says the file did not come, whatever bytes were counted.
    waitFor([] { return false; }, 0.3); // the window draws the end
    auto lines = standin::platform::finderLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "video.mp4.part (~/" + std::string(c.name) + ") — Прервано");
    if (std::string(c.name) == "removed") {
      EXPECT_FALSE(fs::exists(dir)); // nothing made again where the person removed it
      continue;
    }
    EXPECT_EQ(bytesOf(dir + "/video.mp4"), "old video");
    EXPECT_FALSE(partsIn(dir));
  }
}

TEST_F(LiveMapping, PageDialogs) {
  showGallery();
  inPage("document.getElementById('alert').click()");
  EXPECT_TRUE(waitForCall("alert Привет от Tessera")) << testing::PrintToString(calls);
  inPage("document.getElementById('confirm').click()");
  EXPECT_TRUE(waitForCall("confirm Удалить файл?")) << testing::PrintToString(calls);
}

// The engine's web content processes serving this test, found among its descendants.
std::vector<pid_t> webProcesses(pid_t parent = getpid()) {
  std::vector<pid_t> out;
  for (auto& e : fs::directory_iterator("/proc")) {
    std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid != parent) continue;
    pid_t pid = std::stoi(name);
    if (line.find("(WebKitWebProces") != std::string::npos) out.push_back(pid);
    for (pid_t p : webProcesses(pid))
      out.push_back(p);
  }
  return out;
}

bool anyCall(const std::string& start) {
  return std::ranges::any_of(calls, [&](auto& c) { return c.starts_with(start); });
}

// Every way the engine fails or gives up a load reaches the delegate as WebKit on a Mac reports
// it, once, and the page shown before stays.
TEST_F(LiveMapping, LoadFailures) {
  // Nothing listens on the port of a server that has gone.
  std::string off = "https://127.0.0.1:" + std::to_string(freePort()) + "/";
  struct Case {
    const char* what;
    std::string url;
    std::string failure; // the delegate's call; empty: none
  };
  const Case cases[] = {
      {"a server that is off", off, "failed NSURLErrorDomain -1004"},
      // WebKitGTK shows an empty page in its place and says nothing.
      {"a port the engine refuses", "https://127.0.0.1:1/", "failed WebKitErrorDomain 103"},
      {"a redirect to a port the engine refuses", server + "/signout?next=//127.0.0.1:25/",
       "failed WebKitErrorDomain 103"},
      {"a response the delegate refuses", server + "/?stop=response",
       "failed WebKitErrorDomain 102"},
      // An action refused never starts a navigation: nothing to report.
      {"an action the delegate refuses", server + "/?stop=action", ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    showGallery();
    load(c.url);
    if (!c.failure.empty()) {
      ASSERT_TRUE(waitForCall(c.failure)) << testing::PrintToString(calls);
      EXPECT_EQ(lastFailure.substr(lastFailure.rfind(' ') + 1),
                c.failure.ends_with("-1004") ? off : "-");
    }
    waitFor([] { return false; }, 1); // and nothing more
    EXPECT_EQ(std::ranges::count_if(calls, [](auto& l) { return l.starts_with("failed "); }),
              c.failure.empty() ? 0 : 1)
        << testing::PrintToString(calls);
    EXPECT_FALSE(anyCall("finished")) << testing::PrintToString(calls);
    EXPECT_EQ(path(send(view, "URL")), "/"); // the page stays
  }
  // The demo's certificate is trusted for 127.0.0.1 only, not for another address of the machine.
  calls.clear();
  load("https://127.0.0.2:" + server.substr(server.rfind(':') + 1) + "/");
  // The engine reports the refused certificate, or now and then only the connection it ended.
  EXPECT_TRUE(waitFor([] {
    return has("failed NSURLErrorDomain -1202") || has("failed NSURLErrorDomain -1200");
  })) << testing::PrintToString(calls);
  // A load stopped once it is under way, before it is answered, is cancelled. The demo holds this
  // page back, so the stop surely comes before any answer.
  calls.clear();
  load(server + "/held");
  ASSERT_TRUE(waitForCall("action -1 frame /held"));
  send<void>(view, "stopLoading");
  EXPECT_TRUE(waitForCall("failed NSURLErrorDomain -999")) << testing::PrintToString(calls);
}

// A web content process that dies: WebKit on a Mac, whose delegate does not take the news, loads
// the page again once; lost again soon after, the view stays empty, and nobody is told.
TEST_F(LiveMapping, ALostWebProcessReloadsThePageOnce) {
  showGallery();
  auto kill = [] {
    auto pids = webProcesses();
    for (pid_t p : pids)
      ::kill(p, SIGKILL);
    return !pids.empty();
  };
  ASSERT_TRUE(kill()) << "no web content process found";
  ASSERT_TRUE(waitForCall("finished /")) << testing::PrintToString(calls);
  EXPECT_TRUE(has("action 3 frame /")) << testing::PrintToString(calls); // a reload
  calls.clear();
  ASSERT_TRUE(kill());
  waitFor([] { return false; }, 3);
  EXPECT_EQ(calls, std::vector<std::string>{});
  showGallery(); // the program's next load brings a new process
}

// What the engine, libsoup and GIO report, as the URL error a Mac gives for the same event: its
// code, its text in the bundle's language and the failing URL in its userInfo.
TEST(LiveErrors, EngineEventsAreMacURLErrors) {
  struct Row {
    const char* event;
    GQuark domain;
    int code;
    const char* uri;
    const char* want; // "<domain> <code> <localizedDescription>"
  };
  const std::string https = "https://nas.example.org/";
  const Row rows[] = {
      {"server off", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, "https://nas.example.org/",
       "NSURLErrorDomain -1004 Не удалось подключиться к серверу."},
      {"no route to the host", G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, "https://nas.example.org/",
       "NSURLErrorDomain -1004 Не удалось подключиться к серверу."},
      {"no network", G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, "https://nas.example.org/",
       "NSURLErrorDomain -1009 Похоже, нет подключения к интернету."},
      {"name unknown", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "https://nas.example.org/",
       "NSURLErrorDomain -1003 Не удалось найти сервер с указанным именем узла."},
      {"timed out", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "https://nas.example.org/",
       "NSURLErrorDomain -1001 Превышен лимит времени на запрос."},
      {"connection cut short", G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, "https://nas.example.org/",
       "NSURLErrorDomain -1005 Сетевое соединение потеряно."},
      {"connection reset", G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, "https://nas.example.org/",
       "NSURLErrorDomain -1005 Сетевое соединение потеряно."},
      {"TLS handshake failed", G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, "https://nas.example.org/",
       "NSURLErrorDomain -1200 Произошла ошибка SSL, и безопасное подключение к серверу "
       "невозможно."},
      {"certificate not trusted for the host", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE,
       "https://nas.example.org/",
       "NSURLErrorDomain -1202 Сертификат этого сервера недействителен. Возможно, вы "
       "подключаетесь к серверу, который выдаёт себя за «nas.example.org», что может поставить "
       "под угрозу вашу конфиденциальную информацию."},
      {"certificate refused, told as a cancellation", G_IO_ERROR, G_IO_ERROR_CANCELLED,
       "https://nas.example.org/",
       "NSURLErrorDomain -1200 Произошла ошибка SSL, и безопасное подключение к серверу "
       "невозможно."},
      {"load stopped", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED,
       "https://nas.example.org/", "NSURLErrorDomain -999 отменено"},
      {"unknown scheme", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL,
       "gopher://nas.example.org/", "NSURLErrorDomain -1002 Неподдерживаемый URL."},
      {"too many redirects", SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS,
       "https://nas.example.org/", "NSURLErrorDomain -1007 Слишком много перенаправлений."},
      {"unreadable response", SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_PARSING,
       "https://nas.example.org/", "NSURLErrorDomain -1017 Не удалось разобрать ответ сервера."},
      {"download: network", WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK,
       "https://nas.example.org/files/a.zip",
       "NSURLErrorDomain -1005 Сетевое соединение потеряно."},
      {"download: destination", WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION,
       "https://nas.example.org/files/a.zip", "NSURLErrorDomain -3000 Не удалось создать файл."},
      {"download: cancelled", WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER,
       "https://nas.example.org/files/a.zip", "NSURLErrorDomain -999 отменено"},
  };
  standin::platform::EventPool pool;
  for (auto& row : rows) {
    GError* e = g_error_new_literal(row.domain, row.code, "what the engine says in English");
    id error = standin::platform::urlErrorFor(e, row.uri);
    g_error_free(e);
    EXPECT_EQ(text(send(error, "domain")) + " " + std::to_string(send<NSInteger>(error, "code")) +
                  " " + text(send(error, "localizedDescription")),
              row.want)
        << row.event;
    id info = send(error, "userInfo");
    id failing = send(info, "objectForKey:", str("NSErrorFailingURLStringKey"));
    id url = send(info, "objectForKey:", str("NSErrorFailingURLKey"));
    EXPECT_EQ(failing ? text(failing) : "", row.uri) << row.event;
    EXPECT_EQ(url ? standin::urlText(url) : "", row.uri) << row.event;
    id said = send(info, "objectForKey:", str("NSLocalizedDescription"));
    EXPECT_EQ(said ? text(said) : "", text(send(error, "localizedDescription"))) << row.event;
  }
  // A certificate the engine does not trust for the host names it in the text.
  id untrusted = standin::makeURLError(-1202, https);
  EXPECT_EQ(text(send(untrusted, "localizedDescription")),
            "Сертификат этого сервера недействителен. Возможно, вы подключаетесь к серверу, "
            "который выдаёт себя за «nas.example.org», что может поставить под угрозу вашу "
            "конфиденциальную информацию.");
  // The engine's own policy errors stay WebKit's.
  GError* port = g_error_new_literal(WEBKIT_POLICY_ERROR,
                                     WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, "no port");
  id policy = standin::platform::urlErrorFor(port, "https://nas.example.org:25/");
  g_error_free(port);
  EXPECT_EQ(text(send(policy, "domain")) + " " + std::to_string(send<NSInteger>(policy, "code")),
            "WebKitErrorDomain 103");
  // A download's file that the disk has no room for, in the system's words as the engine quotes
  // them: Foundation's error for a file write out of space; any other reason stays -3000.
  for (int posix : {ENOSPC, EDQUOT}) {
    std::string said = std::string("Error writing to file: ") + g_strerror(posix);
    GError* full =
        g_error_new_literal(WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION, said.c_str());
    id error = standin::platform::urlErrorFor(full, "https://nas.example.org/files/a.zip");
    g_error_free(full);
    EXPECT_EQ(text(send(error, "domain")) + " " + std::to_string(send<NSInteger>(error, "code")) +
                  " " + text(send(error, "localizedDescription")),
              "NSCocoaErrorDomain 640 Не удалось сохранить файл, так как недостаточно места.")
        << said;
    id under = send(send(error, "userInfo"), "objectForKey:", str("NSUnderlyingError"));
    ASSERT_TRUE(under) << said;
    EXPECT_EQ(text(send(under, "domain")) + " " + std::to_string(send<NSInteger>(under, "code")),
              "NSPOSIXErrorDomain " + std::to_string(posix));
  }
}

// The ports WebKit refuses to load, whatever the delegate allows.
TEST(LiveErrors, RestrictedPortsAreWebKits) {
  const std::pair<const char*, bool> cases[] = {
      {"https://127.0.0.1:1/", true},
      {"http://nas.local:25/", true},
      {"https://nas.local:0/", true},
      {"https://nas.local:6000/x", true},
      {"https://nas.local:10080/", true},
      {"https://[::1]:22/", true},
      {"ftp://nas.local:21/", false},
      {"https://nas.local/", false},
      {"https://nas.local:443/", false},
      {"https://nas.local:8443/", false},
      {"https://nas.local:65535/", false},
      {"file:///tmp/a", false},
      {"about:blank", false},
  };
  for (auto& [uri, refused] : cases)
    EXPECT_EQ(standin::platform::restrictedPort(uri), refused) << uri;
}

// Finder's numbers in the bundle's language, where its locale is installed.
TEST(LiveErrors, FinderWritesNumbersInTheBundlesLanguage) {
  locale_t ru = newlocale(LC_NUMERIC_MASK, "ru_RU.UTF-8", nullptr);
  if (ru) freelocale(ru);
  const std::tuple<int64_t, const char*, const char*> cases[] = {
      {87800000, "ru", ru ? "87,8" : "87.8"},
      {400000000, "ru", ru ? "400,0" : "400.0"},
      {87800000, "en", "87.8"},
      {0, "", "0.0"},
  };
  for (auto& [bytes, language, want] : cases)
    EXPECT_EQ(standin::platform::megabytes(bytes, language), want) << bytes << " " << language;
}

struct Result {
  int answers = 0;
  std::string value, error;
};

std::string describe(id v) {
  if (!v) return "nil";
  if (yes(v, "isKindOfClass:", objc_getClass("NSNull"))) return "NSNull";
  if (yes(v, "isKindOfClass:", objc_getClass("NSString"))) return "\"" + text(v) + "\"";
  if (yes(v, "isKindOfClass:", objc_getClass("NSNumber"))) return text(send(v, "stringValue"));
  if (yes(v, "isKindOfClass:", objc_getClass("NSArray"))) {
    std::string out = "[";
    for (NSUInteger i = 0; i < send<NSUInteger>(v, "count"); i++)
      out += (i ? ", " : "") + describe(send(v, "objectAtIndex:", i));
    return out + "]";
  }
  if (yes(v, "isKindOfClass:", objc_getClass("NSDictionary"))) {
    auto entries = standin::dictionaryEntries(v); // in key order: a dictionary has no other
    std::sort(entries.begin(), entries.end());
    std::string out = "{";
    for (auto& [k, x] : entries)
      out += (out.size() > 1 ? ", " : "") + k + ": " + describe(x);
    return out + "}";
  }
  return object_getClassName(v);
}

// Calls a page script in `in` the way the program's probe does; the answer is shared so that a
// late or second one is seen too.
std::shared_ptr<Result> call(const std::string& body, id in = view,
                             const std::string& base = server) {
  auto r = std::make_shared<Result>();
  id args =
      sendClass("NSDictionary", "dictionaryWithObject:forKey:", str(base + "/api/v1/"), str("api"));
  Block done = makeBlock<void, id, id>([r](id value, id error) {
    r->answers++;
    r->value = describe(value);
    if (error)
      r->error = text(send(error, "domain")) + " " + std::to_string(send<NSInteger>(error, "code"));
  });
  send<void>(
      in, "callAsyncJavaScript:arguments:inFrame:inContentWorld:completionHandler:", str(body),
      args, static_cast<id>(nullptr), sendClass("WKContentWorld", "defaultClientWorld"), done);
  releaseBlock(done);
  return r;
}

Result run(const std::string& body, id in = view, const std::string& base = server) {
  auto r = call(body, in, base);
  waitFor([r] { return r->answers > 0; });
  return *r;
}

TEST_F(LiveMapping, ScriptResultsAsWebKitDeliversThem) {
  showGallery();
  struct Case {
    const char* body;
    const char* value;
    const char* error;
  };
  std::string api = "\"" + server + "/api/v1/\"";
  const Case cases[] = {
      {"return {n: 1, s: 'x', z: null, t: true}", "{n: 1, s: \"x\", t: 1, z: NSNull}", ""},
      {"return null", "NSNull", ""},
      {"return undefined", "nil", ""},
      {"throw new Error('no')", "nil", "WKErrorDomain 4"},
      {"return await Promise.reject(new Error('no'))", "nil", "WKErrorDomain 4"},
      {"return (", "nil", "WKErrorDomain 4"}, // does not compile
      {"return [1, 'ё — …', null, undefined, [false]]", "[1, \"ё — …\", NSNull, NSNull, [0]]", ""},
      {"return {a: {b: [2]}, u: undefined}", "{a: {b: [2]}}", ""},
      {"return () => 1", "nil", "WKErrorDomain 5"},
      {"return {f: () => 1}", "nil", "WKErrorDomain 5"},
      // The arguments are locals; the page's own globals are not seen from this world.
      {"return typeof blobDownload", "\"undefined\"", ""},
  };
  for (auto& c : cases) {
    Result r = run(c.body);
    EXPECT_EQ(r.answers, 1) << c.body;
    EXPECT_EQ(r.value, c.value) << c.body;
    EXPECT_EQ(r.error, c.error) << c.body;
  }
  EXPECT_EQ(run("return api").value, api);
}

// WebKit answers every script call exactly once, whatever the view shows: with nothing loaded yet,
// with a load in flight, after a load failed, after its server went away.
TEST_F(LiveMapping, ScriptCallsAlwaysAnswered) {
  auto once = [](const std::shared_ptr<Result>& r, const std::string& what) {
    EXPECT_TRUE(waitFor([r] { return r->answers > 0; })) << what;
    waitFor([] { return false; }, 0.5); // and no second answer
    EXPECT_EQ(r->answers, 1) << what << ": " << r->value << " " << r->error;
  };
  id configuration = sendClass("WKWebViewConfiguration", "new");
  id blank = send(sendClass("WKWebView", "alloc"),
                  "initWithFrame:configuration:", rect{0, 0, 800, 600}, configuration);
  send<void>(configuration, "release");
  once(call(probeScript, blank), "a view that never loaded");
  std::string refused = "https://127.0.0.1:" + std::to_string(freePort()) + "/";
  send<void>(blank, "setNavigationDelegate:", send(view, "navigationDelegate"));
  send(blank, "loadRequest:",
       sendClass("NSURLRequest",
                 "requestWithURL:", sendClass("NSURL", "URLWithString:", str(refused))));
  ASSERT_TRUE(waitForCall("failed NSURLErrorDomain -1004")) << testing::PrintToString(calls);
  once(call(probeScript, blank), "a view whose only load failed");
  // A view let go of with a call in flight still answers it.
  auto last = call("await new Promise(r => setTimeout(r, 200)); return 1", blank);
  send<void>(blank, "release");
  once(last, "a view let go of");

  showGallery();
  load(server + "/");
  once(call(probeScript), "a load just asked for");
  load(server + "/");
  ASSERT_TRUE(waitForCall("action -1 frame /"));
  once(call(probeScript), "a load under way");
  ASSERT_TRUE(waitForCall("finished /")) << testing::PrintToString(calls);

  calls.clear();
  load(refused);
  ASSERT_TRUE(waitForCall("failed NSURLErrorDomain -1004")) << testing::PrintToString(calls);
  once(call(probeScript), "a failed load");

  // Its server stops while the page stays; then a reload of the page fails.
  calls.clear();
  load(otherServer + "/signin?next=/account/settings/updates/");
  ASSERT_TRUE(waitForCall("finished " + otherServer + "/account/settings/updates/"))
      << testing::PrintToString(calls);
  EXPECT_EQ(run(probeScript, view, otherServer).value, "{signedIn: 1, version: \"2.4.0\"}");
  g_subprocess_send_signal(otherDemo, SIGTERM);
  g_subprocess_wait(otherDemo, nullptr, nullptr);
  once(call(probeScript, view, otherServer), "a page whose server stopped");
  calls.clear();
  load(otherServer + "/account/settings/updates/");
  ASSERT_TRUE(waitForCall("failed NSURLErrorDomain -1004")) << testing::PrintToString(calls);
  once(call(probeScript, view, otherServer), "a failed reload of a page whose server stopped");
}

// Starts a demo server for `name` with its state in `dir`, its certificate trusted for that name;
// ends the run when it does not start.
GSubprocess* startDemo(const std::string& name, const std::string& dir, std::string& url) {
  GError* failure = nullptr;
  GSubprocess* demo = g_subprocess_new(
      G_SUBPROCESS_FLAGS_STDOUT_PIPE, &failure, TESSERA_PYTHON, TESSERA_DEMO_SERVER, "--bind",
      "0.0.0.0", "--host", name.c_str(), "--state-dir", dir.c_str(), "--exit-with-parent", nullptr);
  GDataInputStream* out =
      demo ? g_data_input_stream_new(g_subprocess_get_stdout_pipe(demo)) : nullptr;
  char* ready = out ? g_data_input_stream_read_line_utf8(out, nullptr, nullptr, nullptr) : nullptr;
  if (out) g_object_unref(out);
  if (!ready || std::string(ready).rfind("READY ", 0) != 0) {
    std::fprintf(stderr, "the demo server for %s did not start\n", name.c_str());
    std::_Exit(2);
  }
  std::istringstream words(std::string(ready).substr(6));
  g_free(ready);
  words >> url;
  fs::create_directories(tempDir + "/.config/tessera-standin/trust");
  fs::copy_file(dir + "/cert.pem", tempDir + "/.config/tessera-standin/trust/" + name + ".pem");
  return demo;
}

} // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  char tmpl[] = "/tmp/tessera-live-XXXXXX";
  tempDir = mkdtemp(tmpl);
  // A home of its own, with the demo's certificate trusted for its host.
  setenv("HOME", tempDir.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (tempDir + "/.config").c_str(), 1);
  GSubprocess* demo = startDemo("127.0.0.1", tempDir + "/demo", server);
  host = server.substr(8, server.rfind(':') - 8);
  otherDemo = startDemo("localhost", tempDir + "/other", otherServer);

  standin::pushPool();
  sendClass("NSApplication", "sharedApplication"); // starts the live world
  std::string error;
  Class cls = registerClass(
      "LiveMappingDelegate", "NSObject",
      {
          method("webView:decidePolicyForNavigationAction:decisionHandler:", decideAction),
          method("webView:decidePolicyForNavigationResponse:decisionHandler:", decideResponse),
          method("webView:navigationAction:didBecomeDownload:", actionDownload),
          method("webView:navigationResponse:didBecomeDownload:", responseDownload),
          method("download:decideDestinationUsingResponse:suggestedFilename:completionHandler:",
                 decideDestination),
          method("webView:runOpenPanelWithParameters:initiatedByFrame:completionHandler:",
                 openPanel),
          method("webView:runJavaScriptAlertPanelWithMessage:initiatedByFrame:completionHandler:",
                 alertPanel),
          method("webView:runJavaScriptConfirmPanelWithMessage:initiatedByFrame:completionHandler:",
                 confirmPanel),
          method("webView:didFailProvisionalNavigation:withError:", failed),
          method("webView:didFinishNavigation:", finished),
          method("webView:createWebViewWithConfiguration:forNavigationAction:windowFeatures:",
                 createWebView),
      },
      error);
  id delegate = send(reinterpret_cast<id>(cls), "new");
  Class program = registerClass(
      "ProgramRulesDelegate", "NSObject",
      {
          method("webView:decidePolicyForNavigationAction:decisionHandler:", programAction),
          method("webView:decidePolicyForNavigationResponse:decisionHandler:", programResponse),
          method("webView:navigationAction:didBecomeDownload:", programBecameDownload),
          method("webView:navigationResponse:didBecomeDownload:", programBecameDownload),
          method("download:decideDestinationUsingResponse:suggestedFilename:completionHandler:",
                 programDestination),
          method("downloadDidFinish:", programFinished),
          method("download:didFailWithError:resumeData:", programFailed),
          method(selectors::cancelDownload, programCancel),
      },
      error);
  programDelegate = send(reinterpret_cast<id>(program), "new");
  mappingDelegate = delegate;
  state.delegate = programDelegate;
  state.serverURL = server;
  id configuration = sendClass("WKWebViewConfiguration", "new");
  view = send(sendClass("WKWebView", "alloc"), "initWithFrame:configuration:", rect{0, 0, 800, 600},
              configuration);
  send<void>(configuration, "release");
  send<void>(view, "setNavigationDelegate:", delegate);
  send<void>(view, "setUIDelegate:", delegate);
  id window = send(sendClass("NSWindow", "alloc"),
                   "initWithContentRect:styleMask:backing:defer:", rect{0, 0, 800, 600},
                   NSUInteger{15}, NSUInteger{2}, static_cast<BOOL>(NO));
  send<void>(window, "setContentView:", view);
  send<void>(window, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
  standin::popPool();

  int status = RUN_ALL_TESTS();
  g_subprocess_send_signal(demo, SIGTERM);
  g_subprocess_wait(demo, nullptr, nullptr);
  g_object_unref(demo);
  g_subprocess_send_signal(otherDemo, SIGTERM);
  g_subprocess_wait(otherDemo, nullptr, nullptr);
  g_object_unref(otherDemo);
  fs::remove_all(tempDir);
  // The live world ends as the program does, without taking GTK and the engine apart.
  std::fflush(stdout);
  std::_Exit(status);
}
