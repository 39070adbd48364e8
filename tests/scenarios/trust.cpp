// The server's own certificate: asked about once with its fingerprint, pinned for its address,
// never silently swapped; other hosts and certificates the Mac trusts are the system's business.
// The fingerprints the program shows are checked against what openssl computes.
#include "scenario.h"
#include "standin/webkit/scripted.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace trust_scenarios {

namespace {

using namespace standin::web;

const char* const server = "https://tessera.local";
const char* const pinKey = "TrustedCertificate:https://tessera.local";
const char* const question = "Не удаётся проверить сертификат сервера";
const char* const warning = "Сертификат сервера изменился";

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  if (pclose(p) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return out;
}

std::string tempDir() {
  char name[] = "/tmp/tessera-trust-XXXXXX";
  return mkdtemp(name) ? name : "/tmp";
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The SHA-256 of `bytes` as openssl computes it: 64 lowercase hex digits.
std::string opensslSha256(const std::string& bytes) {
  std::string dir = tempDir();
  std::ofstream(dir + "/bytes", std::ios::binary) << bytes;
  std::string out = run("openssl dgst -sha256 -r " + dir + "/bytes");
  run("rm -rf " + dir);
  return out.substr(0, 64);
}

// "AB CD …", as Keychain Access shows it.
std::string shown(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2)
    out += (i ? " " : "") + std::string{char(std::toupper(hex[i])), char(std::toupper(hex[i + 1]))};
  return out;
}

// The demo server's certificate, made by the demo's own code, as DER, with the fingerprint
// openssl gives it (in Keychain Access's form).
struct DemoCertificate {
  std::string der, fingerprint;
};
// Made once per scenario, in its home, so that every launch of it meets the same server.
DemoCertificate demoCertificate() {
  std::string dir = std::string(std::getenv("HOME")) + "/demo";
  mkdir(dir.c_str(), 0700);
  if (access((dir + "/cert.pem").c_str(), R_OK) != 0)
    run("python3 -c 'import sys; sys.path.insert(0, \"" TESSERA_SOURCE_DIR
        "/demo\"); import server; server.make_certificate(sys.argv[1], \"tessera.local\")' " +
        dir + " >/dev/null");
  run("openssl x509 -in " + dir + "/cert.pem -outform DER -out " + dir + "/cert.der");
  DemoCertificate c;
  c.der = readFile(dir + "/cert.der");
  std::string line = run("openssl x509 -in " + dir + "/cert.pem -noout -fingerprint -sha256");
  c.fingerprint = line.substr(line.find('=') + 1);
  while (!c.fingerprint.empty() && c.fingerprint.back() == '\n')
    c.fingerprint.pop_back();
  for (char& ch : c.fingerprint)
    if (ch == ':') ch = ' ';
  return c;
}

void openServer(standin::World& w) {
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", std::string(server));
}

bool anyLine(standin::World& w, const std::string& part) {
  for (auto& l : w.lines())
    if (l.find(part) != std::string::npos) return true;
  return false;
}

} // namespace

// First time: the question, with the fingerprint openssl computes from the demo certificate's
// DER; "Доверять" pins it and the page loads. Restarted, the pin lets it load with no question.
SCENARIO_N(trust_first_time_asks_with_the_fingerprint, 2) {
  openServer(w);
  static DemoCertificate cert = demoCertificate();
  w.at(0, [&w] { presents(w, "tessera.local", cert.der, false); });
  if (launch == 1) w.answer(question, "Доверять");
  w.atEnd([&w, launch] {
    CHECK(cert.fingerprint.size() == 95);
    std::string asked = std::string("alert: ") + question +
                        " — Mac не может подтвердить подлинность «tessera.local»: сертификат "
                        "сервера не выдан доверенным центром. Если это ваш сервер Tessera, сверьте "
                        "отпечаток с тем, что показывает сам сервер, и доверяйте, только если они "
                        "совпадают.\n\nSHA-256: " +
                        cert.fingerprint + " [Не доверять | Доверять]";
    CHECK(w.logged(asked) == (launch == 1));
    CHECK(w.count("alert: ") == 0 || launch == 1);
    CHECK(w.logged("page: https://tessera.local/"));
    std::string pin = cert.fingerprint;
    std::erase(pin, ' ');
    for (char& c : pin)
      c = static_cast<char>(std::tolower(c));
    CHECK(w.storedString(pinKey) == pin);
    CHECK(w.logged("trust challenge tessera.local:443: use credential"));
  });
}

