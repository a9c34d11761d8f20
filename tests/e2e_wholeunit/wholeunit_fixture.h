// A whole unit through velktest: the scripted operator's answers to every test of a run
// (one function per procedure, each reading the simulated bench and acting on it as the
// procedure's screens ask, in the family's header <family>_operator.h), runs repeated on
// the same unit, the data log checked.
//
// A family's header gives a Family: its steps (one per table entry: the operator's
// answers to every screen of that test, returning the records the test must write), the
// profile lines of a unit out of adjustment in what its tests adjust (the unit keeps its
// trimmers where the operator left them, beside its memory).
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <iterator>
#include <cstdlib>
#include <functional>
#include <map>

#include "e2e_procedures/procedures_fixture.h"
#include "e2e_wholeunit/asfound_check.h"
#include "e2e_wholeunit/certificate_check.h"
#include "report/run_velkrpt.h"

// Which run of the list this is on the unit: the first, on the unit as it came (out of
// adjustment: every test that adjusts must find something to adjust), or a later one on
// the unit as the first left it (every test passes without any adjustment).
enum class Pass { kAsFound, kAsLeft };

// The unit on the bench.
struct Unit {
  std::string model;  // 58604, 58604A, 58605 or 58605A
  bool m58605() const { return model.rfind("58605", 0) == 0; }
};

class WholeUnitE2E;

// One table entry of the list: the operator's answers to every screen of the test, and
// the records it must write (TH, every D, TF; dates as "@").
struct Step {
  std::string name;  // the table entry, e.g. "a_d_gain_offset"
  std::function<std::vector<std::string>(WholeUnitE2E&, const Unit&, Pass)> operate;
  // Whether what the test adjusts is kept on the bench (trimmers) rather than in the
  // unit's memory, so that it stays adjusted without a factory save (a run killed after
  // the test leaves it adjusted).
  bool kept_on_bench = false;
};

// A family's part of the whole unit.
struct Family {
  std::vector<Step> steps;
  // Profile lines of a unit out of adjustment in everything the family's tests adjust.
  std::function<std::string(const Unit&)> out_of_adjustment;
};

class WholeUnitE2E : public ProceduresE2E {
 public:
  static constexpr const char* kStationName = "BENCH-3";
  static constexpr const char* kStandard = "VOLTAGE REFERENCE;Lab Maker;VR-10;44;2099-12-31";
  // What the operators of every family use.
  using ProceduresE2E::act;
  using ProceduresE2E::answer;
  using ProceduresE2E::bench_value;
  using ProceduresE2E::dmm;
  using ProceduresE2E::expect_prompt;
  using ProceduresE2E::expect_screen;
  using ProceduresE2E::kInput;
  using ProceduresE2E::kMenuPrompt;
  using ProceduresE2E::kReturnPrompt;
  using ProceduresE2E::kTimeoutMs;
  using ProceduresE2E::menu;
  using ProceduresE2E::on_screen;
  using ProceduresE2E::read_dmm;
  using ProceduresE2E::read_dmm_again;
  using ProceduresE2E::records;
  using ProceduresE2E::ret;
  using ProceduresE2E::screen;
  using ProceduresE2E::set;
  using ProceduresE2E::turn;
  using ProceduresE2E::wait_bench;
  using ProceduresE2E::wait_bench_change;

  // The bench file's whole line of a value ("EDGE_VISIBLE 0 rising edge at writing rate
  // 76"), empty while the bench does not show it.
  std::string bench_line(const std::string& name) {
    std::ifstream in(bench_);
    for (std::string l; std::getline(in, l);)
      if (l.rfind(name + " ", 0) == 0) return l;
    return "";
  }

