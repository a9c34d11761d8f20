// A program started by an end-to-end test with its standard output on a pipe that a
// thread reads all along (a full pipe would stop the program in the middle of a line),
// so the test can wait for its lines. Every wait is bounded by a time-out; the program
// is ended by its own pid when the object goes.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace harness {

class ChildProcess {
 public:
  // argv[0] is the program (searched on PATH). started() is false when it could not be
  // started.
  explicit ChildProcess(const std::vector<std::string>& argv);
  // SIGCONT and SIGTERM, then SIGKILL when it has not ended two seconds later.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // The next line it printed (without the line feed) that next_line has not returned
  // yet, waiting at most timeout_ms; false at the time-out or when its output ended.
  bool next_line(std::string& line, int timeout_ms = 5000);
  // Takes lines with next_line until one starts with prefix (or contains text); returns
  // it, or an empty text at the time-out.
  std::string wait_for(const std::string& prefix, int timeout_ms = 5000);
  std::string wait_containing(const std::string& text, int timeout_ms = 5000);

  // True once everything it printed so far holds what; false when its output ended
  // without it or timeout_ms passed.
  bool read_until(const std::string& what, int timeout_ms);
  // Everything it printed so far.
  std::string text() const;
  // Everything it printed, once it has closed its output (ended); what came by then at
  // the time-out.
  std::string rest(int timeout_ms = 150000);

  // The program falls silent (SIGSTOP) and comes back (SIGCONT).
  void stop();
  void resume();

 private:
  void read_all_along();

  pid_t pid_ = -1;
  int out_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;   // everything read so far
  size_t taken_ = 0;     // how much of it next_line has returned
  bool closed_ = false;  // the program closed its output
  bool quit_ = false;    // the reader is to stop
  std::thread reader_;
};

}  // namespace harness
