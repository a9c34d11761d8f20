// The display tests' in-process fixture: a unit without pacing (the bench shows a
// command's effect as soon as it is sent) and an operator who judges what the bench
// shows.
#pragma once

#include <cmath>
#include <functional>
#include <string>

#include "testlib/bench_fixture.h"

class DisplayTest : public BenchTest {
 protected:
  void start(const std::string& lines, const char* model = "58605") {
    start_bench(std::string("model = ") + model + "\nfirmware = V2.8\npacing = off\n" + lines,
                model);
  }
  // A bench value as the unit shows it now (NaN while it shows none).
  double value(const char* name) {
    auto v = unit().bench_get(name);
    return v ? *v : NAN;
  }
  // A step whose keys the operator chooses when it comes.
  static Step judge(const std::string& expect, std::function<std::string()> keys) {
    return Step{expect, std::move(keys)};
  }
  // The adjust keys that move a value by counts (K and J by ten, k and j by one), then
  // Return.
  static std::string adjust_keys(long counts) {
    std::string keys;
    for (long n = std::labs(counts); n > 0; n -= n >= 10 ? 10 : 1)
      keys += n >= 10 ? (counts > 0 ? 'K' : 'J') : (counts > 0 ? 'k' : 'j');
    return keys + "\n";
  }
  // The menu answer "1\n" (the first item) when good, else "2\n".
  static std::string first_if(bool good) { return good ? "1\n" : "2\n"; }
};
