// A command fed through its standard input, and a command that fails.
#include "platform/command_pipe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace plat {
namespace {

TEST(CommandPipe, TextReachesTheCommandAndItsStatusCounts) {
  char tmpl[] = "/tmp/velk-pipe-XXXXXX";
  const int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::string command = std::string("cat > ") + tmpl;
  std::FILE* p = open_command_pipe(command.c_str());
  ASSERT_NE(p, nullptr);
  std::fputs("BANNER\n", p);
  EXPECT_EQ(close_command_pipe(p), 0);
  std::stringstream seen;
  seen << std::ifstream(tmpl).rdbuf();
  EXPECT_EQ(seen.str(), "BANNER\n");
  unlink(tmpl);

  std::FILE* failing = open_command_pipe("cat > /dev/null; exit 3");
  ASSERT_NE(failing, nullptr);
  EXPECT_EQ(close_command_pipe(failing), -1);

  EXPECT_EQ(open_command_pipe(nullptr), nullptr);
  EXPECT_EQ(close_command_pipe(nullptr), -1);
}

}  // namespace
}  // namespace plat
