// The lab's reference standards the station works with (VELKSTANDARD_1 to
// VELKSTANDARD_20: "kind;make;model;serial;due[;role]"), what the lab chose for one past
// its due date (VELKSTANDARD_DUE: refuse or warn), and the station's name for the run
// records (VELKSTATION_NAME, default the host name). The start-up check (exec) fills in
// each standard's identity and state; the as-found log records them with every run.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

inline constexpr int kStandardsMax = 20;

struct Standard {
  std::string setting;  // "VELKSTANDARD_3"
  std::string kind, make, model, serial;
  std::string due;           // YYYY-MM-DD
  std::string role;          // "dmm", "counter", "synth", "tmg" or empty
  std::string identity;      // the instrument's *IDN? answer, when it answered
  std::string state = "OK";  // "OK", "DUE-WARNED", "IDENTITY-MISMATCH"
};

struct StandardsRecord {
  std::vector<Standard> list;
  bool warn_when_due = false;  // VELKSTANDARD_DUE=warn
  // Lines that do not parse ("VELKSTANDARD_2: no due date (...)"): start-up refuses them.
  std::vector<std::string> problems;
};
StandardsRecord& standards();
void standards_reset();

// Parses one setting's value (pure). nullopt with *problem saying what is wrong: fewer
// than five fields or more than six, an empty kind, make, model or serial, a due date
// that is not a real YYYY-MM-DD day, a role the station does not know.
std::optional<Standard> parse_standard(const std::string& value, std::string* problem);
// True when the day y-m-d is after the due date (a standard is good through its due day).
bool standard_past_due(const Standard& s, int year, int month, int day);
// True when the *IDN? answer holds the standard's make, model and serial (letter case
// ignored).
bool identity_matches(const Standard& s, const std::string& identity);
// Reads VELKSTANDARD_1..20 and VELKSTANDARD_DUE through plat::env into standards(),
// states "OK" and no identities yet.
void standards_read();

// What the start-up check makes of the standards read on day y-m-d: a refusal (the
// settings' first problem, or the first standard past due when the lab refuses those),
// else the warnings to show, each a few screen lines. identity(role) gives the *IDN?
// answer of the station instrument the role names: nullopt when that instrument is not
// checked (none named, or a role the station does not drive yet), empty when it did not
// answer. Sets each standard's identity and state ("IDENTITY-MISMATCH" before
// "DUE-WARNED": a record naming the wrong instrument is the graver fault).
struct StandardsVerdict {
  std::string refusal;  // empty: the start goes on
  std::vector<std::vector<std::string>> warnings;
};
using IdentityOf = std::function<std::optional<std::string>(const std::string& role)>;
StandardsVerdict standards_judge(int year, int month, int day, const IdentityOf& identity);

// VELKSTATION_NAME, or the host name when it is not set or empty; ';' and control
// characters become '?'.
std::string station_name();

// The settings report's lines on the standards read, as of day y-m-d
// ("VELKSTANDARD_1  DMM;Maker;Model 34;SN123;2027-06-30;dmm  OK"; a standard past due says
// whether the start is refused or warned; a role's identity is checked at start-up), the
// due policy, and each line that does not parse.
std::vector<std::string> standards_report(int year, int month, int day);
