// Runs the program in the scripted world with 10, 1,000 and 10,000 servers announced while the
// connect dialog is open, each with its own address and all with one, and prints the time per
// service of listing and of unlisting them.
#include "process.h"

#include <cstdio>
#include <sstream>

int main() {
  for (const char* kind : {"", "_shared"})
    for (int n : {10, 1000, 10000}) {
      std::string scenario = "announce_" + std::to_string(n) + kind;
      TempDir home;
      auto run = runProgram(TESSERA_APP, {{"TESSERA_WORLD", "scripted"},
                                          {"TESSERA_SCENARIO_LIB", TESSERA_BENCH_SCENARIOS},
                                          {"TESSERA_SCENARIO", scenario},
                                          {"HOME", home.path()}});
      if (run.status != 0) {
        std::fprintf(stderr, "%s: exit status %d\n%s", scenario.c_str(), run.status,
                     run.err.c_str());
        return 1;
      }
      std::istringstream out(run.out);
      for (std::string line; std::getline(out, line);)
        if (line.starts_with("bench: ")) std::printf("%s\n", line.c_str() + 7);
      std::fflush(stdout); // the next child must not inherit what is still buffered
    }
}
