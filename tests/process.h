// Running the built program as a child process, for tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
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
  int status = -1; // exit status, or 128 + signal
  std::string out, err;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs `program` with exactly the given environment (plus PATH) and collects what it printed.
inline Run runProgram(const std::string& program, const std::map<std::string, std::string>& env) {
  TempDir io;
  std::string out = io.path() + "/out", err = io.path() + "/err";
  std::map<std::string, std::string> keep;
  for (const char* k : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* v = std::getenv(k)) keep[k] = v;
  pid_t pid = fork();
  if (pid == 0) {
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
  int st = 0;
  waitpid(pid, &st, 0);
  Run r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}
