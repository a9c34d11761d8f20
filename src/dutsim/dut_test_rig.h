// A test rig around the DUT model: sends lines at the rig's time and runs time on,
// collecting the bytes the unit sends.
#pragma once

#include <algorithm>
#include <string>

#include "dutsim/dut.h"

namespace dutsim {

struct Rig {
  explicit Rig(const Profile& p = Profile()) : dut(p, 0) {}

  void send_raw(const std::string& s) {
    dut.receive(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int>(s.size()), now);
  }
  void send(const std::string& line) { send_raw(line + "\r\n"); }

  std::string take() {
    std::string out;
    uint8_t buf[256];
    int n;
    while ((n = dut.take_output(buf, sizeof buf, now)) > 0)
      out.append(reinterpret_cast<const char*>(buf), n);
    return out;
  }

  // Runs time on to until (ms), jumping from one scheduled output to the next.
  std::string run_until(int64_t until) {
    std::string out;
    for (;;) {
      out += take();
      const int64_t next = dut.next_output_ms(now);
      if (next > until) break;
      now = std::max(next, now + 1);
    }
    now = until;
    return out + take();
  }

  std::string ask(const std::string& line, int64_t ms = 500) {
    send(line);
    return run_until(now + ms);
  }

  Dut dut;
  int64_t now = 0;
};

inline Profile unpaced() {
  Profile p;
  p.pacing = false;
  return p;
}

}  // namespace dutsim
