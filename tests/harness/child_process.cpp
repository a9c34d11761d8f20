// A program on a pipe for the end-to-end tests.
#include "tests/harness/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

// Starts a program with its standard output on a pipe and lets a test wait for what it prints. A
// reader thread appends the bytes to one growing buffer under the mutex and signals each change;
// the waiting calls sleep on that signal until their text is there, the output has closed or the
// deadline passes. Taking lines moves an offset and erases nothing, so whole-output searches still
// see lines already taken. The destructor ends the program first, then the reader, then closes the
// pipe.
extern char** environ;

namespace harness {

namespace {

int64_t wall_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  if (argv.empty()) return;
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the new program; the copy dup2 makes at descriptor 1
  // does not carry the flag and survives.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a write end, the reader would never see end of file.
  close(fds[1]);
  out_ = fds[0];
  if (pid_ > 0) {
    reader_ = std::thread([this] { read_all_along(); });
  } else {
    closed_ = true;
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    // A stopped program would leave SIGTERM pending, so it is continued first.
    kill(pid_, SIGCONT);
    kill(pid_, SIGTERM);
    const int64_t end = wall_ms() + 2000;
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (wall_ms() >= end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      poll(nullptr, 0, 10);
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  if (reader_.joinable()) reader_.join();
  // Closed only after the join, since the reader polls and reads this descriptor.
  if (out_ >= 0) close(out_);
}

// The reader looks at the stop flag between polls, so a grandchild that still holds the
// pipe open cannot keep the test waiting.
void ChildProcess::read_all_along() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (quit_) return;
    }
    pollfd p{out_, POLLIN, 0};
    // The 100 ms limit bounds how long a silent pipe delays the look at quit_.
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[512];
    const ssize_t n = read(out_, buf, sizeof buf);
    std::lock_guard<std::mutex> lock(mutex_);
    if (n <= 0) {
      closed_ = true;
      changed_.notify_all();
      return;
    }
    output_.append(buf, static_cast<size_t>(n));
    changed_.notify_all();
  }
}

bool ChildProcess::next_line(std::string& line, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::unique_lock<std::mutex> lock(mutex_);
  size_t nl = std::string::npos;
  changed_.wait_until(lock, deadline, [&] {
    nl = output_.find('\n', taken_);
    return nl != std::string::npos || closed_;
  });
  if (nl == std::string::npos) nl = output_.find('\n', taken_);
  // A last piece without a line feed is not returned as a line, even once the output has closed;
  // text() and rest() still hold it.
  if (nl == std::string::npos) return false;
  line = output_.substr(taken_, nl - taken_);
  taken_ = nl + 1;
  return true;
}

std::string ChildProcess::wait_for(const std::string& prefix, int timeout_ms) {
  const int64_t end = wall_ms() + timeout_ms;
  std::string line;
  // The lines share one deadline: with 5000 ms given and 1200 gone, the next wait gets 3800. Lines
  // that do not match are consumed.
  while (next_line(line, static_cast<int>(std::max<int64_t>(0, end - wall_ms()))))
    if (line.rfind(prefix, 0) == 0) return line;
  return "";
}

std::string ChildProcess::wait_containing(const std::string& text, int timeout_ms) {
  const int64_t end = wall_ms() + timeout_ms;
  std::string line;
  while (next_line(line, static_cast<int>(std::max<int64_t>(0, end - wall_ms()))))
    if (line.find(text) != std::string::npos) return line;
  return "";
}

bool ChildProcess::read_until(const std::string& what, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_until(lock, deadline,
                      [&] { return output_.find(what) != std::string::npos || closed_; });
  // Searches from the start of the output and leaves taken_ alone, so next_line still returns
  // these lines.
  return output_.find(what) != std::string::npos;
}

std::string ChildProcess::text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_;
}

std::string ChildProcess::rest(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_until(lock, deadline, [&] { return closed_; });
  return output_;
}

void ChildProcess::stop() {
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

void ChildProcess::resume() {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

}  // namespace harness
