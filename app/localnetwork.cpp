// Local network privacy: whether the system keeps the program off the local network, told to the
// person in plain words with the place to turn access on.
#include "address/address.h"
#include "app/alerts.h"
#include "app/handlers.h"
#include "app/names.h"
#include "bridge/functions.h"

#include <memory>

using namespace bridge;

namespace {

// The Privacy & Security pane of System Settings: Apple documents no anchor for its Local
// Network section.
const char* const privacySettings = "x-apple.systempreferences:com.apple.preference.security";

const char* const failureTitle = "Не удалось открыть Tessera";

// The host and port a connection to the address goes to; the port is 443 unless it names one.
std::pair<std::string, std::string> hostAndPort(const std::string& address) {
  std::string host = address::canonicalHost(address::hostOf(address));
  std::string port = "443";
  size_t colon = host.rfind(':');
  if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
    port = host.substr(colon + 1);
    host.resize(colon);
  }
  if (host.size() > 1 && host.front() == '[') host = host.substr(1, host.size() - 2);
  return {host, port};
}

// Asks the system whether its path to the address is closed by local network privacy; `answered`
// gets the answer on the main thread. False when this system cannot be asked (before macOS 11),
// and `answered` is then never called.
bool askPath(const std::string& address, std::function<void(bool denied)> answered) {
  auto createHost = function<nw::EndpointCreateHost>("nw_endpoint_create_host");
  auto createTCP = function<nw::ParametersCreateSecureTCP>("nw_parameters_create_secure_tcp");
  auto disable = function<void*>("_nw_parameters_configure_protocol_disable");
  auto byDefault = function<void*>("_nw_parameters_configure_protocol_default_configuration");
  auto create = function<nw::ConnectionCreate>("nw_connection_create");
  auto setQueue = function<nw::ConnectionSetQueue>("nw_connection_set_queue");
  auto mainQueue = function<void*>("_dispatch_main_q");
  auto setHandler =
      function<nw::ConnectionSetStateChangedHandler>("nw_connection_set_state_changed_handler");
  auto start = function<nw::ConnectionStart>("nw_connection_start");
  auto copyPath = function<nw::ConnectionCopyCurrentPath>("nw_connection_copy_current_path");
  auto reasonOf = function<nw::PathGetUnsatisfiedReason>("nw_path_get_unsatisfied_reason");
  auto cancel = function<nw::ConnectionCancel>("nw_connection_cancel");
  auto release = function<nw::Release>("nw_release");
  if (!createHost || !createTCP || !disable || !byDefault || !create || !setQueue || !mainQueue ||
      !setHandler || !start || !copyPath || !reasonOf || !cancel || !release)
    return false;

  auto [host, port] = hostAndPort(address);
  nw::Object endpoint = createHost(host.c_str(), port.c_str());
  nw::Object parameters = createTCP(disable, byDefault);
  nw::Object connection = create(endpoint, parameters);
  release(endpoint);
  release(parameters);
  setQueue(connection, mainQueue);
  // The path is known once the connection leaves its first state: preparing when it may go out,
  // waiting when it may not. The connection is not wanted beyond that; it is released once it has
  // heard of its own cancellation.
  auto heard = std::make_shared<bool>(false);
  Block handler = makeBlock<void, int, void*>([=](int connectionState, void*) {
    if (connectionState == 5) { // cancelled
      release(connection);
      return;
    }
    if (connectionState == nw::stateInvalid || *heard) return;
    *heard = true;
    nw::Object path = copyPath(connection);
    bool denied = path && reasonOf(path) == nw::unsatisfiedLocalNetworkDenied;
    if (path) release(path);
    cancel(connection);
    answered(denied);
  });
  setHandler(connection, handler);
  releaseBlock(handler);
  start(connection);
  return true;
}

void report(const std::string& text) {
  state.failureReports.push_back(text);
  // A modal alert inside the queue's block would hold the main queue while it is open.
  send<void>(state.delegate,
             "performSelector:withObject:afterDelay:", sel_registerName(selectors::reportFailure),
             static_cast<id>(nullptr), 0.0);
}

} // namespace

const char* const localNetworkOff = "Нет доступа к локальной сети. Разрешите его: Системные "
                                    "настройки → Конфиденциальность и безопасность → Локальная "
                                    "сеть.";

void openPrivacySettings() {
  send<BOOL>(sendClass("NSWorkspace", "sharedWorkspace"),
             "openURL:", sendClass("NSURL", "URLWithString:", str(privacySettings)));
}

void reportLoadFailure(const std::string& description) {
  // Loopback and public servers are none of local network privacy's business; for a server on the
  // local network only the system can tell, as the engine's error does not.
  if (address::onLocalNetwork(state.serverURL) &&
      askPath(state.serverURL,
              [description](bool denied) { report(denied ? localNetworkOff : description); }))
    return;
  message(failureTitle, description);
}

void reportFailure() {
  if (state.failureReports.empty()) return;
  std::string text = state.failureReports.front();
  state.failureReports.erase(state.failureReports.begin());
  message(failureTitle, text);
}
