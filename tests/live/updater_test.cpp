// The updater in the live world: versions ordered as the framework orders them, appcasts read,
// and the delegate told what the demo server's feed offers against the bundle's version.
#include "bridge/bridge.h"
#include "standin/foundation/defaults.h"
#include "standin/foundation/runloop.h"
#include "standin/foundation/world.h"
#include "standin/live/updater.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtk/gtk.h>
#include <sstream>

using namespace bridge;
namespace fs = std::filesystem;
using standin::platform::compareVersions;
using standin::platform::readAppcast;

namespace {

TEST(UpdaterVersions, OrderedAsTheFrameworkOrdersThem) {
  struct Case {
    const char *a, *b;
    int order;
  };
  const Case cases[] = {
      {"1.0.0", "1.0.0", 0},
      {"1.1.0", "1.0.0", 1},
      {"1.10", "1.9", 1},
      {"2", "1.99.99", 1},
      {"1.0.1", "1.0", 1},
      {"1.5", "1.5b3", 1},
      {"1.5b4", "1.5b3", 1},
      {"1.5b3", "1.5a9", 1},
      {"100", "99", 1},
      {"1.0.007", "1.0.7", 0},
      {"", "1", -1},
      // Beyond any machine integer, still by value.
      {"1.123456789012345678901234567890", "1.99999999999999999999", 1},
  };
  for (auto& c : cases) {
    EXPECT_EQ(compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(compareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
  }
}

std::string feed(const std::string& items, const std::string& prefix = "sparkle") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" xmlns:" + prefix +
         "=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><title>x</title>" +
         items + "</channel></rss>";
}

std::string item(const std::string& inside) {
  return "<item><title>t</title><description><![CDATA[<b>new</b> & fine]]></description>" + inside +
         "</item>";
}

TEST(UpdaterVersions, AppcastsRead) {
  const std::string enclosure = "<enclosure url=\"https://h/a.zip\" length=\"1\"/>";
  struct Case {
    std::string xml, current;
    std::string answer; // "found <version> <display>", "nothing" or "error"
  };
  const Case cases[] = {
      // The newest item wins, wherever it stands.
      {feed(item("<sparkle:version>1.1</sparkle:version>" + enclosure) +
            item("<sparkle:version>1.3</sparkle:version><sparkle:shortVersionString>1.3 "
                 "(beta)</sparkle:shortVersionString>" +
                 enclosure) +
            item("<sparkle:version>1.2</sparkle:version>" + enclosure)),
       "1.0", "found 1.3 1.3 (beta)"},
      {feed(item("<sparkle:version>1.0</sparkle:version>" + enclosure)), "1.0", "nothing"},
      {feed(item("<sparkle:version>0.9</sparkle:version>" + enclosure)), "1.0", "nothing"},
      {feed(""), "1.0", "nothing"},
      // The version as the enclosure carries it, and the display version falling back to it.
      {feed(item("<enclosure url=\"https://h/a.zip\" sparkle:version=\"2.0\" length=\"1\"/>")),
       "1.0", "found 2.0 2.0"},
      // Another prefix bound to the framework's namespace.
      {feed(item("<su:version>2.0</su:version><su:shortVersionString>Два</su:shortVersionString>" +
                 enclosure),
            "su"),
       "1.0", "found 2.0 Два"},
      // Not updates for this app: no download, another system, a channel it has not joined.
      {feed(item("<sparkle:version>3.0</sparkle:version>") +
            item("<sparkle:version>3.0</sparkle:version><enclosure url=\"https://h/a.exe\" "
                 "sparkle:os=\"windows\" length=\"1\"/>") +
            item("<sparkle:version>3.0</sparkle:version><sparkle:channel>beta</sparkle:channel>" +
                 enclosure)),
       "1.0", "nothing"},
      {"<html><body>Not found</body></html>", "1.0", "error"},
      {feed(item("<sparkle:version>2.0</sparkle:version>")).substr(0, 150), "1.0", "error"},
      {"", "1.0", "error"},
  };
  for (auto& c : cases) {
    auto a = readAppcast(c.xml, c.current);
    std::string got = !a.error.empty() ? "error"
                      : a.found        ? "found " + a.version + " " + a.displayVersion
                                       : "nothing";
    EXPECT_EQ(got, c.answer) << c.xml;
  }
}

// -- the live updater against the demo server

std::string server, stateDir;
std::vector<std::string> calls;

void found(id, SEL, id, id item) {
  calls.push_back("found " + text(send(item, "displayVersionString")));
}
void nothing(id, SEL, id) {
  calls.push_back("nothing");
}

void offer(const std::string& config) {
  std::ofstream(stateDir + "/config.json") << config;
}

// This program is a bundle of its own: the feed address, the running version, whether the updater
// checks by itself and the updater's public key (the build's) are its settings.
void writeInfoPlist(bool automaticChecks, const char* key = TESSERA_PUBLIC_ED_KEY) {
  fs::path contents = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  std::ofstream(contents / "Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
         "<key>CFBundleIdentifier</key><string>org.tessera.updater-test</string>\n"
         "<key>CFBundleName</key><string>Tessera</string>\n"
         "<key>CFBundleVersion</key><string>1.0.0</string>\n"
         "<key>SUFeedURL</key><string>"
      << server << "/appcast.xml</string>\n"
      << (automaticChecks ? "<key>SUEnableAutomaticChecks</key><true/>\n" : "")
      << (key ? std::string("<key>SUPublicEDKey</key><string>") + key + "</string>\n" : "")
      << "</dict></plist>\n";
}

std::string detail; // the text under the title of the last dialog shown

const std::string checking = "Проверка обновлений…"; // the window before the answer

// The updater's dialogs on screen, with their titles.
std::vector<std::pair<GtkWidget*, std::string>> dialogs() {
  std::vector<std::pair<GtkWidget*, std::string>> out;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next)
    if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      char* t = nullptr;
      g_object_get(w->data, "text", &t, nullptr);
      out.emplace_back(GTK_WIDGET(w->data), t ? t : "");
      g_free(t);
    }
  g_list_free(all);
  return out;
}

// The title of the updater's answer on screen, or "", closing it as the person would.
std::string dialogShown() {
  std::string title;
  for (auto& [dialog, t] : dialogs()) {
    if (t == checking) continue;
    char* d = nullptr;
    g_object_get(dialog, "secondary-text", &d, nullptr);
    title = t;
    detail = d ? d : "";
    g_free(d);
    gtk_widget_destroy(dialog);
  }
  return title;
}

// The updater's delegate, whatever test comes first.
id newDelegate() {
  Class cls = objc_getClass("LiveUpdaterDelegate");
  if (!cls) {
    std::string error;
    cls = registerClass(
        "LiveUpdaterDelegate", "NSObject",
        {method("updater:didFindValidUpdate:", found), method("updaterDidNotFindUpdate:", nothing)},
        error);
    if (!cls) ADD_FAILURE() << error;
  }
  return send(reinterpret_cast<id>(cls), "new");
}

// The framework's standard controller for that delegate, started at once or not.
id newController(id delegate, bool starting) {
  return send(sendClass("SPUStandardUpdaterController", "alloc"),
              "initWithStartingUpdater:updaterDelegate:userDriverDelegate:",
              static_cast<BOOL>(starting ? YES : NO), delegate, static_cast<id>(nullptr));
}

// Each test starts as a first launch of a bundle that checks by itself, with nothing left on
// screen and nothing heard yet.
void freshStart(bool automaticChecks = true) {
  writeInfoPlist(automaticChecks);
  for (const char* key : {"SUEnableAutomaticChecks", "SUHasLaunchedBefore"})
    standin::defaultsStore().remove(key);
  for (auto& [dialog, title] : dialogs())
    gtk_widget_destroy(dialog);
  calls.clear();
}

TEST(LiveUpdater, TellsTheDelegateWhatTheFeedOffers) {
  freshStart();
  id delegate = newDelegate();
  id controller = newController(delegate, false);

  // The scheduled check, a few seconds after the start: a newer build, shown by its display name.
  offer(R"({"appVersion": "1.1", "appBuild": "1.0.1"})");
  send<void>(controller, "startUpdater");
  ASSERT_TRUE(waitFor([] { return !calls.empty(); })) << "the scheduled check never answered";
  EXPECT_EQ(calls, std::vector<std::string>{"found 1.1"});

  // Checks the person asks for: the same version and an older one are nothing new, and each
  // answer is shown.
  for (const char* version : {"1.0.0", "0.9.9"}) {
    calls.clear();
    offer(std::string(R"({"appVersion": ")") + version + "\"}");
    send<void>(controller, "checkForUpdates:", delegate);
    ASSERT_TRUE(waitFor([] { return !calls.empty(); })) << version;
    EXPECT_EQ(calls, std::vector<std::string>{"nothing"}) << version;
    EXPECT_EQ(dialogShown(), "У вас последняя версия!");
  }

  // A feed that cannot be had is an error the delegate never hears of; the person's check shows
  // it, in the bundle's language, as a Mac says it: a certificate not trusted for the host, a
  // server that is off, a server that answers with an error status.
  const std::string failed = "Не удалось проверить обновления — Ошибка при загрузке сведений об "
                             "обновлениях: ";
  const std::string rows[][2] = {
      {"https://127.0.0.2:" + server.substr(server.rfind(':') + 1) + "/appcast.xml",
       failed + "Сертификат этого сервера недействителен. Возможно, вы подключаетесь к серверу, "
                "который выдаёт себя за «127.0.0.2», что может поставить под угрозу вашу "
                "конфиденциальную информацию."},
      {"https://127.0.0.1:" + std::to_string(freePort()) + "/appcast.xml",
       failed + "Не удалось подключиться к серверу."},
      {"", failed + "HTTP 500"},
  };
  offer(R"({"override": {"/appcast.xml": {"status": 500, "body": "down"}}})");
  for (auto& [feed, shown] : rows) {
    calls.clear();
    if (!feed.empty()) setenv("TESSERA_FEED_URL", feed.c_str(), 1);
    send<void>(controller, "checkForUpdates:", delegate);
    std::string title;
    waitFor([&] {
      if (title.empty()) title = dialogShown();
      return !title.empty();
    });
    EXPECT_EQ(title + " — " + detail, shown) << feed;
    EXPECT_TRUE(calls.empty()) << testing::PrintToString(calls);
    unsetenv("TESSERA_FEED_URL");
  }

  // Each check, answered or failed, leaves nothing behind where it kept the feed.
  for (auto& entry : fs::directory_iterator(g_get_tmp_dir()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("tessera-feed-")) << entry.path();
}

// The framework's one window: checks the person asks for while it is open bring it forward, and
// the updater can be asked again only once it shows; closing it ends the check.
TEST(LiveUpdater, OneWindowForTheChecksThePersonAsksFor) {
  freshStart(false); // no check of its own in between
  offer(R"({"appVersion": "1.1", "appBuild": "1.0.1"})");
  id delegate = newDelegate();
  id controller = newController(delegate, false);
  send<void>(controller, "startUpdater");
  id updater = send(controller, "updater");
  EXPECT_TRUE(yes(updater, "canCheckForUpdates"));
  send<void>(controller, "checkForUpdates:", delegate);
  EXPECT_FALSE(yes(updater, "canCheckForUpdates")) << "before its window shows";
  send<void>(controller, "checkForUpdates:", delegate); // dropped: the check has begun
  ASSERT_TRUE(waitFor([] { return !calls.empty(); })) << "the check never answered";
  EXPECT_TRUE(yes(updater, "canCheckForUpdates")) << "once its window shows";
  for (int i = 0; i < 2; i++)
    send<void>(controller, "checkForUpdates:", delegate);
  waitFor([] { return false; }, 1);
  EXPECT_EQ(dialogs().size(), 1u);
  EXPECT_EQ(calls, std::vector<std::string>{"found 1.1"});
  EXPECT_EQ(dialogShown(), "Доступна новая версия Tessera!");
  // Closed, it checks again, in a window of its own.
  calls.clear();
  send<void>(controller, "checkForUpdates:", delegate);
  ASSERT_TRUE(waitFor([] { return !calls.empty(); }));
  EXPECT_EQ(dialogs().size(), 1u);
  EXPECT_EQ(dialogShown(), "Доступна новая версия Tessera!");
}

// The permission question on screen, or null.
GtkDialog* permissionAsked() {
  GtkDialog* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next)
    if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      char* t = nullptr;
      g_object_get(w->data, "text", &t, nullptr);
      if (t && std::string(t) == "Проверять обновления автоматически?") found = GTK_DIALOG(w->data);
      g_free(t);
    }
  g_list_free(all);
  return found;
}

