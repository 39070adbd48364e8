// WebKitGTK behind WKWebView. The engine's policy decisions, downloads, script dialogs, file
// choosers and load failures become the delegate calls WebKit makes on a Mac; the delegates'
// answers go back to the engine. Nothing here decides what may load: the program does.
#include "standin/foundation/array.h"
#include "standin/foundation/error.h"
#include "standin/foundation/localnet.h"
#include "standin/foundation/runloop.h"
#include "standin/foundation/strings.h"
#include "standin/foundation/url.h"
#include "standin/foundation/urlerror.h"
#include "standin/live/platform.h"
#include "standin/live/webprocess/pagescripts.h"
#include "standin/security/security.h"
#include "standin/webkit/webkit.h"

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <webkit2/webkit2.h>

namespace standin::platform {
namespace {

// A download the program asked for, waiting for the engine to start it.
struct PendingDownload {
  Ref download; // the WKDownload the delegate was given
};

struct View {
  WebKitWebView* web = nullptr;
  Ref navigation;           // the WKNavigation of the load in flight
  bool programLoad = false; // the next load the engine starts is the program's loadRequest:
  bool failed = false;      // the load in flight has failed
  std::deque<PendingDownload> downloads;
  unsigned recentCrashes = 0; // web content processes lost and not handled by the delegate
  gint64 finishedAt = 0;      // when a load last finished (monotonic µs), 0: none since a loss
  bool reloading = false;     // the next action is the reload after a lost process
};

std::map<id, View>& views() {
  static auto* v = new std::map<id, View>;
  return *v;
}

// The WKWebView behind an engine view; nil once it has gone.
id viewOf(WebKitWebView* web) {
  for (auto& [view, v] : views())
    if (v.web == web) return view;
  return nullptr;
}

std::map<WebKitDownload*, Ref>& downloads() {
  static auto* d = new std::map<WebKitDownload*, Ref>;
  return *d;
}

// The engine's context, shared by every view as a Mac shares its process pool: the website data
// kept per user, and the certificates the person chose to trust, one host each.
WebKitWebContext* context();

NSInteger navigationType(WebKitNavigationType t) {
  switch (t) {
  case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
    return 0;
  case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    return 1;
  case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
    return 2;
  case WEBKIT_NAVIGATION_TYPE_RELOAD:
    return 3;
  case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
    return 4;
  default:
    return -1;
  }
}

// The delegate is told the navigation became a download; the engine's download is matched to it
// when it starts.
void becomeDownload(id view, id about, bool fromAction, id request, const std::string& name) {
  id download = makeDownload(request, nullptr, name);
  views()[view].downloads.push_back({Ref(download)});
  world().log("download begins: " + urlText(bridge::send(request, "URL")));
  id d = webView(view).navigationDelegate;
  const char* sel = fromAction ? "webView:navigationAction:didBecomeDownload:"
                               : "webView:navigationResponse:didBecomeDownload:";
  if (implements(d, sel)) bridge::send<void>(d, sel, view, about, download);
}

id requestFor(const std::string& uri) {
  return makeRequest(makeURL(uri));
}

// The engine's response as a Mac hands it on: over HTTP an NSHTTPURLResponse with its header
// fields, else a plain NSURLResponse.
id responseFor(WebKitURIResponse* r, const std::string& name) {
  std::string uri = r ? webkit_uri_response_get_uri(r) : "";
  const char* type = r ? webkit_uri_response_get_mime_type(r) : nullptr;
  std::string mime = type ? type : "";
  SoupMessageHeaders* fields = r ? webkit_uri_response_get_http_headers(r) : nullptr;
  if (!fields) return makeResponse(makeURL(uri), mime, name);
  std::vector<std::pair<std::string, std::string>> headers;
  soup_message_headers_foreach(
      fields,
      [](const char* field, const char* value, gpointer out) {
        static_cast<std::vector<std::pair<std::string, std::string>>*>(out)->emplace_back(field,
                                                                                          value);
      },
      &headers);
  return makeHTTPResponse(makeURL(uri), mime, name,
                          static_cast<NSInteger>(webkit_uri_response_get_status_code(r)), headers);
}

void failProvisional(id view, id error, const std::string& uri, id navigation = nullptr) {
  auto& e = stateOf<ErrorState>(error);
  world().log("provisional failure: " + uri + " " + e.domain + " " + std::to_string(e.code) + " (" +
              e.description + ")");
  views()[view].failed = true;
  id d = webView(view).navigationDelegate;
  const char* sel = "webView:didFailProvisionalNavigation:withError:";
  if (!navigation) navigation = views()[view].navigation.get();
  if (implements(d, sel)) bridge::send<void>(d, sel, view, navigation, error);
}

// A load to a port the engine refuses. WebKitGTK shows an empty page in its place and reports
// nothing; WebKit on a Mac starts the provisional navigation, its network process refuses the
// port, and the navigation fails with the restricted-port error, the page staying as it was. The
// engine is not asked to load it, and the failure comes on the loop's next turn.
struct Refused {
  Ref view, navigation;
  std::string uri;
};

gboolean reportRefusedPort(gpointer data) {
  EventPool pool;
  std::unique_ptr<Refused> r(static_cast<Refused*>(data));
  if (!views().contains(r->view.get())) return G_SOURCE_REMOVE; // the view went meanwhile
  id view = r->view.get();
  failProvisional(view, makeWebKitError(webkiterror::cannotUseRestrictedPort), r->uri,
                  r->navigation.get());
  return G_SOURCE_REMOVE;
}

void refuseRestrictedPort(id view, const std::string& uri) {
  auto& v = views()[view];
  if (!v.programLoad)
    v.navigation.reset(autoreleaseObject(bridge::sendClass("WKNavigation", "new")));
  v.programLoad = false;
  v.failed = false;
  id d = webView(view).navigationDelegate;
  const char* sel = "webView:didStartProvisionalNavigation:";
  if (implements(d, sel)) bridge::send<void>(d, sel, view, v.navigation.get());
  g_idle_add(reportRefusedPort, new Refused{Ref(view), v.navigation, uri});
}

// Local network privacy keeps the engine's connection from a local address before any packet
// leaves: by the address a name resolves to, as macOS judges it, not only by the name.
bool localNetworkRefuses(const std::string& uri) {
  if (loadRefusal(uri) == "local network denied") return true;
  if (world().localNetworkPrivilege() != World::LocalNetwork::Denied || world().isOffline())
    return false;
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  g_uri_unref(parsed);
  if (host.empty() || g_hostname_is_ip_address(host.c_str())) return false;
  GList* addresses =
      g_resolver_lookup_by_name(g_resolver_get_default(), host.c_str(), nullptr, nullptr);
  bool local = false;
  for (GList* a = addresses; a; a = a->next) {
    gchar* text = g_inet_address_to_string(G_INET_ADDRESS(a->data));
    local = local || onLocalNetwork(text);
    g_free(text);
  }
  g_resolver_free_addresses(addresses);
  return local;
}

void decideAction(id view, WebKitPolicyDecision* decision, bool newWindow) {
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* a = webkit_navigation_policy_decision_get_navigation_action(nav);
  std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(a));
  id request = requestFor(uri);
  // The engine loads the page into its new process as any load; WebKit reloads it.
  NSInteger type = std::exchange(views()[view].reloading, false)
                       ? 3
                       : navigationType(webkit_navigation_action_get_navigation_type(a));
  id action =
      makeNavigationAction(request, type, newWindow ? Load::newWindow : Load::mainFrame, false);
  NSInteger policy =
      askNavigationPolicy(view, "webView:decidePolicyForNavigationAction:decisionHandler:", action,
                          "action " + uri + ": ");
  if (policy == policyDownload) {
    becomeDownload(view, action, true, request, lastPart(uri));
    webkit_policy_decision_download(decision);
  } else if (policy == policyAllow && !newWindow && restrictedPort(uri)) {
    webkit_policy_decision_ignore(decision);
    refuseRestrictedPort(view, uri);
  } else if (policy == policyAllow && !newWindow && localNetworkRefuses(uri)) {
    webkit_policy_decision_ignore(decision);
    world().log("engine: " + uri + " refused: local network access denied");
    failProvisional(view, makeURLError(urlerror::notConnectedToInternet, uri), uri);
  } else if (policy == policyAllow && !newWindow) {
    webkit_policy_decision_use(decision);
  } else {
    // The engine never makes the window itself: an allowed new window is the UI delegate's.
    webkit_policy_decision_ignore(decision);
    if (policy == policyAllow) askForWebView(view, action);
  }
}

void decideResponse(id view, WebKitWebView* web, WebKitPolicyDecision* decision) {
  auto* r = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(r);
  // The engine's strings last only until it is asked again: each is copied at once.
  std::string uri = webkit_uri_response_get_uri(response);
  const char* type = webkit_uri_response_get_mime_type(response);
  std::string mime = type ? type : "";
  const char* suggested = webkit_uri_response_get_suggested_filename(response);
  std::string name = suggested && *suggested ? suggested : lastPart(uri);
  bool canShow = type && webkit_web_view_can_show_mime_type(web, mime.c_str());
  id nsResponse = responseFor(response, name);
  id navResponse = makeNavigationResponse(
      nsResponse, canShow, webkit_response_policy_decision_is_main_frame_main_resource(r));
  NSInteger policy = askNavigationPolicy(
      view, "webView:decidePolicyForNavigationResponse:decisionHandler:", navResponse,
      "response " + uri + " " + mime + ": ");
  if (policy == policyDownload) {
    becomeDownload(
        view, navResponse, false,
        requestFor(webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(r))),
        name);
    webkit_policy_decision_download(decision);
  } else if (policy == policyAllow) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
}

