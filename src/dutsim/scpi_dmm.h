// The rack's DMM as a SCPI instrument: its command set (ScpiDmm, pure: a line in, the
// answer out), served beside the rack's other instruments (ScpiRackServer::listen_dmm).
// Lines end with LF (a CR before it is dropped); several commands on a line are separated
// by ';' and their answers joined with ';'.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "dutsim/scpi_server.h"

namespace dutsim {

// A fault the DMM is told to show, after so many readings answered, for the station's
// tests: it falls silent at the next reading asked (reads its input and answers nothing
// more), or answers every later reading with text that is not a number.
struct ScpiDmmFault {
  enum Kind { kNone, kSilent, kGarbage } kind = kNone;
  int after_readings = 0;
};

// "PORT", "PORT,silent=N" or "PORT,garbage=N". False for anything else.
bool parse_scpi_dmm_option(const std::string& text, int* port, ScpiDmmFault* fault);

class ScpiDmm {
 public:
  static constexpr const char* kIdentity = "VELK,SIMULATED DMM,0,1.0";
  using Reading = std::function<double()>;
  ScpiDmm(Reading reading, ScpiDmmFault fault = {});

  // The answer to one line (without its LF); nullopt when the line asks nothing (or
  // the DMM has fallen silent).
  std::optional<std::string> line(const std::string& text);
  // Errors waiting in the queue.
  size_t errors_queued() const { return errors_.size(); }

 private:
  std::optional<std::string> command(const std::string& header, const std::string& args);

  Reading reading_;
  ScpiDmmFault fault_;
  int readings_ = 0;
  bool silent_ = false;
  ScpiErrorQueue errors_;
};

}  // namespace dutsim
