// The form in which the web engine writes a URL before it hands it to its delegates.
#pragma once

#include <string>

namespace standin {

// The canonical form the engine gives `text`; empty when the engine would not parse it.
std::string canonicalURL(const std::string& text);

} // namespace standin
