// IP literals inside hosts: the IPv6 text the parser accepts between brackets,
// and the canonical text the web engine writes for IPv4 and IPv6 hosts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace address::ip {

using Ipv6 = std::array<std::uint16_t, 8>;

// RFC 4291 text: hex groups, at most one "::", an optional dotted IPv4 tail
// (decimal, no leading zeros). No zone.
std::optional<Ipv6> parseIpv6(std::string_view text);

// Lower-case hex without leading zeros, the first longest run of two or more
// zero groups written as "::"; an IPv4 tail is written as hex too.
std::string ipv6Text(const Ipv6& address);

// The last dot-separated label (a single trailing dot ignored) is a number,
// which makes the web engine read the whole name as IPv4.
bool endsInNumber(std::string_view name);

// IPv4 as the web engine reads it: one to four parts, each decimal, octal
// (leading 0) or hex (0x), the last part filling the remaining bytes.
std::optional<std::uint32_t> parseIpv4(std::string_view name);

std::string ipv4Text(std::uint32_t address);

} // namespace address::ip
