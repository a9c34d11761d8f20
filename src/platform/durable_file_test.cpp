// flush_to_disk on a file, a full device, a pipe and a stream whose flush already fails.
#include "platform/durable_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace plat {
namespace {

TEST(DurableFile, WrittenSyncedOrRefused) {
  char tmpl[] = "/tmp/velk-durable-XXXXXX";
  const int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  close(fd);
  std::FILE* file = std::fopen(tmpl, "a");
  ASSERT_NE(file, nullptr);
  std::fputs("SH;record\n", file);
  EXPECT_TRUE(flush_to_disk(file));
  std::stringstream seen;
  seen << std::ifstream(tmpl).rdbuf();
  EXPECT_EQ(seen.str(), "SH;record\n");
  std::fclose(file);
  unlink(tmpl);

  // A full device takes the open but not the data.
  std::FILE* full = std::fopen("/dev/full", "a");
  ASSERT_NE(full, nullptr);
  std::fputs("lost\n", full);
  EXPECT_FALSE(flush_to_disk(full));
  std::fclose(full);

  // A pipe cannot be synced; what reached it is written all the same.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::FILE* out = fdopen(fds[1], "w");
  ASSERT_NE(out, nullptr);
  std::fputs("to the pipe\n", out);
  EXPECT_TRUE(flush_to_disk(out));
  char buf[32] = {};
  EXPECT_EQ(read(fds[0], buf, sizeof buf - 1), 12);
  EXPECT_STREQ(buf, "to the pipe\n");
  std::fclose(out);
  close(fds[0]);

  EXPECT_FALSE(flush_to_disk(nullptr));
}

}  // namespace
}  // namespace plat
