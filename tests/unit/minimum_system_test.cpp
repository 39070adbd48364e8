// The bundle's lowest macOS must have every API the program sends: a system older than the newest
// of them would stop the program with an unrecognized selector the first time it sends it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <tuple>

namespace fs = std::filesystem;

namespace {

using Version = std::tuple<int, int, int>;

std::string read(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string printed(const Version& v) {
  return std::to_string(std::get<0>(v)) + "." + std::to_string(std::get<1>(v)) + "." +
         std::to_string(std::get<2>(v));
}

// The newest APIs the program sends, with the macOS release that brought each, as Apple's
// documentation gives it.
struct Api {
  const char* name; // as the program's source writes it
  Version since;
};
const Api newest[] = {
    {"shouldPerformDownload", {11, 3, 0}},                         // WKNavigationAction
    {"webView:navigationAction:didBecomeDownload:", {11, 3, 0}},   // WKNavigationDelegate
    {"webView:navigationResponse:didBecomeDownload:", {11, 3, 0}}, // WKNavigationDelegate
    {"download:decideDestinationUsingResponse:suggestedFilename:completionHandler:",
     {11, 3, 0}}, // WKDownloadDelegate
    {"callAsyncJavaScript:arguments:inFrame:inContentWorld:completionHandler:",
     {11, 0, 0}},                             // WKWebView
    {"defaultClientWorld", {11, 0, 0}},       // WKContentWorld
    {"allowsDirectories", {10, 13, 4}},       // WKOpenPanelParameters
    {"allowsMultipleSelection", {10, 12, 0}}, // WKOpenPanelParameters
    {"webView:runOpenPanelWithParameters:initiatedByFrame:completionHandler:",
     {10, 12, 0}}, // WKUIDelegate
};

TEST(MinimumSystem, CoversTheNewestAPIThatIsSent) {
  const fs::path root = TESSERA_SOURCE_DIR;
  std::string sources;
  for (auto& entry : fs::directory_iterator(root / "app"))
    if (entry.path().extension() == ".cpp") sources += read(entry.path());

  Version needed{0, 0, 0};
  for (const Api& api : newest) {
    // A row for an API the program no longer sends would hide what it does send.
    EXPECT_NE(sources.find(std::string("\"") + api.name + "\""), std::string::npos)
        << api.name << " is not sent; take it out of the table";
    needed = std::max(needed, api.since);
  }

  std::smatch m;
  std::string plist = read(root / "macos/Info.plist.in");
  ASSERT_TRUE(std::regex_search(
      plist, m,
      std::regex(
          R"(<key>LSMinimumSystemVersion</key>\s*<string>(\d+)\.(\d+)(?:\.(\d+))?</string>)")))
      << "no LSMinimumSystemVersion in the Info.plist";
  Version minimum{std::stoi(m[1]), std::stoi(m[2]), m[3].matched ? std::stoi(m[3]) : 0};
  EXPECT_GE(minimum, needed) << "LSMinimumSystemVersion " << printed(minimum)
                             << " admits systems without APIs of " << printed(needed);
}

} // namespace
