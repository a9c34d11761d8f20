// velkdut, the simulated unit, started as a process for the end-to-end suites: on a free
// loopback port (-p 0), ending with its first client (-1) or after its life, or on a
// pseudo-terminal (-pty); its output read all along.
#pragma once

#include <string>

#include "tests/harness/child_process.h"

namespace harness {

struct VelkdutOptions {
  std::string program;       // the velkdut binary
  std::string profile;       // a profile file; empty: profile_text in a temporary file
  std::string profile_text;  // the profile when no file is named; both empty: the built-in unit
  int life_seconds = 120;    // -l: it ends by itself after this
  bool verbose = true;       // -v: a line for each command line, BREAK and RTS change
  bool pty = false;          // -pty instead of -p 0: it prints "velkdut pty PATH"
  bool once = true;          // -1: it ends when its first client leaves
  int port = 0;              // -p: 0 lets it choose a free port (port() tells which)
  std::string scpi_dmm;      // --scpi-dmm: "0" or "0,silent=N" ... (dmm_port() tells which)
  // --scpi-counter, --scpi-synth, --scpi-tmg: "0" or "0,flood=N" ... (rack_port() tells which)
  std::string scpi_counter;
  std::string scpi_synth;
  std::string scpi_tmg;

  // program on the profile file named.
  static VelkdutOptions on_file(const std::string& program, const std::string& profile) {
    VelkdutOptions o;
    o.program = program;
    o.profile = profile;
    return o;
  }
  // program on a profile of this text.
  static VelkdutOptions on_text(const std::string& program, const std::string& text) {
    VelkdutOptions o;
    o.program = program;
    o.profile_text = text;
    return o;
  }
};

namespace detail {

// The profile file velkdut is started on; a temporary one is removed with the object.
struct VelkdutProfile {
  explicit VelkdutProfile(const VelkdutOptions& options);
  ~VelkdutProfile();
  VelkdutProfile(const VelkdutProfile&) = delete;
  VelkdutProfile& operator=(const VelkdutProfile&) = delete;
  std::string path;
  bool temporary = false;
};

}  // namespace detail

class VelkdutProcess : private detail::VelkdutProfile, public ChildProcess {
 public:
  // Starts it; on a port, waits (at most 10 s) for its "velkdut listening on
  // 127.0.0.1:PORT".
  explicit VelkdutProcess(const VelkdutOptions& options);
  // The port it listens on; 0 when it did not start (or serves a pty).
  int port() const { return port_; }
  // The port of the SCPI DMM it serves beside the unit; 0 without one.
  int dmm_port() const { return dmm_port_; }
  // The port of the rack's "counter", "synth" or "tmg" it serves; 0 without one.
  int rack_port(const std::string& which) const;
  // Its output, line by line (the ChildProcess waits).
  ChildProcess& log() { return *this; }

 private:
  int port_ = 0;
  int dmm_port_ = 0;
  int rack_ports_[3] = {0, 0, 0};
};

}  // namespace harness
