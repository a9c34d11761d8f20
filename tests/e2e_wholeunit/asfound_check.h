// The as-found log of a whole unit's runs, read against the data log it lies beside:
// every line whole and of a known kind, each run's header tied to an SH line by its
// offset and date, each AF and AL tied to a TH line of the same test, and what each test
// found and left.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace asfound {

// What one test of a run wrote: its AF bodies (the ten step fields), its AL flags and
// bodies, and its D records in the as-found log's form.
struct TestRecords {
  std::string name;  // as its TH line names it
  std::vector<std::string> found;
  std::vector<std::string> left_flags;
  std::vector<std::string> left;
  std::vector<std::string> d;
};
struct Run {
  std::vector<std::string> standards;  // its SU lines without the offset
  std::vector<TestRecords> tests;
};

inline std::string text_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> split(const std::string& s, char by) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == by)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// A D record's step fields as the as-found log writes them: as they are, the tenth
// running to the end of the line.
inline std::string afl_form(const std::string& body) { return body; }

// The field i of a step body ("" when there is none).
inline std::string field(const std::string& body, size_t i) {
  const std::vector<std::string> f = split(body, ';');
  return i < f.size() ? f[i] : "";
}

// Reads both files; every tie that does not hold is a failure of the calling test.
inline std::vector<Run> read(const std::filesystem::path& dlf_path,
                             const std::filesystem::path& afl_path, const std::string& station,
                             const std::string& version) {
  struct Header {
    long offset;
    std::string date;
  };
  std::vector<Header> headers;
  std::vector<Run> runs;
  std::map<long, std::pair<size_t, size_t>> tests;  // TH offset: run, test
  const std::string dlf = text_of(dlf_path);
  for (size_t at = 0; at < dlf.size();) {
    size_t end = dlf.find('\n', at);
    if (end == std::string::npos) end = dlf.size();
    const std::string line = dlf.substr(at, end - at);
    if (line.rfind("SH;", 0) == 0) {
      headers.push_back({static_cast<long>(at), line.substr(line.find_last_of(';') + 1)});
      runs.emplace_back();
    } else if (line.rfind("TH;", 0) == 0 && !runs.empty()) {
      tests[static_cast<long>(at)] = {runs.size() - 1, runs.back().tests.size()};
      runs.back().tests.push_back({field(line, 1), {}, {}, {}, {}});
    } else if (line.rfind("D;", 0) == 0 && !runs.empty() && !runs.back().tests.empty()) {
      runs.back().tests.back().d.push_back(afl_form(line.substr(2)));
    }
    at = end + 1;
  }

  const std::string afl = text_of(afl_path);
  EXPECT_FALSE(afl.empty());
  if (!afl.empty()) {
    EXPECT_EQ(afl.back(), '\n') << "the last line is torn";
  }
  static const std::regex kLine("(RH|SU|AF|AL);[0-9]+;[^\\r\\n;]*(;[^\\r\\n;]*)*");
  size_t header = 0;
  long run_offset = -1;
  std::istringstream lines(afl);
  for (std::string line; std::getline(lines, line);) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(std::regex_match(line, kLine));
    const std::vector<std::string> f = split(line, ';');
    if (f.size() < 3) continue;
    const long offset = std::stol(f[1]);
    if (f[0] == "RH") {
      if (header >= headers.size()) {
        ADD_FAILURE() << "a run header without its SH line";
        return runs;
      }
      EXPECT_EQ(offset, headers[header].offset);
      EXPECT_EQ(f[2], headers[header].date);
      EXPECT_EQ(f.size(), 5u);
      if (f.size() == 5) {
        EXPECT_EQ(f[3], station);
        EXPECT_EQ(f[4], version);
      }
      run_offset = offset;
      ++header;
    } else if (f[0] == "SU") {
      EXPECT_EQ(offset, run_offset);
      if (header > 0) runs[header - 1].standards.push_back(line.substr(line.find(';', 3) + 1));
    } else {
      const auto t = tests.find(offset);
      if (t == tests.end() || t->second.first + 1 != header || f.size() < 4) {
        ADD_FAILURE() << "no TH line of this run at " << offset;
        continue;
      }
      TestRecords& r = runs[t->second.first].tests[t->second.second];
      EXPECT_EQ(f[2], r.name);
      const size_t body = line.find(';', line.find(';', 3) + 1) + 1;
      if (f[0] == "AF") {
        r.found.push_back(line.substr(body));
      } else {
        r.left_flags.push_back(f[3]);
        r.left.push_back(line.substr(body + 2));
      }
    }
  }
  EXPECT_EQ(header, headers.size()) << "runs without their header in the as-found log";
  return runs;
}