gboolean onDecidePolicy(WebKitWebView* web, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
  id view = viewOf(web);
  if (!view) return FALSE;
  EventPool pool;
  Ref keep(view); // a delegate may let go of the view meanwhile
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    decideResponse(view, web, decision);
  else
    decideAction(view, decision, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
  return TRUE;
}

// window.open comes here without a policy decision, as it reaches the UI delegate on a Mac.
GtkWidget* onCreate(WebKitWebView* web, WebKitNavigationAction* a, gpointer) {
  id view = viewOf(web);
  if (!view) return nullptr;
  EventPool pool;
  std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(a));
  askForWebView(
      view, makeNavigationAction(requestFor(uri),
                                 navigationType(webkit_navigation_action_get_navigation_type(a)),
                                 Load::windowOpen, false));
  return nullptr;
}

gboolean onLoadFailed(WebKitWebView* web, WebKitLoadEvent event, gchar* uri, GError* error,
                      gpointer) {
  id view = viewOf(web);
  if (!view) return TRUE;
  EventPool pool;
  Ref keep(view);
  id nsError = urlErrorFor(error, uri);
  if (event == WEBKIT_LOAD_COMMITTED) {
    views()[view].failed = true;
    world().log("failure: " + std::string(uri) + " " + error->message);
    id d = webView(view).navigationDelegate;
    const char* sel = "webView:didFailNavigation:withError:";
    if (implements(d, sel))
      bridge::send<void>(d, sel, view, views()[view].navigation.get(), nsError);
  } else {
    failProvisional(view, nsError, uri);
  }
  return TRUE; // the page stays as it was, with no error page of the engine's
}

