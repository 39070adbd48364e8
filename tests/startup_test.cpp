// Start-up failures: the process stops before any window, with the loader's error.
#include "process.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(Startup, StopsWithoutTheUpdaterFramework) {
  TempDir dir;
  fs::path bundle = fs::path(dir.path()) / "Tessera.app";
  fs::copy(TESSERA_BUNDLE_DIR, bundle, fs::copy_options::recursive);
  fs::remove_all(bundle / "Contents/Frameworks");
  auto run = runProgram((bundle / "Contents/MacOS/Tessera").string(),
                        {{"TESSERA_WORLD", "scripted"},
                         {"TESSERA_SCENARIO_LIB", TESSERA_SCENARIO_LIB},
                         {"TESSERA_SCENARIO", "closing_the_window_ends_the_app"},
                         {"HOME", dir.path()}});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Sparkle.framework/Versions/B/Sparkle"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "") << "nothing may be shown";
}
