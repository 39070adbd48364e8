#include "standin/foundation/defaults.h"

#include "standin/foundation/strings.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace standin {
namespace fs = std::filesystem;

std::string bundlePath() {
  fs::path exe = fs::read_symlink("/proc/self/exe");
  fs::path macos = exe.parent_path();
  // Inside a bundle the executable is Contents/MacOS/<name>; elsewhere the bundle is its folder.
  if (macos.filename() == "MacOS" && macos.parent_path().filename() == "Contents")
    return macos.parent_path().parent_path().string();
  return macos.string();
}

namespace {

std::string infoPlist() {
  std::ifstream in(fs::path(bundlePath()) / "Contents" / "Info.plist");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// What follows the key, up to the next key; empty when the key is not there.
std::string valueOf(const std::string& plist, const std::string& key) {
  auto k = plist.find("<key>" + key + "</key>");
  if (k == std::string::npos) return {};
  k += key.size() + 11;
  return plist.substr(k, plist.find("<key>", k) - k);
}

} // namespace

bool bundleHas(const std::string& key) {
  return !valueOf(infoPlist(), key).empty();
}

std::optional<bool> bundleFlag(const std::string& key) {
  std::string v = valueOf(infoPlist(), key);
  if (v.empty()) return std::nullopt;
  if (v.find("<true/>") != std::string::npos) return true;
  if (v.find("<false/>") != std::string::npos) return false;
  // A string or number answers boolValue: past blanks, a sign and zeros, YES for Y, y, T, t or a
  // digit.
  size_t i = v.find('>');
  i = i == std::string::npos ? v.size() : v.find_first_not_of(" \t\n+-0", i + 1);
  return i < v.size() && std::string("YyTt123456789").find(v[i]) != std::string::npos;
}

std::string bundleSetting(const std::string& key) {
  std::string plist = infoPlist();
  auto k = plist.find("<key>" + key + "</key>");
  if (k == std::string::npos) return {};
  auto open = plist.find("<string>", k);
  auto close = plist.find("</string>", open);
  if (open == std::string::npos || close == std::string::npos) return {};
  return plist.substr(open + 8, close - open - 8);
}

std::vector<std::string> bundleList(const std::string& key) {
  std::string plist = infoPlist();
  std::string tag = "<key>" + key + "</key>";
  auto k = plist.find(tag);
  if (k == std::string::npos) return {};
  auto open = plist.find_first_not_of(" \t\r\n", k + tag.size());
  if (open == std::string::npos || plist.compare(open, 7, "<array>") != 0) return {};
  auto close = plist.find("</array>", open);
  std::vector<std::string> out;
  for (auto s = plist.find("<string>", open); s < close; s = plist.find("<string>", s + 1)) {
    auto e = plist.find("</string>", s);
    if (e == std::string::npos || e > close) break;
    out.push_back(plist.substr(s + 8, e - s - 8));
  }
  return out;
}

namespace {

id mainBundle(id, SEL) {
  static id bundle = bridge::sendClass("NSBundle", "new");
  return bundle;
}

id path(id, SEL) {
  return makeString(bundlePath());
}

__attribute__((constructor)) void registerBundle() {
  ClassDef("NSBundle", "NSObject")
      .classMethod("mainBundle", mainBundle)
      .method("bundlePath", path)
      .done();
}

} // namespace
} // namespace standin
