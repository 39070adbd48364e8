// NSURLErrorDomain: the codes the URL Loading System reports, and the error Foundation makes of
// each, with the text it gives in the bundle's language. One table for both worlds.
#pragma once

#include "standin/foundation/object.h"

#include <string>
#include <vector>

namespace standin {

// NSURLError.h's names for the codes used here.
namespace urlerror {
constexpr NSInteger cancelled = -999;
constexpr NSInteger badURL = -1000;
constexpr NSInteger timedOut = -1001;
constexpr NSInteger unsupportedURL = -1002;
constexpr NSInteger cannotFindHost = -1003;
constexpr NSInteger cannotConnectToHost = -1004;
constexpr NSInteger networkConnectionLost = -1005;
constexpr NSInteger httpTooManyRedirects = -1007;
constexpr NSInteger resourceUnavailable = -1008;
constexpr NSInteger notConnectedToInternet = -1009;
constexpr NSInteger badServerResponse = -1011;
constexpr NSInteger cannotParseResponse = -1017;
constexpr NSInteger fileDoesNotExist = -1100;
constexpr NSInteger secureConnectionFailed = -1200;
constexpr NSInteger serverCertificateUntrusted = -1202;
constexpr NSInteger cannotCreateFile = -3000;
constexpr NSInteger cannotWriteToFile = -3003;
} // namespace urlerror

struct URLErrorText {
  NSInteger code;
  const char* text;    // Russian; "%@" stands for the failing URL's host
  bool shippedByApple; // Apple's own Russian text, as quoted in public sources (see FIDELITY.md)
};

// Every code the stand-in reports, with its text.
const std::vector<URLErrorText>& urlErrorTexts();
// The localized description of a code for a URL of this host; fails for a code not in the table.
std::string urlErrorText(NSInteger code, const std::string& host);
// A new autoreleased NSURLErrorDomain error as Foundation makes it: userInfo holds the failing URL
// (NSErrorFailingURLKey), its string (NSErrorFailingURLStringKey) and the description
// (NSLocalizedDescription). An empty URL leaves the two URL keys out.
id makeURLError(NSInteger code, const std::string& failingURL);

} // namespace standin
