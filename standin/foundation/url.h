// NSURL, NSURLRequest and NSURLResponse of the stand-in.
#pragma once

#include "standin/foundation/object.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace standin {

struct URLState : Object {
  std::string text; // as given: NSURL keeps the string it was made from
};

struct RequestState : Object {
  Ref url;
};

struct ResponseState : Object {
  Ref url;
  std::string mime, suggestedName;
  NSInteger status = 200;                                   // NSHTTPURLResponse only
  std::vector<std::pair<std::string, std::string>> headers; // NSHTTPURLResponse only
};

// Whether CFURL's old parser makes a URL of `text`: URLWithString: in a program linked with an
// SDK before macOS 14 answers nil otherwise.
bool parsesAsURL(const std::string& text);
// What URLWithString: makes of `text` in the program as linked: the URL's string, or nothing for
// nil.
std::optional<std::string> urlStringFor(const std::string& text);
// The macOS SDK (major version) the program is taken to be linked with; it decides how
// URLWithString: reads text. The build sets it (TESSERA_LINKED_MACOS_SDK); a test may play a
// program linked with another.
int linkedSDK();
void setLinkedSDK(int major);
// New autoreleased objects; `makeURL` does not check the text.
id makeURL(const std::string& text);
id makeRequest(id url);
id makeResponse(id url, const std::string& mime, const std::string& suggestedName);
// An NSHTTPURLResponse, as a response that came over HTTP is: with its status and header fields.
id makeHTTPResponse(id url, const std::string& mime, const std::string& suggestedName,
                    NSInteger status,
                    const std::vector<std::pair<std::string, std::string>>& headers);
// The string of an NSURL; fails for anything else.
const std::string& urlText(id url);
// The path of a file URL, escapes decoded; empty when the URL is not a file URL.
std::string filePath(id url);

} // namespace standin