  // The number after label on the screen (the first one), NAN when it is not there.
  double shown(const std::string& label) {
    const std::regex number(label + " *(-?[0-9.]+)");
    std::smatch m;
    const std::string text = screen->screen_text();
    return std::regex_search(text, m, number) ? std::stod(m[1]) : NAN;
  }
  // Turns the trimmer by what the readout after label shows until it shows 0; the
  // readout is looked at again once it has changed (the adjustments interact, and a
  // reading may be taken while the unit settles).
  // The readout is redrawn now and then; only a number shown is acted on.
  void turn_to_zero(const std::string& trimmer, const std::string& label) {
    double was = NAN;
    const auto reads = [&](const std::function<bool(double)>& ok) {
      return screen->wait_until([&] { return std::isfinite(was = shown(label)) && ok(was); },
                                kTimeoutMs);
    };
    ASSERT_TRUE(reads([](double) { return true; })) << label << "\n" << screen->screen_text();
    for (int turns = 0; turns < 8; ++turns) {
      if (was == 0) return;
      const double turned_by = was;
      turn(trimmer, -turned_by);
      EXPECT_TRUE(reads([&](double v) { return v != turned_by; })) << screen->screen_text();
    }
    ADD_FAILURE() << label << " never 0\n" << screen->screen_text();
  }

  // What an operator noted on an earlier run of the same unit (e.g. the keys pressed),
  // by a name of its own.
  std::map<std::string, std::string> notes;

 protected:
  void SetUp() override {
    ProceduresE2E::SetUp();
    nvram_ = (root / "unit.nvram").string();
    // The station's name and a standard of the lab's, recorded with every run in the
    // as-found log.
    options.env["VELKSTATION_NAME"] = kStationName;
    options.env["VELKSTANDARD_1"] = kStandard;
    // bench/sequence: VELK_BENCH_TIME=FILE runs velktest under GNU time (or the timer that
    // VELK_BENCH_TIMER names: bench/cputime, to the microsecond), each run of it adding a
    // line "wall user system peak-KiB" to FILE; the data log is kept as FILE.DLF.
    if (const char* file = std::getenv("VELK_BENCH_TIME")) {
      bench_time_ = file;
      const char* timer = std::getenv("VELK_BENCH_TIMER");
      if (timer && *timer)
        options.argv = {timer, bench_time_, VELKTEST_PROGRAM};
      else
        options.argv = {"/usr/bin/time", "-a", "-f", "%e %U %S %M", "-o", bench_time_,
                        VELKTEST_PROGRAM};
    }
  }
  void TearDown() override {
    if (!bench_time_.empty()) {
      std::error_code ec;
      std::filesystem::copy_file(root / "orbvelk" / "B012345.DLF", bench_time_ + ".DLF",
                                 std::filesystem::copy_options::overwrite_existing, ec);
    }
    ProceduresE2E::TearDown();
  }

  // The families' profile lines for a unit out of adjustment, after the unit's memory.
  std::string out_of_adjustment(const std::vector<Family>& families, const Unit& u) {
    std::string lines = "cal.nvram = " + nvram_ + "\n";
    for (const Family& f : families) lines += f.out_of_adjustment(u);
    return lines;
  }
  // Runs the steps in order (the list already entered), the operator answering each
  // test; the records they must write, in order.
  std::vector<std::string> operate(const std::vector<Step>& steps, const Unit& u, Pass p) {
    return operate(steps, u, [p](const Step&) { return p; });
  }
  // The same, with each step's pass chosen on its own.
  std::vector<std::string> operate(const std::vector<Step>& steps, const Unit& u,
                                   const std::function<Pass(const Step&)>& pass_of) {
    std::vector<std::string> want;
    for (const Step& s : steps) {
      SCOPED_TRACE(s.name);
      const std::vector<std::string> r = s.operate(*this, u, pass_of(s));
      want.insert(want.end(), r.begin(), r.end());
      if (::testing::Test::HasFatalFailure()) break;
    }
    return want;
  }

