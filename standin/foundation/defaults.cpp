#include "standin/foundation/defaults.h"

#include "standin/foundation/object.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace standin {
namespace fs = std::filesystem;

namespace {

std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
  }
  return out;
}

} // namespace

DefaultsStore& defaultsStore() {
  static auto* store = [] {
    auto* s = new DefaultsStore;
    s->load();
    return s;
  }();
  return *store;
}

void DefaultsStore::load() {
  // Where a Mac keeps ~/Library/Preferences, the stand-in keeps its own files out of sight: in
  // the XDG data folder, not in the person's visible home.
  const char* home = std::getenv("HOME");
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base = data && data[0] == '/' ? std::string(data)
                                            : std::string(home ? home : "/tmp") + "/.local/share";
  std::string id = bundleSetting("CFBundleIdentifier");
  if (id.empty()) id = fs::path(bundlePath()).stem().string();
  path_ = base + "/tessera-standin/Preferences/" + id + ".defaults";
  std::ifstream in(path_);
  std::string line;
  while (std::getline(in, line)) {
    auto t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    if (t1 == std::string::npos || t2 == std::string::npos) continue;
    values_[unescape(line.substr(t1 + 1, t2 - t1 - 1))] = {line[0] == 's',
                                                           unescape(line.substr(t2 + 1))};
  }
}

void DefaultsStore::save() const {
  fs::create_directories(fs::path(path_).parent_path());
  std::string tmp = path_ + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    for (auto& [k, v] : values_)
      out << (v.isString ? 's' : 'b') << '\t' << escape(k) << '\t' << escape(v.text) << '\n';
    if (!out) fail("cannot write the defaults file " + tmp);
  }
  fs::rename(tmp, path_); // whole or not at all
}

bool DefaultsStore::has(const std::string& key) const {
  return values_.count(key) != 0;
}

bool DefaultsStore::boolValue(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return false;
  const std::string& t = it->second.text;
  if (!it->second.isString) return t == "1";
  // As Foundation reads a string as a boolean: YES, true or a non-zero number.
  if (t.empty()) return false;
  char c = t[0];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || std::atoi(t.c_str()) != 0;
}

std::string DefaultsStore::stringValue(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second.text;
}

bool DefaultsStore::isString(const std::string& key) const {
  auto it = values_.find(key);
  return it != values_.end() && it->second.isString;
}

void DefaultsStore::setBool(const std::string& key, bool value) {
  values_[key] = {false, value ? "1" : "0"};
  save();
}

void DefaultsStore::setString(const std::string& key, const std::string& value) {
  values_[key] = {true, value};
  save();
}

} // namespace standin

namespace standin {
void DefaultsStore::remove(const std::string& key) {
  values_.erase(key);
  save();
}
} // namespace standin