// A bundle that leaves automatic checks open: from the second launch on the framework asks in a
// window of its own, and checks by itself only once the person has said yes.
TEST(LiveUpdater, AsksPermissionWhenTheBundleLeavesChecksOpen) {
  freshStart(false);
  standin::defaultsStore().setBool("SUHasLaunchedBefore", true);
  offer(R"({"appVersion": "1.1", "appBuild": "1.0.1"})");
  id delegate = newDelegate();
  id controller = newController(delegate, true);
  GtkDialog* asked = nullptr;
  ASSERT_TRUE(waitFor([&] { return (asked = permissionAsked()) != nullptr; }));
  // While the question waits, a check the person asks for only brings it to the front.
  send<void>(controller, "checkForUpdates:", delegate);
  waitFor([] { return false; }, 4); // past the time of a first background check
  EXPECT_TRUE(calls.empty()) << "a check before the answer";
  gtk_dialog_response(asked, GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(waitFor([] { return !calls.empty(); })) << "no background check after yes";
  EXPECT_EQ(calls, std::vector<std::string>{"found 1.1"});
  EXPECT_TRUE(standin::defaultsStore().boolValue("SUEnableAutomaticChecks"));
}

// Presses "OK" on each "Unable to Check For Updates" alert on screen, counting them.
gboolean answerRefusals(gpointer counted) {
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next)
    if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      char* t = nullptr;
      g_object_get(w->data, "text", &t, nullptr);
      if (t && std::string(t) == "Unable to Check For Updates") {
        ++*static_cast<int*>(counted);
        gtk_dialog_response(GTK_DIALOG(w->data), 1000);
      }
      g_free(t);
    }
  g_list_free(all);
  return G_SOURCE_CONTINUE;
}