  // The data log's records against want, and where they part.
  void expect_records(const std::vector<std::string>& want) {
    const std::vector<std::string> r = records();
    if (r == want) return;
    size_t i = 0;
    while (i < r.size() && i < want.size() && r[i] == want[i]) ++i;
    ADD_FAILURE() << "records part at " << i << ": logged '" << (i < r.size() ? r[i] : "(none)")
                  << "', expected '" << (i < want.size() ? want[i] : "(none)") << "'\n"
                  << joined(r);
  }

  // The unit's saved constant n (its memory file's line "n:V"), nullopt when not there.
  std::optional<double> saved(int n) {
    std::ifstream in(nvram_);
    int at = 0;
    char colon = 0;
    double v = 0;
    while (in >> at >> colon >> v)
      if (at == n) return v;
    return std::nullopt;
  }

  // velkrpt's report of the data log.
  Outcome report() {
    return run_velkrpt({"B012345.DLF"}, (root / "orbvelk").string());
  }

  std::string nvram_;
  std::string bench_time_;
};

// The steps of the families named in the order the list runs them (the list's names).
inline std::vector<Step> steps_in_order(const std::vector<Family>& families,
                                        const std::vector<std::string>& names) {
  std::vector<Step> out;
  for (const std::string& n : names) {
    const Step* found = nullptr;
    for (const Family& f : families)
      for (const Step& s : f.steps)
        if (s.name == n) found = &s;
    if (!found) {
      ADD_FAILURE() << "no operator for " << n;
      continue;
    }
    out.push_back(*found);
  }
  return out;
}

// A list of tests as the operator enters it, and the table entries it runs, in order.
struct Sequence {
  Unit unit;
  std::string list;  // as typed at "ENTER LIST:"
  std::vector<std::string> names;
};

// The table entries of each family's list, in their table's order (test 1 first).
inline const std::vector<std::string>& table_of(const Unit& u) {
  static const std::vector<std::string> k58604 = {
      "a_d_gain_offset", "a_swp_lin",         "acvs_gain",       "autocal_bright",
      "autocal_sweeps",  "autocal_trig",      "autocal_vert",    "autoset_bright",
      "b_swp_lin_1ns",   "b_swp_lin_500ps",   "cal_ct_freq_acc", "cal_ct_min_ti",
      "cal_ct_sens_ext_r", "cal_cur_grat_match", "cal_voltage_ref", "crt_vector",
      "ct_2ns_ho",       "d1_d2_trig",        "delta_delay_acc", "ext_ct",
      "ext_trig",        "frnt_pnl_cal",      "grat_prep",       "hi_spd_adj",
      "holdoff_by_events", "hor_gain",        "hor_mag_reg",     "int_trig_acc_pc",
      "line_trig",       "m_d_runs",          "m_d_trig",        "probe_skew_adj_rng",
      "save_factory",    "spot_shift",        "sweep_gain",      "sweep_timing_acc",
      "timing_5ns",      "trig_sens_delay",   "trig_sens_main",  "utility",
      "vert_gain"};
  static const std::vector<std::string> k58605 = {
      "a_d_gain_offset", "a_swp_lin",         "acvs_gain",       "autocal_bright",
      "autocal_sweeps",  "autocal_trig",      "autocal_vert",    "autoset_bright",
      "b_swp_lin_1ns",   "b_swp_lin_500ps",   "cal_ct_freq_acc", "cal_ct_min_ti",
      "cal_ct_sens_ext_r", "cal_cur_grat_match", "cal_voltage_ref", "crt_vector",
      "ct_2ns_ho",       "d1_d2_trig",        "delta_delay_acc", "ext_ct",
      "ext_trig",        "frnt_pnl_cal",      "grat_light",      "grat_prep",
      "hi_spd_adj",      "holdoff_by_events", "hor_gain",        "hor_mag_reg",
      "int_trig_acc_pc", "line_trig",         "m_d_runs",        "m_d_trig",
      "mcp_cutoff",      "mcp_ro_limit",      "probe_skew_adj_rng", "save_factory",
      "spot_shift",      "sweep_gain",        "sweep_timing_acc", "timing_5ns",
      "trig_sens_delay", "trig_sens_main",    "utility",         "vert_gain",
      "writing_rate"};
  return u.m58605() ? k58605 : k58604;
}

