// A certificate's fingerprint: the SHA-256 of its DER bytes (FIPS 180-4), as the program stores it
// and as a person compares it with what the server shows. Pure C++: no platform calls.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using Digest = std::array<uint8_t, 32>;

Digest sha256(std::string_view bytes);

// 64 lowercase hex digits: the stored form.
std::string hexDigest(const Digest& digest);

// The stored form as Keychain Access shows a fingerprint: 32 pairs of uppercase hex digits
// separated by single spaces. Anything that is not 64 hex digits is given back unchanged.
std::string shownFingerprint(const std::string& hex);
