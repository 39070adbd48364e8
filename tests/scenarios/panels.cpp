// What a page asks of the person: open panels, alerts, confirmations, and the report of a page
// that failed to open.
#include "scenario.h"
#include "server.h"
#include "standin/webkit/scripted.h"

namespace panels_scenarios {

namespace {

using namespace standin::web;

using scenarios::follow;
using scenarios::openServer;
using scenarios::server;

// Index of the first line equal to `line`, or -1.
long lineOf(standin::World& w, const std::string& line) {
  auto& l = w.lines();
  for (size_t i = 0; i < l.size(); i++)
    if (l[i] == line) return static_cast<long>(i);
  return -1;
}

} // namespace

SCENARIO(uploads_use_an_open_panel_that_follows_the_page) {
  openServer(w);
  w.at(1, [&] {
    choose(w, {"/home/me/a.jpg", "/home/me/Trips/"});
    uploadFromPage(w, true, true);
    cancelPanel(w);
    uploadFromPage(w, false, false);
    choose(w, {"/home/me/b.jpg"});
    uploadFromPage(w, false, false);
    // Each setting follows its own flag.
    choose(w, {"/home/me/c.jpg", "/home/me/d.jpg"});
    uploadFromPage(w, true, false);
    choose(w, {"/home/me/Trips/"});
    uploadFromPage(w, false, true);
  });
  w.atEnd([&] {
    CHECK(w.logged("open panel: several files and folders"));
    CHECK(w.logged("page upload: /home/me/a.jpg, /home/me/Trips/"));
    CHECK(w.count("open panel: one of the files") == 3);
    CHECK(w.logged("page upload: no files"));
    CHECK(w.logged("page upload: /home/me/b.jpg"));
    CHECK(w.logged("open panel: several files"));
    CHECK(w.logged("page upload: /home/me/c.jpg, /home/me/d.jpg"));
    CHECK(w.logged("open panel: one of the files and folders"));
    CHECK(w.logged("page upload: /home/me/Trips/"));
  });
}

SCENARIO(page_alerts_and_confirmations) {
  openServer(w);
  w.answer("Tessera", "Готово");
  w.answer("Tessera", "Подтвердить");
  w.answer("Tessera", "Отмена");
  w.answer("Tessera", [](standin::Alert& a) { a.abortModal(); });
  w.at(1, [&] {
    alertFromPage(w, "");
    confirmFromPage(w, "Удалить альбом?");
    confirmFromPage(w, "Удалить фото?");
    confirmFromPage(w, "Удалить всё?");
  });
  w.atEnd([&] {
    // An empty message still shows the alert, and the page goes on only once it is closed.
    CHECK(w.logged("alert: Tessera —  [Готово]"));
    CHECK(lineOf(w, "pressed: Готово") >= 0);
    CHECK(lineOf(w, "pressed: Готово") < lineOf(w, "page alert done"));
    CHECK(w.logged("alert: Tessera — Удалить альбом? [Отмена | Подтвердить]"));
    CHECK(lineOf(w, "page confirm answered: yes") ==
          lineOf(w, "page confirm: Удалить альбом?") + 3);
    CHECK(lineOf(w, "page confirm answered: no") == lineOf(w, "page confirm: Удалить фото?") + 3);
    // Closed without either button: only "Подтвердить" confirms.
    long asked = lineOf(w, "page confirm: Удалить всё?");
    auto line = [&](long i) {
      return i >= 0 && i < static_cast<long>(w.lines().size()) ? w.lines()[static_cast<size_t>(i)]
                                                               : std::string();
    };
    CHECK(line(asked + 2) == "modal session ended: -1001");
    CHECK(line(asked + 3) == "page confirm answered: no");
  });
}

// Only real failures are reported: a cancelled load (-999) and a load that became a download
// (WebKit's 102) are not; the same code in another domain is.
SCENARIO(failed_loads_are_reported_once) {
  openServer(w);
  w.answer("Не удалось открыть Tessera", "Готово");
  w.answer("Не удалось открыть Tessera", "Готово");
  w.at(1, [&] {
    serve(w, "https://nas.example.org/down", Answer::failure("NSURLErrorDomain", -1004));
    serve(w, "https://nas.example.org/stopped", Answer::failure("NSURLErrorDomain", -999));
    serve(w, "https://nas.example.org/became-download", Answer::failure("WebKitErrorDomain", 102));
    serve(w, "https://nas.example.org/posix", Answer::failure("NSPOSIXErrorDomain", 102));
    for (const char* p : {"down", "stopped", "became-download", "posix"})
      follow(w, p);
  });
  w.atEnd([&] {
    CHECK(w.count("provisional failure: ") == 4);
    CHECK(w.count("alert: Не удалось открыть Tessera") == 2);
    CHECK(w.logged(
        "alert: Не удалось открыть Tessera — Не удалось подключиться к серверу. [Готово]"));
    CHECK(w.logged("alert: Не удалось открыть Tessera — Не удалось завершить операцию. "
                   "(NSPOSIXErrorDomain, ошибка 102) [Готово]"));
  });
}

SCENARIO(an_unreachable_server_is_reported_at_start) {
  openServer(w);
  w.answer("Не удалось открыть Tessera", "Готово");
  w.at(0,
       [&] { serve(w, "https://nas.example.org/", Answer::failure("NSURLErrorDomain", -1004)); });
  w.atEnd([&] {
    CHECK(w.count("alert: Не удалось открыть Tessera — Не удалось подключиться к серверу.") == 1);
    CHECK(w.count("page: ") == 0);
  });
}

} // namespace panels_scenarios
