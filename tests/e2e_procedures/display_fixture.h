// The display family's session fixture: velktest on a pty with the simulated unit, the
// operator judging the unit's screen from the bench values (procedures_fixture.h).
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_procedures/procedures_fixture.h"

class DisplayE2E : public ProceduresE2E {
 protected:
  // The whole bench line of a value ("TRACE3 -0.020 div, ... (left slot)"), empty while
  // the bench does not show it.
  std::string bench_line(const std::string& name) {
    std::ifstream in(bench_);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(name + " ", 0) == 0) return line;
    return "";
  }
  // Waits until the bench line of name holds text, and gives its value.
  double value_when(const std::string& name, const std::string& text = "") {
    bool shown = false;
    for (int waited = 0; !shown && waited < kTimeoutMs; waited += 20)
      shown = screen->wait_until(
          [&] { return bench_line(name).find(text) != std::string::npos && bench_value(name); },
          20);
    EXPECT_TRUE(shown) << name << " never showed \"" << text << "\"\n" << screen->screen_text();
    return bench_value(name).value_or(NAN);
  }
  // The adjust keys that move a value by counts (K and J by ten, k and j by one), then
  // Return.
  static std::string adjust_keys(long counts) {
    std::string keys;
    for (long n = std::labs(counts); n > 0; n -= n >= 10 ? 10 : 1)
      keys += n >= 10 ? (counts > 0 ? 'K' : 'J') : (counts > 0 ? 'k' : 'j');
    return keys + "\r";
  }
  static std::string first_if(bool good) { return good ? "1\r" : "2\r"; }

  // vert_gain: each slot judged on its plus third trace, or adjusted onto its line.
  static constexpr const char* kVertJudge =
      "If the plus third trace is within 0.06 divisions of the";
  // Gives the plus third trace of each slot as the operator saw it.
  std::vector<double> vert_gain_verify() {
    std::vector<double> seen;
    for (const char* slot : {"left", "center"}) {
      ret(std::string("On ") + (slot[0] == 'l' ? "LEFT" : "CENTER") + " Signal Standardizer,");
      const double trace = value_when("TRACE3", std::string(slot) + " slot");
      menu(kVertJudge, first_if(std::fabs(trace) <= 0.06));
      seen.push_back(trace);
    }
    return seen;
  }
};
