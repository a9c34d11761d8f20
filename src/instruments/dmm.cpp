// The station's DMM: its role among the station's instruments (instrument.h).
#include "instruments/dmm.h"

#include "instruments/instrument.h"
#include "platform/paths.h"

namespace instr {

// Forwards each DMM call to the shared instrument layer under Role::kDmm, so the address, session
// and last error are kept there. Configuring comes first, as the later calls work on the state it
// sets up.
void dmm_configure(const std::optional<std::string>& address, int timeout_ms) {
  configure(Role::kDmm, address, timeout_ms);
}

void dmm_from_environment() {
  configure(Role::kDmm, plat::env("VELKDMM"), 2000, plat::env("VELKDMM_CMDS").value_or(""),
            plat::env("VELKINSTR").value_or(""));
}

void dmm_reset() {
  reset(Role::kDmm);
}

bool dmm_named() {
  return named(Role::kDmm);
}

const std::string& dmm_address() {
  return address(Role::kDmm);
}

int dmm_identify() {
  return identify(Role::kDmm);
}

const std::string& dmm_identity() {
  // identity() returns by value, so a static copy backs the returned reference; the next call
  // overwrites it.
  static std::string shown;
  shown = identity(Role::kDmm);
  return shown;
}

int dmm_command(const std::string& text) {
  return command(Role::kDmm, text);
}

int dmm_read_volts(double* volts) {
  return send_word(Role::kDmm, "READ", "", volts);
}

const std::string& dmm_error() {
  return error(Role::kDmm);
}

}  // namespace instr
