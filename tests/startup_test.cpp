// Start-up failures: the process stops before any window, with the loader's or the runtime's error
// and a non-zero status.
#include "process.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// A copy of the built bundle in `dir`, to break; returns the bundle's path.
fs::path copyBundle(const TempDir& dir) {
  fs::path bundle = fs::path(dir.path()) / "Tessera.app";
  fs::copy(TESSERA_BUNDLE_DIR, bundle, fs::copy_options::recursive);
  return bundle;
}

// Runs `program` with a scenario, so that a start-up that went on would show and print something.
Run start(const std::string& program, const TempDir& home) {
  return runProgram(program, {{"TESSERA_WORLD", "scripted"},
                              {"TESSERA_SCENARIO_LIB", TESSERA_SCENARIO_LIB},
                              {"TESSERA_SCENARIO", "closing_the_window_ends_the_app"},
                              {"HOME", home.path()}});
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

} // namespace

TEST(Startup, StopsWithoutTheUpdaterFramework) {
  TempDir dir;
  fs::path bundle = copyBundle(dir);
  fs::remove_all(bundle / "Contents/Frameworks");
  auto run = start((bundle / "Contents/MacOS/Tessera").string(), dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(has(run.err, "Sparkle.framework/Versions/B/Sparkle")) << run.err;
  EXPECT_TRUE(has(run.err, "No such file or directory")) << run.err;
  EXPECT_EQ(run.out, "") << "nothing may be shown";
}

// Start-up built to find the system frameworks in a folder of the test's, in a bundle that has
// everything else: each of the four in turn is missing there.
TEST(Startup, StopsWithoutASystemFramework) {
  TempDir dir;
  fs::path program = copyBundle(dir) / "Contents/MacOS/Tessera";
  fs::copy_file(TESSERA_ELSEWHERE_APP, program, fs::copy_options::overwrite_existing);
  fs::path elsewhere = TESSERA_ELSEWHERE_FRAMEWORKS;
  for (std::string missing : {"AppKit", "WebKit", "LocalAuthentication", "Security"}) {
    SCOPED_TRACE(missing);
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    for (auto& framework : fs::directory_iterator(TESSERA_FRAMEWORKS))
      if (framework.path().filename() != missing + ".framework")
        fs::create_directory_symlink(framework.path(), elsewhere / framework.path().filename());
    TempDir home;
    auto run = start(program.string(), home);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(has(run.err, missing + ".framework/" + missing)) << run.err;
    EXPECT_TRUE(has(run.err, "No such file or directory")) << run.err;
    EXPECT_EQ(run.out, "") << "nothing may be shown";
  }
}

// A framework in the bundle that registers a class named like the program's delegate first.
TEST(Startup, StopsWhenTheDelegateClassCannotBeRegistered) {
  TempDir dir;
  fs::path bundle = copyBundle(dir);
  fs::path updater = bundle / "Contents/Frameworks/Sparkle.framework/Versions/B/Sparkle";
  fs::remove(updater);
  fs::copy_file(TESSERA_DELEGATE_NAME_TAKEN, updater);
  auto run = start((bundle / "Contents/MacOS/Tessera").string(), dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(has(run.err, "cannot register TSApplicationDelegate")) << run.err;
  EXPECT_EQ(run.out, "") << "nothing may be shown";
}
