// UTS #46 ToASCII as the web engine applies it to a host name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace address::idna {

// The ASCII form of a well-formed UTF-8 domain name, mapped (case included),
// normalized and punycoded by ICU with the web engine's options; nullopt when
// ICU reports an error the engine does not tolerate, or the result would not
// fit the engine's 2048-unit buffer.
std::optional<std::string> toAscii(std::string_view utf8);

} // namespace address::idna
