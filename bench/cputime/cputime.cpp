// Runs a program and appends one line "wall user system peak-KiB" for it to FILE: wall,
// user and system seconds to the microsecond (the kernel's own accounting of the child,
// from wait4), peak resident memory in KiB. The benchmarks time velktest with it through
// the test sessions (VELK_BENCH_TIME=FILE with VELK_BENCH_TIMER naming this program),
// where GNU time's 10 ms steps would hide a pass of a few milliseconds. As GNU time
// does, it ignores SIGINT and SIGQUIT while it waits (they are the program's), passes
// SIGTERM and SIGHUP on, and exits with the program's status (128 + a signal's number).
//   velk_cputime FILE PROGRAM [ARG...]
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

volatile sig_atomic_t g_child = 0;

void pass_on(int sig) {
  if (g_child > 0) kill(g_child, sig);
}

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: velk_cputime FILE PROGRAM [ARG...]\n", stderr);
    return 2;
  }
  const double start = now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("velk_cputime: fork");
    return 1;
  }
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    std::perror("velk_cputime: exec");
    _exit(127);
  }
  g_child = pid;
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  struct sigaction sa{};
  sa.sa_handler = pass_on;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  int status = 0;
  rusage u{};
  while (wait4(pid, &status, 0, &u) < 0) {
    if (errno != EINTR) {
      std::perror("velk_cputime: wait");
      return 1;
    }
  }
  const double wall = now() - start;
  if (FILE* f = std::fopen(argv[1], "a")) {
    std::fprintf(f, "%.6f %.6f %.6f %ld\n", wall, seconds(u.ru_utime), seconds(u.ru_stime),
                 u.ru_maxrss);
    std::fclose(f);
  } else {
    std::perror(argv[1]);
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
