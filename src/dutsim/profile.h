// What one simulated unit is like: its model, firmware and serial number, its timings,
// and the faults it shows. Read from a small text file of "key = value" lines.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dutsim {

// An SRQ the unit raises on its own, at a time counted from the unit's start.
struct PlannedSrq {
  int64_t at_ms = 0;
  int event = 401;
  int status = 65;
  int count = 1;  // more than 1: a storm of announcements back to back
};

struct Profile {
  std::string model = "58604";
  std::string firmware;  // version text such as "V2.8"; empty: chosen by model
  std::string serial = "B012345";
  std::map<int, double> constants;  // preset calibration constants
  // The analog bench's errors and trimmer positions by name (see bench.h).
  std::map<std::string, double> bench;
  // A host file the in-process link keeps holding the DMM's reading (one line, as
  // Bench::dmm_text), and takes trimmer turns from: lines "NAME AMOUNT" in the file of the
  // same name with ".turn" appended, applied and removed at the link's next call (write
  // it elsewhere and rename it into place, so that it is never read half written).
  std::string bench_file;
  // Options of the unit's families (bench/), "FAMILY.KEY = text" lines kept as written
  // under their whole key ("ct.reference = missing"); each family reads its own and
  // ignores the rest. "scpi.counter", "scpi.synth" and "scpi.tmg = PORT[,FAULT]" have the
  // in-process unit serve the rack's instrument on 127.0.0.1:PORT (scpi_rack.h).
  std::map<std::string, std::string> options;

  bool pacing = true;        // output at 4800 baud, 10 bits a character
  int reply_delay_ms = 2;    // from the end of a command line to its reply
  int init_ms = 800;         // "init" until event 462
  int selfcal_ms = 5000;     // "selfcal force" until event 461
  int autocal_ms = 2000;     // "autocal ROUTINE" until operation complete
  int counter_ms = 300;      // "ctreset" until event 468
  int counter_event = 468;   // the event "ctreset" completes with
  int save_ms = 1000;        // "savefactory" until event 486
  int64_t warmup_ms = 0;     // time from start until the unit counts as warm
  bool plugin = true;        // the calibration plug-in is fitted
  bool enhanced = false;     // enhanced accuracy already in force at start
  bool rs232_preset = true;  // power on with the station's rs232 settings in force

  // Faults.
  bool silence = false;          // never sends a byte
  bool no_dcl = false;           // ignores the BREAK
  std::string no_lf;             // replies to this header end without LF ("all": every reply)
  std::string garbage;           // replies to this header start with stray bytes
  std::string event_text;        // follows the number in every "EVENT" reply
  std::string long_line;         // replies to this header are padded past 300 characters
  int overrun_reply = 0;         // the n-th reply line (1-based) suffers a receiver overrun
  std::vector<PlannedSrq> srqs;  // spurious SRQs and storms
  int64_t drop_at_ms = -1;       // the connection drops at this time
  std::vector<std::pair<int64_t, int64_t>> cts_off;  // CTS held off from..to (ms)

  // The firmware text in force (the profile's, or the model's default).
  std::string firmware_text() const;
};

// Reads profile text over the defaults in *p. Blank lines and lines starting with '#'
// are skipped. Returns false at the first bad line; *error then says "line N: why".
[[nodiscard]] bool parse_profile(const std::string& text, Profile* p, std::string* error);

// Reads the profile file at a host path. Returns false when it cannot be read or has a
// bad line; *error then names the file.
[[nodiscard]] bool load_profile(const std::string& path, Profile* p, std::string* error);

}  // namespace dutsim
