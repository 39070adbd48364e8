// NSURL, NSURLRequest and NSURLResponse of the stand-in.
#pragma once

#include "standin/foundation/object.h"

#include <string>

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
};

// Whether Foundation makes a URL of `text` (URLWithString: answers nil otherwise).
bool parsesAsURL(const std::string& text);
// New autoreleased objects; `makeURL` does not check the text.
id makeURL(const std::string& text);
id makeRequest(id url);
id makeResponse(id url, const std::string& mime, const std::string& suggestedName);
// The string of an NSURL; fails for anything else.
const std::string& urlText(id url);
// The path of a file URL, escapes decoded; empty when the URL is not a file URL.
std::string filePath(id url);

} // namespace standin
