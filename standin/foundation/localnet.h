// Local network privacy as the system applies it to an outgoing connection: the one rule behind
// the service browser, the engine's loads and the Network framework's paths.
#pragma once

#include <string>

namespace standin {

// The host (a name or an IP literal, IPv6 in brackets or not, without port) is on the local
// network: a private or link-local IPv4 address, an IPv6 unique-local or link-local address, or a
// multicast DNS name (under "local"). Loopback is not.
bool onLocalNetwork(const std::string& host);

// Why a connection to `host` cannot go out now: "" when it can, "offline", or "local network
// denied" (the privilege asked for first when undetermined).
std::string connectionRefusal(const std::string& host);

// The same for the host of an absolute URL the engine loads; "" for a URL without a host.
std::string loadRefusal(const std::string& url);

} // namespace standin
