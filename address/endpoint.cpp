// The gate for a server address: trim, prefix, parse, and refuse anything but
// an https URL with a host, an optional port and an optional path.
#include "address/address.h"

#include <array>

namespace address {
namespace {

// Unicode White_Space in UTF-8. U+200B and U+FEFF are not in it: they stay and
// end up escaped in the host.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

std::size_t spaceAtFront(std::string_view text) {
  for (std::string_view space : kWhiteSpace)
    if (text.starts_with(space)) return space.size();
  return 0;
}

std::size_t spaceAtBack(std::string_view text) {
  for (std::string_view space : kWhiteSpace)
    if (text.ends_with(space)) return space.size();
  return 0;
}

// The host without its port and without one pair of enclosing brackets.
std::string_view hostName(std::string_view host) {
  std::size_t colon = host.rfind(':');
  if (colon != std::string_view::npos) {
    bool digits = true;
    for (char c : host.substr(colon + 1))
      digits = digits && c >= '0' && c <= '9';
    if (digits) host = host.substr(0, colon);
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  return host;
}

Endpoint refuse() {
  return {"", std::string(kRefusal)};
}

} // namespace

std::string_view trim(std::string_view text) {
  while (std::size_t n = spaceAtFront(text))
    text.remove_prefix(n);
  while (std::size_t n = spaceAtBack(text))
    text.remove_suffix(n);
  return text;
}

Endpoint endpoint(std::string_view text) {
  std::string candidate(trim(text));
  if (!candidate.empty() && candidate.find("://") == std::string::npos)
    candidate.insert(0, "https://");
  auto url = parse(candidate);
  if (!url || url->scheme != "https" || hostName(url->host).empty() || url->hasUser ||
      !url->query.empty() || !url->fragment.empty())
    return refuse();
  return {print(*url), ""};
}

} // namespace address
