// Field splitting, cut copies, date-and-time printing and the -date argument.
#include "report/rpt_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/rpt_out.h"

namespace {

std::vector<std::string> split(std::string_view text, char sep, int max) {
  // Sized for the larger of the two field limits, so max must not exceed kRptStepFields. The
  // fields are copied to strings for comparison.
  std::string_view table[kRptStepFields];
  int n = split_fields(text, sep, table, max);
  return std::vector<std::string>(table, table + n);
}

// A field of blanks keeps one of them, a tab stops the trimming, and with max 3 the last field
// keeps its separators but still loses its trailing blanks.
TEST(SplitFields, SplitsTrimsAndKeepsFirstCharacter) {
  struct Case {
    const char* text;
    int max;
    std::vector<std::string> fields;
  } cases[] = {
      {"TH;FRNT_PNL_CAL;11/04/88 132520", 20, {"TH", "FRNT_PNL_CAL", "11/04/88 132520"}},
      {"", 20, {""}},
      {";", 20, {"", ""}},
      {"a  ;b ; ;  ", 20, {"a", "b", " ", " "}},
      {"x\t ;y", 20, {"x\t", "y"}},
      {"a;b;c;d", 3, {"a", "b", "c;d"}},
      {"a;b;c;d  ", 3, {"a", "b", "c;d"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.text, ';', c.max), c.fields) << c.text;
}

TEST(SplitFields, KeepsAtMostTwentyFields) {
  std::string line = "SH";
  for (int i = 1; i < 30; ++i) {
    line += ';';
    line += std::to_string(i);
  }
  // The line has 30 parts, "SH" and 1 to 29. Index 18 holds "18" because the tag takes index 0,
  // and the twentieth field swallows everything from "19" on.
  std::vector<std::string> f = split(line, ';', kRptFields);
  ASSERT_EQ(f.size(), 20u);
  EXPECT_EQ(f[18], "18");
  EXPECT_EQ(f[19].substr(0, 6), "19;20;");
}

TEST(CopyCut, KeepsOneLessThanTheDestination) {
  std::string d = "old";
  // A size of 8 keeps 7 characters, as if the last place were held for a terminator.
  copy_cut(d, "0123456789", 8);
  EXPECT_EQ(d, "0123456");
  copy_cut(d, "abc", 8);
  EXPECT_EQ(d, "abc");
  copy_cut(d, "", 8);
  EXPECT_EQ(d, "");
}

TEST(FormatDt, PrintsWhatTheTextHas) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"11/04/88 132514", "11/04/88 13:25:14"},
      {"11/04/88 1325149", "11/04/88 13:25:14"},
      {"12/22/126 14134", "12/22/126 14:13:4"},
      {"11/04/88 13", "11/04/88 13"},
      {"11/04/88 ", "11/04/88 "},
      {"11/04/88", "11/04/88"},
      {"", ""},
      {"11/04/88  132514", "11/04/88 "},
      {"11/04/88 1325 14", "11/04/88 13:25"},
  };
  for (const Case& c : cases) {
    // A new RptOut per case, so that captured() holds just this case's text. Two blanks in a row
    // give an empty time, and digits past the sixth are dropped.
    RptOut out;
    format_dt(out, c.in);
    out.flush();
    EXPECT_EQ(out.captured(), c.out) << c.in;
  }
}

TEST(NormaliseDate, PadsPartsAndRefusesOtherShapes) {
  struct Case {
    const char* arg;
    bool ok;
    const char* filter;
  } cases[] = {
      {"1/5/88", true, "01/05/88"},
      {"11/04/88", true, "11/04/88"},
      {"12/22/126", true, "12/22/126"},
      {"001/5/8", true, "001/05/08"},
      {"1/5", false, "keep"},
      {"1/5/88/1", false, "keep"},
      {"1//88", false, "keep"},
      {"", false, "keep"},
      {"880105", false, "keep"},
  };
  for (const Case& c : cases) {
    // A value no date can produce: finding it again after a refusal proves that the filter was not
    // written.
    std::string filter = "keep";
    EXPECT_EQ(normalise_date(c.arg, filter), c.ok) << c.arg;
    EXPECT_EQ(filter, c.filter) << c.arg;
  }
}

// The bars mark where each field ends. left pads to the width but lets a longer text through
// whole, while left_cut and right_cut also shorten it, keeping its beginning.
TEST(RptOut, PrintfShapes) {
  RptOut out;
  out.left("ab", 5);
  out.put('|');
  out.left("abcdefg", 5);
  out.put('|');
  out.left_cut("abcdefg", 5);
  out.put('|');
  out.right_cut("ab", 5);
  out.put('|');
  out.right_cut("1.2345678e-009", 12);
  out.flush();
  EXPECT_EQ(out.captured(), "ab   |abcdefg|abcde|   ab|1.2345678e-0");
}

TEST(RptOut, LongTextsPassThroughTheBuffer) {
  RptOut out;
  // Long texts between single characters show that nothing is lost or put out of order around
  // them.
  std::string big(200000, 'x');
  out.put("a");
  out.put(big);
  out.blanks(70000);
  out.put('b');
  out.flush();
  EXPECT_EQ(out.captured(), "a" + big + std::string(70000, ' ') + "b");
}

}  // namespace
