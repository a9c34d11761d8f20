// Line reading: line ends, the last line, overlong lines, NUL bytes, small buffers.
#include "report/rpt_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Hands out at most `chunk` bytes per read, to cross buffer refills at odd places.
class TrickleSource : public RptSource {
 public:
  TrickleSource(std::string_view data, std::size_t chunk) : data_(data), chunk_(chunk) {}
  std::size_t read(char* p, std::size_t n) override {
    // Copies nothing once the data is used up, and that 0 is the reader's sign of the end.
    std::size_t k = data_.copy(p, std::min(n, chunk_));
    data_.remove_prefix(k);
    return k;
  }

 private:
  std::string_view data_;
  std::size_t chunk_;
};

// Copies each line, since the reader's view is valid only until the next call.
std::vector<std::string> lines_of(std::string_view data, std::size_t chunk, std::size_t buffer) {
  TrickleSource src(data, chunk);
  RptLineReader reader(src, buffer);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.read_line(line)) lines.emplace_back(line);
  return lines;
}

using Lines = std::vector<std::string>;

// A CR is dropped only right before an LF, so "a\rb" and a final "a\r" keep theirs. The NUL case
// passes its length, 13, because a plain literal would stop at the NUL.
TEST(RptLineReader, LineEndsAndLastLine) {
  struct Case {
    std::string data;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"SH;a\nSF;b\n", {"SH;a", "SF;b"}},
      {"SH;a\r\nSF;b\r\n", {"SH;a", "SF;b"}},
      {"SF;1:PASS;11/04/88 132700", {"SF;1:PASS;11/04/88 132700"}},
      {"a\nb", {"a", "b"}},
      {"a\rb\n", {"a\rb"}},
      {"a\r", {"a\r"}},
      {"a\n\n\nb\n", {"a", "", "", "b"}},
      {std::string("D;P\0xyz\nTH;t\n", 13), {"D;P", "TH;t"}},
  };
  for (const Case& c : cases) {
    // One byte per read makes CR and LF arrive in separate refills.
    for (std::size_t chunk : {1u, 3u, 1000000u}) {
      EXPECT_EQ(lines_of(c.data, chunk, 4096), c.lines) << c.data << " chunk " << chunk;
    }
  }
}

// The lengths lie around the 999 kept characters and the 4096-byte buffer. Read bytewise, 999
// characters plus a CR make 1000 and still wait for the LF, while 1001 without an LF take the
// overlong path. The TF line shows that reading resumes right after the dropped rest.
TEST(RptLineReader, OverlongLinesKeepTheirHead) {
  for (std::size_t len : {998u, 999u, 1000u, 1001u, 4000u, 5000u, 100000u}) {
    std::string head(len, 'x');
    // Letters varied at every seventh place make a shifted or wrongly joined head show up.
    for (std::size_t i = 0; i < len; i += 7) head[i] = static_cast<char>('a' + i % 26);
    for (const char* end : {"\n", "\r\n", ""}) {
      std::string data = "D;P\n" + head + end + (*end ? "TF;1:PASS\n" : "");
      Lines want{"D;P", head.substr(0, std::min<std::size_t>(len, kRptMaxLine))};
      if (*end) want.push_back("TF;1:PASS");
      for (std::size_t chunk : {1u, 999u, 4096u, 1u << 20}) {
        EXPECT_EQ(lines_of(data, chunk, 4096), want) << len << " chunk " << chunk;
      }
    }
  }
}

TEST(RptLineReader, ManyLinesAcrossRefills) {
  std::string data;
  Lines want;
  for (int i = 0; i < 5000; ++i) {
    std::string line = "D;P;" + std::to_string(i) + std::string(i % 300, 'y');
    want.push_back(line);
    data += line + (i % 2 ? "\r\n" : "\n");
  }
  EXPECT_EQ(lines_of(data, 777, 4096), want);
  // The data is under 1 << 20 bytes, so here one read brings it all, while the call above refills
  // a small buffer many times.
  EXPECT_EQ(lines_of(data, 1 << 20, 1 << 20), want);
}

}  // namespace