// WebKitGTK refused the certificate of the page's server: on a Mac the navigation delegate would
// have been asked about this connection's server trust, so it is asked now, with the certificate
// the server presented. Trusted, the engine accepts exactly that certificate for that host and the
// page loads again; refused, the load fails as cancelled; left to the system, as untrusted.
gboolean onTlsErrors(WebKitWebView* web, gchar* uri, GTlsCertificate* certificate,
                     GTlsCertificateFlags, gpointer) {
  id view = viewOf(web);
  if (!view) return TRUE;
  EventPool pool;
  Ref keep(view);
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  GByteArray* der = nullptr;
  g_object_get(certificate, "certificate", &der, nullptr);
  if (!parsed || !der || !g_uri_get_host(parsed)) {
    if (parsed) g_uri_unref(parsed);
    if (der) g_byte_array_unref(der);
    failProvisional(view, makeURLError(urlerror::serverCertificateUntrusted, uri), uri);
    return TRUE;
  }
  std::string host = g_uri_get_host(parsed);
  NSInteger port = g_uri_get_port(parsed) < 0 ? 443 : g_uri_get_port(parsed);
  g_uri_unref(parsed);
  id trust = security::makeTrust(
      host, {std::string(reinterpret_cast<const char*>(der->data), der->len)}, false);
  g_byte_array_unref(der);
  g_object_ref(certificate);
  std::string again = uri;
  askServerTrust(webView(view).navigationDelegate,
                 "webView:didReceiveAuthenticationChallenge:completionHandler:", view, host, port,
                 trust, false, [keep, certificate, host, again](TrustOutcome o) {
                   // After the delegate method has returned, as the engine goes on.
                   schedule(
                       now(), CommonModes,
                       [keep, certificate, host, again, o] {
                         id view = keep.get();
                         auto it = views().find(view);
                         if (it != views().end()) {
                           EventPool pool;
                           if (o == TrustOutcome::proceed) {
                             webkit_web_context_allow_tls_certificate_for_host(
                                 context(), certificate, host.c_str());
                             world().log("trusted for " + host + ": the certificate presented");
                             webkit_web_view_load_uri(it->second.web, again.c_str());
                           } else {
                             failProvisional(view,
                                             makeURLError(o == TrustOutcome::untrusted
                                                              ? urlerror::serverCertificateUntrusted
                                                              : urlerror::cancelled,
                                                          again),
                                             again);
                           }
                         }
                         g_object_unref(certificate);
                       },
                       Keep::Alive);
                 });
  return TRUE;
}

void onLoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer) {
  id view = viewOf(web);
  if (!view) return;
  EventPool pool;
  Ref keep(view);
  auto& v = views()[view];
  id d = webView(view).navigationDelegate;
  std::string uri = webkit_web_view_get_uri(web) ? webkit_web_view_get_uri(web) : "";
  if (event == WEBKIT_LOAD_STARTED) {
    // A load the page started gets a navigation of its own.
    if (!v.programLoad)
      v.navigation.reset(autoreleaseObject(bridge::sendClass("WKNavigation", "new")));
    v.programLoad = false;
    v.failed = false;
    v.reloading = false;
    const char* sel = "webView:didStartProvisionalNavigation:";
    if (implements(d, sel)) bridge::send<void>(d, sel, view, v.navigation.get());
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    webView(view).url.reset(makeURL(uri));
    world().log("page: " + uri);
    const char* sel = "webView:didCommitNavigation:";
    if (implements(d, sel)) bridge::send<void>(d, sel, view, v.navigation.get());
  } else if (event == WEBKIT_LOAD_FINISHED && !v.failed) {
    v.finishedAt = g_get_monotonic_time();
    world().log("page loaded: " + uri);
    const char* sel = "webView:didFinishNavigation:";
    if (implements(d, sel)) bridge::send<void>(d, sel, view, v.navigation.get());
  }
}

