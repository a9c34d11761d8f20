// Runs the built velkrpt as a separate program and collects its outputs and exit status.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct Outcome {
  std::string out, err;
  int status;
};

inline std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs velkrpt in the folder `cwd` with standard output going to `out_path` (or a temporary
// file, whose text is returned), limited to `address_space` bytes when that is not 0, and
// to the first `cpus` CPUs it may run on when that is not 0 (velkrpt starts as many threads).
inline Outcome run_velkrpt(const std::vector<std::string>& args, const std::string& cwd,
                           const char* out_path = nullptr, rlim_t address_space = 0,
                           int cpus = 0) {
  char dir[] = "/tmp/velkrpt-e2e-XXXXXX";
  if (mkdtemp(dir) == nullptr) return {"", "mkdtemp failed", -1};
  std::string out_file = out_path ? out_path : std::string(dir) + "/out";
  std::string err_file = std::string(dir) + "/err";
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(cwd.c_str()))
      _exit(127);
    struct rlimit limit = {address_space, address_space};
    if (address_space != 0 && setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    if (cpus != 0) {
      cpu_set_t allowed, first;
      CPU_ZERO(&first);
      if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) _exit(127);
      for (int c = 0, kept = 0; c < CPU_SETSIZE && kept < cpus; ++c)
        if (CPU_ISSET(c, &allowed)) CPU_SET(c, &first), ++kept;
      if (sched_setaffinity(0, sizeof first, &first) != 0) _exit(127);
    }
    std::vector<char*> argv{const_cast<char*>("velkrpt")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VELKRPT_PATH, argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  Outcome r{out_path ? "" : slurp(out_file), slurp(err_file),
            WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus)};
  unlink(err_file.c_str());
  if (!out_path) unlink(out_file.c_str());
  rmdir(dir);
  return r;
}

