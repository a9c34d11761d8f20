// The operator of the sweep tests in process: looks at the simulated unit's screen values
// (timing errors, markers, edges) once the unit has read every command sent so far, sets
// its knobs, and presses the INC/DEC keys as often as the timing error asks.
#pragma once

#include <cmath>
#include <fstream>
#include <string>

#include "logging/datalog.h"
#include "logging/limits.h"
#include "testlib/bench_fixture.h"

class SweepBenchTest : public BenchTest {
 protected:
  // The unit's value a moment later, when it has read everything sent so far.
  double look(const char* name) {
    clock_->advance_by(2000);
    return unit().bench_get(name).value_or(NAN);
  }
  // Each INC lowers the value one count, which moves the mark 0.01 div.
  static std::string keys_for(double error_div) {
    const long n = std::lround(error_div / 0.01);
    const long a = std::labs(n);
    return std::string(static_cast<size_t>(a / 10), n > 0 ? 'K' : 'J') +
           std::string(static_cast<size_t>(a % 10), n > 0 ? 'k' : 'j');
  }
  // Presses INC/DEC until the error the bench shows under name is gone, then Return.
  Step adjust(const std::string& expect, const char* name) {
    return Step{expect, [this, name] { return keys_for(look(name)) + "\n"; }};
  }
  // Sets a knob once the unit has read everything sent so far, then types keys.
  Step set_knob(const std::string& expect, const char* name, double value,
                const std::string& keys) {
    return Step{expect, [this, name, value, keys] {
                  clock_->advance_by(2000);
                  unit().bench_set(name, value);
                  return keys;
                }};
  }
  // Sets a knob to what the bench shows under another name (a cursor onto a marker).
  Step set_to(const std::string& expect, const char* knob, const char* shown,
              const std::string& keys) {
    return Step{expect, [this, knob, shown, keys] {
                  unit().bench_set(knob, look(shown));
                  return keys;
                }};
  }
  double constant(int n) {
    clock_->advance_by(2000);
    return unit().calconst(n);
  }
  // The station's limits and spec-number files for the run's instrument.
  void use_station_files(const char* model = "58604") {
    log_ident().instrument = model;
    eis_free();
    num_free();
    for (const char* ext : {".EIS", ".NUM"}) {
      std::ifstream in(std::string(STATION_DIR) + "/" + model + ext);
      std::ofstream(at(std::string("orbvelk/") + model + ext)) << in.rdbuf();
    }
  }
};
