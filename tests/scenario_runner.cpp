// Runs every scenario: the built program, in its own process, against the scripted world.
#include "process.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sstream>

namespace {

struct Scenario {
  std::string name;
  int launches;
};

std::vector<Scenario> listScenarios() {
  void* lib = dlopen(TESSERA_SCENARIO_LIB, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return {};
  auto list = reinterpret_cast<const char* (*)()>(dlsym(lib, "tesseraScenarioList"));
  std::vector<Scenario> out;
  std::istringstream in(list ? list() : "");
  Scenario s;
  while (in >> s.name >> s.launches)
    out.push_back(s);
  return out;
}

void PrintTo(const Scenario& s, std::ostream* os) {
  *os << s.name;
}

class Scenarios : public testing::TestWithParam<Scenario> {};

TEST_P(Scenarios, Plays) {
  const Scenario& s = GetParam();
  TempDir home;
  for (int launch = 1; launch <= s.launches; launch++) {
    auto run = runProgram(TESSERA_APP, {{"TESSERA_WORLD", "scripted"},
                                        {"TESSERA_SCENARIO_LIB", TESSERA_SCENARIO_LIB},
                                        {"TESSERA_SCENARIO", s.name},
                                        {"TESSERA_LAUNCH", std::to_string(launch)},
                                        {"HOME", home.path()}});
    if (run.timedOut) {
      ADD_FAILURE() << s.name << " did not end within " << runLimit.count() << " s (launch "
                    << launch << "): it hangs\n--- stderr\n"
                    << run.err;
      return;
    }
    EXPECT_EQ(run.status, 0) << "launch " << launch << " of " << s.name << "\n--- stdout\n"
                             << run.out << "--- stderr\n"
                             << run.err;
    if (run.status != 0) return;
  }
}

INSTANTIATE_TEST_SUITE_P(, Scenarios, testing::ValuesIn(listScenarios()),
                         [](const auto& info) { return info.param.name; });

} // namespace
