// The rack's DMM as a SCPI instrument.
#include "dutsim/scpi_dmm.h"

#include <cstdio>

#include "dutsim/scpi_rack.h"

namespace dutsim {

// Answers SCPI lines as a DMM whose volts come from a callback given at construction. line()
// splits the text into commands, command() answers each one or queues an error, and the answers
// are joined into one. A count of readings, kept from line to line, decides when the fault begins.
// The option parser gets that fault by narrowing the one the rack's instruments use.
bool parse_scpi_dmm_option(const std::string& text, int* port, ScpiDmmFault* fault) {
  // The rack's option, less the flood the DMM does not show.
  ScpiFault f;
  if (!parse_scpi_option(text, port, &f) || f.kind == ScpiFault::kFlood) return false;
  *fault = ScpiDmmFault{};
  if (f.kind == ScpiFault::kSilent) fault->kind = ScpiDmmFault::kSilent;
  if (f.kind == ScpiFault::kGarbage) fault->kind = ScpiDmmFault::kGarbage;
  fault->after_readings = f.after;
  return true;
}

ScpiDmm::ScpiDmm(Reading reading, ScpiDmmFault fault)
    : reading_(std::move(reading)), fault_(fault) {}

std::optional<std::string> ScpiDmm::line(const std::string& text) {
  if (silent_) return std::nullopt;
  std::vector<std::string> answers;
  for (const ScpiCommand& c : scpi_commands(text))
    if (const std::optional<std::string> a = command(c.header, c.args)) answers.push_back(*a);
  return scpi_join(answers);
}

std::optional<std::string> ScpiDmm::command(const std::string& header, const std::string& args) {
  auto is = [&](const char* pattern) { return scpi_header_matches(pattern, header); };
  std::optional<std::string> answer;
  if (errors_.common(header, kIdentity, &answer)) return answer;
  if (is("*RST")) return std::nullopt;
  if (is("CONFigure[:VOLTage][:DC]") || is("[SENSe:]FUNCtion")) return std::nullopt;
  if (is("MEASure[:VOLTage][:DC]?") || is("READ?") || is("FETCh?")) {
    (void)args;  // range and resolution: the simulated DMM reads every range alike
    // Checked before the reading is counted: with after_readings 2, two readings are answered and
    // the third brings the silence.
    if (fault_.kind == ScpiDmmFault::kSilent && readings_ >= fault_.after_readings) {
      silent_ = true;
      return std::nullopt;
    }
    ++readings_;
    // Checked after counting, hence > where the silent fault has >=: with after_readings 1 the
    // second reading is the first bad one.
    if (fault_.kind == ScpiDmmFault::kGarbage && readings_ > fault_.after_readings)
      return std::string("OVERLOAD");
    char text[40];
    // 9.995117 is written as +9.99511700E+00, the sign always shown.
    std::snprintf(text, sizeof text, "%+.8E", reading_());
    return std::string(text);
  }
  errors_.push(-113, "Undefined header");
  return std::nullopt;
}

}  // namespace dutsim