// A web content process that ends unasked. WebKit on a Mac tells the navigation delegate when it
// implements webViewWebContentProcessDidTerminate:; otherwise it reloads the page itself, once:
// another loss before 30 s have passed since a load finished leaves the view empty. WebKitGTK
// only signals, and leaves the view empty every time.
void onWebProcessTerminated(WebKitWebView* web, WebKitWebProcessTerminationReason reason,
                            gpointer) {
  id view = viewOf(web);
  if (!view) return;
  EventPool pool;
  Ref keep(view);
  auto& v = views()[view];
  world().log(std::string("web content process ended: ") +
              (reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
               : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "over its memory limit"
                                                                    : "ended by the program"));
  id d = webView(view).navigationDelegate;
  const char* sel = "webViewWebContentProcessDidTerminate:";
  if (implements(d, sel)) {
    bridge::send<void>(d, sel, view);
    return;
  }
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return; // the client asked: no reload
  constexpr gint64 resetRecentCrashCountDelay = 30 * G_USEC_PER_SEC;
  if (v.finishedAt && g_get_monotonic_time() - v.finishedAt >= resetRecentCrashCountDelay)
    v.recentCrashes = 0;
  v.finishedAt = 0;
  if (++v.recentCrashes > 1) {
    v.recentCrashes = 0;
    world().log("web content process lost again: not reloaded");
    return;
  }
  world().log("web content process lost: the page is reloaded");
  v.reloading = true;
  webkit_web_view_reload(web);
}

// The URL changes within a page too (history, fragments), as WKWebView's URL does.
void onUriChanged(WebKitWebView* web, GParamSpec*, gpointer) {
  id view = viewOf(web);
  const char* uri = webkit_web_view_get_uri(web);
  if (!view) return;
  EventPool pool;
  // The engine goes back to no URI when a first load fails with nothing committed; WKWebView's
  // URL then goes back to nil too.
  webView(view).url.reset(uri && *uri ? makeURL(uri) : nullptr);
}

gboolean onScriptDialog(WebKitWebView* web, WebKitScriptDialog* dialog, gpointer) {
  id view = viewOf(web);
  if (!view) return TRUE;
  EventPool pool;
  std::string message = webkit_script_dialog_get_message(dialog);
  auto type = webkit_script_dialog_get_dialog_type(dialog);
  if (type == WEBKIT_SCRIPT_DIALOG_ALERT) {
    askAlert(view, message);
  } else if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, askConfirm(view, message) ? TRUE : FALSE);
  } else if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE); // no delegate: the page may go
  }
  // A prompt has no delegate method in this program: it answers null, as WebKit does without one.
  return TRUE;
}

gboolean onFileChooser(WebKitWebView* web, WebKitFileChooserRequest* request, gpointer) {
  id view = viewOf(web);
  if (!view) return FALSE;
  EventPool pool;
  Ref keep(view);
  id d = webView(view).uiDelegate;
  const char* sel = "webView:runOpenPanelWithParameters:initiatedByFrame:completionHandler:";
  bool multiple = webkit_file_chooser_request_get_select_multiple(request);
  world().log(std::string("page upload: ") + (multiple ? "several" : "one"));
  if (!implements(d, sel)) {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
  }
  auto paths = std::make_shared<std::vector<std::string>>();
  auto chosen = std::make_shared<bool>(false);
  Handler<id> h(d, sel, [paths, chosen, multiple](id urls) {
    if (!urls) return;
    auto items = itemsOf(urls);
    if (items.size() > 1 && !multiple) fail("several files given to a single-file upload");
    for (id u : items) {
      std::string p = filePath(u);
      if (p.empty()) fail("an upload was given " + urlText(u) + ", which is not a file URL");
      paths->push_back(p);
    }
    *chosen = true;
  });
  bridge::send<void>(d, sel, view, makeOpenParameters(multiple, false), mainFrameInfo(), h.block());
  h.settle();
  if (!*chosen) {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
  }
  std::vector<const char*> files;
  for (auto& p : *paths)
    files.push_back(p.c_str());
  files.push_back(nullptr);
  webkit_file_chooser_request_select_files(request, files.data());
  return TRUE;
}

// Where the download goes is the download delegate's choice, under WKDownload's rules; the engine
// is never allowed to write over a file.
gboolean onDecideDestination(WebKitDownload* dl, gchar* suggested, gpointer) {
  auto it = downloads().find(dl);
  if (it == downloads().end()) return FALSE;
  EventPool pool;
  Ref download = it->second;
  std::string name = suggested && *suggested ? suggested : "download";
  std::string path = decideDownloadDestination(
      download.get(), responseFor(webkit_download_get_response(dl), name), name);
  if (path.empty())
    webkit_download_cancel(dl); // the engine then reports the download failed, as cancelled
  else
    webkit_download_set_destination(dl, path.c_str());
  return TRUE;
}

