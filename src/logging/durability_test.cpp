// A station killed with SIGKILL in the middle of a run leaves a data log whose lines are
// all complete records.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "logging/datalog.h"
#include "logging/log_fixture.h"

namespace {

// A forked child logs numbered steps without end and sends one byte through a pipe after step 200;
// the parent waits for it, kills the child and reads the log back. Both sides build the text with
// step_text, so a cut, lost or swapped record shows as a mismatch at its step.
class DurabilityTest : public LogFixture {};

std::string step_text(long n) {
  char text[128];
  std::snprintf(text, sizeof text, "P;%ld;%.3e;V;4.95;V;5.05;V;step %ld;misc;with;semicolons",
                n, 5.0 + n * 1e-3, n);
  return text;
}

// The child: one run whose steps never end, signalling the parent once some are written.
[[noreturn]] void write_forever(int ready_fd) {
  if (Logsh() != 0 || Logth("ENDLESS") != 0 || data_header("$Revision: 1.0 $") != 0) _exit(2);
  for (long n = 1;; ++n) {
    if (logdata(step_text(n).c_str(), "D") != 0) _exit(3);
    // Ends and reopens the test at every 25th step, so the log mixes TF and TH lines with the D
    // records.
    if (n % 25 == 0) {
      if (Logtf(1) != 0 || Logth("ENDLESS") != 0) _exit(4);
    }
    if (n == 200) {
      const char byte = 'r';
      if (write(ready_fd, &byte, 1) != 1) _exit(5);
    }
  }
}

TEST_F(DurabilityTest, KilledWriterLeavesOnlyWholeRecords) {
  set_ident("58604", "KILL1");
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // Pending stdio output would be copied into the child and could appear twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    write_forever(pipe_fds[1]);
  }
  // Only the child may hold the write end now: if it exits early, read returns 0 instead of
  // waiting for good.
  close(pipe_fds[1]);
  char byte = 0;
  ASSERT_EQ(read(pipe_fds[0], &byte, 1), 1) << "the writer stopped before 200 steps";
  close(pipe_fds[0]);
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  const std::string text = read_file("orbvelk/KILL1.DLF");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n') << "the last line is cut";
  std::istringstream lines(text);
  std::string line;
  long expected_step = 1;
  int headers = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("SH;", 0) == 0) {
      ++headers;
      EXPECT_EQ(line.substr(0, 36), "SH;58604;KILL1;58604.cal;2.0;CAL;1.7") << line;
    } else if (line.rfind("TH;", 0) == 0) {
      EXPECT_EQ(line, "TH;ENDLESS;12/22/26 132514");
    } else if (line.rfind("TF;", 0) == 0) {
      EXPECT_EQ(line, "TF;1:PASS;1.0;12/22/26 132514");
    } else {
      ASSERT_EQ(line, "D;" + step_text(expected_step));
      ++expected_step;
    }
  }
  EXPECT_EQ(headers, 1);
  // Step 200 was logged before the byte went out, so the count ends at 201 or more.
  EXPECT_GT(expected_step, 200);
}

}  // namespace