// Return answers "Не доверять": nothing loads, nothing is stored, no second alert repeats the
// refusal; Escape answers nothing at all. The same certificate is then refused without a question
// until the server is opened anew, when it is asked about again.
SCENARIO(trust_return_refuses_and_reload_asks_again) {
  openServer(w);
  w.at(0, [&w] { presents(w, "tessera.local", "certificate one", false); });
  w.answer(question, [](standin::Alert& a) {
    CHECK(!a.key("Escape"));
    CHECK(a.key("Return"));
  });
  w.at(2, [&w] {
    navigate(w, {"https://tessera.local/gallery", Type::link, Target::main, false, std::nullopt});
  });
  w.at(3, [&w] {
    CHECK(w.count("alert: ") == 1);
    CHECK(!w.stored(pinKey));
    w.answer(question, "Доверять");
    w.clickMenu("Перезагрузить страницу");
  });
  w.atEnd([&w] {
    CHECK(w.logged("pressed: Не доверять"));
    CHECK(w.count("alert: ") == 2);
    CHECK(!w.logged("page: https://tessera.local/gallery"));
    CHECK(w.logged("provisional failure: https://tessera.local/gallery NSURLErrorDomain -999"));
    CHECK(w.count("trust challenge tessera.local:443: cancel") == 2);
    CHECK(!anyLine(w, "Не удалось открыть Tessera"));
    CHECK(w.logged("page: https://tessera.local/"));
    CHECK(w.storedString(pinKey) == opensslSha256("certificate one"));
  });
}

// A stored pin: the certificate it names loads with no question.
SCENARIO(trust_stored_pin_loads_without_a_question) {
  openServer(w);
  w.preset(pinKey, opensslSha256("certificate one"));
  w.at(0, [&w] { presents(w, "tessera.local", "certificate one", false); });
  w.atEnd([&w] {
    CHECK(w.count("alert: ") == 0);
    CHECK(w.logged("trust challenge tessera.local:443: use credential"));
    CHECK(w.logged("page: https://tessera.local/"));
  });
}

// Another certificate than the pinned one: the warning with both fingerprints; Return loads
// nothing and keeps the old pin; only "Доверять новому" replaces it.
SCENARIO(trust_changed_certificate_warns) {
  openServer(w);
  std::string before = opensslSha256("certificate one"), now = opensslSha256("certificate two");
  w.preset(pinKey, before);
  w.at(0, [&w] { presents(w, "tessera.local", "certificate two", false); });
  w.answer(warning, "Не доверять");
  w.answer(warning, [](standin::Alert& a) { CHECK(a.key("Return")); });
  w.at(1, [&w] { w.clickMenu("Перезагрузить страницу"); });
  w.at(2, [&w, before] {
    CHECK(w.storedString(pinKey) == before);
    CHECK(!w.logged("page: https://tessera.local/"));
    w.answer(warning, "Доверять новому");
    w.clickMenu("Перезагрузить страницу");
  });
  w.atEnd([&w, before, now] {
    std::string warned = std::string("alert: ") + warning +
                         " — «tessera.local» предъявил не тот сертификат, которому вы доверились "
                         "раньше. Так бывает после замены сертификата на сервере — или если кто-то "
                         "выдаёт себя за него.\n\nРаньше: SHA-256 " +
                         shown(before) + "\nСейчас: SHA-256 " + shown(now) +
                         " [Не доверять | Доверять новому]";
    CHECK(w.count(warned) == 3);
    CHECK(w.count("alert: ") == 3);
    CHECK(!anyLine(w, "Не удалось открыть Tessera"));
    CHECK(w.logged("page: https://tessera.local/"));
    CHECK(w.storedString(pinKey) == now);
  });
}

