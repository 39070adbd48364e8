// The navigation policy: one table of navigations per server address. Each row says what the page
// or the engine does and what must follow: the policy's answer (or that WebKit asks no policy, as
// for window.open), whether the default browser got the URL (before the answer), and whether the
// request was loaded again in the same view.
#include "scenario.h"
#include "standin/webkit/scripted.h"

#include <memory>
#include <vector>

namespace navigation_scenarios {

namespace {

using namespace standin::web;
constexpr Type link = Type::link, form = Type::form, backForward = Type::backForward,
               reload = Type::reload, resubmit = Type::resubmit, other = Type::other;

enum Answer { cancel, allow, download, unasked };

struct Row {
  const char* what;
  Navigation nav;
  Answer answer;
  bool browser = false; // opened in the default browser
  bool loaded = false;  // loaded again in the same view
};

struct Server {
  std::string address; // stored as "InstallationURL"
  std::string page;    // what the program's own load shows; empty: nothing loads
  std::vector<Row> rows;
};

Navigation nav(const char* url, Type type = Type::link, Target target = Target::main,
               bool downloadAttribute = false) {
  return {url, type, target, downloadAttribute, std::nullopt};
}

const char* answerName(Answer a) {
  return a == cancel ? "cancel" : a == allow ? "allow" : "download";
}

int indexOf(const std::vector<std::string>& lines, const std::string& prefix) {
  for (size_t i = 0; i < lines.size(); i++)
    if (lines[i].starts_with(prefix)) return static_cast<int>(i);
  return -1;
}

void play(standin::World& w, const Server& server) {
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", server.address);
  double t = 1;
  for (const Row& row : server.rows) {
    auto from = std::make_shared<size_t>();
    w.at(t, [&w, &row, from] {
      *from = w.lines().size();
      if (row.answer == download) cancelPanel(w); // the save panel that follows
      navigate(w, row.nav);
    });
    w.at(t + 0.1, [&w, &row, from] {
      std::vector<std::string> seen(w.lines().begin() + static_cast<long>(*from), w.lines().end());
      int action = indexOf(seen, "action ");
      int browser = indexOf(seen, "browser: ");
      int load = indexOf(seen, "load: ");
      auto check = [&](bool ok, const std::string& what) {
        w.check(ok, (std::string(row.what) + ": " + what).c_str(), __FILE__, __LINE__);
      };
      if (row.answer == unasked) // only the load that may follow is asked about
        check(action < 0 || (load >= 0 && action > load), "no policy asked");
      else
        check(action >= 0 && seen[static_cast<size_t>(action)].ends_with(std::string(": ") +
                                                                         answerName(row.answer)),
              std::string("answered ") + answerName(row.answer));
      check((browser >= 0) == row.browser, row.browser ? "opened in the browser" : "no browser");
      if (row.browser) check(browser < action, "the browser opened before the answer");
      check((load >= 0) == row.loaded, row.loaded ? "loaded in the same view" : "no load");
      if (row.loaded && row.answer != unasked) check(load > action, "loaded after the answer");
      check(indexOf(seen, "web view 2") < 0, "no second web view");
      check(indexOf(seen, "alert: ") < 0, "no alert");
    });
    t += 0.25; // all rows well inside the first 15 s, before the session probe's first tick
  }
  w.atEnd([&w, &server] {
    if (server.page.empty()) {
      CHECK(w.count("load: ") == 0); // not even a request without a URL
      CHECK(w.count("page: ") == 0);
    } else {
      CHECK(w.logged("page: " + server.page));
    }
  });
}

const Server plainServer{
    "https://nas.example.org",
    "https://nas.example.org/",
    {
        {"followed link", nav("https://nas.example.org/photos"), allow},
        {"link in other letter case", nav("https://NAS.Example.ORG/photos"), allow},
        {"form", nav("https://nas.example.org/login", form), allow},
        {"back", nav("https://nas.example.org/", backForward), allow},
        {"reload", nav("https://nas.example.org/", reload), allow},
        {"resubmitted form", nav("https://nas.example.org/login", resubmit), allow},
        {"redirect or script", nav("https://nas.example.org/next", other), allow},
        {"default port written out", nav("https://nas.example.org:443/x"), allow},
        {"other port followed", nav("https://nas.example.org:8443/"), cancel, true},
        {"other port by a form", nav("https://nas.example.org:8443/", form), cancel},
        {"other port by a redirect", nav("https://nas.example.org:8443/", other), cancel},
        {"user and password", nav("https://u:p@nas.example.org/"), cancel},
        {"user without password", nav("https://u@nas.example.org/"), cancel},
        // The engine drops empty credentials before anyone sees the URL.
        {"empty user information", nav("https://@nas.example.org/"), allow},
        {"http", nav("http://nas.example.org/"), cancel},
        {"mail link", nav("mailto:admin@nas.example.org"), cancel},
        {"about page", nav("about:blank", other), cancel},
        {"data URL", nav("data:text/html,hello"), cancel},
        {"file URL", nav("file:///etc/passwd"), cancel},
        {"javascript URL", nav("javascript:void(0)"), cancel},
        {"other host followed", nav("https://example.com/docs"), cancel, true},
        {"other host by a form", nav("https://example.com/docs", form), cancel},
        {"other host by a redirect", nav("https://example.com/docs", other), cancel},
        {"download attribute", nav("https://nas.example.org/f.zip", link, Target::main, true),
         download},
        {"download attribute, new window",
         nav("https://nas.example.org/f.zip", link, Target::newWindow, true), download},
        {"blob made by a server page",
         nav("blob:https://nas.example.org/0f9c2b6e", link, Target::main, true), download},
        {"blob made elsewhere, followed",
         nav("blob:https://elsewhere.example/0f9c2b6e", link, Target::main, true), cancel, true},
        {"blob made elsewhere, by a script",
         nav("blob:https://elsewhere.example/0f9c2b6e", other, Target::main, true), cancel},
        {"download attribute elsewhere", nav("https://example.com/f.zip", link, Target::main, true),
         cancel, true},
        {"new window on the server", nav("https://nas.example.org/album", link, Target::newWindow),
         cancel, false, true},
        {"new window elsewhere", nav("https://example.com/", link, Target::newWindow), cancel,
         true},
        // window.open asks the UI delegate for a web view, not the policy.
        {"window.open on the server",
         nav("https://nas.example.org/album", other, Target::windowOpen), unasked, false, true},
        {"window.open elsewhere", nav("https://example.com/", other, Target::windowOpen), unasked},
        {"window.open on another port",
         nav("https://nas.example.org:8443/", other, Target::windowOpen), unasked},
        {"frame from the server", nav("https://nas.example.org/embed", other, Target::frame),
         allow},
        {"frame from elsewhere", nav("https://example.com/embed", other, Target::frame), cancel},
    }};

const Server capitalServer{"https://NAS.Example.ORG",
                           "https://nas.example.org/",
                           {
                               {"followed link", nav("https://nas.example.org/a"), allow},
                               {"form", nav("https://nas.example.org/a", form), allow},
                               {"other port", nav("https://nas.example.org:8443/"), cancel, true},
                           }};

// "тессера.рф" as the address gate prints it.
const Server cyrillicServer{
    "https://%D1%82%D0%B5%D1%81%D1%81%D0%B5%D1%80%D0%B0.%D1%80%D1%84",
    "https://xn--80aja8bdae.xn--p1ai/",
    {
        {"followed link", nav("https://тессера.рф/альбом"), allow},
        {"link in capitals", nav("https://ТЕССЕРА.РФ/"), allow},
        {"link in ASCII form", nav("https://xn--80aja8bdae.xn--p1ai/x"), allow},
        {"other port", nav("https://тессера.рф:8443/"), cancel, true},
    }};

const Server port443Server{"https://nas.example.org:443",
                           "https://nas.example.org/",
                           {
                               {"own page", nav("https://nas.example.org/a"), allow},
                               {"other port", nav("https://nas.example.org:8443/"), cancel, true},
                           }};

const Server port08443Server{
    "https://nas.example.org:08443",
    "https://nas.example.org:8443/",
    {
        {"own page", nav("https://nas.example.org:8443/a"), allow},
        {"own page, zeros written", nav("https://nas.example.org:008443/a", form), allow},
        {"default port followed", nav("https://nas.example.org/a"), cancel, true},
        {"default port by a form", nav("https://nas.example.org/a", form), cancel},
    }};

// Neither the program nor Foundation makes anything of it, so nothing is loaded at start.
const Server brokenServer{"https://nas.example.org/%zz",
                          "",
                          {
                              {"followed link", nav("https://nas.example.org/"), cancel, true},
                              {"form", nav("https://nas.example.org/", form), cancel},
                              {"redirect", nav("https://nas.example.org/", other), cancel},
                              {"user in a link", nav("https://u@example.com/"), cancel},
                          }};

} // namespace

SCENARIO(policy_on_a_plain_server) {
  play(w, plainServer);
}
SCENARIO(policy_on_a_server_in_capitals) {
  play(w, capitalServer);
}
SCENARIO(policy_on_a_cyrillic_server) {
  play(w, cyrillicServer);
}
SCENARIO(policy_on_a_server_with_port_443) {
  play(w, port443Server);
}
SCENARIO(policy_on_a_server_with_port_08443) {
  play(w, port08443Server);
}
SCENARIO(policy_when_the_server_address_does_not_parse) {
  play(w, brokenServer);
}

} // namespace navigation_scenarios
