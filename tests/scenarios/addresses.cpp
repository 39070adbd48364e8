// Addresses the gate accepts, each chosen in the connect dialog: the title, the probe's API, the
// releases dialog and the update page it leads to.
#include "scenario.h"

#include "bridge/bridge.h"

#include <memory>

namespace addresses_scenarios {

using standin::Alert;

namespace {

struct Row {
  const char* typed;
  const char* title;  // after "Tessera — "
  const char* dialog; // the host in the releases dialog
  const char* api;
  const char* update;
};

// The rows whose pages the engine opens (a port above 65535 it refuses, and then nothing is on
// the server to probe); every accepted example's reading is in the address tables.
const Row kRows[] = {
    // The lone "?" marks an empty query; the API and the update page are below the address.
    {"nas.local/?", "nas.local", "nas.local", "https://nas.local/api/v1/",
     "https://nas.local/account/settings/updates/"},
    {"сервер.local", "сервер.local", "сервер.local",
     "https://%D1%81%D0%B5%D1%80%D0%B2%D0%B5%D1%80.local/api/v1/",
     "https://%D1%81%D0%B5%D1%80%D0%B2%D0%B5%D1%80.local/account/settings/updates/"},
    {"nas.local:", "nas.local", "nas.local", "https://nas.local:/api/v1/",
     "https://nas.local:/account/settings/updates/"},
    {"[fd00::20]:8443/", "fd00::20", "[fd00::20]:8443", "https://[fd00::20]:8443/api/v1/",
     "https://[fd00::20]:8443/account/settings/updates/"},
    {"https:/nas.local", "https", "https", "https://https:/nas.local/api/v1/",
     "https://https:/nas.local/account/settings/updates/"},
};

// The lines since `from` that hold `part`.
std::vector<std::string> linesFrom(standin::World& w, size_t from, const std::string& part) {
  std::vector<std::string> out;
  for (size_t i = from; i < w.lines().size(); i++)
    if (w.lines()[i].find(part) != std::string::npos) out.push_back(w.lines()[i]);
  return out;
}

} // namespace

SCENARIO(addresses_read_right_and_lead_to_their_pages) {
  w.preset("AskedAutomaticUpdates", true);
  w.biometrics(false);                      // no Touch ID offer between the rows
  w.answer("Подключить Tessera", "Отмена"); // nothing stored: the dialog at launch
  double t = 1;
  for (const Row& row : kRows) {
    auto from = std::make_shared<size_t>();
    // Chosen at t; the tick after it probes; the badge then opens the releases dialog.
    w.at(t, [&w, &row, from] {
      *from = w.lines().size();
      w.answer("Подключить Tessera", [&row](Alert& a) {
        a.type(row.typed);
        a.press("Подключиться");
      });
      w.clickMenu("Выбрать сервер…");
      w.act("page script answers", "{\"signedIn\":true,\"version\":\"2.0\"}");
    });
    w.at(t + 16, [&w, &row] {
      w.answer("Обновления Tessera", [&w, &row](Alert& a) {
        w.check(a.informative == std::string("Приложение обновляется на этом Mac. Сервер ") +
                                     row.dialog +
                                     " используется всеми подключёнными пользователями.",
                (std::string(row.typed) + ": the dialog names " + row.dialog).c_str(), __FILE__,
                __LINE__);
        a.press("Сервер · 2.0");
      });
      w.act("click title-bar button");
    });
    w.at(t + 17, [&w, &row, from] {
      auto check = [&](bool ok, const std::string& what) {
        w.check(ok, (std::string(row.typed) + ": " + what).c_str(), __FILE__, __LINE__);
      };
      check(linesFrom(w, *from, "title: ") ==
                std::vector<std::string>({std::string("title: Tessera — ") + row.title}),
            std::string("title ") + row.title);
      auto calls = linesFrom(w, *from, " runs a page script ");
      check(calls.size() == 1 && calls[0].ends_with(std::string(", api ") + row.api),
            std::string("api ") + row.api);
      auto loads = linesFrom(w, *from, "load: ");
      check(!loads.empty() && loads.back() == std::string("load: ") + row.update,
            std::string("update page ") + row.update);
    });
    t += 30;
  }
}

SCENARIO(addresses_title_keeps_the_escapes_of_a_name_that_would_mislead) {
  // A right-to-left override in front of the name: decoded, the title would read backwards.
  w.preset("AskedAutomaticUpdates", true);
  w.answer("Подключить Tessera", [](Alert& a) {
    a.type("\xE2\x80\xAE"
           "lacol.san");
    a.press("Подключиться");
  });
  w.answer("Не удалось открыть Tessera", "Готово"); // the engine opens no such name
  w.atEnd([&] {
    CHECK(w.storedString("InstallationURL") == "https://%E2%80%AElacol.san");
    CHECK(w.logged("title: Tessera — %E2%80%AElacol.san"));
  });
}

} // namespace addresses_scenarios
