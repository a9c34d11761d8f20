// The reference standards at start-up: read from the settings, their due dates checked
// against the station's date, and the identity of each one a station instrument stands
// for checked against its *IDN? answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The *IDN? answer of the station instrument a standard's role names ("dmm", "counter",
// "synth", "tmg": the instrument of VELKDMM, VELKCOUNTER, VELKSYNTH, VELKTMG) as it
// answered at start-up, empty when it did not answer; nullopt when that instrument is not
// named, so that its identity is not checked.
std::optional<std::string> standard_identity(const std::string& role);

// Reads the standards and judges them by their dates (at start-up, before the DUT line
// is opened): a line that does not parse, or a standard past its due date while the lab
// refuses those (VELKSTANDARD_DUE, default refuse), is shown as a system error and the
// station terminates; one past due under warn is shown until carriage return and the
// start goes on.
void standards_check_dates();
// Judges them again with the identities the named instruments gave at start-up (once
// they were asked, after the DUT line is open: the in-process unit may serve them): an
// instrument whose identity is not its standard's is shown until carriage return. The
// states stay in standards() for every run's record.
void standards_check_identities();
