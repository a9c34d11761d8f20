// A peer program for the link tests: started with its stdout on a pipe, read line by
// line with a bounded wait, and killed by its own pid when the test ends.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

class PeerProcess {
 public:
  explicit PeerProcess(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
  }
  ~PeerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // The next line the peer printed, waiting at most timeout_ms; false at the time-out
  // or when the peer ended.
  bool next_line(std::string& line, int timeout_ms = 5000) {
    const int64_t end = now_ms() + timeout_ms;
    for (;;) {
      const size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return true;
      }
      const int64_t left = end - now_ms();
      if (left <= 0 || out_ < 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[256];
      const ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return false;
      buffer_.append(buf, static_cast<size_t>(n));
    }
  }
  // Reads lines until one starts with prefix; returns it (empty at the time-out).
  std::string wait_for(const std::string& prefix, int timeout_ms = 5000) {
    const int64_t end = now_ms() + timeout_ms;
    std::string line;
    while (next_line(line, static_cast<int>(std::max<int64_t>(0, end - now_ms()))))
      if (line.rfind(prefix, 0) == 0) return line;
    return "";
  }

  // Reads lines until one contains text; returns it (empty at the time-out).
  std::string wait_containing(const std::string& text, int timeout_ms = 5000) {
    const int64_t end = now_ms() + timeout_ms;
    std::string line;
    while (next_line(line, static_cast<int>(std::max<int64_t>(0, end - now_ms()))))
      if (line.find(text) != std::string::npos) return line;
    return "";
  }

  static int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};
