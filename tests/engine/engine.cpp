#include "tests/engine/engine.h"

#include "app/pagescripts.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <json-glib/json-glib.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

namespace {

constexpr unsigned waitMs = 15000;

struct Engine {
  GSubprocess* server = nullptr;
  GSubprocess* display = nullptr;
  std::string url, host, stateDir, dataDir;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool loading = false, loadFailed = false;
};
Engine e;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "engine: %s\n", why.c_str());
  std::exit(2);
}

// Runs the main loop until done() holds; false when the time is up first.
template <class F> bool waitUntil(F done) {
  bool timedOut = false;
  guint timer = g_timeout_add(
      waitMs, [](gpointer flag) { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; },
      &timedOut);
  while (!done() && !timedOut)
    g_main_context_iteration(nullptr, TRUE);
  if (!timedOut) g_source_remove(timer);
  return !timedOut;
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) e.loading = false;
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  std::fprintf(stderr, "engine: load of %s failed: %s\n", uri, error->message);
  e.loadFailed = true;
  return FALSE;
}

gboolean onTlsErrors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags flags,
                     gpointer) {
  std::fprintf(stderr, "engine: certificate of %s refused (flags %d)\n", uri, flags);
  e.loadFailed = true;
  return FALSE;
}

// The log is read with json-glib: a JSCContext of our own, made before the view, keeps WebKitGTK
// 2.50 from loading any page at all.
std::string member(JsonObject* entry, const char* name) {
  return json_object_get_string_member_with_default(entry, name, "");
}

std::string asJson(JSCValue* v) {
  if (jsc_value_is_null(v)) return "null";
  if (jsc_value_is_undefined(v)) return "undefined";
  char* text = jsc_value_to_json(v, 0);
  std::string s = text ? text : "";
  g_free(text);
  return s;
}

struct Pending {
  bool done = false;
  Outcome outcome;
};

// A page script's value as JSON; inPage's expressions already are JSON text.
void finish(JSCValue* value, GError* error, Pending* p, bool text = false) {
  if (error) {
    p->outcome.value = "error";
    p->outcome.error = error->message;
    p->outcome.errorCode = error->domain == WEBKIT_JAVASCRIPT_ERROR ? error->code : -1;
    g_error_free(error);
  } else if (text) {
    char* s = jsc_value_to_string(value);
    p->outcome.value = s;
    g_free(s);
    g_object_unref(value);
  } else {
    p->outcome.value = asJson(value);
    g_object_unref(value);
  }
  p->done = true;
}

// A display of our own: Xvfb picks a free number itself (-displayfd), so runs side by side never
// race for one, and a desktop shows nothing.
void startDisplay() {
  if (g_getenv("TESSERA_ENGINE_VISIBLE")) return;
  int fds[2];
  if (!g_unix_open_pipe(fds, FD_CLOEXEC, nullptr)) fail("no pipe");
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_SILENCE);
  g_subprocess_launcher_take_fd(launcher, fds[1], 3);
  GError* error = nullptr;
  e.display = g_subprocess_launcher_spawn(launcher, &error, "Xvfb", "-displayfd", "3", "-screen",
                                          "0", "1280x800x24", "-nolisten", "tcp", nullptr);
  g_object_unref(launcher);
  if (!e.display) fail(std::string("cannot start Xvfb: ") + error->message);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(fds[0]);
  if (number.empty()) fail("Xvfb gave no display");
  g_setenv("DISPLAY", (":" + number).c_str(), TRUE);
}

} // namespace

void startEngine(const char* serverScript, const char* python) {
  // The server, with its certificate, steering and log in a directory of this run.
  char* dir = g_dir_make_tmp("tessera-engine-XXXXXX", nullptr);
  if (!dir) fail("no temporary directory");
  e.stateDir = dir;
  e.dataDir = e.stateDir + "/webkit";
  g_free(dir);
  GError* error = nullptr;
  e.server = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, python, serverScript,
                              "--state-dir", e.stateDir.c_str(), "--exit-with-parent", nullptr);
  if (!e.server) fail(std::string("cannot start the demo server: ") + error->message);
  GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(e.server));
  char* line = g_data_input_stream_read_line_utf8(out, nullptr, nullptr, &error);
  g_object_unref(out);
  if (!line || !g_str_has_prefix(line, "READY ")) fail("the demo server did not start");
  char** words = g_strsplit(line, " ", 3);
  e.url = words[1];
  g_strfreev(words);
  g_free(line);
  e.host = e.url.substr(8, e.url.rfind(':') - 8);

  startDisplay();
  gtk_init(nullptr, nullptr);

  // A persistent data store, so the engine's HTTP cache is in play as on a Mac.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", e.dataDir.c_str(), "base-cache-directory", e.dataDir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  GTlsCertificate* certificate =
      g_tls_certificate_new_from_file((e.stateDir + "/cert.pem").c_str(), &error);
  if (!certificate) fail(std::string("no certificate: ") + error->message);
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, e.host.c_str());
  g_object_unref(certificate);

  // The style sheet as the program adds it: at document end, top frame only, page world.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(styleScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  e.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                        "user-content-manager", content, nullptr));
  g_object_unref(context);
  g_object_unref(content);
  g_signal_connect(e.view, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
  g_signal_connect(e.view, "load-failed", G_CALLBACK(onLoadFailed), nullptr);
  g_signal_connect(e.view, "load-failed-with-tls-errors", G_CALLBACK(onTlsErrors), nullptr);

  e.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(e.window), 1060, 700);
  gtk_container_add(GTK_CONTAINER(e.window), GTK_WIDGET(e.view));
  gtk_widget_show_all(e.window);
}

