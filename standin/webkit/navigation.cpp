// Navigations: the action policy, the response, the commit, downloads and provisional failures,
// each step at its own turn of the run loop, as the engine reports them.
#include "standin/foundation/error.h"
#include "standin/foundation/localnet.h"
#include "standin/foundation/runloop.h"
#include "standin/foundation/strings.h"
#include "standin/foundation/url.h"
#include "standin/foundation/urlerror.h"
#include "standin/foundation/world.h"
#include "standin/security/security.h"
#include "standin/webkit/webkit.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>

namespace standin {

namespace {

struct ActionState : Object {
  Ref request, targetFrame, sourceFrame;
  bool download = false;
  NSInteger type = -1;
};

struct FrameState : Object {
  bool main = true;
  Ref request;
};

struct ResponseInfoState : Object {
  Ref response;
  bool canShow = true, mainFrame = true;
};

std::map<std::string, Answer>& served() {
  static auto* s = new std::map<std::string, Answer>;
  return *s;
}

// What a TLS server presents: its certificate's DER bytes, and whether the Mac trusts it. A server
// no scenario named presents one the Mac trusts.
struct Presented {
  std::string der;
  bool trusted = true;
};

std::map<std::string, Presented>& certificates() {
  static auto* c = new std::map<std::string, Presented>;
  return *c;
}

// Where an HTTPS URL's connection goes: the host (IPv6 without brackets) and port, and the two as
// one key.
struct TlsEndpoint {
  std::string host;
  NSInteger port = 443;
  std::string key;
};

std::optional<TlsEndpoint> tlsEndpoint(const std::string& url) {
  if (!url.starts_with("https://")) return std::nullopt;
  std::string authority = url.substr(8, url.find_first_of("/?#", 8) - 8);
  if (size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  TlsEndpoint e;
  e.host = authority;
  size_t colon = authority.rfind(':');
  if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
    e.host = authority.substr(0, colon);
    e.port = std::stol(authority.substr(colon + 1));
  }
  if (e.host.starts_with("[")) e.host = e.host.substr(1, e.host.size() - 2);
  e.key = e.host + ":" + std::to_string(e.port);
  return e;
}

// Opens (or reuses) the TLS connection for `url` and puts its server trust to `delegate`'s `sel`.
// `then` runs once with the outcome: at once for a connection already open or a URL without TLS,
// after the delegate method has returned otherwise, never inside it.
void connect(id delegate, const char* sel, id sender, const std::string& url,
             std::map<std::string, std::string>* connections,
             std::function<void(TrustOutcome)> then) {
  auto e = tlsEndpoint(url);
  if (!e) {
    then(TrustOutcome::proceed);
    return;
  }
  auto named = certificates().find(e->key);
  Presented p =
      named == certificates().end() ? Presented{"certificate of " + e->host, true} : named->second;
  if (connections) {
    auto open = connections->find(e->key);
    if (open != connections->end() && open->second == p.der) {
      then(TrustOutcome::proceed);
      return;
    }
  }
  auto outcome = std::make_shared<std::optional<TrustOutcome>>();
  auto inCall = std::make_shared<bool>(true);
  auto proceed = [then, connections, key = e->key, der = p.der](TrustOutcome o) {
    if (o == TrustOutcome::proceed && connections) (*connections)[key] = der;
    then(o);
  };
  id trust = security::makeTrust(e->host, {p.der}, p.trusted);
  askServerTrust(delegate, sel, sender, e->host, e->port, trust, named == certificates().end(),
                 [outcome, inCall, proceed](TrustOutcome o) {
                   if (*inCall) {
                     *outcome = o;
                     return;
                   }
                   schedule(
                       now(), CommonModes, [proceed, o] { proceed(o); }, Keep::Alive);
                 });
  *inCall = false;
  if (*outcome) proceed(**outcome);
}

const char* policyName(NSInteger answer) {
  switch (answer) {
  case policyCancel:
    return "cancel";
  case policyAllow:
    return "allow";
  case policyDownload:
    return "download";
  default:
    fail("there is no navigation policy " + std::to_string(answer));
  }
}

bool canShow(const std::string& mime) {
  static const char* shown[] = {"text/html",        "text/plain",      "application/xhtml+xml",
                                "application/json", "application/pdf", "image/png",
                                "image/jpeg",       "image/gif",       "image/webp",
                                "image/svg+xml",    "video/mp4",       "audio/mpeg"};
  for (const char* m : shown)
    if (mime == m) return true;
  return false;
}

// What a response is on a Mac: an NSHTTPURLResponse with its header fields when it came over HTTP,
// a plain NSURLResponse otherwise (a blob, a data URL).
id responseFor(const std::string& url, const Answer& answer, const std::string& name) {
  if (!url.starts_with("https:") && !url.starts_with("http:"))
    return makeResponse(makeURL(url), answer.mime, name);
  std::vector<std::pair<std::string, std::string>> headers{{"Content-Type", answer.mime}};
  if (!answer.disposition.empty()) headers.emplace_back("Content-Disposition", answer.disposition);
  return makeHTTPResponse(makeURL(url), answer.mime, name, 200, headers);
}

id makeFrame(bool main, id request) {
  id f = autoreleaseObject(bridge::sendClass("WKFrameInfo", "new"));
  auto& s = stateOf<FrameState>(f);
  s.main = main;
  s.request.reset(request);
  return f;
}

void finish(id view, const std::shared_ptr<Load>& load) {
  std::erase(webView(view).loads, load);
}

void later(id view, const std::shared_ptr<Load>& load, void (*step)(id, std::shared_ptr<Load>)) {
  load->step = schedule(
      now(), CommonModes,
      [view, load, step] {
        load->step = 0;
        Ref keep(view); // a delegate may let go of the view meanwhile
        step(view, load);
      },
      Keep::Alive);
}

void failProvisional(id view, const std::shared_ptr<Load>& load, id error) {
  auto& e = stateOf<ErrorState>(error);
  world().log("provisional failure: " + load->url + " " + e.domain + " " + std::to_string(e.code));
  id d = webView(view).navigationDelegate;
  const char* sel = "webView:didFailProvisionalNavigation:withError:";
  if (implements(d, sel)) bridge::send<void>(d, sel, view, load->navigation.get(), error);
}

// A download's failure, as the URL Loading System reports it for the download's URL.
id downloadError(id download, NSInteger code) {
  id request = bridge::send(download, "originalRequest");
  id url = request ? bridge::send(request, "URL") : nullptr;
  return makeURLError(code, url ? urlText(url) : "");
}

// What the network answered as a failure: the text of a URL error is Foundation's and that of
// an engine error WebKit's, never the answer's.
id failureOf(const Answer& answer, const std::string& url) {
  bool isURLError = answer.errorDomain == "NSURLErrorDomain";
  if (!isURLError && answer.errorDomain != "WebKitErrorDomain")
    return makeError(answer.errorDomain, answer.errorCode, answer.errorText);
  if (!answer.errorText.empty())
    fail("a scenario gave " + answer.errorDomain + " " + std::to_string(answer.errorCode) +
         " a text; the platform gives it its own");
  return isURLError ? makeURLError(answer.errorCode, url) : makeWebKitError(answer.errorCode);
}

// The bytes arrive at the next turn, or paced, a chunk a second from a second after the
// destination, and are appended to the
// file WebKit opened there, which stays open: a folder removed meanwhile takes the name away, not
// the file. A connection that drops or a disk that fills leaves what was written, as it is not
// known that WebKit removes it. The scripted engine writes as an ordinary user of the Mac, not as
// the root these tests may run as: a folder its owner may not write to refuses the file.
struct Writing {
  Ref download;
  Answer answer;
  std::string path;
  std::unique_ptr<std::ofstream> out;
  size_t written = 0;
};

void writeChunk(std::shared_ptr<Writing> w) {
  if (downloadEnded(w->download.get())) return; // cancelled
  const Answer& a = w->answer;
  if (!w->out) {
    namespace fs = std::filesystem;
    std::error_code ec;
    auto perms = fs::status(fs::path(w->path).parent_path(), ec).permissions();
    if (!ec && (perms & fs::perms::owner_write) != fs::perms::none)
      w->out = std::make_unique<std::ofstream>(w->path, std::ios::binary);
    if (!w->out || !*w->out) {
      w->out.reset();
      downloadFailed(w->download.get(),
                     downloadError(w->download.get(), urlerror::cannotCreateFile));
      return;
    }
  }
  size_t end = a.body.size();
  if (a.dropAfter >= 0) end = std::min(end, static_cast<size_t>(a.dropAfter));
  size_t next = a.chunk > 0 ? std::min(end, w->written + static_cast<size_t>(a.chunk)) : end;
  bool full = a.diskFullAfter >= 0 && next > static_cast<size_t>(a.diskFullAfter);
  if (full) next = static_cast<size_t>(a.diskFullAfter);
  w->out->write(a.body.data() + w->written, static_cast<std::streamsize>(next - w->written));
  w->out->flush();
  w->written = next;
  downloadReceived(w->download.get(), static_cast<int64_t>(w->written),
                   static_cast<int64_t>(a.body.size()));
  if (full) {
    w->out.reset();
    downloadFailed(w->download.get(), makeOutOfSpaceError(ENOSPC));
  } else if (w->written < end) {
    schedule(
        now() + 1, CommonModes, [w] { writeChunk(w); }, Keep::Alive);
  } else if (end < a.body.size()) {
    w->out.reset();
    downloadFailed(w->download.get(),
                   downloadError(w->download.get(), urlerror::networkConnectionLost));
  } else {
    w->out.reset();
    downloadFinished(w->download.get());
  }
}

void saveDownload(Ref download, const Answer& answer);

// A download the navigation policy made of an action has a connection of its own, whose server
// trust goes to the download's delegate.
void connectDownload(Ref download, const Answer& answer, const std::string& url) {
  connect(bridge::send(download.get(), "delegate"),
          "download:didReceiveAuthenticationChallenge:completionHandler:", download.get(), url,
          nullptr, [download, answer](TrustOutcome o) {
            if (downloadEnded(download.get())) return;
            if (o == TrustOutcome::proceed)
              saveDownload(download, answer);
            else
              downloadFailed(
                  download.get(),
                  downloadError(download.get(), o == TrustOutcome::untrusted
                                                    ? urlerror::serverCertificateUntrusted
                                                    : urlerror::cancelled));
          });
}

void saveDownload(Ref download, const Answer& answer) {
  std::string path = decideDownloadDestination(download.get(), downloadResponse(download.get()),
                                               downloadName(download.get()));
  if (path.empty()) {
    downloadFailed(download.get(), downloadError(download.get(), urlerror::cancelled));
    return;
  }
  auto w = std::make_shared<Writing>();
  w->download = download;
  w->answer = answer;
  w->path = path;
  schedule(
      now() + (answer.chunk > 0 ? 1 : 0), CommonModes, [w] { writeChunk(w); }, Keep::Alive);
}

// Answer 2: the navigation becomes a download, and the page's own navigation ends with "Frame
// load interrupted" (102), as WebKit ends it.
void becomeDownload(id view, const std::shared_ptr<Load>& load, id action, id navResponse) {
  Answer answer = load->answer ? *load->answer : answerFor(load->url);
  std::string name = answer.filename.empty() ? lastPart(load->url) : answer.filename;
  id download = makeDownload(load->request.get(),
                             navResponse ? stateOf<ResponseInfoState>(navResponse).response.get()
                                         : responseFor(load->url, answer, name),
                             name);
  Ref keep(download);
  world().log("download begins: " + load->url);
  id d = webView(view).navigationDelegate;
  const char* sel = action ? "webView:navigationAction:didBecomeDownload:"
                           : "webView:navigationResponse:didBecomeDownload:";
  if (implements(d, sel)) bridge::send<void>(d, sel, view, action ? action : navResponse, download);
  failProvisional(view, load, makeWebKitError(webkiterror::frameLoadInterruptedByPolicyChange));
  finish(view, load);
  std::string url = load->url;
  schedule(
      now(), CommonModes,
      [keep, answer, url, ownConnection = action != nullptr] {
        if (ownConnection)
          connectDownload(keep, answer, url);
        else
          saveDownload(keep, answer);
      },
      Keep::Alive);
}

void commit(id view, const std::shared_ptr<Load>& load) {
  finish(view, load);
  if (load->target == Load::subframe) {
    world().log("frame: " + load->url);
    return;
  }
  webView(view).url.reset(makeURL(load->url));
  webView(view).keysTaken.clear(); // the new page has scripts of its own
  world().log("page: " + load->url);
  id d = webView(view).navigationDelegate;
  for (const char* sel : {"webView:didCommitNavigation:", "webView:didFinishNavigation:"})
    if (implements(d, sel)) bridge::send<void>(d, sel, view, load->navigation.get());
}

void respondStep(id view, std::shared_ptr<Load> load) {
  // Local network privacy stops the connection before it is made. How WebKit reports that is not
  // documented: as the URL Loading System reports a path it may not take.
  if (loadRefusal(load->url) == "local network denied") {
    world().log("engine: " + load->url + " refused: local network access denied");
    failProvisional(view, load, makeURLError(urlerror::notConnectedToInternet, load->url));
    finish(view, load);
    return;
  }
  Answer answer = load->answer ? *load->answer : answerFor(load->url);
  if (!answer.errorDomain.empty()) {
    failProvisional(view, load, failureOf(answer, load->url));
    finish(view, load);
    return;
  }
  std::string name = answer.filename.empty() ? lastPart(load->url) : answer.filename;
  id navResponse = autoreleaseObject(bridge::sendClass("WKNavigationResponse", "new"));
  auto& r = stateOf<ResponseInfoState>(navResponse);
  r.response.reset(responseFor(load->url, answer, name));
  r.canShow = canShow(answer.mime);
  r.mainFrame = load->target != Load::subframe;
  NSInteger policy = askNavigationPolicy(
      view, "webView:decidePolicyForNavigationResponse:decisionHandler:", navResponse,
      "response " + load->url + " " + answer.mime + ": ");
  if (policy == policyDownload) {
    becomeDownload(view, load, nullptr, navResponse);
  } else if (policy == policyCancel) {
    failProvisional(view, load, makeWebKitError(webkiterror::frameLoadInterruptedByPolicyChange));
    finish(view, load);
  } else if (!r.canShow) {
    failProvisional(view, load, makeWebKitError(webkiterror::cannotShowMIMEType));
    finish(view, load);
  } else {
    commit(view, load);
  }
}

// The connection for an allowed navigation; the response comes once it is open, as it came before.
void connectStep(id view, std::shared_ptr<Load> load) {
  Ref keep(view);
  connect(webView(view).navigationDelegate,
          "webView:didReceiveAuthenticationChallenge:completionHandler:", view, load->url,
          &webView(view).connections, [keep, load](TrustOutcome o) {
            id view = keep.get();
            auto& loads = webView(view).loads;
            if (std::find(loads.begin(), loads.end(), load) == loads.end()) return; // stopped
            if (o == TrustOutcome::proceed) {
              respondStep(view, load);
              return;
            }
            failProvisional(view, load,
                            makeURLError(o == TrustOutcome::untrusted
                                             ? urlerror::serverCertificateUntrusted
                                             : urlerror::cancelled,
                                         load->url));
            finish(view, load);
          });
}

void actionStep(id view, std::shared_ptr<Load> load) {
  if (load->provisional) { // the engine refused the URL itself; no policy is asked
    respondStep(view, load);
    return;
  }
  id action = makeNavigationAction(load->request.get(), load->type, load->target, load->download);
  if (load->target == Load::windowOpen) { // no navigation of this view: the UI delegate decides
    finish(view, load);
    askForWebView(view, action);
    return;
  }
  NSInteger policy =
      askNavigationPolicy(view, "webView:decidePolicyForNavigationAction:decisionHandler:", action,
                          "action " + load->url + ": ");
  if (policy == policyCancel) {
    finish(view, load);
  } else if (policy == policyDownload) {
    becomeDownload(view, load, action, nullptr);
  } else if (load->target == Load::newWindow) {
    finish(view, load);
    askForWebView(view, action);
  } else {
    load->provisional = true;
    later(view, load, connectStep);
  }
}

// WKNavigationAction

id actionRequest(id self, SEL) {
  return stateOf<ActionState>(self).request.get();
}
BOOL shouldPerformDownload(id self, SEL) {
  return stateOf<ActionState>(self).download ? YES : NO;
}
id targetFrame(id self, SEL) {
  return stateOf<ActionState>(self).targetFrame.get();
}
id sourceFrame(id self, SEL) {
  return stateOf<ActionState>(self).sourceFrame.get();
}
NSInteger navigationType(id self, SEL) {
  return stateOf<ActionState>(self).type;
}

// WKFrameInfo

BOOL isMainFrame(id self, SEL) {
  return stateOf<FrameState>(self).main ? YES : NO;
}
id frameRequest(id self, SEL) {
  return stateOf<FrameState>(self).request.get();
}

// WKNavigationResponse

BOOL canShowMIMEType(id self, SEL) {
  return stateOf<ResponseInfoState>(self).canShow ? YES : NO;
}
id navigationResponse(id self, SEL) {
  return stateOf<ResponseInfoState>(self).response.get();
}
BOOL isForMainFrame(id self, SEL) {
  return stateOf<ResponseInfoState>(self).mainFrame ? YES : NO;
}

std::vector<std::string> fields(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\x1f', start);
    out.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

Answer answerFrom(const std::vector<std::string>& f, size_t at) {
  Answer a;
  a.mime = f.at(at);
  a.filename = f.at(at + 1);
  a.errorDomain = f.at(at + 2);
  a.errorCode = std::stol(f.at(at + 3));
  a.errorText = f.at(at + 4);
  a.disposition = f.at(at + 5);
  a.body = f.at(at + 6);
  a.dropAfter = std::stol(f.at(at + 7));
  a.chunk = std::stol(f.at(at + 8));
  a.diskFullAfter = std::stol(f.at(at + 9));
  return a;
}

std::string canonicalOrFail(const std::string& url) {
  std::string c = canonicalURL(url);
  if (c.empty()) fail("the web engine cannot parse the URL " + url);
  return c;
}

__attribute__((constructor)) void registerNavigation() {
  // url, type, target, download, and optionally what the network answers.
  world().provide("web navigate", [](const std::string& arg) {
    auto f = fields(arg);
    auto load = std::make_shared<Load>();
    load->url = canonicalOrFail(f.at(0));
    load->type = std::stol(f.at(1));
    load->target = static_cast<Load::Target>(std::stoi(f.at(2)));
    load->download = f.at(3) == "1";
    if (f.size() > 4) load->answer = answerFrom(f, 4);
    load->request.reset(makeRequest(makeURL(load->url)));
    load->navigation.reset(autoreleaseObject(bridge::sendClass("WKNavigation", "new")));
    startLoad(currentWebView(), load);
  });
  // host[:port] as a URL writes it, the certificate's DER bytes in hex, and "1" when the Mac
  // trusts it.
  world().provide("web certificate", [](const std::string& arg) {
    auto f = fields(arg);
    auto e = tlsEndpoint(canonicalOrFail("https://" + f.at(0) + "/"));
    std::string der;
    for (size_t i = 0; i + 1 < f.at(1).size(); i += 2)
      der += static_cast<char>(std::stoi(f.at(1).substr(i, 2), nullptr, 16));
    certificates()[e->key] = {der, f.at(2) == "1"};
  });
  world().provide("web subresource", [](const std::string& url) {
    id view = currentWebView();
    Ref keep(view);
    std::string u = canonicalOrFail(url);
    connect(webView(view).navigationDelegate,
            "webView:didReceiveAuthenticationChallenge:completionHandler:", view, u,
            &webView(view).connections, [keep, u](TrustOutcome o) {
              world().log(o == TrustOutcome::proceed     ? "subresource: " + u
                          : o == TrustOutcome::untrusted ? "subresource failed: " + u + " -1202"
                                                         : "subresource failed: " + u + " -999");
            });
  });
  world().provide("web serve", [](const std::string& arg) {
    auto f = fields(arg);
    served()[canonicalOrFail(f.at(0))] = answerFrom(f, 1);
  });
  ClassDef("WKNavigation", "NSObject").done();
  ClassDef("WKNavigationAction", "NSObject", [] { return new ActionState; })
      .method("request", actionRequest)
      .method("shouldPerformDownload", shouldPerformDownload)
      .method("targetFrame", targetFrame)
      .method("sourceFrame", sourceFrame)
      .method("navigationType", navigationType)
      .done();
  ClassDef("WKWindowFeatures", "NSObject").done();
  ClassDef("WKFrameInfo", "NSObject", [] { return new FrameState; })
      .method("isMainFrame", isMainFrame)
      .method("request", frameRequest)
      .done();
  ClassDef("WKNavigationResponse", "NSObject", [] { return new ResponseInfoState; })
      .method("canShowMIMEType", canShowMIMEType)
      .method("response", navigationResponse)
      .method("isForMainFrame", isForMainFrame)
      .done();
}

} // namespace

NSInteger askNavigationPolicy(id view, const char* sel, id about, const std::string& line) {
  auto policy = std::make_shared<NSInteger>(policyAllow);
  auto decided = [policy, line](NSInteger a) {
    world().log(line + policyName(a));
    *policy = a;
  };
  id d = webView(view).navigationDelegate;
  if (implements(d, sel)) {
    Handler<NSInteger> h(d, sel, decided);
    bridge::send<void>(d, sel, view, about, h.block());
    h.settle();
  } else {
    decided(policyAllow);
  }
  return *policy;
}

std::string lastPart(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  size_t slash = path.rfind('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  return last.empty() ? "download" : last;
}

void startLoad(id view, std::shared_ptr<Load> load) {
  webView(view).loads.push_back(load);
  later(view, load, actionStep);
}

void stopLoads(id view) {
  auto loads = webView(view).loads;
  for (auto& load : loads) {
    if (load->step) cancel(load->step);
    load->step = 0;
    if (load->provisional) {
      load->answer = Answer{};
      load->answer->errorDomain = "NSURLErrorDomain";
      load->answer->errorCode = urlerror::cancelled;
      later(view, load, respondStep);
    } else {
      finish(view, load);
    }
  }
}

id makeNavigationAction(id request, NSInteger type, Load::Target target, bool download) {
  id action = autoreleaseObject(bridge::sendClass("WKNavigationAction", "new"));
  auto& a = stateOf<ActionState>(action);
  a.request.reset(request);
  a.download = download;
  a.type = type;
  a.sourceFrame.reset(makeFrame(true, request));
  if (target == Load::mainFrame || target == Load::subframe)
    a.targetFrame.reset(makeFrame(target == Load::mainFrame, request));
  return action;
}

void askForWebView(id view, id action) {
  Ref keep(view);
  std::string url = urlText(bridge::send(bridge::send(action, "request"), "URL"));
  world().log("new window asked for " + url);
  id d = webView(view).uiDelegate;
  const char* sel = "webView:createWebViewWithConfiguration:forNavigationAction:windowFeatures:";
  id made = nullptr;
  if (implements(d, sel)) {
    id configuration = autoreleaseObject(bridge::send(webView(view).configuration.get(), "copy"));
    stateOf<ConfigurationState>(configuration).relatedWebView = view;
    id features = autoreleaseObject(bridge::sendClass("WKWindowFeatures", "new"));
    made = bridge::send(d, sel, view, configuration, action, features);
  }
  if (!made) {
    world().log("no window opened for " + url);
    return;
  }
  // WebKit raises NSInternalInconsistencyException for a view it did not configure.
  bool isView = bridge::yes(made, "isKindOfClass:", objc_getClass("WKWebView"));
  if (!isView ||
      stateOf<ConfigurationState>(webView(made).configuration.get()).relatedWebView != view)
    fail("-[" + std::string(object_getClassName(d)) + " " + sel +
         "]: Returned WKWebView was not created with the given configuration.");
  fail("the stand-in shows one window; " + nameOf(made) + " for " + url + " has none");
}

id makeNavigationResponse(id response, bool canShow, bool mainFrame) {
  id navResponse = autoreleaseObject(bridge::sendClass("WKNavigationResponse", "new"));
  auto& r = stateOf<ResponseInfoState>(navResponse);
  r.response.reset(response);
  r.canShow = canShow;
  r.mainFrame = mainFrame;
  return navResponse;
}

Answer answerFor(const std::string& url) {
  auto it = served().find(url);
  return it == served().end() ? Answer{} : it->second;
}

} // namespace standin
