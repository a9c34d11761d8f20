/*
 * Checks the trace from its text format up to the file it writes. The format and splitting tests
 * run on plain values with made-up times, so they need neither a clock nor a DUT. The writer tests
 * drive a SerialTrace directly, first into a temporary file that is read back, then into targets
 * that refuse the open or the write. The times are passed in by hand, which makes the expected
 * lines exact except for the wall-clock part of the session line.
 */
#include "platform/serial_trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace plat {
namespace {

TEST(SerialTraceFormat, EscapesAndLines) {
  // The case with a null byte gives its length of 4, since a string made from the bare literal
  // would end at the first byte.
  const struct {
    std::string bytes;
    std::string text;
  } kCases[] = {
      {"DCL\r\n", "DCL\\r\\n"},
      {" STBYTE 65 ", " STBYTE 65 "},
      {"a\\b\tc", "a\\\\b\\tc"},
      {std::string("\x00\x7F\xFF\x1B", 4), "\\x00\\x7F\\xFF\\x1B"},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(trace_escape(c.bytes), c.text) << c.text;
  // The single digit 0 is padded with nine spaces and the seven digits of 1234567 with three, ten
  // columns in both.
  EXPECT_EQ(trace_line(0, kTraceSent, "init\\r\\n"), "         0 > init\\r\\n\n");
  EXPECT_EQ(trace_line(1234567, kTraceEvent, "BREAK on"), "   1234567 * BREAK on\n");
}

// Bytes fed as (ms, text) arrive in these pieces: after LF, before a byte following a
// lone CR, at a pause; a piece carries the time of its first byte.
TEST(SerialTracePieces, SplitAtLineEndsAndPauses) {
  using Feed = std::vector<std::pair<int64_t, std::string>>;
  using Pieces = std::vector<std::pair<int64_t, std::string>>;
  const struct {
    const char* name;
    Feed feed;
    // Time of the closing flush, which is not forced: "part" fed at 7 is still held at 56, one
    // millisecond short of the pause, so no piece is expected.
    int64_t end_ms;
    Pieces pieces;
  } kCases[] = {
      {"one line in parts", {{10, "STB"}, {12, "YTE 0\r"}, {13, "\n"}}, 13, {{10, "STBYTE 0\r\n"}}},
      {"two lines at once", {{5, "A\r\nB\r\n"}}, 5, {{5, "A\r\n"}, {5, "B\r\n"}}},
      {"lone CR ends a piece", {{1, "x\ry"}}, 1, {{1, "x\r"}}},
      {"pause ends a piece",
       {{0, "abc"}, {0 + kTracePauseMs, "d\n"}},
       100,
       {{0, "abc"}, {kTracePauseMs, "d\n"}}},
      {"quiet line flushed at the end",
       {{7, " STBYTE 65 "}},
       7 + kTracePauseMs,
       {{7, " STBYTE 65 "}}},
      {"no pause yet", {{7, "part"}}, 7 + kTracePauseMs - 1, {}},
  };
  for (const auto& c : kCases) {
    TracePieces p;
    Pieces got;
    const TracePieces::Emit emit = [&](int64_t ms, const std::string& s) {
      got.emplace_back(ms, s);
    };
    for (const auto& [ms, text] : c.feed)
      p.add(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), ms, emit);
    p.flush(c.end_ms, false, emit);
    EXPECT_EQ(got, c.pieces) << c.name;
  }
}

// Gives an empty string when the file cannot be opened, which then fails the caller's comparison.
std::string read_all(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The writer keeps the line's order: a held reply piece goes out before the next event
// or command, and the session line opens the file.
TEST(SerialTraceWriter, OrderAndSessionLine) {
  // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
  // characters.
  char dir[] = "/tmp/velk_sertrace_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/trace";
  {
    // The inner scope destroys the trace and closes its file before the file is read and removed.
    SerialTrace t;
    ASSERT_TRUE(t.open(path, "velktest", 100));
    const std::string srq = " STBYTE 65 ";
    // This piece has no line end, so it is held. The event one millisecond later is too early for
    // the pause and must force it out, still under its own time of 110.
    t.received(reinterpret_cast<const uint8_t*>(srq.data()), static_cast<int>(srq.size()), 110);
    t.event(111, "SRQ announcement");
    const std::string q = "STBYTE?\r\n";
    t.sent(reinterpret_cast<const uint8_t*>(q.data()), static_cast<int>(q.size()), 112);
    t.marker(120, "F1");
  }
  const std::string text = read_all(path);
  const std::string after_session = text.substr(text.find('\n') + 1);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // stops after the century, as the rest of the date changes from run to run.
  EXPECT_EQ(text.rfind("       100 # velktest session 20", 0), 0u) << text;
  EXPECT_EQ(after_session,
            "       110 <  STBYTE 65 \n"
            "       111 * SRQ announcement\n"
            "       112 > STBYTE?\\r\\n\n"
            "       120 # F1\n");
  unlink(path.c_str());
  rmdir(dir);
}

// A file that cannot be opened or written is reported once, and the trace goes off.
TEST(SerialTraceWriter, FailureReportedOnce) {
  int reports = 0;
  SerialTrace t;
  t.set_report([&](const std::string& m) {
    ++reports;
    EXPECT_NE(m.find("/nonexistent-dir/trace"), std::string::npos) << m;
  });
  EXPECT_FALSE(t.open("/nonexistent-dir/trace", "velktest", 0));
  EXPECT_FALSE(t.on());
  t.event(1, "BREAK on");
  // The second failed open must stay silent, so the count below is still 1.
  EXPECT_FALSE(t.open("/nonexistent-dir/trace", "velktest", 2));
  EXPECT_EQ(reports, 1);

  SerialTrace full;
  int full_reports = 0;
  full.set_report([&](const std::string&) { ++full_reports; });
  // Opening this device works but writing to it fails for lack of space; the check is left out on
  // hosts without it.
  if (access("/dev/full", W_OK) == 0) {
    // The session line already fails here and makes the one report. The two events then find the
    // trace off.
    full.open("/dev/full", "velktest", 0);
    full.event(1, "BREAK on");
    full.event(2, "BREAK off, held 200 ms (200 ms asked)");
    EXPECT_FALSE(full.on());
    EXPECT_EQ(full_reports, 1);
  }
}

}  // namespace
}  // namespace plat
