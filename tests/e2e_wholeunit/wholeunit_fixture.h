// A whole unit through velktest: the scripted operator's answers to every test of a run
// (one function per procedure, each reading the simulated bench and acting on it as the
// procedure's screens ask, in the family's header <family>_operator.h), runs repeated on
// the same unit, the data log checked.
//
// A family's header gives a Family: its steps (one per table entry: the operator's
// answers to every screen of that test, returning the records the test must write), the
// profile lines of a unit out of adjustment in what its tests adjust, and the trimmers
// its tests turn (carried to the next run where the operator left them).
#pragma once

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "e2e_procedures/procedures_fixture.h"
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
  // The bench trimmers the family's tests turn.
  std::vector<std::string> trimmers;
};

class WholeUnitE2E : public ProceduresE2E {
 public:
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
  using ProceduresE2E::ret;
  using ProceduresE2E::screen;
  using ProceduresE2E::set;
  using ProceduresE2E::turn;

  // The bench's value once it satisfies ok (the file is looked at in short rounds).
  double wait_bench(const std::string& name, const std::function<bool(double)>& ok) {
    std::optional<double> v;
    for (int waited = 0; waited < kTimeoutMs; waited += 20)
      if (screen->wait_until([&] { return (v = bench_value(name)) && ok(*v); }, 20)) return *v;
    ADD_FAILURE() << name << " never as expected, last " << v.value_or(NAN) << "\n"
                  << screen->screen_text();
    return NAN;
  }
  void wait_bench_change(const std::string& name, std::optional<double> was) {
    bool changed = false;
    for (int waited = 0; !changed && waited < kTimeoutMs; waited += 20)
      changed = screen->wait_until([&] { return bench_value(name) != was; }, 20);
    ASSERT_TRUE(changed) << name << "\n" << screen->screen_text();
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
  void turn_to_zero(const std::string& trimmer, const std::string& label) {
    for (int turns = 0; turns < 8; ++turns) {
      const double was = shown(label);
      if (was == 0) return;
      turn(trimmer, -was);
      EXPECT_TRUE(screen->wait_until([&] { return shown(label) != was; }, kTimeoutMs))
          << screen->screen_text();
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
    // bench/sequence: VELK_BENCH_TIME=FILE runs velktest under GNU time, each run of it
    // adding a line "wall user system peak-KiB" to FILE; the data log is kept as FILE.DLF.
    if (const char* file = std::getenv("VELK_BENCH_TIME")) {
      bench_time_ = file;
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
  // The same unit as the operator left it: the profile it came with, but every trimmer
  // where the bench shows it now (later lines of a profile replace earlier ones).
  std::string as_left(const std::vector<Family>& families, const Unit& u) {
    std::vector<std::string> names;
    for (const Family& f : families) names.insert(names.end(), f.trimmers.begin(), f.trimmers.end());
    return out_of_adjustment(families, u) + trimmers_as_left(names);
  }
  // The trimmers' positions as the bench shows them now, as profile lines.
  std::string trimmers_as_left(const std::vector<std::string>& names) {
    std::string lines;
    for (const std::string& n : names) {
      const std::optional<double> v = bench_value(n);
      EXPECT_TRUE(v) << n;
      char line[80];
      std::snprintf(line, sizeof line, "bench.%s = %.9g\n", n.c_str(), v.value_or(NAN));
      lines += line;
    }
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
