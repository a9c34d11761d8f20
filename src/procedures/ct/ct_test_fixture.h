// The scripted operator of the counter/timer procedures' tests: Return at a screen,
// bench knobs set, trigger levels turned to a symmetrical Count In as the operator reads
// it off the unit's Count In trace.
#pragma once

#include <string>
#include <vector>

#include "testlib/bench_fixture.h"

class CtTest : public BenchTest {
 protected:
  static constexpr const char* kUnit = "model = 58604\nfirmware = V2.8\n";

  static Step ret(const std::string& expect) { return type(expect, "\n"); }
  // Looks at the Count In a moment later and turns the path's level ("main", "dly1",
  // "aext", "bext") onto its centre, then Return.
  Step centre(const std::string& expect, const std::string& path) {
    return Step{expect, [this, path] {
                  clock_->advance_by(1000);
                  const double off = *unit().bench_get(path + "_count_in");
                  unit().bench_turn(path + "_level", -off);
                  return std::string("\n");
                }};
  }
  // Sets a bench value a moment later, then Return.
  Step knob(const std::string& expect, const char* name, double value) {
    return Step{expect, [this, name, value] {
                  clock_->advance_by(1000);
                  unit().bench_set(name, value);
                  return std::string("\n");
                }};
  }
  int count_sent(const std::string& line) const {
    int n = 0;
    for (const std::string& l : sent_) n += l == line;
    return n;
  }
};
