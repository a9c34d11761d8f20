// A command fed through its standard input, and a command that fails.
#include "platform/command_pipe.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace plat {
namespace {

TEST(CommandPipe, TextReachesTheCommandAndItsStatusCounts) {
  // The command ends with status 0 only when it read exactly the text written.
  const char* const expects_banner = "test \"$(cat)\" = '*** 58604    SN# B010123'";
  struct Case {
    const char* text;
    int closed;
  } cases[] = {{"*** 58604    SN# B010123\n", 0}, {"*** 58605    SN# B010123\n", -1}};
  for (const Case& c : cases) {
    std::FILE* p = open_command_pipe(expects_banner);
    ASSERT_NE(p, nullptr);
    std::fputs(c.text, p);
    EXPECT_EQ(close_command_pipe(p), c.closed) << c.text;
  }

  EXPECT_EQ(open_command_pipe(nullptr), nullptr);
  EXPECT_EQ(close_command_pipe(nullptr), -1);
}

}  // namespace
}  // namespace plat
