// Stored preferences as the program reads and writes them through the standard user defaults.
#include "bridge/bridge.h"
#include "standin/foundation/defaults.h"
#include "standin/foundation/object.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace defaults_test {

using namespace bridge;

TEST(Defaults, AbsentKeysReadAsNoAndEmpty_WrittenValuesAtOnceAndOnDisk) {
  // A fresh home, before anything in this process opens the defaults.
  std::string home = (std::filesystem::temp_directory_path() / "tessera-defaults-XXXXXX").string();
  ASSERT_NE(mkdtemp(home.data()), nullptr);
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  standin::pushPool();
  id d = sendClass("NSUserDefaults", "standardUserDefaults");
  EXPECT_FALSE(yes(d, "boolForKey:", str("ProtectApplication")));
  EXPECT_EQ(send(d, "stringForKey:", str("InstallationURL")), nullptr);
  EXPECT_EQ(text(send(d, "stringForKey:", str("InstallationURL"))), "");

  send<void>(d, "setBool:forKey:", static_cast<BOOL>(YES), str("TouchIDOffered:https://nas.local"));
  send<void>(d, "setObject:forKey:", str("https://nas.local/фото\tx"), str("InstallationURL"));
  EXPECT_TRUE(yes(d, "boolForKey:", str("TouchIDOffered:https://nas.local")));
  EXPECT_FALSE(yes(d, "boolForKey:", str("TouchIDOffered:https://nas.local/")));
  EXPECT_EQ(text(send(d, "stringForKey:", str("InstallationURL"))), "https://nas.local/фото\tx");

  // What a second launch reads: the file as written.
  std::ifstream in(standin::defaultsStore().path());
  std::stringstream file;
  file << in.rdbuf();
  EXPECT_NE(file.str().find("TouchIDOffered:https://nas.local\t1"), std::string::npos);
  EXPECT_NE(file.str().find("InstallationURL\thttps://nas.local/фото\\tx"), std::string::npos);
  // Out of the person's sight: nothing of the stand-in's in the visible home.
  EXPECT_EQ(standin::defaultsStore().path().rfind(home + "/.local/share/", 0), 0u);
  for (auto& entry : std::filesystem::directory_iterator(home))
    EXPECT_EQ(entry.path().filename().string()[0], '.') << entry.path();
  standin::popPool();
  std::filesystem::remove_all(home);
}

} // namespace defaults_test
