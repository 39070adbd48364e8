#include "app/filename.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr size_t maxBytes = 255; // a file name on APFS and HFS+, in UTF-8

// Format characters (General_Category Cf, Unicode 16): invisible, they change how the name reads
// without showing ("report\u200B.pdf" reads as "report.pdf"); the direction marks and overrides
// among them reorder it, so that "\u202Etxt.exe" passes for a text file.
bool format(char32_t c) {
  static const std::pair<char32_t, char32_t> ranges[] = {
      {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
      {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
      {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
      {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F}};
  for (auto [first, last] : ranges)
    if (c >= first && c <= last) return true;
  return false;
}

// Noncharacters are for a program's own use, never for interchange.
bool noncharacter(char32_t c) {
  return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// Characters that would hide what the name is or where it goes: controls (a NUL, a newline),
// format characters and noncharacters, line and paragraph separators, and the separators of
// POSIX, Finder and Windows paths.
bool replaced(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == ':' || c == '\\' || c == 0x2028 ||
         c == 0x2029 || format(c) || noncharacter(c);
}

bool space(char32_t c) {
  return c == ' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::vector<char32_t> codePoints(const std::u16string& s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size(); i++) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    else if (c >= 0xD800 && c <= 0xDFFF)
      c = '_'; // half a pair is no character
    out.push_back(c);
  }
  return out;
}

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// The first characters of `cs` that fit in `bytes` bytes of UTF-8, never half a character.
std::string fit(const std::vector<char32_t>& cs, size_t bytes) {
  std::string out;
  for (char32_t c : cs) {
    std::string u = utf8(c);
    if (out.size() + u.size() > bytes) break;
    out += u;
  }
  return out;
}

} // namespace

std::string safeFileName(const std::u16string& suggested) {
  std::vector<char32_t> cs = codePoints(suggested);
  // Only the last part: a server does not choose the folder.
  size_t slash = cs.size();
  while (slash > 0 && cs[slash - 1] != '/')
    slash--;
  cs.erase(cs.begin(), cs.begin() + static_cast<long>(slash));
  for (char32_t& c : cs)
    if (replaced(c)) c = '_';
  // A leading dot would hide the file in Finder; only dots is no name at all.
  size_t start = 0;
  while (start < cs.size() && (cs[start] == '.' || space(cs[start])))
    start++;
  size_t end = cs.size();
  while (end > start && space(cs[end - 1]))
    end--;
  cs = std::vector<char32_t>(cs.begin() + static_cast<long>(start),
                             cs.begin() + static_cast<long>(end));
  if (cs.empty()) return "download";

  std::string whole = fit(cs, SIZE_MAX);
  if (whole.size() <= maxBytes) return whole;
  // Too long: the end of the name goes, the extension stays when there is room for it.
  size_t dot = cs.size();
  while (dot > 0 && cs[dot - 1] != '.')
    dot--;
  if (dot > 1) {
    std::vector<char32_t> ext(cs.begin() + static_cast<long>(dot - 1), cs.end());
    std::string extension = fit(ext, SIZE_MAX);
    if (extension.size() < maxBytes) {
      std::vector<char32_t> stem(cs.begin(), cs.begin() + static_cast<long>(dot - 1));
      std::string kept = fit(stem, maxBytes - extension.size());
      if (!kept.empty()) return kept + extension; // else only the extension: a hidden file
    }
  }
  return fit(cs, maxBytes);
}

namespace {

// The first bytes of `s`, at most `bytes`, never ending inside a character.
std::string cutBetweenCharacters(const std::string& s, size_t bytes) {
  size_t cut = std::min(s.size(), bytes);
  while (cut > 0 && cut < s.size() && (s[cut] & 0xC0) == 0x80)
    cut--;
  return s.substr(0, cut);
}

} // namespace

std::string partName(const std::string& name, int n) {
  std::string suffix = (n ? "." + std::to_string(n) : "") + ".part";
  return cutBetweenCharacters(name, maxBytes - suffix.size()) + suffix;
}

std::string numberedName(const std::string& name, int n) {
  std::string number = " " + std::to_string(n);
  // A leading dot starts a name, not an extension.
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) dot = name.size();
  std::string stem = name.substr(0, dot), extension = name.substr(dot);
  if (extension.size() + number.size() >= maxBytes) { // no room for any of the stem: it all goes
    stem = name;
    extension.clear();
  }
  return cutBetweenCharacters(stem, maxBytes - number.size() - extension.size()) + number +
         extension;
}
