// What the engine, libsoup and GIO report when a load, a download or the updater's feed fails, as
// the NSURLErrorDomain error macOS gives for the same event, in the bundle's language (the texts
// are Foundation's table, standin/foundation/urlerror.cpp).
#include "standin/foundation/error.h"
#include "standin/foundation/urlerror.h"
#include "standin/live/platform.h"
#include "standin/webkit/webkit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <webkit2/webkit2.h>

namespace standin::platform {

NSInteger urlErrorCode(const GError* error, const std::string& uri) {
  using namespace urlerror;
  auto is = [error](GQuark domain, int code) {
    return error->domain == domain && error->code == code;
  };
  if (is(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return cancelled;
  if (is(WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return cancelled;
  if (is(WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION)) return cannotCreateFile;
  if (is(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL)) return unsupportedURL;
  if (is(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST)) return fileDoesNotExist;
  // A refused certificate sometimes ends the load as a bare cancellation, without the TLS
  // signal: to the person it is the failed secure connection it is.
  if (is(G_IO_ERROR, G_IO_ERROR_CANCELLED))
    return uri.starts_with("https:") ? secureConnectionFailed : cancelled;
  if (error->domain == G_RESOLVER_ERROR) return cannotFindHost;
  if (is(G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED) || is(G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE))
    return cannotConnectToHost;
  if (is(G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE)) return notConnectedToInternet;
  if (is(G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return timedOut;
  // A certificate not trusted for the host; any other failure of the handshake.
  if (is(G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE)) return serverCertificateUntrusted;
  if (error->domain == G_TLS_ERROR) return secureConnectionFailed;
  if (is(SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS)) return httpTooManyRedirects;
  if (is(SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_PARSING) ||
      is(SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_ENCODING))
    return cannotParseResponse;
  // Anything else broke an open connection (closed, reset, cut short): the connection was lost.
  return networkConnectionLost;
}

namespace {

// The engine names the system's reason in its destination error, in the system's words; the
// network process speaks the language this process does.
int posixReason(const GError* error) {
  for (int e : {ENOSPC, EDQUOT})
    if (error->message && std::strstr(error->message, g_strerror(e))) return e;
  return 0;
}

} // namespace

id urlErrorFor(const GError* error, const std::string& uri) {
  // The engine's own policy errors keep WebKit's domain, as on a Mac.
  if (error->domain == WEBKIT_POLICY_ERROR) return makeWebKitError(error->code);
  if (error->domain == WEBKIT_DOWNLOAD_ERROR && error->code == WEBKIT_DOWNLOAD_ERROR_DESTINATION)
    if (int posix = posixReason(error)) return makeOutOfSpaceError(posix);
  return makeURLError(urlErrorCode(error, uri), uri);
}

// WebKit's blocked ports (WTF's portAllowed): the Fetch standard's list with port 0 and Apple's
// additions. FTP may use 21 and 22; a URL without a port, or a file URL, is never refused.
bool restrictedPort(const std::string& uri) {
  static constexpr int blocked[] = {
      0,    1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,
      37,   42,   43,   53,   69,   77,   79,   87,   95,   101,  102,  103,  104,  109,
      110,  111,  113,  115,  117,  119,  123,  135,  137,  139,  143,  161,  179,  389,
      427,  465,  512,  513,  514,  515,  526,  530,  531,  532,  540,  548,  554,  556,
      563,  587,  601,  636,  989,  990,  993,  995,  1719, 1720, 1723, 2049, 3659, 4045,
      4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6679, 6697, 10080};
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  int port = g_uri_get_port(parsed);
  std::string scheme = g_uri_get_scheme(parsed);
  g_uri_unref(parsed);
  if (port < 0 || scheme == "file") return false;
  if ((port == 21 || port == 22) && scheme == "ftp") return false;
  return std::binary_search(std::begin(blocked), std::end(blocked), port);
}

} // namespace standin::platform