// The sequence that runs the named tests of the unit's list in their table's order, and
// save_factory last (so that the unit keeps what the others adjusted), as the operator
// enters it: "1-8,11,33". Every entry of the list when names is empty. A test named in
// follows runs right after the one given for it instead (a step that works ahead with
// the last answer of the test before it: "1-16,34,17-32,35-41,33").
inline Sequence sequence_of(const Unit& u, std::vector<std::string> names = {},
                            const std::map<std::string, std::string>& follows = {}) {
  const std::vector<std::string>& table = table_of(u);
  if (names.empty()) names = table;
  const auto number_of = [&](const std::string& name) {
    return static_cast<int>(std::find(table.begin(), table.end(), name) - table.begin()) + 1;
  };
  std::vector<int> numbers;
  for (const std::string& name : table)
    if (name != "save_factory" && !follows.count(name) &&
        std::find(names.begin(), names.end(), name) != names.end())
      numbers.push_back(number_of(name));
  for (const auto& [name, after] : follows) {
    const auto at = std::find(numbers.begin(), numbers.end(), number_of(after));
    if (at == numbers.end() || std::find(names.begin(), names.end(), name) == names.end()) {
      ADD_FAILURE() << name << " cannot follow " << after;
      continue;
    }
    numbers.insert(at + 1, number_of(name));
  }
  if (std::find(names.begin(), names.end(), "save_factory") != names.end())
    numbers.push_back(number_of("save_factory"));
  std::string list;
  std::vector<std::string> order;
  for (size_t i = 0; i < numbers.size();) {
    size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!list.empty()) list += ",";
    list += std::to_string(numbers[i]);
    if (j > i) list += "-" + std::to_string(numbers[j]);
    for (size_t k = i; k <= j; ++k) order.push_back(table[static_cast<size_t>(numbers[k] - 1)]);
    i = j + 1;
  }
  return {u, list, order};
}

class WholeUnitSequenceE2E : public WholeUnitE2E {
 protected:
  // The as-found log's runs, read against the data log.
  std::vector<asfound::Run> afl_runs() {
    return asfound::read(root / "orbvelk" / "B012345.DLF", root / "orbvelk" / "B012345.AFL",
                         kStationName, PROJECT_VERSION);
  }
  // The first run on the unit out of adjustment: every adjusting test found what the
  // profile makes it (failing where it is out) and left it adjusted within its limits.
  void expect_as_found(const asfound::Run& run, const Sequence& s, const std::string& profile) {
    EXPECT_EQ(run.standards, standards_);
    asfound::expect_whole_pairs(run);
    static const std::set<std::string> kOut = {
        "A_D_GAIN_OFFSET", "ACVS_GAIN", "CAL_VOLTAGE_REF", "CRT_VECTOR", "VERT_GAIN",
        "WRITING_RATE",    "CT_2NS_HO", "D1_D2_TRIG",      "M_D_RUNS",   "M_D_TRIG",
        "EXT_TRIG",        "LINE_TRIG", "HOR_GAIN",        "HOR_MAG_REG", "TIMING_5NS"};
    const auto found = asfound::found_of(profile, s.unit.m58605());
    size_t adjusting = 0;
    for (const asfound::TestRecords& t : run.tests) {
      SCOPED_TRACE(t.name);
      if (asfound::adjusting().count(t.name) == 0) continue;
      ++adjusting;
      if (const auto f = found.find(t.name); f != found.end()) {
        EXPECT_EQ(t.found, f->second);
      }
      const auto failed = [](const std::string& body) { return body[0] == 'F'; };
      EXPECT_EQ(std::any_of(t.found.begin(), t.found.end(), failed), kOut.count(t.name) == 1);
      EXPECT_NE(std::find(t.left_flags.begin(), t.left_flags.end(), "A"), t.left_flags.end());
    }
    // The list's adjusting tests all ran (the first eight hold five of them).
    size_t listed = 0;
    for (const std::string& name : s.names) {
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      listed += asfound::adjusting().count(upper);
    }
    EXPECT_EQ(adjusting, listed);
    EXPECT_GT(adjusting, 0u);
  }
  // A later run on the unit as the first left it: nothing is adjusted, each as-left is its
  // as-found.
  void expect_as_left_untouched(const asfound::Run& run) {
    asfound::expect_whole_pairs(run);
    for (const asfound::TestRecords& t : run.tests)
      for (const std::string& flag : t.left_flags) EXPECT_EQ(flag, "N") << t.name;
  }