// Bytes written, as WKDownload's progress counts them; the size is what the response announced.
void onDownloadData(WebKitDownload* dl, guint64, gpointer) {
  auto it = downloads().find(dl);
  if (it == downloads().end() || downloadEnded(it->second.get())) return;
  EventPool pool;
  WebKitURIResponse* response = webkit_download_get_response(dl);
  guint64 expected = response ? webkit_uri_response_get_content_length(response) : 0;
  // The engine says 0 for a length it was not told; CFNetwork says NSURLResponseUnknownLength.
  downloadReceived(it->second.get(),
                   static_cast<int64_t>(webkit_download_get_received_data_length(dl)),
                   expected > 0 ? static_cast<int64_t>(expected) : int64_t{-1});
}

// The engine reports a failed download, then ends it as finished all the same.
void onDownloadFinished(WebKitDownload* dl, gpointer) {
  auto it = downloads().find(dl);
  if (it == downloads().end()) return;
  EventPool pool;
  Ref download = it->second;
  downloads().erase(it);
  downloadFinished(download.get());
  g_object_unref(dl);
}

void onDownloadFailed(WebKitDownload* dl, GError* error, gpointer) {
  auto it = downloads().find(dl);
  if (it == downloads().end()) return;
  EventPool pool;
  Ref download = it->second;
  id nsError = urlErrorFor(error, webkit_uri_request_get_uri(webkit_download_get_request(dl)));
  downloadFailed(download.get(), nsError);
}

// The engine starts a download: one the program asked for, or one the page asked for (a link
// with a download attribute), which WebKit on a Mac brings to the program as a decision first.
void onDownloadStarted(WebKitWebContext*, WebKitDownload* dl, gpointer) {
  WebKitWebView* web = webkit_download_get_web_view(dl);
  id view = web ? viewOf(web) : nullptr;
  if (!view) return; // the updater's feed (updater.cpp), or a view already gone
  EventPool pool;
  Ref keep(view);
  auto& v = views()[view];
  Ref download;
  if (!v.downloads.empty()) {
    download = v.downloads.front().download;
    v.downloads.pop_front();
  } else {
    std::string uri = webkit_uri_request_get_uri(webkit_download_get_request(dl));
    id request = requestFor(uri);
    id action = makeNavigationAction(request, 0, Load::mainFrame, true);
    NSInteger policy = askNavigationPolicy(
        view, "webView:decidePolicyForNavigationAction:decisionHandler:", action,
        "action " + uri + " (download): ");
    if (policy != policyDownload) {
      webkit_download_cancel(dl);
      return;
    }
    becomeDownload(view, action, true, request, lastPart(uri));
    download = v.downloads.front().download;
    v.downloads.pop_front();
  }
  g_object_ref(dl);
  downloads()[dl] = download;
  g_signal_connect(dl, "decide-destination", G_CALLBACK(onDecideDestination), nullptr);
  g_signal_connect(dl, "finished", G_CALLBACK(onDownloadFinished), nullptr);
  g_signal_connect(dl, "failed", G_CALLBACK(onDownloadFailed), nullptr);
  g_signal_connect(dl, "received-data", G_CALLBACK(onDownloadData), nullptr);
}

