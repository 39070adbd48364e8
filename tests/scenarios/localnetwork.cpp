// Local network privacy: a Mac that keeps the app off the local network says so in the connect
// dialog and in the report of a failed load, and only then; loopback is never covered.
#include "scenario.h"
#include "server.h"

namespace localnetwork_scenarios {

using standin::Alert;
using standin::World;
using namespace standin::web;
using scenarios::openServer;

namespace {

const std::string line = "Нет доступа к локальной сети. Разрешите его: Системные настройки → "
                         "Конфиденциальность и безопасность → Локальная сеть.";
const std::string intro = "Введите адрес, по которому вы открываете свой Tessera в браузере.";

bool says(const Alert& a) {
  return a.informative.find(line) != std::string::npos;
}

} // namespace

// Denied: the dialog that finds it out comes back at once with the line, the text in its field
// kept, and a button that opens Privacy & Security; the person can still type an address, and a
// server on loopback loads whatever the privilege says.
SCENARIO(local_network_denied_the_connect_dialog_says_where_to_allow_it) {
  w.preset("AskedAutomaticUpdates", true);
  w.localNetwork(World::LocalNetwork::Denied);
  w.answer("Подключить Tessera", [&w](Alert& a) {
    CHECK(says(a));
    CHECK(a.informative == intro + "\n\n" + line);
    CHECK(a.buttons == std::vector<std::string>({"Подключиться", "Отмена", "Открыть настройки…"}));
    a.type("127.0.0.1:8443");
    a.press("Открыть настройки…");
    w.log("field before: " + a.field());
  });
  w.answer("Подключить Tessera", [&w](Alert& a) {
    CHECK(says(a));
    w.log("field after: " + a.field());
    a.press("Подключиться");
  });
  w.atEnd([&] {
    CHECK(w.logged("dns-sd: browsing for _tessera._tcp. refused: local network access denied"));
    // The first showing had no line; it ended on its own, before anyone answered.
    CHECK(w.logged("alert: Подключить Tessera — " + intro + " [Подключиться | Отмена]"));
    CHECK(w.count("modal session ended: -1001") == 1);
    CHECK(w.logged("browser: x-apple.systempreferences:com.apple.preference.security"));
    CHECK(w.logged("field after: 127.0.0.1:8443"));
    CHECK(w.storedString("InstallationURL") == "https://127.0.0.1:8443");
    CHECK(w.logged("page: https://127.0.0.1:8443/"));
    CHECK(w.count("alert: Подключить Tessera") == 3);
  });
}

// Allowed, or allowed when the system first asks: the dialog is as it always was.
SCENARIO(local_network_allowed_the_connect_dialog_is_unchanged) {
  w.preset("AskedAutomaticUpdates", true);
  w.localNetwork(World::LocalNetwork::Undetermined, true);
  w.answer("Подключить Tessera", [](Alert& a) {
    CHECK(!says(a));
    CHECK(a.buttons == std::vector<std::string>({"Подключиться", "Отмена"}));
    a.press("Отмена");
  });
  w.atEnd([&] {
    CHECK(w.logged("system: asks for local network access; the person allows it"));
    CHECK(w.logged("dns-sd: browsing for _tessera._tcp. in local."));
    CHECK(w.count("modal session ended") == 0);
    CHECK(w.count("alert: Подключить Tessera") == 1);
  });
}

// Denied: a server on the local network whose load fails is reported as the system explains it,
// once the system has been asked about the path to it.
SCENARIO(local_network_denied_a_local_server_is_reported_as_such) {
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", std::string("https://nas.local:8443"));
  w.localNetwork(World::LocalNetwork::Undetermined, false);
  w.answer("Не удалось открыть Tessera", "Готово");
  w.atEnd([&] {
    CHECK(w.logged("engine: https://nas.local:8443/ refused: local network access denied"));
    CHECK(w.logged("network: path to nas.local:8443 unsatisfied, local network denied"));
    CHECK(w.logged("alert: Не удалось открыть Tessera — " + line + " [Готово]"));
    CHECK(w.count("alert: Не удалось открыть Tessera") == 1);
  });
}

// Denied, but the failure has nothing to do with it: a public server offline gets the engine's
// own text, and no question about a path is asked.
SCENARIO(local_network_denied_a_public_server_offline_keeps_the_engines_text) {
  openServer(w);
  w.localNetwork(World::LocalNetwork::Denied);
  w.offline(true);
  w.answer("Не удалось открыть Tessera", "Готово");
  w.at(0, [&] {
    serve(w, std::string(scenarios::server) + "/", Answer::failure("NSURLErrorDomain", -1009));
  });
  w.atEnd([&] {
    CHECK(w.logged("alert: Не удалось открыть Tessera — Похоже, нет подключения к интернету. "
                   "[Готово]"));
    CHECK(w.count("network: path") == 0);
  });
}

// An offline Mac is never told its permission is off, even for a server on the local network.
SCENARIO(local_network_denied_but_offline_is_not_blamed_on_the_permission) {
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", std::string("https://[fd00::20]:8443"));
  w.localNetwork(World::LocalNetwork::Denied);
  w.offline(true);
  w.answer("Не удалось открыть Tessera", "Готово");
  w.at(0,
       [&] { serve(w, "https://[fd00::20]:8443/", Answer::failure("NSURLErrorDomain", -1009)); });
  w.atEnd([&] {
    CHECK(w.logged("network: path to fd00::20:8443 unsatisfied, offline"));
    CHECK(w.logged("alert: Не удалось открыть Tessera — Похоже, нет подключения к интернету. "
                   "[Готово]"));
  });
}

// Denied: a server on loopback loads; loopback is not the local network.
SCENARIO(local_network_denied_loopback_still_loads) {
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", std::string("https://[::1]:8443"));
  w.localNetwork(World::LocalNetwork::Denied);
  w.atEnd([&] {
    CHECK(w.logged("page: https://[::1]:8443/"));
    CHECK(w.count("engine: ") == 0);
  });
}

} // namespace localnetwork_scenarios