  // The families whose operators answer the tests (every family of the tests run).
  std::vector<Family> families_;
  // The standards every run records (its SU lines after the offset), the lines of the
  // warning screen a past-due standard shows at start-up (none: no warning), and whether
  // calibrate_then_pass certifies its runs and reads their yield.
  std::vector<std::string> standards_ = {std::string(kStandard) + ";;OK"};
  std::vector<std::string> warning_;
  bool certify_ = false;

  // Starts velktest on the unit as the profile lines describe it and runs the list, as
  // run_test does, answering the reference standard warning first when one is due.
  void start_list(const std::string& profile, const std::string& list, const std::string& model) {
    start_unit(profile, model);
    if (!warning_.empty()) {
      expect_screen("REFERENCE STANDARD WARNING");
      for (const std::string& l : warning_) expect_screen(l);
      expect_prompt(kReturnPrompt);
      screen->send("\r");
      ASSERT_TRUE(screen->wait_until([&] { return !on_screen("REFERENCE STANDARD WARNING"); },
                                     kTimeoutMs))
          << screen->screen_text();
    }
    confirm_notices();
    choose_and_run(list, model);
  }

  // Runs the sequence on the unit as the profile lines describe it, the operator
  // answering each test with its pass chosen by pass_of; the records it must write,
  // from the SH on.
  std::vector<std::string> run(const Sequence& s, const std::string& profile,
                               const std::function<Pass(const Step&)>& pass_of) {
    start_list(profile, s.list, s.unit.model);
    std::vector<std::string> want = operate(steps_in_order(families_, s.names), s.unit, pass_of);
    want.push_back("SF;1:PASS;@");
    return want;
  }
  std::vector<std::string> run(const Sequence& s, const std::string& profile, Pass p) {
    return run(s, profile, [p](const Step&) { return p; });
  }