// A host that is not the server, or the server's host on another port, is never asked about:
// the system refuses its untrusted certificate (and the pin of the server does not cover it).
SCENARIO(trust_foreign_hosts_are_never_asked) {
  openServer(w);
  w.preset(pinKey, opensslSha256("certificate one"));
  w.at(0, [&w] { presents(w, "tessera.local", "certificate one", false); });
  w.at(0, [&w] { presents(w, "tessera.local:8443", "certificate one", false); });
  w.at(0, [&w] { presents(w, "cdn.example", "certificate one", false); });
  w.at(1, [&w] {
    loadSubresource(w, "https://cdn.example/picture.png");
    loadSubresource(w, "https://tessera.local:8443/picture.png");
    loadSubresource(w, "https://tessera.local/picture.png");
  });
  w.atEnd([&w] {
    CHECK(w.count("alert: ") == 0);
    CHECK(w.logged("trust challenge cdn.example:443: default handling"));
    CHECK(w.logged("subresource failed: https://cdn.example/picture.png -1202"));
    CHECK(w.logged("trust challenge tessera.local:8443: default handling"));
    CHECK(w.logged("subresource failed: https://tessera.local:8443/picture.png -1202"));
    CHECK(w.logged("subresource: https://tessera.local/picture.png"));
  });
}

// Challenges that come while the question is on screen wait for its answer: one question, and
// every challenge answered by it, trusted or refused alike.
SCENARIO(trust_several_challenges_one_question) {
  openServer(w);
  w.at(0, [&w] { presents(w, "tessera.local", "certificate one", false); });
  w.answer(question, "Доверять", 2);
  w.network(1, [&w] {
    loadSubresource(w, "https://tessera.local/one.png");
    loadSubresource(w, "https://tessera.local/two.png");
  });
  w.atEnd([&w] {
    CHECK(w.count("alert: ") == 1);
    CHECK(w.count("trust challenge tessera.local:443: use credential") == 3);
    CHECK(w.logged("subresource: https://tessera.local/one.png"));
    CHECK(w.logged("subresource: https://tessera.local/two.png"));
    CHECK(w.logged("page: https://tessera.local/"));
  });
}

SCENARIO(trust_several_challenges_one_refusal) {
  openServer(w);
  w.at(0, [&w] { presents(w, "tessera.local", "certificate one", false); });
  w.answer(question, "Не доверять", 2);
  w.network(1, [&w] {
    loadSubresource(w, "https://tessera.local/one.png");
    loadSubresource(w, "https://tessera.local/two.png");
  });
  w.atEnd([&w] {
    CHECK(w.count("alert: ") == 1);
    CHECK(w.count("trust challenge tessera.local:443: cancel") == 3);
    CHECK(w.logged("subresource failed: https://tessera.local/one.png -999"));
    CHECK(!w.logged("page: https://tessera.local/"));
    CHECK(!w.stored(pinKey));
  });
}

// A server whose certificate the Mac trusts: no question, no pin; the system decides.
SCENARIO(trust_system_trusted_server_is_not_asked_about) {
  openServer(w);
  w.at(0, [&w] { presents(w, "tessera.local", "certificate one", true); });
  w.atEnd([&w] {
    CHECK(w.count("alert: ") == 0);
    CHECK(w.logged("trust challenge tessera.local:443: default handling"));
    CHECK(w.logged("page: https://tessera.local/"));
    CHECK(!w.stored(pinKey));
  });
}

// A download opens a connection of its own, whose trust goes to the download's delegate: the same
// rules. The pinned certificate downloads with no question; a certificate changed meanwhile brings
// the warning, and Return leaves the download unsaved, with no alert of a failure.
SCENARIO(trust_downloads_the_same) {
  openServer(w);
  w.preset(pinKey, opensslSha256("certificate one"));
  w.at(0, [&w] { presents(w, "tessera.local", "certificate one", false); });
  w.at(1, [&w] {
    cancelPanel(w);
    navigate(w, {"https://tessera.local/files/report.txt", Type::link, Target::main, true,
                 std::nullopt});
  });
  w.at(2, [&w] {
    CHECK(w.count("trust challenge tessera.local:443: use credential") == 2);
    CHECK(w.logged("download abandoned: report.txt"));
    presents(w, "tessera.local", "certificate two", false);
    w.answer(warning, [](standin::Alert& a) { CHECK(a.key("Return")); });
    navigate(w, {"https://tessera.local/files/archive.zip", Type::link, Target::main, true,
                 std::nullopt});
  });
  w.atEnd([&w] {
    CHECK(w.count("alert: ") == 1);
    CHECK(w.logged("trust challenge tessera.local:443: cancel"));
    CHECK(!anyLine(w, "Не удалось сохранить файл"));
    CHECK(w.storedString(pinKey) == opensslSha256("certificate one"));
  });
}

} // namespace trust_scenarios
