// Properties: nothing crashes or trips a sanitizer; whatever the gate accepts
// is an https address with a host and nothing but a port and a path, and is
// accepted again and printed unchanged; a canonical host stays as it is.
#include "address/address.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void fail(const char* what, std::string_view text, std::string_view address) {
  std::fprintf(stderr, "%s\ntext:    [%.*s]\naddress: [%.*s]\n", what, int(text.size()),
               text.data(), int(address.size()), address.data());
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  auto result = address::endpoint(text);
  if (result.address.empty() == result.error.empty()) fail("not exactly one answer", text, "");
  if (!result.error.empty() && result.error != address::kRefusal) fail("other refusal", text, "");

  // The other entry points only have to survive any text.
  if (auto url = address::parse(text)) (void)address::print(*url);
  (void)address::hostEscape(text);
  (void)address::onServer(text, text);
  // The engine's form of a host is its own canonical form.
  std::string host = address::canonicalHost(text);
  if (!host.empty() && address::canonicalHost(host) != host)
    fail("canonical host moves", text, host);

  if (result.address.empty()) return 0;
  const std::string& accepted = result.address;
  if (!accepted.starts_with("https://")) fail("no https://", text, accepted);
  auto url = address::parse(accepted);
  if (!url) fail("address does not parse", text, accepted);
  if (url->scheme != "https" || url->hasUser || !url->query.empty() || !url->fragment.empty())
    fail("address has more than host, port and path", text, accepted);
  if (url->host.empty()) fail("empty host", text, accepted);
  auto again = address::endpoint(accepted);
  if (again.address != accepted) fail("not printed unchanged", text, again.address);
  return 0;
}
