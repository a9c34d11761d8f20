// Test fixture of the operator-adjustment procedures: the simulated-DUT fixture with a
// data log in a temporary VELKROOT and an operator who reads the simulated DMM and turns
// the unit's trimmers, answering each wait when the expected text is on the screen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dutsim/bench.h"
#include "dutsim/dut.h"
#include "testlib/sim_fixture.h"

class BenchTest : public SimDutTest {
 protected:
  // One action of the operator at a wait: when expect is on the screen, do() runs (it
  // may turn trimmers) and the keys it gives are typed.
  struct Step {
    std::string expect;
    std::function<std::string()> keys;
  };
  // An action on a command line the station sends (its n-th occurrence, 1-based).
  struct OnCommand {
    std::string line;
    int occurrence;
    std::function<void()> action;
  };

  void SetUp() override;
  void TearDown() override;

  // Powers on a unit described by profile lines, opens and initialises it, and starts a
  // run of one test in the data log.
  void start_bench(const std::string& profile_text, const char* model = "58604",
                   const char* test = "TEST");
  dutsim::Bench& bench();
  // The whole simulated unit, brought up to the present: its families' bench
  // (bench_set, bench_turn, bench_get) and, for checks, its constants.
  dutsim::Dut& unit();

  void script(const std::vector<Step>& steps);
  void on_command(const OnCommand& c) { hooks_.push_back(c); }
  static Step type(const std::string& expect, const std::string& keys);
  // Reads the DMM a moment later and types the reading in the given format, then Return.
  Step reading(const std::string& expect, const char* format = "%.5f");
  // Turns a trimmer, then types keys.
  Step turn(const std::string& expect, const char* trimmer, double amount, const std::string& keys);
  // Sets a bench value (an instrument knob, a switch), then types keys.
  Step set(const std::string& expect, const char* name, double value, const std::string& keys);
  // A DMM reading typed as the operator would (format applied to the value).
  static std::string typed(double value, const char* format);

  // The D records of the data log, without the tag.
  std::vector<std::string> d_records() const;
  // The command lines sent that begin with prefix.
  std::vector<std::string> sent_with(const std::string& prefix) const;
  // Host path under the temporary VELKROOT.
  std::string at(const std::string& rel) const { return root_ + "/" + rel; }
  // The screens seen at the operator's steps, in order.
  std::vector<std::string> screens_;

 private:
  void on_idle(plat::FakeTerminal& t);
  void on_line(const std::string& line);
  static std::unique_ptr<plat::SerialLink> make_link(std::string& error);

  std::string root_;
  std::string saved_cwd_;
  std::vector<Step> steps_;
  size_t next_step_ = 0;
  std::vector<OnCommand> hooks_;
  std::vector<std::string> seen_lines_;
};