  // velkrpt's certificates of the two runs (out of adjustment, then calibrated) on A4 and
  // Letter, read back against what the runs wrote.
  void certify(const std::vector<asfound::Run>& afl) {
    namespace fs = std::filesystem;
    const fs::path dlf = root / "orbvelk" / "B012345.DLF";
    const std::vector<certificate::Header> headers = certificate::headers_of(dlf);
    ASSERT_EQ(headers.size(), afl.size());
    fs::create_directories(root / "certificates");
    for (const char* paper : {"a4", "letter"}) {
      SCOPED_TRACE(paper);
      const fs::path out = root / "certificates" / paper;
      const Outcome r = run_velkrpt({"--certificate", "--paper", paper, "-o", out.string(),
                                     "B012345.DLF"},
                                    (root / "orbvelk").string());
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      const std::vector<certificate::Files> files = certificate::files_of(r.out);
      ASSERT_EQ(files.size(), afl.size()) << r.out;
      EXPECT_NE(files[0].number, files[1].number);
      for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].number);
        EXPECT_EQ(files[i].pdf.parent_path(), out);
        const harness::Ran info = harness::run({"/usr/bin/pdfinfo", files[i].pdf.string()}, root);
        EXPECT_NE(info.out.find(std::string(paper) == "a4" ? "595.276 x 841.89 pts (A4)"
                                                           : "612 x 792 pts (letter)"),
                  std::string::npos)
            << info.out;
        const harness::Ran text =
            harness::run({"/usr/bin/pdftotext", "-layout", files[i].pdf.string(), "-"}, root);
        ASSERT_EQ(text.status, 0) << text.err;
        certificate::expect_certifies(text.out, slurp(files[i].html.string()), afl[i],
                                      standards_, headers[i]);
      }
      // The first page of the out-of-adjustment run's certificate as an image (kept with
      // the certificates under VELK_KEEP_CERTIFICATES=DIR, to be looked at).
      const harness::Ran png = harness::run({"/usr/bin/pdftoppm", "-r", "60", "-png", "-f", "1",
                                             "-l", "1", files[0].pdf.string(),
                                             (out / "page").string()},
                                            root);
      ASSERT_EQ(png.status, 0) << png.err;
      // Named page-1.png, page-01.png, ... by the number of pages.
      size_t pages = 0;
      for (const auto& f : fs::directory_iterator(out))
        if (f.path().filename().string().rfind("page-", 0) == 0) {
          ++pages;
          EXPECT_GT(fs::file_size(f.path()), 5000u);
        }
      EXPECT_EQ(pages, 1u);
    }
    if (const char* keep = std::getenv("VELK_KEEP_CERTIFICATES")) {
      std::error_code ec;
      fs::copy(root / "certificates", fs::path(keep) / headers.front().model,
               fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
      fs::copy(root / "orbvelk" / "B012345.DLF", fs::path(keep) / headers.front().model /
               "B012345.DLF", fs::copy_options::overwrite_existing, ec);
      fs::copy(root / "orbvelk" / "B012345.AFL", fs::path(keep) / headers.front().model /
               "B012345.AFL",
               fs::copy_options::overwrite_existing, ec);
    }
  }

  // velkrpt's yield of the two runs: the unit counts once, by its first run, where a test
  // that found a quantity out of its limits passed after adjustment and every other
  // passed first. The second run, as a unit of its own (its SH's serial another of the
  // same length, the offsets kept), is first pass in every test.
  void expect_yield(const std::vector<asfound::Run>& afl) {
    namespace fs = std::filesystem;
    const std::vector<certificate::Header> headers =
        certificate::headers_of(root / "orbvelk" / "B012345.DLF");
    ASSERT_EQ(headers.size(), 2u);
    // model,test: units,first_pass,failures,runs,adjusted,failed,stopped
    const auto yield_of = [&](const fs::path& dir) {
      const Outcome y = run_velkrpt({"--yield", "-format", "csv", "B012345.DLF"}, dir.string());
      EXPECT_EQ(y.status, 0) << y.err;
      EXPECT_EQ(y.err, "");
      std::map<std::string, std::vector<std::string>> rows;
      std::istringstream lines(y.out);
      std::string line;
      std::getline(lines, line);
      EXPECT_EQ(line, "model,test,units,first_pass,yield,failures,runs,adjusted,failed,stopped\r");
      while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> f = asfound::split(line, ',');
        if (f.size() != 10) {
          ADD_FAILURE() << line;
          continue;
        }
        const std::string key = f[0] + "," + f[1];
        f.erase(f.begin(), f.begin() + 2);
        f.erase(f.begin() + 2);  // the yield, a fraction of the two before it
        rows[key] = f;
      }
      return rows;
    };
    const auto expect_rows = [&](const std::map<std::string, std::vector<std::string>>& got,
                                 int second_unit) {
      EXPECT_EQ(got.size(), afl[0].tests.size());
      for (const asfound::TestRecords& t : afl[0].tests) {
        SCOPED_TRACE(t.name);
        const bool out = std::any_of(t.found.begin(), t.found.end(), [](const std::string& b) {
          return asfound::field(b, 0) == "F";
        });
        const int units = 1 + second_unit;
        const std::vector<std::string> want = {
            std::to_string(units), std::to_string((out ? 0 : 1) + second_unit), "0", "2",
            out ? "1" : "0",       "0",
            "0"};
        const auto row = got.find(headers[0].model + "," + t.name);
        ASSERT_NE(row, got.end());
        EXPECT_EQ(row->second, want);
      }
    };
    expect_rows(yield_of(root / "orbvelk"), 0);

    const fs::path apart = root / "second_unit";
    fs::create_directories(apart);
    std::string dlf = asfound::text_of(root / "orbvelk" / "B012345.DLF");
    const size_t second = dlf.find("\nSH;" + headers[1].model + ";" + headers[1].serial + ";");
    ASSERT_NE(second, std::string::npos);
    std::string other = headers[1].serial;
    other.back() = other.back() == '9' ? '8' : '9';
    dlf.replace(second + 5 + headers[1].model.size(), other.size(), other);
    std::ofstream(apart / "B012345.DLF", std::ios::binary) << dlf;
    fs::copy_file(root / "orbvelk" / "B012345.AFL", apart / "B012345.AFL");
    expect_rows(yield_of(apart), 1);
  }

  // The first run on the unit out of adjustment, then the second on the same unit;
  // velkrpt's report of both.
  Outcome calibrate_then_pass(const Sequence& s) {
    std::vector<std::string> want = run(s, out_of_adjustment(families_, s.unit), Pass::kAsFound);
    finish();
    expect_records(want);
    std::vector<asfound::Run> afl = afl_runs();
    EXPECT_EQ(afl.size(), 1u);
    if (!afl.empty()) expect_as_found(afl[0], s, out_of_adjustment(families_, s.unit));
    // What the tests set is in the unit's memory, not what the profile started it with.
    EXPECT_NEAR(saved(130).value_or(0), 90, 1e-6);
    EXPECT_NEAR(saved(337).value_or(0), s.unit.m58605() ? 1.75 : 1.85, 1e-6);

    // The same unit started again on the same profile: its trimmers where they were left
    // (the unit keeps them beside its memory), its memory as saved. Nothing on it is
    // adjusted again.
    const std::vector<std::string> second =
        run(s, out_of_adjustment(families_, s.unit), Pass::kAsLeft);
    finish();
    want.insert(want.end(), second.begin(), second.end());
    expect_records(want);
    afl = afl_runs();
    EXPECT_EQ(afl.size(), 2u);
    if (afl.size() == 2) expect_as_left_untouched(afl[1]);

    const Outcome r = report();
    EXPECT_EQ(r.status, 0) << r.err;
    // Two runs, each with every test passing.
    size_t runs = 0, passing = 0;
    for (size_t at = 0; (at = r.out.find("Sequence Pass/Fail: PASS", at)) != std::string::npos; ++at)
      ++runs;
    for (size_t at = 0; (at = r.out.find("Test Exit Status: 1:PASS", at)) != std::string::npos; ++at)
      ++passing;
    EXPECT_EQ(runs, 2u) << r.out;
    EXPECT_EQ(passing, 2 * s.names.size()) << r.out;
    // No step of the second run fails (the first may log a check failed as found in a
    // test that then adjusts and passes; its records are checked above).
    const size_t first = r.out.find("Sequence Pass/Fail:");
    const size_t later =
        first == std::string::npos ? first : r.out.find("Sequence Pass/Fail:", first + 1);
    EXPECT_NE(later, std::string::npos) << r.out;
    if (later != std::string::npos) {
      EXPECT_EQ(r.out.find("FAIL\n", later), std::string::npos) << r.out;
    }
    if (certify_ && afl.size() == 2) {
      certify(afl);
      expect_yield(afl);
    }
    return r;
  }

  // velktest killed once the test named has written its header, in the middle of the
  // first run; a new run on the same unit (trimmers as turned, memory never saved)
  // starts at its first screen and runs the whole sequence, and the data log holds only
  // whole records: the killed run's up to the header of the test it was in, then the
  // new run's.
  void killed_then_run_again(const Sequence& s, const std::string& killed_in) {
    const std::vector<Step> steps = steps_in_order(families_, s.names);
    size_t at = 0;
    while (at < steps.size() && steps[at].name != killed_in) ++at;
    ASSERT_LT(at, steps.size());
    const std::vector<Step> before(steps.begin(), steps.begin() + static_cast<long>(at));

    start_list(out_of_adjustment(families_, s.unit), s.list, s.unit.model);
    std::vector<std::string> want = operate(before, s.unit, Pass::kAsFound);
    std::string header = "TH;" + killed_in + ";";
    for (char& c : header) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(screen->wait_until(
        [&] { return !records().empty() && records().back().rfind(header, 0) == 0; },
        kTimeoutMs))
        << screen->screen_text();
    want.push_back(header + "@");
    screen->kill(SIGKILL);
    EXPECT_EQ(screen->wait_exit(kTimeoutMs), 128 + SIGKILL);
    EXPECT_FALSE(saved(130));  // nothing was saved
    // The killed run's as-found log holds whole records only; a record torn by a crash
    // (made here: the kill lands between records) is cut off by the next start.
    const std::filesystem::path afl_file = root / "orbvelk" / "B012345.AFL";
    const std::string killed_afl = asfound::text_of(afl_file);
    ASSERT_FALSE(killed_afl.empty());
    EXPECT_EQ(killed_afl.back(), '\n');
    std::ofstream(afl_file, std::ios::app | std::ios::binary) << "AF;99;TORN;P;1;2";

    // What the killed run adjusted on the bench stays adjusted; what it set in the
    // unit's memory was never saved and is adjusted again.
    const std::vector<std::string> again =
        run(s, out_of_adjustment(families_, s.unit), [&](const Step& step) {
          const bool done = std::find_if(before.begin(), before.end(), [&](const Step& b) {
                              return b.name == step.name;
                            }) != before.end();
          return done && step.kept_on_bench ? Pass::kAsLeft : Pass::kAsFound;
        });
    finish();
    want.insert(want.end(), again.begin(), again.end());
    expect_records(want);
    // Every line whole: ended by its newline, one of the log's record kinds, and the two
    // runs' headers.
    std::ifstream in(root / "orbvelk" / "B012345.DLF", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    static const std::regex kRecord("(SH|TH|TF|D|SF);[^\r\n]*");
    int headers = 0;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) {
      EXPECT_TRUE(std::regex_match(l, kRecord)) << l;
      headers += l.rfind("SH;", 0) == 0;
    }
    EXPECT_EQ(headers, 2);
    EXPECT_EQ(saved(130).value_or(0), 90);

    // The as-found log: the killed run's records as they were, the torn line gone, the
    // new run's whole after them.
    const std::string afl_text = asfound::text_of(afl_file);
    EXPECT_EQ(afl_text.rfind(killed_afl, 0), 0u);
    EXPECT_EQ(afl_text.find("TORN"), std::string::npos);
    EXPECT_EQ(afl_text.compare(killed_afl.size(), 3, "RH;"), 0)
        << afl_text.substr(killed_afl.size());
    const std::vector<asfound::Run> afl = afl_runs();
    ASSERT_EQ(afl.size(), 2u);
    asfound::expect_whole_pairs(afl[1]);
    // The killed run's finished tests each left what they found.
    for (const asfound::TestRecords& t : afl[0].tests) {
      if (t.name != afl[0].tests.back().name) {
        EXPECT_EQ(t.left.size(), t.found.size()) << t.name;
      }
    }
  }
};