// The tests whose procedures adjust what they judge: each writes an AF and an AL for
// every quantity it adjusts, the others none.
inline const std::set<std::string>& adjusting() {
  static const std::set<std::string> names = {
      "A_D_GAIN_OFFSET", "ACVS_GAIN", "CAL_VOLTAGE_REF", "AUTOCAL_BRIGHT", "AUTOSET_BRIGHT",
      "CRT_VECTOR",      "VERT_GAIN", "GRAT_LIGHT",      "WRITING_RATE",   "CT_2NS_HO",
      "D1_D2_TRIG",      "M_D_RUNS",  "M_D_TRIG",        "EXT_CT",         "EXT_TRIG",
      "LINE_TRIG",       "HOR_GAIN",  "HOR_MAG_REG",     "SWEEP_GAIN",     "TIMING_5NS"};
  return names;
}

// What every run holds: one AL for each AF, in the same order and of the same step, its
// values a D record the test wrote; an AL left alone ("N") is its AF again, one adjusted
// ("A") within its limits. crt_vector writes no D record (its judgement is only in the
// as-found log); the timing calibrations log their verification as step 1 in the
// calibration's narrower window, and leave it in the check's step and window (step 3).
inline void expect_whole_pairs(const Run& run) {
  for (const TestRecords& t : run.tests) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.found.empty(), adjusting().count(t.name) == 0);
    ASSERT_EQ(t.left.size(), t.found.size());
    for (size_t i = 0; i < t.left.size(); ++i) {
      SCOPED_TRACE(t.left[i]);
      EXPECT_EQ(field(t.left[i], 1), field(t.found[i], 1));
      const bool verified = field(t.left[i], 3) == "ps" && t.left_flags[i] == "A";
      if (verified) {
        const auto v = std::find_if(t.d.begin(), t.d.end(), [&](const std::string& d) {
          return field(d, 1) == "1" && field(d, 2) == field(t.left[i], 2);
        });
        EXPECT_NE(v, t.d.end()) << "not the verification's value";
        for (size_t f : {3, 4, 5, 6, 7, 8}) EXPECT_EQ(field(t.left[i], f), field(t.found[i], f));
      } else if (t.name != "CRT_VECTOR") {
        EXPECT_NE(std::find(t.d.begin(), t.d.end(), t.left[i]), t.d.end()) << "not a D record";
      }
      if (t.left_flags[i] == "N") {
        EXPECT_EQ(t.left[i], t.found[i]);
      } else {
        EXPECT_EQ(t.left_flags[i], "A");
        EXPECT_EQ(field(t.left[i], 0), "P");
      }
    }
  }
}

