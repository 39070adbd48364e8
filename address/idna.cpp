// UTS #46 through ICU, the library the web engine itself calls, with the
// engine's options and the errors it lets pass, so that a name comes out as
// the engine writes it. On macOS that is the system's libicucore, which the
// system's WebKit uses; on Linux the distribution's ICU, which WebKitGTK uses.
#include "address/idna.h"

#if defined(__APPLE__)
// The SDK does not promise ICU's headers. libicucore exports ICU's stable C
// API under the plain names, so the few calls are declared here.
#include <cstdint>

extern "C" {
struct UIDNA;
struct UIDNAInfo {
  int16_t size;
  int8_t isTransitionalDifferent;
  int8_t reservedB3;
  uint32_t errors;
  int32_t reservedI2;
  int32_t reservedI3;
};
using UErrorCode = int;
UIDNA* uidna_openUTS46(uint32_t options, UErrorCode* status);
void uidna_close(UIDNA* idna);
int32_t uidna_nameToASCII_UTF8(const UIDNA* idna, const char* name, int32_t length, char* dest,
                               int32_t capacity, UIDNAInfo* info, UErrorCode* status);
}

namespace {
constexpr UErrorCode U_ZERO_ERROR = 0; // above it failures, below it warnings
enum : uint32_t {
  UIDNA_CHECK_BIDI = 0x4,
  UIDNA_CHECK_CONTEXTJ = 0x8,
  UIDNA_NONTRANSITIONAL_TO_ASCII = 0x10,
  UIDNA_NONTRANSITIONAL_TO_UNICODE = 0x20,
};
enum : uint32_t {
  UIDNA_ERROR_EMPTY_LABEL = 0x1,
  UIDNA_ERROR_LABEL_TOO_LONG = 0x2,
  UIDNA_ERROR_DOMAIN_NAME_TOO_LONG = 0x4,
  UIDNA_ERROR_LEADING_HYPHEN = 0x8,
  UIDNA_ERROR_TRAILING_HYPHEN = 0x10,
  UIDNA_ERROR_HYPHEN_3_4 = 0x20,
};
} // namespace
#else
#include <unicode/uidna.h>
#endif

#include <climits>

namespace address::idna {
namespace {

// Non-transitional (ß and ς stay), with the bidi and CONTEXTJ checks, and
// without the STD3 rules: "_" and the like pass.
constexpr uint32_t kOptions = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                              UIDNA_NONTRANSITIONAL_TO_UNICODE | UIDNA_NONTRANSITIONAL_TO_ASCII;

// DNS length limits and the hyphen rules are not the engine's business: a
// name that breaks only those still gets its ASCII form.
constexpr uint32_t kTolerated = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// The engine converts into a buffer of this many code units and gives up on
// a name whose ASCII form does not fit.
constexpr int32_t kCapacity = 2048;

} // namespace

std::optional<std::string> toAscii(std::string_view utf8) {
  if (utf8.size() > INT32_MAX) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* uts46 = uidna_openUTS46(kOptions, &status);
  if (status > U_ZERO_ERROR || !uts46) return std::nullopt;
  std::string out(kCapacity, '\0');
  UIDNAInfo info{static_cast<int16_t>(sizeof(UIDNAInfo)), 0, 0, 0, 0, 0};
  int32_t length = uidna_nameToASCII_UTF8(uts46, utf8.data(), static_cast<int32_t>(utf8.size()),
                                          out.data(), kCapacity, &info, &status);
  uidna_close(uts46);
  if (status > U_ZERO_ERROR || (info.errors & ~kTolerated) != 0 || length <= 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  return out;
}

} // namespace address::idna
