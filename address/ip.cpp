#include "address/ip.h"
#include "address/chars.h"

#include <vector>

namespace address::ip {
namespace {

using chars::hexValue;
using chars::isDigit;

// Four decimal parts of 0..255 without leading zeros, as inside an IPv6 text.
std::optional<std::uint32_t> dottedQuad(std::string_view text) {
  std::uint32_t value = 0;
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    unsigned part = 0;
    while (i < text.size() && isDigit(text[i]) && i - start < 3)
      part = part * 10 + (text[i++] - '0');
    std::size_t length = i - start;
    if (length == 0 || part > 255 || (length > 1 && text[start] == '0')) return std::nullopt;
    value = value << 8 | part;
    ++parts;
    if (i == text.size()) break;
    if (text[i] != '.' || parts == 4) return std::nullopt;
    ++i;
  }
  if (parts != 4) return std::nullopt;
  return value;
}

} // namespace

std::optional<Ipv6> parseIpv6(std::string_view text) {
  std::vector<std::uint16_t> pieces;
  int compressAt = -1;
  std::size_t i = 0;
  if (text.substr(0, 2) == "::") {
    compressAt = 0;
    i = 2;
  }
  while (i < text.size()) {
    if (pieces.size() >= 8) return std::nullopt;
    std::size_t end = text.find(':', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view token = text.substr(i, end - i);
    if (token.find('.') != std::string_view::npos) {
      // A dotted IPv4 tail takes the last two groups.
      if (end != text.size() || pieces.size() > 6) return std::nullopt;
      auto quad = dottedQuad(token);
      if (!quad) return std::nullopt;
      pieces.push_back(static_cast<std::uint16_t>(*quad >> 16));
      pieces.push_back(static_cast<std::uint16_t>(*quad & 0xFFFF));
      i = end;
      break;
    }
    if (token.empty() || token.size() > 4) return std::nullopt;
    unsigned piece = 0;
    for (char c : token) {
      int digit = hexValue(c);
      if (digit < 0) return std::nullopt;
      piece = piece * 16 + digit;
    }
    pieces.push_back(static_cast<std::uint16_t>(piece));
    i = end;
    if (i == text.size()) break;
    ++i; // the ':'
    if (i == text.size()) return std::nullopt;
    if (text[i] == ':') {
      if (compressAt >= 0) return std::nullopt;
      compressAt = static_cast<int>(pieces.size());
      ++i;
    }
  }
  // "::" stands for at least one group.
  if (compressAt < 0 ? pieces.size() != 8 : pieces.size() > 7) return std::nullopt;
  Ipv6 address{};
  std::size_t head = compressAt < 0 ? pieces.size() : static_cast<std::size_t>(compressAt);
  for (std::size_t k = 0; k < head; ++k)
    address[k] = pieces[k];
  std::size_t tail = pieces.size() - head;
  for (std::size_t k = 0; k < tail; ++k)
    address[8 - tail + k] = pieces[head + k];
  return address;
}

std::string ipv6Text(const Ipv6& address) {
  int bestStart = -1, bestLength = 1;
  for (int k = 0; k < 8;) {
    if (address[k] != 0) {
      ++k;
      continue;
    }
    int start = k;
    while (k < 8 && address[k] == 0)
      ++k;
    if (k - start > bestLength) {
      bestStart = start;
      bestLength = k - start;
    }
  }
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int k = 0; k < 8; ++k) {
    if (k == bestStart) {
      out += k == 0 ? "::" : ":";
      k += bestLength - 1;
      continue;
    }
    char buffer[4];
    int length = 0;
    unsigned piece = address[k];
    do {
      buffer[length++] = digits[piece % 16];
      piece /= 16;
    } while (piece != 0);
    while (length > 0)
      out += buffer[--length];
    if (k != 7) out += ':';
  }
  return out;
}

namespace {

std::string_view lastLabel(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// A part of a web-engine IPv4 address; nullopt when it is not a number or
// does not fit in 32 bits.
std::optional<std::uint64_t> ipv4Part(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int base = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    base = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    base = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    int digit = hexValue(c);
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * base + digit;
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return value;
}

} // namespace

bool endsInNumber(std::string_view name) {
  std::string_view last = lastLabel(name);
  if (last.empty()) return false;
  bool allDigits = true;
  for (char c : last)
    allDigits = allDigits && isDigit(c);
  if (allDigits) return true;
  if (last.size() < 2 || last[0] != '0' || (last[1] != 'x' && last[1] != 'X')) return false;
  for (char c : last.substr(2))
    if (hexValue(c) < 0) return false;
  return true;
}

std::optional<std::uint32_t> parseIpv4(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  std::vector<std::uint64_t> parts;
  while (true) {
    std::size_t dot = name.find('.');
    auto part = ipv4Part(name.substr(0, dot));
    if (!part || parts.size() == 4) return std::nullopt;
    parts.push_back(*part);
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  std::uint64_t value = parts.back();
  std::size_t leading = parts.size() - 1;
  if (value >= (std::uint64_t{1} << (8 * (4 - leading)))) return std::nullopt;
  for (std::size_t k = 0; k < leading; ++k) {
    if (parts[k] > 255) return std::nullopt;
    value += parts[k] << (8 * (3 - k));
  }
  return static_cast<std::uint32_t>(value);
}

std::string ipv4Text(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 0xFF) + "." +
         std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF);
}

} // namespace address::ip
