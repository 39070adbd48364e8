// Server addresses: the absolute-URL parser and printer, the gate that admits a
// server address, and the host facts the navigation policy and the probe use.
// Pure C++: no platform calls, no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace address {

// An absolute URL as the parser splits it. Every part is kept as written,
// except the scheme, which is lower-cased.
struct Url {
  std::string scheme;        // empty when the text has none
  bool hasUser = false;      // the authority has an "@", even with nothing before it
  bool hasAuthority = false; // the text after the scheme began with "//"
  std::string host;          // as written: port included, brackets kept, escapes kept
  std::string path;          // empty or beginning with "/" when there is an authority
  std::string query;         // after the first "?", unless a lone final "?" set the marker
  bool queryMarker = false;  // a lone "?" at the end
  std::string fragment;      // after the first "#"
};

// Splits `text` by the address rules; nullopt is a parse error.
std::optional<Url> parse(std::string_view text);

// The printed form: scheme, "://", host (non-ASCII bytes escaped), path
// (re-escaped when it holds characters outside the plain set), "?" for the
// query marker. User information, query and fragment are never written.
std::string print(const Url& url);

// What the gate answers: exactly one of the two is non-empty.
struct Endpoint {
  std::string address; // the address string
  std::string error;   // the one refusal text
};

inline constexpr std::string_view kRefusal =
    "Введите HTTPS-адрес своего Tessera без пароля, параметров и фрагмента.";

// The one gate for a server address, typed by the user or announced on the
// local network.
Endpoint endpoint(std::string_view text);

// Removes Unicode White_Space from both ends (not U+200B, not U+FEFF).
std::string_view trim(std::string_view text);

// The host of `text` as written, port included; empty when it does not parse.
std::string hostOf(std::string_view text);

// Escapes a host-and-port the way the printer writes a host: every byte but
// ASCII letters, digits and - . _ ~ ! $ & ' ( ) * + , ; = : [ ] < > " becomes
// %XX in upper case.
std::string hostEscape(std::string_view hostAndPort);

// A host-and-port as the web engine writes it in the URLs it navigates to:
// percent escapes decoded, a non-ASCII name through UTS #46 (ICU, the
// engine's options), an ASCII name in lower case, IPv4 and IPv6 literals in
// canonical text, port without leading zeros, and an empty or 443 port
// dropped (https is the only scheme that matters here). Empty when the
// engine would refuse the host.
std::string canonicalHost(std::string_view hostAndPort);

// The URL parses, its scheme is https and it has no user information.
bool httpsWithoutUser(std::string_view url);

// The URL is on the server: both parse, the URL is https without user
// information, and both hosts have the same canonical form, which neither
// lacks.
bool onServer(std::string_view url, std::string_view serverURL);
// The same for a URL already parsed.
bool onServer(const Url& url, std::string_view serverURL);

// Text from outside as the program shows it: control characters, bidirectional formatting
// characters, line and paragraph separators and bytes that are not UTF-8 removed.
std::string shownText(std::string_view text);

// The host of an address string as a person reads it: escapes decoded when that gives UTF-8
// with nothing `shownText` would remove, else as written; IPv6 brackets off. With `withPort`,
// the brackets stay and the port follows when the address names one (an empty port is none).
// Empty when the address does not parse.
std::string shownHost(std::string_view address, bool withPort);

// The address of the server's page `path` (e.g. "api/v1/"): the address without an empty query
// marker and without trailing "/", then "/" and `path`.
std::string serverPage(std::string_view address, std::string_view path);

// The address's host is on the local network as local network privacy counts it: a private IPv4
// address (10/8, 172.16/12, 192.168/16, link-local 169.254/16, also IPv4-mapped), an IPv6
// unique-local (fc00::/7) or link-local (fe80::/10) address, or a name under "local". Loopback
// (127/8, ::1, "localhost") is not. A name that resolves to a local address cannot be told here.
bool onLocalNetwork(std::string_view address);

} // namespace address
