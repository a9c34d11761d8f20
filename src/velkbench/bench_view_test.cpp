#include "velkbench/bench_view.h"

#include <gtest/gtest.h>

namespace velkbench {
namespace {

plat::RawKey arrow(char a) {
  plat::RawKey k;
  k.arrow = a;
  return k;
}
plat::RawKey ch(int c) { return plat::RawKey{0, c}; }

// Drops trailing blanks so expected texts need no padding; for a blank row npos + 1 wraps to 0,
// which gives an empty string.
std::string row(const plat::ScreenImage& im, int r) {
  std::string s;
  for (const plat::Cell& c : im.cells[r]) s += c.ch;
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

const char kBench[] =
    "DMM -9.993000 V at the calibration voltage reference\n"
    "R330 0.007000 trimmer\n"
    "R333 -0.012000 trimmer\n"
    "SYNTH_FREQ 50000000 Hz\n";

TEST(ParseBench, NamesAndNumbersOfEachLine) {
  // Six lines give five entries, as the blank one is skipped; the second DMM line stays an entry
  // of its own.
  const std::vector<BenchLine> lines = parse_bench(std::string(kBench) + "\nDMM not connected\n");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].name, "DMM");
  EXPECT_EQ(lines[0].value, -9.993);
  EXPECT_EQ(lines[3].value, 5e7);
  EXPECT_EQ(lines[4].value, std::nullopt);  // "not" is no number
  EXPECT_EQ(lines[1].text, "R330 0.007000 trimmer");
}

TEST(BenchView, KeysChooseTurnStepAndSet) {
  BenchView v;
  v.load(kBench);
  struct Case {
    plat::RawKey key;
    std::optional<std::string> action;
    int chosen;
  };
  // R330's step goes from 0.001 to 0.01, then back through 0.001 to 0.0001. The typed keys make
  // 49, Backspace leaves 4, and the rest completes 48e6, which is sent as 48000000.
  const Case cases[] = {
      {arrow('U'), std::nullopt, 0},  // already at the top
      {arrow('D'), std::nullopt, 1},
      {arrow('L'), "R330 -0.001", 1},
      {ch('+'), std::nullopt, 1},
      {arrow('R'), "R330 0.01", 1},
      {ch('-'), std::nullopt, 1},
      {ch('-'), std::nullopt, 1},
      {arrow('R'), "R330 0.0001", 1},
      {arrow('D'), std::nullopt, 2},
      {arrow('R'), "R333 0.001", 2},  // each line keeps its own step
      {arrow('D'), std::nullopt, 3},
      {arrow('D'), std::nullopt, 3},  // already at the bottom
      {ch('s'), std::nullopt, 3},
      {ch('4'), std::nullopt, 3},
      {ch('9'), std::nullopt, 3},
      {ch(8), std::nullopt, 3},
      {ch('8'), std::nullopt, 3},
      {ch('e'), std::nullopt, 3},
      {ch('6'), std::nullopt, 3},
      {ch(10), "set SYNTH_FREQ 48000000", 3},
      {ch('s'), std::nullopt, 3},
      {ch('x'), std::nullopt, 3},
      {ch(10), std::nullopt, 3},  // not a number: nothing is sent
      {ch('s'), std::nullopt, 3},
      {ch('1'), std::nullopt, 3},
      {ch(27), std::nullopt, 3},  // Esc gives up
      {plat::RawKey{1, 0}, std::nullopt, 3},
  };
  int i = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(v.key(c.key), c.action) << "key " << i;
    EXPECT_EQ(v.chosen(), c.chosen) << "key " << i;
    ++i;
  }
  EXPECT_FALSE(v.quit());
  v.key(ch('q'));
  EXPECT_TRUE(v.quit());
}

TEST(BenchView, TheChosenLineFollowsItsNameAcrossReloads) {
  BenchView v;
  v.load(kBench);
  v.key(arrow('D'));
  v.key(arrow('D'));
  ASSERT_EQ(v.lines()[v.chosen()].name, "R333");
  // R333 moves from index 2 to 3, so a choice kept by index would land on R330.
  v.load("DMM 1 V\nNEW 2\nR330 0\nR333 0\n");
  EXPECT_EQ(v.lines()[v.chosen()].name, "R333");
  v.load("DMM 1 V\n");
  EXPECT_EQ(v.chosen(), 0);
  EXPECT_EQ(v.key(arrow('R')), "DMM 0.001");  // the unit decides what it takes
  BenchView empty;
  empty.load("");
  EXPECT_EQ(empty.key(arrow('R')), std::nullopt);
}

TEST(BenchView, TheScreen) {
  BenchView v;
  v.load(kBench);
  v.key(arrow('D'));
  v.note("sent: R330 -0.001");
  plat::ScreenImage im;
  v.render(im, "/tmp/dmm.txt");
  EXPECT_EQ(row(im, 0), " VELK BENCH  /tmp/dmm.txt");
  EXPECT_TRUE(im.cells[0][79].reverse);
  EXPECT_EQ(row(im, 2), "  DMM -9.993000 V at the calibration voltage reference       step 0.001");
  EXPECT_EQ(row(im, 3), "> R330 0.007000 trimmer                                      step 0.001");
  EXPECT_TRUE(im.cells[3][0].reverse);
  EXPECT_FALSE(im.cells[2][0].reverse);
  EXPECT_EQ(row(im, 21), "sent: R330 -0.001");
  EXPECT_EQ(im.cursor_row, 3);
  BenchView none;
  none.load("");
  none.render(im, "x");
  EXPECT_EQ(row(im, 2), "  waiting for the unit's bench (x)");
}