WebKitWebContext* context() {
  static WebKitWebContext* c = [] {
    std::string data = std::string(g_get_user_data_dir()) + "/tessera-standin/webkit";
    std::string cache = std::string(g_get_user_cache_dir()) + "/tessera-standin/webkit";
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    // The trust folder: <host>.pem is a certificate the person accepted for that host only.
    std::filesystem::path trust =
        std::filesystem::path(g_get_user_config_dir()) / "tessera-standin" / "trust";
    std::error_code ec;
    for (auto& entry : std::filesystem::directory_iterator(trust, ec)) {
      if (entry.path().extension() != ".pem") continue;
      GError* error = nullptr;
      GTlsCertificate* cert = g_tls_certificate_new_from_file(entry.path().c_str(), &error);
      if (!cert) {
        world().log("trust: " + entry.path().string() + " unreadable: " + error->message);
        g_error_free(error);
        continue;
      }
      webkit_web_context_allow_tls_certificate_for_host(ctx, cert,
                                                        entry.path().stem().string().c_str());
      g_object_unref(cert);
    }
    g_signal_connect(ctx, "download-started", G_CALLBACK(onDownloadStarted), nullptr);
    // Page scripts run in the web process (webprocess/pagescripts.cpp); without the module every
    // one would fail as if it had thrown.
    if (!g_file_test(TESSERA_LIVE_WEB_PROCESS_DIR "/" TESSERA_PAGE_SCRIPTS_MODULE,
                     G_FILE_TEST_EXISTS))
      fail("the live world's page-script module is missing from " TESSERA_LIVE_WEB_PROCESS_DIR);
    webkit_web_context_set_web_extensions_directory(ctx, TESSERA_LIVE_WEB_PROCESS_DIR);
    return ctx;
  }();
  return c;
}

// A page script's answer as WebKit on a Mac delivers it to Objective-C, from the variant the web
// process sends (webprocess/pagescripts.h).
id fromVariant(GVariant* v) {
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UNIT)) return nullptr;
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_MAYBE)) return bridge::sendClass("NSNull", "null");
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN))
    return bridge::sendClass(
        "NSNumber", "numberWithBool:", static_cast<BOOL>(g_variant_get_boolean(v) ? YES : NO));
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_DOUBLE))
    return bridge::sendClass("NSNumber", "numberWithDouble:", g_variant_get_double(v));
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING))
    return makeString(g_variant_get_string(v, nullptr));
  if (g_variant_is_of_type(v, G_VARIANT_TYPE("av"))) {
    std::vector<id> items;
    GVariantIter iter;
    g_variant_iter_init(&iter, v);
    GVariant* item;
    while (g_variant_iter_loop(&iter, "v", &item)) {
      id x = fromVariant(item);
      items.push_back(x ? x : bridge::sendClass("NSNull", "null"));
    }
    return makeArray(items);
  }
  if (g_variant_is_of_type(v, G_VARIANT_TYPE("a{sv}"))) {
    id dict = autoreleaseObject(bridge::sendClass("NSMutableDictionary", "new"));
    GVariantIter iter;
    g_variant_iter_init(&iter, v);
    const char* key;
    GVariant* item;
    while (g_variant_iter_loop(&iter, "{&sv}", &key, &item))
      if (id x = fromVariant(item))
        bridge::send<void>(dict, "setObject:forKey:", x, makeString(key));
    return dict;
  }
  fail(std::string("the web process answered a page script with a ") +
       g_variant_get_type_string(v));
}

struct Call {
  std::function<void(id, id)> done;
};

void onScriptDone(GObject* web, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  EventPool pool;
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(web), result, &error);
  guint32 code = 4;
  std::string why;
  id out = nullptr;
  if (!reply) {
    why = error->message;
    g_error_free(error);
  } else {
    GVariant* value;
    const char* text;
    GVariant* parameters = webkit_user_message_get_parameters(reply);
    if (!parameters ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE(TESSERA_PAGE_SCRIPT_ANSWER_TYPE)))
      fail("the web process answered a page script with something other than an answer");
    g_variant_get(parameters, "(uv&s)", &code, &value, &text);
    why = text;
    if (!code) out = fromVariant(value);
    g_variant_unref(value);
    g_object_unref(reply);
  }
  if (code == wkerror::javaScriptExceptionOccurred) {
    world().log("page script fails: " + why);
    call->done(nullptr, makeScriptError(code));
  } else if (code == wkerror::javaScriptResultTypeIsUnsupported) {
    call->done(nullptr, makeScriptError(code));
  } else {
    world().log(std::string("page script answers ") +
                (!out ? "undefined" : object_getClassName(out)));
    call->done(out, nullptr);
  }
}

} // namespace

WebKitWebContext* engineContext() {
  return context();
}

