// What the engine, libsoup and GIO report when a load, a download or the updater's feed fails, as
// the NSURLErrorDomain error macOS gives for the same event, in the bundle's language (the texts
// are Foundation's table, standin/foundation/urlerror.cpp).
#include "standin/foundation/urlerror.h"
#include "standin/live/platform.h"
#include "standin/webkit/webkit.h"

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

id urlErrorFor(const GError* error, const std::string& uri) {
  // The engine's own policy errors keep WebKit's domain, as on a Mac.
  if (error->domain == WEBKIT_POLICY_ERROR) return makeWebKitError(error->code);
  return makeURLError(urlErrorCode(error, uri), uri);
}

} // namespace standin::platform