void stopEngine() {
  if (e.window) gtk_widget_destroy(e.window);
  if (e.display) {
    g_subprocess_send_signal(e.display, SIGTERM);
    g_subprocess_wait(e.display, nullptr, nullptr);
    g_object_unref(e.display);
  }
  if (e.server) {
    g_subprocess_send_signal(e.server, SIGTERM);
    g_subprocess_wait(e.server, nullptr, nullptr);
    g_object_unref(e.server);
  }
  std::error_code ignored;
  if (!e.stateDir.empty()) std::filesystem::remove_all(e.stateDir, ignored);
}

const std::string& server() {
  return e.url;
}

bool load(const std::string& path) {
  e.loading = true;
  e.loadFailed = false;
  webkit_web_view_load_uri(e.view, (e.url + path).c_str());
  return waitUntil([] { return !e.loading; }) && !e.loadFailed;
}

bool reload() {
  e.loading = true;
  e.loadFailed = false;
  webkit_web_view_reload(e.view);
  return waitUntil([] { return !e.loading; }) && !e.loadFailed;
}

std::string inPage(const std::string& expression) {
  Pending p;
  std::string script = "JSON.stringify(" + expression + ")";
  webkit_web_view_evaluate_javascript(
      e.view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer pending) {
        GError* error = nullptr;
        JSCValue* v =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        finish(v, error, static_cast<Pending*>(pending), true);
      },
      &p);
  if (!waitUntil([&] { return p.done; })) return "timeout";
  if (p.outcome.value == "error") return "error: " + p.outcome.error;
  return p.outcome.value;
}

Outcome callAsync(const char* body, const char* world) {
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&arguments, "{sv}", "api",
                        g_variant_new_string((e.url + "/api/v1/").c_str()));
  GVariant* dictionary = g_variant_ref_sink(g_variant_builder_end(&arguments));
  Pending p;
  webkit_web_view_call_async_javascript_function(
      e.view, body, -1, dictionary, world, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer pending) {
        GError* error = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                            result, &error);
        finish(v, error, static_cast<Pending*>(pending));
      },
      &p);
  g_variant_unref(dictionary);
  if (!waitUntil([&] { return p.done; })) return {"timeout", "", 0};
  return p.outcome;
}

Outcome probe() {
  return callAsync(probeScript, "tessera-probe");
}

void configure(const std::string& json) {
  GError* error = nullptr;
  if (!g_file_set_contents((e.stateDir + "/config.json").c_str(), json.c_str(), -1, &error))
    fail(std::string("cannot write the config: ") + error->message);
}

void clearLog() {
  GError* error = nullptr;
  if (!g_file_set_contents((e.stateDir + "/requests.jsonl").c_str(), "", 0, &error))
    fail(std::string("cannot clear the log: ") + error->message);
}

std::vector<Request> requests() {
  std::vector<Request> seen;
  char* text = nullptr;
  if (!g_file_get_contents((e.stateDir + "/requests.jsonl").c_str(), &text, nullptr, nullptr))
    return seen;
  char** lines = g_strsplit(text, "\n", -1);
  JsonParser* parser = json_parser_new();
  for (char** line = lines; *line; ++line) {
    if (!**line) continue;
    JsonNode* root = json_parser_load_from_data(parser, *line, -1, nullptr)
                         ? json_parser_get_root(parser)
                         : nullptr;
    if (!root || !JSON_NODE_HOLDS_OBJECT(root)) fail(std::string("bad log line: ") + *line);
    JsonObject* entry = json_node_get_object(root);
    seen.push_back({member(entry, "method"), member(entry, "path"), member(entry, "session"),
                    member(entry, "cacheControl"), member(entry, "pragma"),
                    member(entry, "ifNoneMatch"), member(entry, "ifModifiedSince"),
                    static_cast<int>(json_object_get_int_member_with_default(entry, "status", 0))});
  }
  g_object_unref(parser);
  g_strfreev(lines);
  g_free(text);
  return seen;
}

bool sameJson(const std::string& a, const std::string& b) {
  if (a == b) return true;
  JsonNode* x = json_from_string(a.c_str(), nullptr);
  JsonNode* y = json_from_string(b.c_str(), nullptr);
  bool same = x && y && json_node_equal(x, y);
  if (x) json_node_unref(x);
  if (y) json_node_unref(y);
  return same;
}
