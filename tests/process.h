// Running the built program as a child process, for tests.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

struct TempDir {
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tessera-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

struct Run {
  int status = -1;       // exit status, or 128 + signal
  bool timedOut = false; // killed for running past its limit
  std::string out, err;
};

// How long one run of the program may take. Scenarios play on a virtual clock: the slowest takes
// about a second of real time under the sanitizers on a busy two-core machine. A run ten times as
// long hangs (a page that reloads itself forever, a modal loop nobody ends) and fails in seconds
// instead of holding the suite until the test framework's own timeout.
inline constexpr std::chrono::seconds runLimit{10};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs `program` with exactly the given environment (plus PATH) and collects what it printed. A run
// that outlives `limit` is killed, with anything it started, and reported as timed out.
inline Run runProgram(const std::string& program, const std::map<std::string, std::string>& env,
                      std::chrono::milliseconds limit = runLimit) {
  TempDir io;
  std::string out = io.path() + "/out", err = io.path() + "/err";
  std::map<std::string, std::string> keep;
  for (const char* k : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* v = std::getenv(k)) keep[k] = v;
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    std::freopen(out.c_str(), "w", stdout);
    std::freopen(err.c_str(), "w", stderr);
    clearenv();
    setenv("PATH", "/usr/bin:/bin", 1);
#ifdef TESSERA_LSAN_SUPPRESSIONS
    setenv("LSAN_OPTIONS", "print_suppressions=0:suppressions=" TESSERA_LSAN_SUPPRESSIONS, 1);
#endif
    for (auto& [k, v] : keep)
      setenv(k.c_str(), v.c_str(), 1);
    for (auto& [k, v] : env)
      setenv(k.c_str(), v.c_str(), 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    std::perror("exec");
    std::_Exit(127);
  }
  setpgid(pid, pid); // also here, so that the group exists whichever of the two runs first
  Run r;
  int st = 0;
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    pid_t done = waitpid(pid, &st, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &st, 0);
      r.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}
