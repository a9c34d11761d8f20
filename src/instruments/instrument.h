// The station's external instruments, one of each role: the DMM, the counter, the RF
// synthesizer and the time-mark/sine-wave generator. Each is named by its variable
// (VELKDMM, VELKCOUNTER, VELKSYNTH, VELKTMG: the environment, or the settings file under
// the same name) with an address such as "tcp://HOST:5025"; with none named the operator
// sets and reads it, as the station always did. The drivers speak in words ("FREQ",
// "READ"), turned into the instrument's commands by its command set (command_set.h):
// SCPI-99 unless a command file serves it (VELK<ROLE>_CMDS names one, or one in the
// directory VELKINSTR matches its *IDN? answer).
//
// Failure contract: every int call gives 0 or -1; after -1, error(role) names the
// instrument and its address and says what happened ("Synthesizer tcp://10.0.0.5:5025:
// no answer within 2.0 s"). Every wait is bounded and goes through the host's wait point.
// After a time-out or a lost connection the instrument is not asked again for 30 s of
// station time (each call fails at once with the same error), so a dead instrument does
// not make the operator wait at every step.
#pragma once

#include <optional>
#include <string>

#include "instruments/command_set.h"

namespace instr {

enum class Role { kDmm, kCounter, kSynth, kTmg };
inline constexpr Role kRoles[] = {Role::kDmm, Role::kCounter, Role::kSynth, Role::kTmg};

// What the operator calls it ("Synthesizer"), its key in command files ("synth") and the
// variable that names it ("VELKSYNTH").
const char* role_name(Role role);
const char* role_key(Role role);
const char* role_variable(Role role);

// Takes the address (nullopt or empty: none); an address that does not parse still names
// the instrument, whose every use then fails with the parse error. Closes any session.
// commands_file: a command file for it (empty: none); commands_dir: where command files
// are looked for by the *IDN? answer (empty: nowhere).
void configure(Role role, const std::optional<std::string>& address, int timeout_ms = 2000,
               const std::string& commands_file = "", const std::string& commands_dir = "");
// Configures every role from its variables (plat::env): VELK<ROLE>, VELK<ROLE>_CMDS and
// VELKINSTR.
void configure_from_environment();
void reset(Role role);

bool named(Role role);
bool any_named();
// The address as named.
const std::string& address(Role role);
// Connects and asks "*IDN?" (once connected, nothing more is asked), then chooses its
// command set. -1 with error(role) naming the instrument.
[[nodiscard]] int identify(Role role);
// The instrument's "*IDN?" answer; empty until it has answered. For the run's record of
// the standards used.
std::string identity(Role role);
// Where its commands come from: "SCPI-99" or a command file's path.
std::string commands_origin(Role role);
const std::string& error(Role role);

// The command for a driver word, argument put in, then the error queue. A word whose
// command is a query reads a number instead (into *value when given): -1 also when the
// answer is not a number.
[[nodiscard]] int send_word(Role role, const std::string& word, const std::string& argument = "",
                            double* value = nullptr);
// A command of the instrument's own, then its error queue.
[[nodiscard]] int command(Role role, const std::string& text);

}  // namespace instr
