// The user defaults store: one file per user and application, as macOS keeps it, so that a second
// launch sees what the first one stored.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace standin {

class DefaultsStore {
public:
  bool has(const std::string& key) const;
  bool boolValue(const std::string& key) const;
  std::string stringValue(const std::string& key) const; // "" when absent
  bool isString(const std::string& key) const;
  void setBool(const std::string& key, bool value);
  void setString(const std::string& key, const std::string& value);
  void remove(const std::string& key);
  std::string path() const { return path_; }

private:
  friend DefaultsStore& defaultsStore();
  void load();
  void save() const;
  struct Value {
    bool isString;
    std::string text; // "1"/"0" for booleans
  };
  std::map<std::string, Value> values_;
  std::string path_;
};

DefaultsStore& defaultsStore();

// The application bundle: its folder, and a string setting or a list of strings of its
// Info.plist.
std::string bundlePath();
std::string bundleSetting(const std::string& key);
std::vector<std::string> bundleList(const std::string& key);
// Whether the Info.plist sets `key` at all, and a boolean setting read as boolValue reads it
// (nothing when absent).
bool bundleHas(const std::string& key);
std::optional<bool> bundleFlag(const std::string& key);

} // namespace standin
