// The station's DMM: named by VELKDMM (the environment, or the settings file under the
// same name) with an address such as "tcp://HOST:5025"; with none named the operator
// types every reading, as the station always did.
#pragma once

#include <optional>
#include <string>

namespace instr {

// Takes the address (nullopt or empty: no DMM); an address that does not parse still
// names a DMM, whose every use then fails with the parse error. Closes any session.
void dmm_configure(const std::optional<std::string>& address, int timeout_ms = 2000);
// Reads VELKDMM through plat::env and configures the DMM with it.
void dmm_from_environment();
void dmm_reset();

bool dmm_named();
// The address as named.
const std::string& dmm_address();
// Connects and asks "*IDN?" (once connected, nothing more is asked). -1 with
// dmm_error() naming the instrument.
[[nodiscard]] int dmm_identify();
// The instrument's "*IDN?" answer; empty until it has answered.
const std::string& dmm_identity();
// One DC volts reading ("MEAS:VOLT:DC?", then its error queue). -1 with dmm_error()
// when the address does not parse or is not supported, the instrument does not answer
// in time, the connection is lost, it reports an error, or its answer is not a number.
// After a time-out or a lost connection the DMM is not asked again for 30 s of station
// time (each call fails at once with the same error), so a dead instrument does not make
// the operator wait at every reading.
[[nodiscard]] int dmm_read_volts(double* volts);
// Sends a command ("CONF:VOLT:DC", "*RST"), then reads its error queue; -1 with
// dmm_error() as dmm_read_volts fails, resting alike.
[[nodiscard]] int dmm_command(const std::string& command);
const std::string& dmm_error();

}  // namespace instr
