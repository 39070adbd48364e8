// Every layer looks only down. The program reaches the platform through the bridge alone (it
// includes nothing of the stand-in), so it builds unchanged against Apple's frameworks; the
// stand-in's frameworks stack as Apple's do (Foundation, then AppKit, then WebKit), with the live
// world above them all, loaded by Foundation only when it plays. An include that ran back up would
// tie a lower framework to a higher one that it cannot rely on being loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace layers_test {

namespace fs = std::filesystem;

namespace {

// The folders of the source tree, by how high each stands; a file may include its own folder's
// headers and those of folders that stand lower.
const std::map<std::string, int> kHeight = {
    {"address", 0},
    {"bridge", 0},
    {"app", 1},
    {"standin/foundation", 1},
    {"standin/appkit", 2},
    {"standin/localauth", 2},
    {"standin/sparkle", 2},
    {"standin/network", 2},
    {"standin/security", 2},
    {"standin/webkit", 3},
    {"standin/live", 4},
    // Loaded by the engine's web processes, where none of our frameworks is: it may include
    // nothing of ours but its own folder, which the live world reads for the message names.
    {"standin/live/webprocess", 0},
};

// The layer of a folder: that of the deepest listed folder holding it.
std::map<std::string, int>::const_iterator layerOf(const std::string& folder) {
  for (std::string f = folder;; f = f.substr(0, f.rfind('/'))) {
    auto it = kHeight.find(f);
    if (it != kHeight.end() || f.find('/') == std::string::npos) return it;
  }
}

TEST(Layers, NoIncludeRunsBackUp) {
  const fs::path root = TESSERA_SOURCE_DIR;
  const std::regex include(R"(^\s*#\s*include\s+"((?:[a-z]+/)*[a-z]+)/[^/"]+")");
  int files = 0;
  for (const char* top : {"address", "bridge", "app", "standin"}) {
    for (auto& entry : fs::recursive_directory_iterator(root / top)) {
      auto ext = entry.path().extension();
      if (ext != ".cpp" && ext != ".h" && ext != ".c") continue;
      std::string folder = entry.path().parent_path().lexically_relative(root).generic_string();
      auto from = layerOf(folder);
      ASSERT_NE(from, kHeight.end()) << folder << ": a folder of no known layer";
      ++files;
      std::ifstream in(entry.path());
      std::string line;
      for (int n = 1; std::getline(in, line); ++n) {
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        auto to = layerOf(m[1]);
        std::string where =
            folder + "/" + entry.path().filename().string() + ":" + std::to_string(n) + " " + line;
        ASSERT_NE(to, kHeight.end()) << where << ": a folder of no known layer";
        if (to == from) continue;
        EXPECT_LT(to->second, from->second) << where;
      }
    }
  }
  EXPECT_GT(files, 50); // the tree was found
}

} // namespace

} // namespace layers_test