// Without a usable public key the framework does not start: the configuration check fails, the
// controller shows its alert four seconds on, and a check the person asks for does nothing.
TEST(LiveUpdater, DoesNotStartWithoutAUsableKey) {
  freshStart();
  // The build's own key without its "=": the same 32 bytes, 43 characters.
  std::string unpadded = TESSERA_PUBLIC_ED_KEY;
  unpadded.erase(unpadded.find_last_not_of('=') + 1);
  ASSERT_EQ(unpadded.size(), 43u);
  const char* const cases[] = {
      nullptr, // no SUPublicEDKey at all, and the bundle is not code-signed
      "",
      "not base64!",
      "Lqk1ZR5jNdLrkhG7bM8nUBqK6JXUen6Zz2qMijsmsc=",      // 43 characters: no whole groups
      "Lqk1ZR5jNdLrkhG7bM8nUBqK6JXUen6Zz2qMijsmsQ==",     // 31 bytes
      unpadded.c_str(),                                   // 32 bytes without padding
      "Lqk1ZR5jNdLrkhG7bM8nUBqK6JXUen6Zz2qMijsmscMA",     // 33 bytes
      "Lqk1ZR5jNdLrkhG7bM8nUBqK6JXUen6Zz2qMijsmscMAAA==", // 34 bytes
  };
  const int count = static_cast<int>(std::size(cases));
  offer(R"({"appVersion": "1.1", "appBuild": "1.0.1"})");
  id delegate = newDelegate();
  auto start = [delegate] {
    id controller = newController(delegate, false);
    send<void>(controller, "startUpdater");
    return controller;
  };
  for (const char* key : cases) {
    writeInfoPlist(true, key);
    send<void>(start(), "checkForUpdates:", delegate);
  }
  int alerts = 0;
  guint answering = g_timeout_add(100, answerRefusals, &alerts);
  double begun = standin::now();
  waitFor([&] { return alerts == count; }, 15);
  g_source_remove(answering);
  EXPECT_EQ(alerts, count);
  EXPECT_GE(standin::now() - begun, 3.5) << "the alert comes a few seconds after the start";
  EXPECT_TRUE(calls.empty()) << "an updater that did not start checked the feed";
  EXPECT_EQ(dialogShown(), "") << "a check of an updater that did not start showed an answer";

  // A usable key, with blanks around it as a hand-edited Info.plist may have, starts it.
  writeInfoPlist(true, " \n" TESSERA_PUBLIC_ED_KEY "\n ");
  start();
  EXPECT_TRUE(waitFor([] { return !calls.empty(); })) << "the scheduled check never answered";
  writeInfoPlist(true);
}

} // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (testing::GTEST_FLAG(filter).find("Live") == std::string::npos &&
      testing::GTEST_FLAG(filter) != "*")
    return RUN_ALL_TESTS(); // the tables alone need no server
  char tmpl[] = "/tmp/tessera-updater-XXXXXX";
  std::string temp = mkdtemp(tmpl);
  stateDir = temp + "/demo";
  setenv("HOME", temp.c_str(), 1);
  fs::create_directories(temp + "/tmp");
  setenv("TMPDIR", (temp + "/tmp").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (temp + "/.config").c_str(), 1);
  unsetenv("TESSERA_FEED_URL");
  GError* failure = nullptr;
  GSubprocess* demo = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &failure, TESSERA_PYTHON,
                                       TESSERA_DEMO_SERVER, "--bind", "0.0.0.0", "--state-dir",
                                       stateDir.c_str(), "--exit-with-parent", nullptr);
  GDataInputStream* out =
      demo ? g_data_input_stream_new(g_subprocess_get_stdout_pipe(demo)) : nullptr;
  char* ready = out ? g_data_input_stream_read_line_utf8(out, nullptr, nullptr, nullptr) : nullptr;
  if (!ready || std::string(ready).rfind("READY ", 0) != 0) {
    std::fprintf(stderr, "the demo server did not start\n");
    return 2;
  }
  std::istringstream(ready + 6) >> server;
  g_free(ready);
  g_object_unref(out);
  std::string host = server.substr(8, server.rfind(':') - 8);
  fs::create_directories(temp + "/.config/tessera-standin/trust");
  fs::copy_file(stateDir + "/cert.pem", temp + "/.config/tessera-standin/trust/" + host + ".pem");

  writeInfoPlist(true);

  standin::pushPool();
  sendClass("NSApplication", "sharedApplication"); // starts the live world
  int result = RUN_ALL_TESTS();
  g_subprocess_send_signal(demo, SIGTERM);
  g_subprocess_wait(demo, nullptr, nullptr);
  g_object_unref(demo);
  fs::remove_all(temp);
  // The live world ends as the program does, without taking GTK apart.
  std::fflush(stdout);
  std::_Exit(result);
}
