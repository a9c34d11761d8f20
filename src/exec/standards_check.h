// The reference standards at start-up: read from the settings, their due dates checked
// against the station's date, and the identity of each one a station instrument stands
// for checked against its *IDN? answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The *IDN? answer of the station instrument a standard's role names: "dmm" is the DMM
// named by VELKDMM (its answer at start-up, empty when it did not answer); nullopt when
// the role's instrument is not named or not driven by this station (yet: "counter",
// "synth", "tmg"), so that its identity is not checked.
std::optional<std::string> standard_identity(const std::string& role);

// Reads the standards and judges them: a line that does not parse, or a standard past
// its due date while the lab refuses those (VELKSTANDARD_DUE, default refuse), is shown
// as a system error and the station terminates; a standard warned about (past due with
// warn, or an instrument whose identity is not the standard's) is shown until carriage
// return and the start goes on. The states stay in standards() for every run's record.
void standards_check();