// The number of a profile line "key = value".
inline double profile_number(const std::string& profile, const std::string& key) {
  const std::regex line("(^|\n)" + std::regex_replace(key, std::regex("\\."), "\\.") +
                        " = ([-0-9.e]+)");
  std::smatch m;
  // Only the families of the tests run are in the profile.
  if (!std::regex_search(profile, m, line)) return NAN;
  return std::stod(m[2]);
}
inline std::string formatted(const char* format, double v) {
  char text[160];
  std::snprintf(text, sizeof text, format, v);
  return text;
}
// What the tests find on the unit the profile describes, where its error is what they
// measure: the constants and trimmers as the profile sets them.
inline std::map<std::string, std::vector<std::string>> found_of(const std::string& p, bool m58605) {
  const auto n = [&](const char* key) { return profile_number(p, key); };
  const auto timing = [&](const char* key, double qc, const char* name) {
    const double e = n(key) * 1e12;
    char text[160];
    std::snprintf(text, sizeof text, "%c;3;%g;ps;%g;ps;%g;ps;%s;;", std::fabs(e) > qc ? 'F' : 'P',
                  e, -qc, qc, name);
    return std::string(text);
  };
  return {
      // R854 off by -4 mV leaves the 2.5 V step 4 mV short.
      {"ACVS_GAIN", {formatted("F;1;%f;V;-0.002;V;0.002;V;Info Only;;", -n("bench.R854"))}},
      // The reference's full scale with R330 and R333 off: -10 V and 9.9951 V when right.
      {"CAL_VOLTAGE_REF",
       {formatted("F;0;%.4f;V;-10.0050;V;-9.9950;V;INFO ONLY - (-) FULL SCALE;;",
                  -10 + n("bench.R330")),
        formatted("F;10;%.4f;V;9.9901;V;10.0001;V;INFO ONLY - (+) FULL SCALE;;",
                  9.9951 + n("bench.R333"))}},
      {"AUTOCAL_BRIGHT",
       {formatted("P;130;%f; ; ; ; ; ;Info Only - Calconstant;", n("calconst.130"))}},
      {"AUTOSET_BRIGHT",
       {formatted("P;337;%f;;;;;;Info Only - Calconstant 337;", n("calconst.337"))}},
      {"HOR_GAIN",
       {formatted("F;26;%.0f; ; ; ; ; ;INFO ONLY - CAL CONSTANT;", n("calconst.26")),
        formatted("F;27;%.0f; ; ; ; ; ;INFO ONLY - CAL CONSTANT;", n("calconst.27"))}},
      {"HOR_MAG_REG",
       {formatted("F;1;%.2f;div;-0.4;div;0.4;div;X10 Mag Registration;;", n("bench.mag_reg"))}},
      // The constants as whole ACVS counts.
      {"SWEEP_GAIN",
       {formatted("P;22;%f;;;;;;Info Only - X1 A Sweep calconstant;;",
                  std::trunc(n("calconst.22"))),
        formatted("P;23;%f;;;;;;Info Only - X10 A SWEEP calconstant;;",
                  std::trunc(n("calconst.23"))),
        formatted("P;24;%f;;;;;;Info Only - X10 B SWEEP calconstant;;",
                  std::trunc(n("calconst.24")))}},
      // The marks run fast by what constant 344 is short of the unit's timing.
      {"TIMING_5NS",
       {formatted("F;3;%.3f;%%;-0.875;%%;0.875;%%;timing check;",
                  n("bench.timing_5ns") - n("calconst.344"))}},
      // Stored vectors more than 0.2 division apart are out.
      {"CRT_VECTOR",
       {n("bench.crt_sep") > 0.2 ? "F;1;0;T/F; ; ; ; ;CRT VECTOR SEPARATION;"
                                 : "P;1;1;T/F; ; ; ; ;CRT VECTOR SEPARATION;"}},
      // Constant 21 away from what the slots want fails both.
      {"VERT_GAIN",
       {n("calconst.21") == n("bench.vg_left_code") ? "P;0;;;;;;; left channel PASSED;;"
                                                    : "F;0;;;;;;; left channel FAILED;;",
        n("calconst.21") == n("bench.vg_center_code") ? "P;1;;;;;;; center channel PASSED;;"
                                                      : "F;1;;;;;;; center channel FAILED;;"}},
      // The edge is visible from the unit's threshold on.
      {"WRITING_RATE",
       {formatted(n("calconst.138") >= n("bench.wr_threshold")
                      ? "P;138;%.0f;;0;;100;;Info Only - Calconstant 138;;"
                      : "F;138;%.0f;;0;;100;;Info Only - Calconstant 138;;",
                  n("calconst.138"))}},
      {"CT_2NS_HO", {timing("bench.tcal_332", m58605 ? 150 : 200, "2ns Holdoff")}},
      {"M_D_RUNS", {timing("bench.tcal_331", 500, "TIME M->D")}},
      {"M_D_TRIG", {timing("bench.tcal_330", 500, "TIME M->D")}},
      {"D1_D2_TRIG", {timing("bench.tcal_338", 500, "TIME D1->D2")}},
  };
}
inline const TestRecords* find(const Run& run, const std::string& name) {
  for (const TestRecords& t : run.tests)
    if (t.name == name) return &t;
  return nullptr;
}

}  // namespace asfound
