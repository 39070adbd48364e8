// The updater's feed: the appcast fetched over HTTPS without holding up the loop, its items read
// and compared with the running version, and, for a check the person asked for, the framework's
// dialog with what it found. Installing is not something this platform can do, and it says so.
#include "standin/live/updater.h"
#include "standin/foundation/runloop.h"
#include "standin/foundation/strings.h"
#include "standin/foundation/urlerror.h"
#include "standin/live/platform.h"

#include <glib/gstdio.h>
#include <webkit2/webkit2.h>

#include <cctype>
#include <memory>
#include <optional>
#include <vector>

namespace standin::platform {
namespace {

// A version in runs of one kind of character: digits, separators, anything else.
enum class Kind { Number, Separator, Text };

Kind kindOf(char c) {
  if (std::isdigit(static_cast<unsigned char>(c))) return Kind::Number;
  if (c == '.' || std::isspace(static_cast<unsigned char>(c)) ||
      std::ispunct(static_cast<unsigned char>(c)))
    return Kind::Separator;
  return Kind::Text;
}

std::vector<std::string> parts(const std::string& v) {
  std::vector<std::string> out;
  for (char c : v) {
    // Separators stand alone; digits and text gather in runs.
    if (out.empty() || kindOf(c) == Kind::Separator || kindOf(out.back()[0]) != kindOf(c))
      out.emplace_back(1, c);
    else
      out.back() += c;
  }
  return out;
}

// Numbers of any length, compared without overflowing.
int compareNumbers(std::string a, std::string b) {
  a.erase(0, std::min(a.find_first_not_of('0'), a.size()));
  b.erase(0, std::min(b.find_first_not_of('0'), b.size()));
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

} // namespace

int compareVersions(const std::string& a, const std::string& b) {
  auto pa = parts(a), pb = parts(b);
  size_t n = std::min(pa.size(), pb.size());
  for (size_t i = 0; i < n; i++) {
    Kind ka = kindOf(pa[i][0]), kb = kindOf(pb[i][0]);
    if (ka == kb) {
      int c = ka == Kind::Number ? compareNumbers(pa[i], pb[i])
              : ka == Kind::Text ? (pa[i] < pb[i]   ? -1
                                    : pa[i] > pb[i] ? 1
                                                    : 0)
                                 : 0;
      if (c != 0) return c;
      continue;
    }
    // A number is newer than text (1.0 after 1.0b1), and newer than a separator.
    if (kb == Kind::Text) return 1;
    if (ka == Kind::Text) return -1;
    return ka == Kind::Number ? 1 : -1;
  }
  if (pa.size() == pb.size()) return 0;
  // The longer one is newer, unless what it has more of is text: 1.5 is newer than 1.5b3.
  bool aLonger = pa.size() > pb.size();
  const std::string& extra = aLonger ? pa[n] : pb[n];
  bool longerNewer = kindOf(extra[0]) != Kind::Text;
  return (aLonger == longerNewer) ? 1 : -1;
}

namespace {

const char* const sparkleNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";

struct Item {
  std::string version, shortVersion, os, channel;
  bool enclosure = false;
};

struct Reading {
  std::string prefix = "sparkle:"; // as the feed binds the framework's namespace
  std::vector<std::string> path;   // the open elements
  bool rss = false;
  std::optional<Item> item;
  std::vector<Item> items;
  std::string text;
};

std::string trim(const std::string& s) {
  auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::string attribute(const char** names, const char** values, const std::string& name) {
  for (int i = 0; names[i]; i++)
    if (name == names[i]) return values[i];
  return {};
}

void startElement(GMarkupParseContext*, const char* name, const char** names, const char** values,
                  gpointer data, GError** error) {
  auto& r = *static_cast<Reading*>(data);
  std::string element = name;
  if (r.path.empty()) {
    if (element != "rss") {
      g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "not an RSS feed");
      return;
    }
    r.rss = true;
    for (int i = 0; names[i]; i++)
      if (std::string(names[i]).starts_with("xmlns:") && std::string(values[i]) == sparkleNamespace)
        r.prefix = std::string(names[i] + 6) + ":";
  }
  r.path.push_back(element);
  r.text.clear();
  if (element == "item") r.item = Item{};
  if (element == "enclosure" && r.item) {
    Item& i = *r.item;
    i.enclosure = !attribute(names, values, "url").empty();
    // The item's own elements come first; the enclosure's attributes fill what they leave out.
    if (i.version.empty()) i.version = attribute(names, values, r.prefix + "version");
    if (i.shortVersion.empty())
      i.shortVersion = attribute(names, values, r.prefix + "shortVersionString");
    i.os = attribute(names, values, r.prefix + "os");
  }
}

void endElement(GMarkupParseContext*, const char* name, gpointer data, GError**) {
  auto& r = *static_cast<Reading*>(data);
  std::string element = name;
  std::string text = trim(r.text);
  if (r.item && r.path.size() >= 2 && r.path[r.path.size() - 2] == "item") {
    if (element == r.prefix + "version") r.item->version = text;
    if (element == r.prefix + "shortVersionString") r.item->shortVersion = text;
    if (element == r.prefix + "channel") r.item->channel = text;
  }
  if (element == "item" && r.item) {
    r.items.push_back(*r.item);
    r.item.reset();
  }
  r.path.pop_back();
  r.text.clear();
}

void textOf(GMarkupParseContext*, const char* text, gsize length, gpointer data, GError**) {
  static_cast<Reading*>(data)->text.append(text, length);
}

} // namespace

Live::FeedAnswer readAppcast(const std::string& xml, const std::string& current) {
  Live::FeedAnswer answer;
  Reading r;
  GMarkupParser parser{startElement, endElement, textOf, nullptr, nullptr};
  GMarkupParseContext* context = g_markup_parse_context_new(
      &parser, static_cast<GMarkupParseFlags>(G_MARKUP_TREAT_CDATA_AS_TEXT), &r, nullptr);
  GError* error = nullptr;
  bool ok =
      g_markup_parse_context_parse(context, xml.data(), static_cast<gssize>(xml.size()), &error) &&
      g_markup_parse_context_end_parse(context, &error);
  g_markup_parse_context_free(context);
  if (!ok || !r.rss) {
    answer.error = error ? error->message : "the feed is empty";
    if (error) g_error_free(error);
    return answer;
  }
  const Item* best = nullptr;
  for (auto& i : r.items) {
    // Items without a version or a download, for another system or for a channel this app has
    // not joined are not updates for it.
    if (i.version.empty() || !i.enclosure || !i.channel.empty()) continue;
    if (!i.os.empty() && i.os != "macos") continue;
    if (!best || compareVersions(i.version, best->version) > 0) best = &i;
  }
  if (best && compareVersions(best->version, current) > 0) {
    answer.found = true;
    answer.version = best->version;
    answer.displayVersion = best->shortVersion.empty() ? best->version : best->shortVersion;
  }
  return answer;
}

namespace {

struct Check {
  std::string feed, current, appName;
  bool shown;
  std::function<void(const Live::FeedAnswer&)> answered;
  WebKitDownload* download = nullptr;
  std::string folder = {};    // where the feed is written, the check's own
  std::string error = {};     // why the engine gave up, if it did
  bool networkFailed = false; // the engine gave up on the network, without saying how
  guint timeout = 0;
  unsigned window = 0; // the window of a shown check
};

// The framework's one window for the checks the person asks for, not modal: the program goes on
// while it is open. It says that it checks, then the answer; closing it ends the check.
GtkWidget* updateWindow = nullptr;
unsigned updateWindowNumber = 0; // which window it is: an answer goes only to its check's own
std::function<void()> updateWindowClosed;

void onUpdateWindowGone(GtkWidget*, gpointer) {
  updateWindow = nullptr;
  auto closed = std::move(updateWindowClosed);
  updateWindowClosed = nullptr;
  EventPool pool;
  if (closed) closed();
}

// The answer, in the window of the check; a window closed before it came cancelled the check.
void showAnswer(const Check& c, const Live::FeedAnswer& a) {
  if (!updateWindow || c.window != updateWindowNumber) return;
  std::string title, detail;
  if (!a.error.empty()) {
    title = "Не удалось проверить обновления";
    detail = "Ошибка при загрузке сведений об обновлениях: " + a.error;
  } else if (a.found) {
    title = "Доступна новая версия " + c.appName + "!";
    detail = c.appName + " " + a.displayVersion + " доступна, у вас " + c.current +
             ". Установка обновлений в Linux не поддерживается.";
  } else {
    title = "У вас последняя версия!";
    detail = c.appName + " " + c.current + " — новейшая доступная версия.";
  }
  g_object_set(updateWindow, "text", title.c_str(), "secondary-text", detail.c_str(),
               "message-type", a.error.empty() ? GTK_MESSAGE_INFO : GTK_MESSAGE_WARNING, nullptr);
  GtkWidget* button =
      gtk_dialog_get_widget_for_response(GTK_DIALOG(updateWindow), GTK_RESPONSE_CANCEL);
  if (button) gtk_button_set_label(GTK_BUTTON(button), "OK");
  markDefault(GTK_DIALOG(updateWindow), GTK_RESPONSE_CANCEL);
  world().log("updater dialog: " + title + " — " + detail);
}

// The answer goes to the updater on the main thread, in the common modes, as a dispatch to the
// main queue does on a Mac.
void deliver(Check* c, const Live::FeedAnswer& answer) {
  world().log("updater feed " + c->feed + ": " +
              (!answer.error.empty() ? "error " + answer.error
               : answer.found        ? "found " + answer.version
                                     : "nothing newer than " + c->current));
  postToMain([c, answer] {
    c->answered(answer);
    if (c->shown) showAnswer(*c, answer);
    delete c;
  });
}

// The feed is a download to a folder of its own, read and removed, as the framework's downloader
// fetches it. The web engine's network process does it for the shared context: it trusts what the
// pages trust (the system's certificates and the ones the person accepted, each for its own host),
// and this process loads no TLS library and no certificate store of its own for one small file.
std::string destinationOf(const Check& c) {
  return c.folder + "/appcast.xml";
}

gboolean onFeedDestination(WebKitDownload* download, gchar*, gpointer data) {
  auto* c = static_cast<Check*>(data);
  gchar* uri = g_filename_to_uri(destinationOf(*c).c_str(), nullptr, nullptr);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

// Told as the framework's downloader tells it: the URL error's text in the bundle's language.
void onFeedFailed(WebKitDownload*, GError* error, gpointer data) {
  auto* c = static_cast<Check*>(data);
  if (!c->error.empty()) return;
  world().log(std::string("updater feed fails: ") + g_quark_to_string(error->domain) + " " +
              std::to_string(error->code) + " " + error->message);
  // The engine names every network failure of a download alike; how it failed is found below.
  if (error->domain == WEBKIT_DOWNLOAD_ERROR && error->code == WEBKIT_DOWNLOAD_ERROR_NETWORK) {
    c->networkFailed = true;
    return;
  }
  EventPool pool;
  c->error = standin::textOf(bridge::send(urlErrorFor(error, c->feed), "localizedDescription"));
}

void onFeedFinished(WebKitDownload* download, gpointer data);

// After a network failure the feed's host is asked once more, for a connection only: refused,
// unknown, unreachable or silent, it is that URL error, as the framework's downloader reports it;
// a host that answers now lost the connection during the download.
void onFeedProbed(GObject* client, GAsyncResult* result, gpointer data) {
  auto* c = static_cast<Check*>(data);
  GError* error = nullptr;
  GSocketConnection* connection =
      g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(client), result, &error);
  NSInteger code = urlerror::networkConnectionLost;
  if (connection) g_object_unref(connection);
  if (error) {
    code = urlErrorCode(error, c->feed);
    g_error_free(error);
    if (code == urlerror::cancelled || code == urlerror::secureConnectionFailed)
      code = urlerror::networkConnectionLost;
  }
  c->error = urlErrorText(code, "");
  onFeedFinished(c->download, c);
}

gboolean onFeedTimeout(gpointer data) {
  auto* c = static_cast<Check*>(data);
  c->timeout = 0;
  c->error = urlErrorText(urlerror::timedOut, "");
  webkit_download_cancel(c->download);
  return G_SOURCE_REMOVE;
}

// Comes after a failure too, which then has been told.
void onFeedFinished(WebKitDownload* download, gpointer data) {
  auto* c = static_cast<Check*>(data);
  if (c->timeout) g_source_remove(c->timeout);
  c->timeout = 0;
  // A server that answered with an error status failed the download too; the status says why.
  WebKitURIResponse* answered = webkit_download_get_response(download);
  guint code = answered ? webkit_uri_response_get_status_code(answered) : 0;
  if (c->networkFailed && c->error.empty() && (code == 0 || (code >= 200 && code < 400))) {
    c->networkFailed = false;
    GSocketClient* client = g_socket_client_new();
    g_socket_client_set_timeout(client, 30);
    g_socket_client_connect_to_uri_async(client, c->feed.c_str(), 443, nullptr, onFeedProbed, c);
    g_object_unref(client);
    return;
  }
  Live::FeedAnswer answer;
  WebKitURIResponse* response = webkit_download_get_response(download);
  guint status = response ? webkit_uri_response_get_status_code(response) : 0;
  std::string path = destinationOf(*c);
  gchar* body = nullptr;
  gsize size = 0;
  if (!c->error.empty()) {
    answer.error = c->error;
  } else if (status < 200 || status >= 400) { // as the framework's downloader tells them
    answer.error = "HTTP " + std::to_string(status);
  } else if (!g_file_get_contents(path.c_str(), &body, &size, nullptr)) {
    answer.error = "the feed was not saved";
  } else {
    answer = readAppcast(std::string(body, size), c->current);
  }
  g_free(body);
  g_remove(path.c_str());
  g_rmdir(c->folder.c_str());
  g_signal_handlers_disconnect_by_data(download, c);
  g_object_unref(download);
  c->download = nullptr;
  deliver(c, answer);
  endExternal();
}

} // namespace

void Platform::checkFeed(const std::string& feed, const std::string& current,
                         const std::string& appName, bool shown,
                         std::function<void(const FeedAnswer&)> answered) {
  auto* c = new Check{feed, current, appName, shown, std::move(answered)};
  c->window = updateWindowNumber;
  GUri* uri = g_uri_parse(feed.c_str(), G_URI_FLAGS_NONE, nullptr);
  std::string scheme = uri ? g_uri_get_scheme(uri) : "";
  bool web =
      (scheme == "https" || scheme == "http") && uri && g_uri_get_host(uri) && *g_uri_get_host(uri);
  if (uri) g_uri_unref(uri);
  gchar* folder =
      web && !current.empty() ? g_dir_make_tmp("tessera-feed-XXXXXX", nullptr) : nullptr;
  if (!folder) {
    FeedAnswer answer;
    answer.error = !web              ? "no valid feed address: " + feed
                   : current.empty() ? "the bundle has no CFBundleVersion"
                                     : "no folder for the feed";
    deliver(c, answer);
    return;
  }
  c->folder = folder;
  g_free(folder);
  beginExternal();
  c->download = webkit_web_context_download_uri(engineContext(), feed.c_str());
  g_signal_connect(c->download, "decide-destination", G_CALLBACK(onFeedDestination), c);
  g_signal_connect(c->download, "failed", G_CALLBACK(onFeedFailed), c);
  g_signal_connect(c->download, "finished", G_CALLBACK(onFeedFinished), c);
  c->timeout = g_timeout_add_seconds(30, onFeedTimeout, c);
}

namespace {

void permissionAnswered(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<std::function<void(bool)>> answered(
      static_cast<std::function<void(bool)>*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  EventPool pool;
  (*answered)(response == GTK_RESPONSE_ACCEPT);
}

} // namespace

void Platform::showUpdateWindow(std::function<void()> closed) {
  if (updateWindow) {
    gtk_window_present(GTK_WINDOW(updateWindow));
    return;
  }
  updateWindowClosed = std::move(closed);
  ++updateWindowNumber;
  updateWindow =
      gtk_message_dialog_new(mainWindow(), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                             GTK_BUTTONS_NONE, "%s", "Проверка обновлений…");
  gtk_dialog_add_button(GTK_DIALOG(updateWindow), "Отменить", GTK_RESPONSE_CANCEL);
  gtk_window_set_title(GTK_WINDOW(updateWindow), "Обновление программы");
  g_signal_connect(updateWindow, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  g_signal_connect(updateWindow, "destroy", G_CALLBACK(onUpdateWindowGone), nullptr);
  gtk_widget_show_all(updateWindow);
}

void Platform::askUpdatePermission(const std::string& question,
                                   std::function<void(bool)> answered) {
  GtkWidget* dialog =
      gtk_message_dialog_new(mainWindow(), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                             GTK_BUTTONS_NONE, "%s", question.c_str());
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog), "%s",
      "Проверять наличие обновлений ежедневно? Проверить обновления можно в любой момент из меню.");
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Не проверять", GTK_RESPONSE_REJECT,
                         "Проверять автоматически", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_title(GTK_WINDOW(dialog), "Обновление программы");
  markDefault(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // Closed without a button, it counts as "Не проверять", the reading that checks less.
  g_signal_connect(dialog, "response", G_CALLBACK(permissionAnswered),
                   new std::function<void(bool)>(std::move(answered)));
  gtk_widget_show_all(dialog);
}

} // namespace standin::platform
