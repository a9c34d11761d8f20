// The station settings file (/etc/velk/velk.conf, or the file VELKCONF names): defaults
// for the station's variables, under the environment.
//
// A line is "NAME = value" (blanks around '=' and the value are dropped, a value in
// double quotes keeps its blanks); '#' starts a comment line. A name is letters, digits
// and '_' (not a digit first), as an environment variable's, so the file also serves as
// a systemd EnvironmentFile, and later settings (instruments, standards) fit the same
// file. A variable set in the environment, even to an empty value, wins over its line
// here; the file never makes start-up fail: a line that does not parse is reported and
// passed over.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/paths.h"

// Where the settings file is looked for when VELKCONF is not set.
inline constexpr const char* kSettingsFile = "/etc/velk/velk.conf";
// The largest settings file read.
inline constexpr long kSettingsFileMax = 64 * 1024;

struct SettingsText {
  std::map<std::string, plat::Setting> values;
  std::vector<std::string> problems;  // "FILE:LINE: what is wrong"
};
// Parses the text of a settings file called file (pure).
SettingsText parse_settings(const std::string& text, const std::string& file);

// The settings file's path: VELKCONF when set (empty: no file), else kSettingsFile.
std::string settings_path();
// Reads the settings file and hands its values to plat::set_settings. A missing file at
// the default place is no problem (nothing is configured); one VELKCONF names, one that
// cannot be read and lines that do not parse come back as problems.
std::vector<std::string> load_station_settings();

// One variable the station reads, with its default as the station shows it.
struct SettingName {
  const char* name;
  const char* fallback;
};
const std::vector<SettingName>& station_setting_names();

// Every station variable with its value and where it came from, one line each
// ("VELKROOT=/srv/velk  (/etc/velk/velk.conf:3)", "VELKPORT  (not set: /dev/ttyS0)"),
// then the file's other names.
std::vector<std::string> settings_report();
