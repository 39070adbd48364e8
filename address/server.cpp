// "On the server": the one test the navigation policy and the session probe
// share for whether a URL belongs to the chosen server.
#include "address/address.h"

namespace address {

bool httpsWithoutUser(std::string_view url) {
  auto parsed = parse(url);
  return parsed && parsed->scheme == "https" && !parsed->hasUser;
}

bool onServer(std::string_view url, std::string_view serverURL) {
  auto page = parse(url);
  return page && onServer(*page, serverURL);
}

bool onServer(const Url& page, std::string_view serverURL) {
  auto server = parse(serverURL);
  if (!server || page.scheme != "https" || page.hasUser) return false;
  // A server address always names a host; without one (no address chosen
  // yet), or with one the engine refuses, nothing is on the server.
  std::string host = canonicalHost(server->host);
  if (!server->hasAuthority || host.empty()) return false;
  return canonicalHost(page.host) == host;
}

} // namespace address
