/* The yardstick for the program's shell: a GTK window of the program's size holding one WebKitGTK
 * view, with the engine's context made as the live world makes it (website data under the user's
 * data and cache folders, the certificates in the trust folder accepted for their hosts only),
 * loading the one address it is given. It says "loaded" on stderr when the first load finishes.
 * Nothing else: whatever the program costs above this is the shell's.
 *
 * With --probe it also runs the program's session probe every 15 s, in the same script world with
 * the same argument, by the route the live world takes (a message to the module the engine's web
 * process loads, answered with plain values): what the probe itself costs, apart from any shell
 * around it.
 *
 * With --download DEST it downloads the address to the file DEST instead of showing it, as the
 * window's engine would save a file it is given, says "destination" when the engine asks where,
 * and "downloaded" when the file is whole.
 *
 * With --switch it reads addresses from standard input, one a line, and for each replaces its web
 * view with a new one loading that address, as the program replaces its view on a server switch.
 *
 * Every finished load says "loaded URI"; SIGUSR2 makes it say "heap: inuse=BYTES" (malloc's bytes
 * in use), so that what it holds can be told apart from what its allocator keeps. */
#include "app/pagescripts.h"
#include "standin/live/webprocess/pagescripts.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static void trust(WebKitWebContext* context) {
  char* folder = g_build_filename(g_get_user_config_dir(), "tessera-standin", "trust", NULL);
  GDir* dir = g_dir_open(folder, 0, NULL);
  const char* name;
  while (dir && (name = g_dir_read_name(dir))) {
    if (!g_str_has_suffix(name, ".pem")) continue;
    char* path = g_build_filename(folder, name, NULL);
    char* host = g_strndup(name, strlen(name) - 4);
    GTlsCertificate* cert = g_tls_certificate_new_from_file(path, NULL);
    if (cert) {
      webkit_web_context_allow_tls_certificate_for_host(context, cert, host);
      g_object_unref(cert);
    }
    g_free(host);
    g_free(path);
  }
  if (dir) g_dir_close(dir);
  g_free(folder);
}

static void onLoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
  (void)data;
  if (event == WEBKIT_LOAD_FINISHED) fprintf(stderr, "loaded %s\n", webkit_web_view_get_uri(web));
}

static gboolean tellHeap(gpointer data) {
  (void)data;
  struct mallinfo2 m = mallinfo2();
  fprintf(stderr, "heap: inuse=%zu\n", m.uordblks + m.hblkhd);
  return G_SOURCE_CONTINUE;
}

static gboolean onLoadFailed(WebKitWebView* web, WebKitLoadEvent event, gchar* uri, GError* error,
                             gpointer data) {
  (void)web, (void)event, (void)data;
  fprintf(stderr, "failed %s: %s\n", uri, error->message);
  return FALSE;
}

static void onDownloaded(WebKitDownload* download, gpointer data) {
  (void)download, (void)data;
  fprintf(stderr, "downloaded\n");
}

static void onDownloadFailed(WebKitDownload* download, GError* error, gpointer data) {
  (void)download, (void)data;
  fprintf(stderr, "download failed: %s\n", error->message);
}

static gboolean onDecideDestination(WebKitDownload* download, gchar* name, gpointer dest) {
  (void)name;
  webkit_download_set_destination(download, dest);
  fprintf(stderr, "destination %s\n", (const char*)dest);
  return TRUE;
}

static char* api;
static WebKitWebContext* context;
static GtkWidget* window;
static GtkWidget* web;

/* A view as the live world makes one: its own content manager, the shared context. */
static GtkWidget* newView(void) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, NULL));
  g_object_unref(content);
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), NULL);
  g_signal_connect(view, "load-failed", G_CALLBACK(onLoadFailed), NULL);
  return view;
}

static gboolean onAddress(GIOChannel* in, GIOCondition condition, gpointer data) {
  (void)condition, (void)data;
  char* line = NULL;
  if (g_io_channel_read_line(in, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  g_strstrip(line);
  gtk_container_remove(GTK_CONTAINER(window), web);
  web = newView();
  gtk_container_add(GTK_CONTAINER(window), web);
  gtk_widget_show(web);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web), line);
  g_free(line);
  return G_SOURCE_CONTINUE;
}

static void onProbeDone(GObject* web, GAsyncResult* result, gpointer data) {
  (void)data;
  GError* error = NULL;
  WebKitUserMessage* answer =
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(web), result, &error);
  if (answer) g_object_unref(answer);
  if (error) g_error_free(error);
}

static gboolean probe(gpointer data) {
  (void)data;
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&arguments, "{sv}", "api", g_variant_new_string(api));
  GVariant* call =
      g_variant_new("(ss@a{sv})", probeScript, "defaultClient", g_variant_builder_end(&arguments));
  webkit_web_view_send_message_to_page(WEBKIT_WEB_VIEW(web),
                                       webkit_user_message_new(TESSERA_PAGE_SCRIPT_CALL, call),
                                       NULL, onProbeDone, NULL);
  return G_SOURCE_CONTINUE;
}

int main(int argc, char** argv) {
  gboolean probing = FALSE, switching = FALSE;
  const char* dest = NULL;
  int i = 1;
  for (; i < argc - 1; i++) {
    if (strcmp(argv[i], "--probe") == 0)
      probing = TRUE;
    else if (strcmp(argv[i], "--switch") == 0)
      switching = TRUE;
    else if (strcmp(argv[i], "--download") == 0 && i + 1 < argc - 1)
      dest = argv[++i];
    else
      break;
  }
  if (i != argc - 1 || (dest && (probing || switching))) {
    fprintf(stderr, "usage: %s [--probe] [--switch] [--download DEST] URL\n", argv[0]);
    return 2;
  }
  const char* url = argv[argc - 1];
  /* As the live world does without a session bus. */
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
  if (!gtk_init_check(NULL, NULL)) {
    fprintf(stderr, "no display\n");
    return 1;
  }
  char* data = g_build_filename(g_get_user_data_dir(), "tessera-standin", "webkit", NULL);
  char* cache = g_build_filename(g_get_user_cache_dir(), "tessera-standin", "webkit", NULL);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data, "base-cache-directory", cache, NULL);
  context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  g_free(data);
  g_free(cache);
  trust(context);
  if (probing)
    webkit_web_context_set_web_extensions_directory(context, TESSERA_LIVE_WEB_PROCESS_DIR);

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1060, 700);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  web = newView();
  gtk_container_add(GTK_CONTAINER(window), web);
  if (dest) {
    WebKitDownload* download = webkit_web_view_download_uri(WEBKIT_WEB_VIEW(web), url);
    g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination),
                     (gpointer)dest);
    g_signal_connect(download, "finished", G_CALLBACK(onDownloaded), NULL);
    g_signal_connect(download, "failed", G_CALLBACK(onDownloadFailed), NULL);
  } else {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web), url);
  }
  if (probing) {
    api = g_strconcat(url, g_str_has_suffix(url, "/") ? "" : "/", "api/v1/", NULL);
    g_timeout_add_seconds(15, probe, NULL);
  }
  if (switching) g_io_add_watch(g_io_channel_unix_new(0), G_IO_IN | G_IO_HUP, onAddress, NULL);
  g_unix_signal_add(SIGUSR2, tellHeap, NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
