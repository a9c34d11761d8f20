// Limits and spec-number files: parsing, lookup, caching per model and the revision.
#include "logging/limits.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <vector>

#include "config/config.h"
#include "logging/datalog.h"
#include "logging/files.h"
#include "logging/log_fixture.h"
#include "ui/errors.h"

namespace {

class LimitsTest : public LogFixture {
 protected:
  // The current error names a file: the whole text when it fits the error line, else
  // with the path shortened from the left; it ends with the path's tail and the reason.
  static void expect_names(const std::string& prefix, const std::string& path,
                           const std::string& reason) {
    const std::string text = error_text();
    const std::string whole = prefix + path + reason;
    if (whole.size() <= 76) {
      EXPECT_EQ(text, whole);
      return;
    }
    EXPECT_EQ(text.size(), 76u) << text;
    EXPECT_EQ(text.rfind(prefix + "...", 0), 0u) << text;
    EXPECT_EQ(whole.substr(whole.size() - (76 - prefix.size() - 3)), text.substr(prefix.size() + 3))
        << text;
  }
  // Looks a pair up; returns -1 or 0 and the pair.
  int16_t lookup(const char* base, const char* spec, const char* type, float& lo, float& hi) {
    return eis_limits(base, spec, type, lo, hi);
  }
};

TEST_F(LimitsTest, PairsBySpecTypeLetter) {
  write_file("orbvelk/TST.EIS", "# limits\n\nh_dly_1 1.0 2.0 3.0 4.0 5.0 6.0\n");
  struct Case {
    const char* type;
    // The pair expected from the line above: "CAL", "cal" and "C" all choose the first two
    // numbers, 1 and 2, "q" the middle two, 3 and 4, and "audit" the last two, 5 and 6.
    float lo, hi;
  } cases[] = {{"CAL", 1, 2}, {"cal", 1, 2}, {"C", 1, 2}, {"QC", 3, 4}, {"q", 3, 4},
               {"AUDIT", 5, 6}, {"audit", 5, 6}};
  for (const Case& c : cases) {
    // Values that occur nowhere in the file, so a lookup that answers 0 without storing its pair
    // is noticed.
    float lo = -1, hi = -1;
    ASSERT_EQ(lookup("TST", "h_dly_1", c.type, lo, hi), 0) << c.type;
    EXPECT_EQ(lo, c.lo) << c.type;
    EXPECT_EQ(hi, c.hi) << c.type;
  }
  // An empty type has no first letter to match, and "BAD" shows that an A further on does not
  // count.
  for (const char* bad : {"X", "", "BAD"}) {
    // A refused type must leave the caller's pair as it was; -7 would be overwritten by any store.
    float lo = -7, hi = -7;
    EXPECT_EQ(lookup("TST", "h_dly_1", bad, lo, hi), -1) << bad;
    EXPECT_EQ(get_error_number(), 99);
    EXPECT_EQ(lo, -7);
    EXPECT_EQ(hi, -7);
  }
}

TEST_F(LimitsTest, MalformedLinesAreSkippedAndTheLaterLineWins) {
  // "five" is one number short and "words" has six words that are not numbers, so neither gives a
  // record. The tab-separated line ends in CR LF, and the last line has no newline at all, yet
  // both must parse.
  write_file("orbvelk/TST.EIS",
             "five 1 2 3 4 5\n"
             "words a b c d e f\n"
             "dup 1 1 1 1 1 1\n"
             "  \n"
             "#comment 9 9 9 9 9 9\n"
             "dup 2 2 2 2 2 2\n"
             "tabbed\t1e-9\t2e-9 3 4 5 6\r\n"
             "last 7 8 9 10 11 12");
  float lo = 0, hi = 0;
  // "1" occurs in the file only as a limit, so finding it would mean that a word other than the
  // first was taken as the spec number.
  for (const char* missing : {"five", "words", "#comment", "1"}) {
    EXPECT_EQ(lookup("TST", missing, "CAL", lo, hi), -1) << missing;
    EXPECT_EQ(get_error_number(), 98);
  }
  ASSERT_EQ(lookup("TST", "dup", "CAL", lo, hi), 0);
  EXPECT_EQ(lo, 2);
  ASSERT_EQ(lookup("TST", "tabbed", "CAL", lo, hi), 0);
  // 1e-9 has no exact binary form, so this pair is compared with a tolerance; the small whole
  // numbers elsewhere are exact in a float and can be compared directly.
  EXPECT_FLOAT_EQ(lo, 1e-9f);
  EXPECT_FLOAT_EQ(hi, 2e-9f);
  ASSERT_EQ(lookup("TST", "last", "AUDIT", lo, hi), 0);
  EXPECT_EQ(hi, 12);
  // Spec numbers compare exactly.
  EXPECT_EQ(lookup("TST", "DUP", "CAL", lo, hi), -1);
}

TEST_F(LimitsTest, LongLinesAreReadInPieces) {
  // The comment's continuation beyond 99 characters is read as a line of its own.
  const std::string comment = "#" + std::string(98, '-');
  // Cut after 99 characters, this word leaves 99 letters without numbers in the first piece and 51
  // letters before the numbers in the second, so no piece holds the whole word as its spec number.
  const std::string word(150, 'w');
  write_file("orbvelk/TST.EIS", comment + "piece 1 2 3 4 5 6\n" + word + " 1 2 3 4 5 6\n" +
                                    "after 3 3 3 3 3 3\n");
  float lo = 0, hi = 0;
  ASSERT_EQ(lookup("TST", "piece", "QC", lo, hi), 0);
  EXPECT_EQ(lo, 3);
  EXPECT_EQ(lookup("TST", word.c_str(), "CAL", lo, hi), -1);
  // The over-long line must not upset the reading of the line that follows it.
  ASSERT_EQ(lookup("TST", "after", "CAL", lo, hi), 0);
  EXPECT_EQ(lo, 3);
}

TEST_F(LimitsTest, MissingFileFailsAndIsTriedAgain) {
  float lo = 0, hi = 0;
  EXPECT_EQ(lookup("NOPE", "x", "CAL", lo, hi), -1);
  EXPECT_EQ(error_text(), "EIS ERROR-> NO NOPE.EIS IN " + at("orbvelk/"));
  write_file("orbvelk/NOPE.EIS", "x 1 2 3 4 5 6\n");
  EXPECT_EQ(lookup("NOPE", "x", "CAL", lo, hi), 0);
  EXPECT_EQ(hi, 2);
}

TEST_F(LimitsTest, CacheIsKeptUntilTheModelChanges) {
  write_file("orbvelk/AAA.EIS", "s 1 1 1 1 1 1\n");
  write_file("orbvelk/BBB.EIS", "s 5 5 5 5 5 5\n");
  float lo = 0, hi = 0;
  ASSERT_EQ(lookup("AAA", "s", "CAL", lo, hi), 0);
  EXPECT_EQ(lo, 1);
  // The model is still AAA, so the new contents stay unseen and the next lookup answers 1 from
  // memory.
  write_file("orbvelk/AAA.EIS", "s 2 2 2 2 2 2\n");
  ASSERT_EQ(lookup("AAA", "s", "CAL", lo, hi), 0);
  EXPECT_EQ(lo, 1) << "an edited file is seen only after a model change";
  // Looking up BBB displaces AAA from the cache, which holds one model at a time. The return to
  // AAA therefore reads the edited file and gives 2.
  ASSERT_EQ(lookup("BBB", "s", "CAL", lo, hi), 0);
  EXPECT_EQ(lo, 5);
  ASSERT_EQ(lookup("AAA", "s", "CAL", lo, hi), 0);
  EXPECT_EQ(lo, 2);
  // The base name compares case-sensitively, the file name is found in any case.
  write_file("orbvelk/aaa.eis", "s 3 3 3 3 3 3\n");
  // With the upper-case file gone, only aaa.eis can be opened. The cache still holds AAA with the
  // value 2, so a comparison that ignored case would answer 2 here instead of 3.
  std::filesystem::remove(at("orbvelk/AAA.EIS"));
  ASSERT_EQ(lookup("aaa", "s", "CAL", lo, hi), 0);
  EXPECT_EQ(lo, 3);
}

TEST_F(LimitsTest, RecordFillsAllPairs) {
  write_file("orbvelk/TST.EIS", "h_dly_1 1 2 3 4 5 6\n");
  SpecRecord r;
  // The spec number is the only field that has to be set beforehand; eis_record finds the line by
  // it and fills the six limits.
  std::strcpy(r.spec, "h_dly_1");
  ASSERT_EQ(eis_record("TST", r), 0);
  EXPECT_EQ(r.cal_lo, 1);
  EXPECT_EQ(r.qc_hi, 4);
  EXPECT_EQ(r.audit_hi, 6);
}

class NumListTest : public LimitsTest {
 protected:
  // The base SetUp comes first because it resets the run identity; an instrument set before it
  // would be lost, and num_list takes its file name from there.
  void SetUp() override {
    LimitsTest::SetUp();
    log_ident().instrument = "TST";
  }
  // Four slots: enough for three values with one left over to be emptied, and one too few for the
  // list of five.
  char slots[4][kSpecSlot] = {};
};

TEST_F(NumListTest, ValuesInOrderCutTo19) {
  // The first line names h_delta_delay inside a comment, and "rep" stands twice, so both a comment
  // read as data and two lines merged into one list would show in the counts.
  write_file("orbvelk/TST.NUM",
             "# comment h_delta_delay 9\n"
             "h_delta_delay 101 102 103\n"
             "\t \r\n"
             "long 1234567890123456789012345\n"
             "tabs\t\ta\tb\r\n"
             "bare\n"
             "rep 1\n"
             "rep 2 2\n");
  int count = -1;
  ASSERT_EQ(num_list("h_delta_delay", slots, 4, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_STREQ(slots[0], "101");
  EXPECT_STREQ(slots[1], "102");
  EXPECT_STREQ(slots[2], "103");
  EXPECT_STREQ(slots[3], "");
  ASSERT_EQ(num_list("long", slots, 4), 0);
  // The value has 25 digits; 19 are kept, which leaves the twentieth byte of the slot for the
  // terminator.
  EXPECT_STREQ(slots[0], "1234567890123456789");
  ASSERT_EQ(num_list("tabs", slots, 4, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(slots[1], "b");
  // A key without values counts as found: the answer is 0 with a count of 0, unlike a missing key,
  // which fails with 96.
  ASSERT_EQ(num_list("bare", slots, 4, &count), 0);
  EXPECT_EQ(count, 0);
  // The later line replaces the earlier one, giving 2 values; joining them would give 3.
  ASSERT_EQ(num_list("rep", slots, 4, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(num_list("#", slots, 4), -1);
  EXPECT_EQ(num_list("missing", slots, 4), -1);
  EXPECT_EQ(get_error_number(), 96);
}

TEST_F(NumListTest, MoreValuesThanSlotsIsRefused) {
  write_file("orbvelk/TST.NUM", "k a b c d e\n");
  // The marker shows that the size is checked before anything is stored: after the refusal the
  // first slot still reads "keep".
  strcpy(slots[0], "keep");
  EXPECT_EQ(num_list("k", slots, 4), -1);
  EXPECT_EQ(error_text(), "EIS ERROR-> TOO MANY SPEC NUMBERS FOR TESTNAME");
  EXPECT_STREQ(slots[0], "keep");
  // Five records for five values: an exact fit is accepted, and the last value lands in the last
  // record.
  SpecRecord records[5];
  ASSERT_EQ(num_list("k", records, 5), 0);
  EXPECT_STREQ(records[4].spec, "e");
}

TEST_F(NumListTest, ReloadsWhenTheInstrumentChanges) {
  write_file("orbvelk/TST.NUM", "k one\n");
  write_file("orbvelk/OTHER.NUM", "k two\n");
  ASSERT_EQ(num_list("k", slots, 4), 0);
  EXPECT_STREQ(slots[0], "one");
  log_ident().instrument = "OTHER";
  ASSERT_EQ(num_list("k", slots, 4), 0);
  EXPECT_STREQ(slots[0], "two");
  log_ident().instrument = "NONE";
  EXPECT_EQ(num_list("k", slots, 4), -1);
  EXPECT_EQ(error_text(), "EIS ERROR-> NO NONE.NUM IN " + at("orbvelk/"));
  log_ident().instrument = "TST";
  ASSERT_EQ(num_list("k", slots, 4), 0);
  EXPECT_STREQ(slots[0], "one");
}

// The revision is the second word after "$Header: ", so "x$Header: a b $Header: c d" skips the
// path a and gives b from the first header. The blank after the colon is required. Semicolons and
// control bytes are dropped from within the word, so "1.7;evil;x" becomes "1.7evilx", and a word
// with nothing left after that counts as no revision.
TEST(RcsRevision, WordAfterThePath) {
  struct Case {
    const char* line;
    const char* revision;  // nullptr: none
  } cases[] = {
      {"# $Header: 58604.EIS,v 1.7 88/10/01 10:00:00 someone Exp $\n", "1.7"},
      {"$Header: p,v 1.91\n", "1.91"},
      {"$Header: p,v 2.3", "2.3"},
      {"x$Header: a b $Header: c d\n", "b"},
      {"$Header: nopath\n", nullptr},
      {"$Header:  \n", nullptr},
      {"$Header:x 1.2\n", nullptr},
      {"Header: p 1.2\n", nullptr},
      {"", nullptr},
      // The word goes into the SH record: no field separator, no control bytes.
      {"$Header: p,v 1.7;evil;x 88/10/01\n", "1.7evilx"},
      {"$Header: p,v 1.\x1b[2J8\a\n", "1.[2J8"},
      {"$Header: p,v \x7f\xe9;\n", nullptr},
  };
  for (const Case& c : cases) {
    // Each answer is checked before the next call, because the returned text lives in a static
    // buffer.
    const char* rev = rcs_revision(c.line);
    if (c.revision == nullptr) {
      EXPECT_EQ(rev, nullptr) << c.line;
    } else {
      ASSERT_NE(rev, nullptr) << c.line;
      EXPECT_STREQ(rev, c.revision) << c.line;
    }
  }
}

TEST_F(LimitsTest, RevisionFromTheFirstHeaderLine) {
  log_ident().instrument = "TST";
  write_file("orbvelk/TST.EIS",
             "s 1 2 3 4 5 6\n# $Header: TST.EIS,v 1.7 88/10/01 10:00:00 someone Exp $\n"
             "# $Header: TST.EIS,v 9.9 88/10/01 10:00:00 someone Exp $\n");
  ASSERT_EQ(get_rcs(), 0);
  EXPECT_EQ(*log_ident().eis_rev, "1.7");

  write_file("orbvelk/TST.EIS", "s 1 2 3 4 5 6\n");
  EXPECT_EQ(get_rcs(), -1);
  EXPECT_EQ(error_text(), "LOG ERROR-> CAN'T FIND EIS RCS REVISION NUMBER");
  EXPECT_FALSE(log_ident().eis_rev.has_value());
  float lo = 0, hi = 0;
  EXPECT_EQ(eis_limits("TST", "s", "CAL", lo, hi), 0) << "its limits can still be read";

  // A file that is not there is named, with the places it was looked for.
  log_ident().instrument = "NONE";
  EXPECT_EQ(get_rcs(), -1);
  EXPECT_EQ(error_text(), "LOG ERROR-> NO NONE.EIS IN " + at("orbvelk/"));
}

// A limits or spec-number file that is a FIFO, a link to a device or far too large is
// refused at once: the run start used to hang on the FIFO past F1 and SIGHUP.
TEST_F(LimitsTest, FilesThatNeverEndOrNeverOpenAreRefused) {
  log_ident().instrument = "TST";
  ASSERT_EQ(::mkfifo(at("orbvelk/TST.EIS").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/zero", at("orbvelk/TST.NUM"));
  // Each says what is wrong with which file.
  EXPECT_EQ(get_rcs(), -1);
  expect_names("LOG ERROR-> ", at("orbvelk/TST.EIS"), ": A FIFO, NOT A REGULAR FILE");
  float lo = 0, hi = 0;
  EXPECT_EQ(eis_limits("TST", "s", "CAL", lo, hi), -1);
  expect_names("EIS ERROR-> ", at("orbvelk/TST.EIS"), ": A FIFO, NOT A REGULAR FILE");
  char slots[4][kSpecSlot];
  EXPECT_EQ(num_list("TST_key", slots, 4), -1);
  expect_names("EIS ERROR-> ", at("orbvelk/TST.NUM"), ": A DEVICE, NOT A REGULAR FILE");
  std::filesystem::remove(at("orbvelk/TST.EIS"));
  write_file("orbvelk/TST.EIS", "# $Header: TST.EIS,v 1.7 x $\n");
  std::filesystem::resize_file(at("orbvelk/TST.EIS"), 1L << 30);  // sparse
  EXPECT_EQ(get_rcs(), -1);
  expect_names("LOG ERROR-> ", at("orbvelk/TST.EIS"), ": OVER 1 MB, TOO LARGE FOR A STATION FILE");
}

// An empty station root reads the shipped files; a station's own copy (VELKFILES, then
// \orbvelk\) wins over them, and a file found nowhere names every place looked in.
TEST_F(LimitsTest, ShippedFilesAreTheLastPlace) {
  const std::string shipped = at("usr/share/velk/station");
  write_file("usr/share/velk/station/SHP.EIS", "# $Header: SHP.EIS,v 3.1 x $\ns 1 2 3 4 5 6\n");
  files_set_shipped_dir(shipped);
  log_ident().instrument = "SHP";
  ASSERT_EQ(get_rcs(), 0);
  EXPECT_EQ(*log_ident().eis_rev, "3.1");
  float lo = 0, hi = 0;
  ASSERT_EQ(lookup("SHP", "s", "QC", lo, hi), 0);
  EXPECT_EQ(lo, 3);

  write_file("orbvelk/shp.eis", "# $Header: SHP.EIS,v 3.2 x $\n");
  ASSERT_EQ(get_rcs(), 0);
  EXPECT_EQ(*log_ident().eis_rev, "3.2") << "the station's own copy first";

  // Not found: every place in the order looked in, shortened from the left to fit.
  station_config().has_files_dir = true;
  station_config().files_dir = "\\lab";
  log_ident().instrument = "NONE";
  EXPECT_EQ(get_rcs(), -1);
  std::string text = error_text();
  EXPECT_LE(text.size(), 76u) << text;
  EXPECT_EQ(text.rfind("LOG ERROR-> NO NONE.EIS IN ", 0), 0u) << text;
  const size_t lab = text.find("/lab/, "), home = text.find("/orbvelk/ OR ");
  EXPECT_TRUE(lab != std::string::npos && home != std::string::npos && lab < home) << text;
  EXPECT_EQ(text.substr(text.size() - 9), "/station/") << text;

  // A short root shows each place whole.
  setenv("VELKROOT", "/", 1);
  station_config().has_files_dir = false;
  files_set_shipped_dir("/nonexistent/station");
  EXPECT_EQ(get_rcs(), -1);
  EXPECT_EQ(error_text(), "LOG ERROR-> NO NONE.EIS IN /orbvelk/ OR /nonexistent/station/");
}

// The shipped station files: every key the test procedures look up resolves, and every
// spec number named has its limits (the sweep areas and classes in the 58604 file).
TEST_F(LimitsTest, ShippedStationFilesResolveEveryKey) {
  struct Key {
    const char* key;
    // The exact number of values expected, or -1 for an area list, whose length is left open and
    // whose last entry is checked instead.
    int values;
    bool sweep;  // limits read from 58604.EIS whatever the model
  } keys[] = {{"ct_2ns_ho", 1, false},        {"m_d_runs", 1, false},
              {"m_d_trig", 1, false},         {"d1_d2_trig", 1, false},
              {"probe_skew_adj_rng", 1, false}, {"sweep_timing_acc", -1, true},
              {"h_sweeps_CON_x1", 6, true},   {"delta_delay_acc", -1, false},
              {"h_delta_delay", 3, false},    {"holdoff_by_events", 2, false}};
  for (const char* model : {"58604", "58605", "58604A", "58605A"}) {
    log_ident().instrument = model;
    ASSERT_EQ(get_rcs(), 0) << model;
    // The fifth character tells the two limits files apart: '4' in 58604 and 58604A expects 1.7,
    // '5' in 58605 and 58605A expects 1.5.
    EXPECT_EQ(*log_ident().eis_rev, model[4] == '4' ? "1.7" : "1.5") << model;
    for (const Key& k : keys) {
      SpecRecord records[40];
      int count = 0;
      ASSERT_EQ(num_list(k.key, records, 40, &count), 0) << model << " " << k.key;
      if (k.values > 0) {
        EXPECT_EQ(count, k.values) << model << " " << k.key;
      } else {
        EXPECT_STREQ(records[count - 1].spec, "end") << "the area list ends with end";
      }
      for (int i = 0; i < count; ++i) {
        // "end" only closes an area list and has no limits line, so looking it up would fail.
        if (std::strcmp(records[i].spec, "end") == 0) continue;
        EXPECT_EQ(eis_record(k.sweep ? "58604" : model, records[i]), 0)
            << model << " " << k.key << " " << records[i].spec;
      }
    }
  }
  float lo = 0, hi = 0;
  ASSERT_EQ(eis_limits("58604", "one_start_off", "CAL", lo, hi), 0);
  EXPECT_EQ(static_cast<int>(hi), 1160);
}

}  // namespace

namespace {

// Random bytes, NULs, over-long words and lines, numbers out of range: lookups answer 0 or
// -1 and never read or write past a buffer (the sanitizer build checks the latter); a
// well-formed last line is still found.
TEST_F(LimitsTest, GarbageFilesNeverBreakTheLookups) {
  // A fixed seed makes every run build the same files, so a failure reported for a round can be
  // repeated.
  std::mt19937 random(1988);
  // The NUL piece is built by length because a plain "\0" literal would become an empty string.
  // The 300 letters exceed both a line piece and a spec slot.
  const std::string pieces[] = {"#", "\n", "\r\n", " ", "\t", std::string(1, '\0'), ";",
                                "1e999", "-", "nan", "$Header: ", std::string(300, 'w'),
                                "h_delta_delay", "1.5", "end"};
  for (int round = 0; round < 60; ++round) {
    std::string text;
    const int parts = static_cast<int>(random() % 400);
    for (int i = 0; i < parts; ++i) {
      if (random() % 3 == 0) {
        text += static_cast<char>(random() % 256);
      } else {
        text += pieces[random() % std::size(pieces)];
      }
    }
    // The leading newline ends whatever garbage line came before, so "good" starts a line of its
    // own.
    text += "\ngood 1 2 3 4 5 6\n";
    write_file("orbvelk/GRB.EIS", text);
    write_file("orbvelk/GRB.NUM", text);
    // Each round reuses the name GRB, so without emptying both caches the later rounds would be
    // answered from the first file.
    eis_free();
    num_free();
    float lo = 0, hi = 0;
    ASSERT_EQ(eis_limits("GRB", "good", "AUDIT", lo, hi), 0) << "round " << round;
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(hi, 6);
    log_ident().instrument = "GRB";
    char slots[6][kSpecSlot];
    int count = 0;
    ASSERT_EQ(num_list("good", slots, 6, &count), 0) << "round " << round;
    EXPECT_EQ(count, 6);
    EXPECT_STREQ(slots[5], "6");
    // The garbage may or may not form a usable line for this key, so either answer is accepted;
    // the call only has to return normally.
    const int16_t listed = num_list("h_delta_delay", slots, 6, &count);
    EXPECT_TRUE(listed == 0 || listed == -1);
    const int16_t rcs = get_rcs();
    EXPECT_TRUE(rcs == 0 || rcs == -1);
  }
}

}  // namespace