// A bench as the unit writes it: the DMM alone, then its groups, then what the screen names.
std::string grouped_bench(const std::string& screen) {
  std::string text =
      "DMM 1.000000 V at the calibration voltage reference\n[trimmers] the unit's trimmers\n";
  for (int i = 0; i < 6; ++i) text += "R" + std::to_string(330 + i) + " 0.000000 trimmer\n";
  text += "[trigger] trigger circuits\n";
  for (int i = 0; i < 12; ++i) text += "TRIG_" + std::to_string(i) + " 0 V\n";
  text +=
      "[display] display and CRT\nR183 0.000000 trimmer\nR184 0.000000 trimmer\n"
      "TRACE_SEP 0.050000 div trace separation at center screen, from the two stored "
      "curves, the trimmers R183 and R184 and the CRT's own\n";
  for (int i = 0; i < 12; ++i) text += "DISP_" + std::to_string(i) + " 0\n";
  return text + "[screen]" + screen + "\n";
}

std::string screen_text(const plat::ScreenImage& im) {
  std::string s;
  for (int r = 0; r < plat::kScreenRows; ++r) s += row(im, r) + "\n";
  return s;
}

TEST(BenchView, GroupsTheScreenNamesAndTheDmmStayInView) {
  BenchView v;
  v.load(grouped_bench(" R183 R184"));
  EXPECT_EQ(v.lines().size(), 34u);
  EXPECT_EQ(v.lines()[1].group, "[trimmers] the unit's trimmers");
  plat::ScreenImage im;
  v.render(im, "b");
  std::string text = screen_text(im);
  // The display's trimmers are named: their group is open, the others give way.
  EXPECT_NE(text.find("* R183 0.000000 trimmer"), std::string::npos) << text;
  EXPECT_NE(text.find("[trigger] trigger circuits  (12 lines)"), std::string::npos) << text;
  EXPECT_EQ(row(im, 2).substr(0, 6), "> DMM ");
  // A long line is cut at its column, its step still on the row.
  bool cut = false;
  for (int r = 0; r < plat::kScreenRows; ++r)
    cut = cut ||
          row(im, r) == "  TRACE_SEP 0.050000 div trace separation at center screen,~ step 0.001";
  EXPECT_TRUE(cut) << text;
  for (int r = 0; r < plat::kScreenRows; ++r) EXPECT_LE(row(im, r).size(), 80u);

  // Turning a line far down: the DMM stays on its row, the chosen line is in view.
  for (int i = 0; i < 33; ++i) v.key(arrow('D'));
  ASSERT_EQ(v.lines()[v.chosen()].name, "DISP_11");
  v.render(im, "b");
  text = screen_text(im);
  EXPECT_EQ(row(im, 2).substr(0, 6), "  DMM ") << text;
  EXPECT_NE(text.find("> DISP_11 0"), std::string::npos) << text;
  EXPECT_GE(im.cursor_row, 3);
  EXPECT_LE(im.cursor_row, 20);
  EXPECT_EQ(row(im, im.cursor_row).substr(0, 9), "> DISP_11");
}

// The bench file emptied (or rewritten in place, read half-way) while a value is typed:
// the prompt stays on its name, nothing is sent for a line the bench no longer shows.
TEST(BenchView, TheBenchEmptiedWhileAValueIsTyped) {
  BenchView v;
  v.load(kBench);
  v.key(arrow('D'));
  v.key(ch('s'));
  v.key(ch('1'));
  plat::ScreenImage im;
  for (const char* text : {"", "DMM 1", "\n\n", "R3"}) {
    v.load(text);
    v.render(im, "b");
    EXPECT_EQ(row(im, 21), "NEW VALUE OF R330: 1") << text;
    EXPECT_EQ(v.key(arrow('R')), std::nullopt);
  }
  v.load("DMM 1\n");
  EXPECT_EQ(v.key(ch(10)), std::nullopt);
  v.render(im, "b");
  EXPECT_EQ(row(im, 21), "R330 is not on the bench now: nothing sent");
  v.load(kBench);
  v.key(arrow('D'));  // back on R330
  v.key(ch('s'));
  v.key(ch('2'));
  EXPECT_EQ(v.key(ch(10)), "set R330 2");
  v.key(ch('s'));
  v.key(ch('q'));  // q quits even while a value is typed
  EXPECT_TRUE(v.quit());
}

// The DMM keeps its row wherever the bench puts it, under a header of its own too.
TEST(BenchView, TheDmmIsPinnedWhateverItsGroup) {
  BenchView v;
  v.load("[rack] the instruments\nRF 0 Hz\nDMM 2.5 V at the ACVS output\nTMG 0 s\n");
  v.key(arrow('D'));
  v.key(arrow('D'));
  ASSERT_EQ(v.lines()[v.chosen()].name, "TMG");
  plat::ScreenImage im;
  v.render(im, "b");
  EXPECT_EQ(row(im, 2).substr(0, 30), "  DMM 2.5 V at the ACVS output");
  EXPECT_EQ(row(im, 3), "  [rack] the instruments");
  EXPECT_EQ(row(im, 4).substr(0, 8), "  RF 0 H");
  EXPECT_EQ(row(im, 5).substr(0, 9), "> TMG 0 s");
}

TEST(BenchView, AProblemWithTheFileIsShown) {
  BenchView v;
  v.problem("/tmp/x: not a bench file: a FIFO, not a regular file");
  plat::ScreenImage im;
  v.render(im, "/tmp/x");
  EXPECT_EQ(row(im, 22), "/tmp/x: not a bench file: a FIFO, not a regular file");
  EXPECT_TRUE(im.cells[22][0].reverse);
}

}  // namespace
}  // namespace velkbench
