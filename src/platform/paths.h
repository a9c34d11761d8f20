// Station paths to host paths, case-insensitive lookup and environment access.
//
// The station names its files the DOS way ("\orbvelk\58604.EIS", "d:/", "A:CAL.DAT").
// host_path() is the one place where such a name becomes a path on this machine:
// - every '\' becomes '/';
// - a leading drive "X:" maps to $VELKROOT/x, the drive letter in lower case, so "d:/"
//   gives "$VELKROOT/d/" and "A:CAL.DAT" gives "$VELKROOT/a/CAL.DAT";
// - an absolute name "/orbvelk/..." maps to "$VELKROOT/orbvelk/...";
// - a relative name ("./velk.seq", "LIST.DAT") is left relative to the working
//   directory.
// VELKROOT, the host directory that stands for the root of every drive, defaults to "/".
// In absolute and drive names, "." and ".." are resolved by the name alone and ".." at
// the top stays at the top, as on the station's disks, so no station name reaches
// outside VELKROOT; repeated separators collapse to one. Letter case is kept; the
// station's names are case-insensitive, and find_file_any_case() finds the host entry.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/printer.h"

namespace plat {

std::string host_path(const char* station_path);

// Resolves host_path component by component: a component that exists as written is
// kept, else the first directory entry (in name order) that differs only in letter
// case is taken. At the first component with no match the rest is kept as written
// (so a file about to be created lands in the matching directory). With nothing to
// change, the answer is the input.
std::string find_file_any_case(const std::string& host_path);

// The regular files of at most max_bytes directly in host_dir whose names end in suffix
// (letter case ignored), as full paths, the max_files last modified of them, newest first
// (name order among equals); none when the directory cannot be read.
std::vector<std::string> files_in(const std::string& host_dir, const std::string& suffix,
                                  long max_bytes, size_t max_files);

// The variable's value: the environment's when it is set there (an empty value counts as
// set), else the station settings file's (set_settings), else nullopt.
std::optional<std::string> env(const char* name);

// Where env(name) takes its value from.
enum class SettingSource { kDefault, kFile, kEnvironment };
SettingSource env_source(const char* name);

// One value of the station settings file and the place it was read ("FILE:LINE").
struct Setting {
  std::string value;
  std::string origin;
};
// The settings file's values, which stand under the environment from now on (replacing
// any given before; an empty map removes them).
void set_settings(std::map<std::string, Setting> settings);
// The settings file's entry for a name, or nullptr; valid until the next set_settings.
const Setting* settings_entry(const char* name);
// Every name the settings file set, in name order.
std::vector<std::string> settings_names();

// The machine's host name ("localhost" when it has none).
std::string host_name();

// The whole text of a small regular file (at most max_bytes), or nullopt with the
// reason in error (the system's, "not a regular file", "larger than N bytes") and, when
// the system refused, its errno in *error_number (else 0). Never blocks on a FIFO or a
// device.
std::optional<std::string> read_small_file(const std::string& path, long max_bytes,
                                           std::string& error, int* error_number = nullptr);

// The directory of the running program (from /proc/self/exe), or "" when unknown.
std::string program_dir();

}  // namespace plat