GtkWidget* webWidget(id view) {
  auto it = views().find(view);
  if (it == views().end()) fail("a web view the live world never made");
  return GTK_WIDGET(it->second.web);
}

// The engine then reports the download failed, as cancelled, which WKDownload no longer passes on.
void Platform::cancelDownload(id download) {
  for (auto& [dl, d] : downloads())
    if (d.get() == download) {
      webkit_download_cancel(dl);
      return;
    }
}

void Platform::webViewMade(id view) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  id configuration = webView(view).configuration.get();
  id controller = stateOf<ConfigurationState>(configuration).contentController.get();
  for (auto& s : stateOf<ContentControllerState>(controller).scripts) {
    auto& script = stateOf<UserScriptState>(s.get());
    WebKitUserScript* user = webkit_user_script_new(
        script.source.c_str(),
        script.mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                             : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        script.injectionTime == 1 ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END
                                  : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user);
    webkit_user_script_unref(user);
  }
  auto* web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context(),
                                           "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_object_ref_sink(web);
  noteEngineView(G_OBJECT(web));
  // WKWebView's preferences on a Mac let a page's script open windows without a click; the
  // engine here does not unless told.
  webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(web),
                                                                TRUE);
  views()[view].web = web;
  g_signal_connect(web, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
  g_signal_connect(web, "create", G_CALLBACK(onCreate), nullptr);
  g_signal_connect(web, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
  g_signal_connect(web, "load-failed", G_CALLBACK(onLoadFailed), nullptr);
  g_signal_connect(web, "load-failed-with-tls-errors", G_CALLBACK(onTlsErrors), nullptr);
  g_signal_connect(web, "notify::uri", G_CALLBACK(onUriChanged), nullptr);
  g_signal_connect(web, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), nullptr);
  g_signal_connect(web, "script-dialog", G_CALLBACK(onScriptDialog), nullptr);
  g_signal_connect(web, "run-file-chooser", G_CALLBACK(onFileChooser), nullptr);
}

void Platform::webViewGone(id view) {
  auto it = views().find(view);
  if (it == views().end()) return;
  WebKitWebView* web = it->second.web;
  views().erase(it);
  g_signal_handlers_disconnect_by_data(web, nullptr);
  // Out of its window before it goes, so that the window never holds a destroyed widget.
  contentGoing(GTK_WIDGET(web));
  gtk_widget_destroy(GTK_WIDGET(web));
  g_object_unref(web);
}

void Platform::load(id view, const std::string& url, id navigation) {
  auto& v = views()[view];
  v.navigation.reset(navigation);
  v.programLoad = true;
  webkit_web_view_load_uri(v.web, url.c_str());
}

void Platform::stopLoading(id view) {
  webkit_web_view_stop_loading(views()[view].web);
}

void Platform::callAsync(id view, const std::string& body,
                         const std::vector<std::pair<std::string, id>>& arguments,
                         const std::string& worldName, std::function<void(id, id)> done) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  for (auto& [key, value] : arguments) {
    if (isString(value))
      g_variant_builder_add(&args, "{sv}", key.c_str(),
                            g_variant_new_string(textOf(value).c_str()));
    else if (bridge::yes(value, "isKindOfClass:", objc_getClass("NSNumber")))
      g_variant_builder_add(&args, "{sv}", key.c_str(),
                            g_variant_new_double(bridge::send<double>(value, "doubleValue")));
    else
      fail("the live web view passes strings and numbers to page scripts, not " +
           std::string(object_getClassName(value)));
  }
  // Run in the web process, whose answer comes back as plain values (webprocess/pagescripts.cpp).
  GVariant* call =
      g_variant_new("(ss@a{sv})", body.c_str(), worldName.c_str(), g_variant_builder_end(&args));
  webkit_web_view_send_message_to_page(views()[view].web,
                                       webkit_user_message_new(TESSERA_PAGE_SCRIPT_CALL, call),
                                       nullptr, onScriptDone, new Call{std::move(done)});
}

} // namespace standin::platform
