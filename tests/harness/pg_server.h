// A PostgreSQL server of a suite's own for the lab database's end-to-end tests: initdb
// into a temporary folder, a Unix socket there and no TCP, run as the postgres system user
// when the suite runs as root (the server refuses to run as root). Also running a program
// with its output collected.
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace harness {

struct Ran {
  int status;
  std::string out, err;
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs a program (no shell) to its end, standard output and error collected in files of
// `tmp`.
inline Ran run(const std::vector<std::string>& args, const std::filesystem::path& tmp) {
  const std::filesystem::path out = tmp / "out", err = tmp / "err";
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  return {WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws), slurp(out), slurp(err)};
}

class PgServer {
 public:
  // Starts the server; started() false when Debian's postgresql is not there or it would not
  // start.
  void start() {
    bin_ = bin_dir();
    if (bin_.empty()) return;
    char tmpl[] = "/tmp/velk-pg-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    dir_ = tmpl;
    chmod(dir_.c_str(), 0755);
    if (geteuid() == 0) {
      const passwd* pw = getpwnam("postgres");
      if (!pw || chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) return;
      as_ = "runuser -u postgres -- ";
    }
    const std::string cmd = as_ + bin_ + "/initdb -D " + dir_ + "/data --auth=trust -U postgres " +
                            "-E UTF8 --locale=C.UTF-8 >" + dir_ + "/initdb.log 2>&1 && " + as_ +
                            bin_ + "/pg_ctl -D " + dir_ + "/data -l " + dir_ + "/server.log" +
                            " -o \"-k " + dir_ + " -c listen_addresses='' -c fsync=off\" -w start" +
                            " >/dev/null 2>&1";
    started_ = std::system(cmd.c_str()) == 0;
  }
  void stop() {
    if (started_) {
      const std::string cmd = as_ + bin_ + "/pg_ctl -D " + dir_ + "/data -m fast -w stop >/dev/null 2>&1";
      // Nothing to do when the stop fails: the folder goes below all the same.
      if (std::system(cmd.c_str()) != 0) {
      }
    }
    started_ = false;
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    dir_.clear();
  }
  bool started() const { return started_; }
  // The folder of its socket (libpq's host=).
  const std::string& dir() const { return dir_; }
  // A statement run in the postgres database as the superuser; 0 when it succeeded.
  int admin(const std::string& statement) const {
    return std::system(("psql -q -X -h " + dir_ + " -U postgres -d postgres -c '" + statement +
                        "' >/dev/null 2>&1")
                           .c_str());
  }

 private:
  // The server's programs, from Debian's postgresql package (the newest installed: the
  // folders are major version numbers).
  static std::string bin_dir() {
    std::string best;
    long newest = -1;
    std::error_code ec;
    for (const auto& d : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
      const long version = std::strtol(d.path().filename().c_str(), nullptr, 10);
      if (version > newest && std::filesystem::exists(d.path() / "bin" / "initdb")) {
        newest = version;
        best = (d.path() / "bin").string();
      }
    }
    return best;
  }
  std::string bin_, dir_, as_;
  bool started_ = false;
};

}  // namespace harness
