// The station settings file: parsing, loading and the report of where each value came from.
#include "config/settings.h"

#include <cerrno>
#include <set>

namespace {

// Also removes carriage returns, so a file with CRLF line ends reads like one with LF. A text of
// blanks alone gives an empty string, as neither index passes the other.
std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// Letters of either case, digits and underscores, with no digit first. The empty name is refused
// at the start, so name[0] is there to be looked at in the end.
bool valid_name(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return !(name[0] >= '0' && name[0] <= '9');
}

bool has_control(const std::string& s) {
  for (char c : s) {
    // Without the unsigned type, bytes from 0x80 up could be negative and count as control
    // characters; as it is, accented text passes. A tab inside a value is refused.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return true;
  }
  return false;
}

// VELKSTANDARD_1 .. VELKSTANDARD_20: the reference standards, listed on their own.
bool is_standard_name(const std::string& name) {
  const std::string prefix = "VELKSTANDARD_";
  // The length test allows one or two digits after the prefix, which also keeps stoi within range.
  // "VELKSTANDARD_7" passes; "VELKSTANDARD_07" fails for its leading zero and "VELKSTANDARD_21"
  // for its range.
  if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size() || name.size() > prefix.size() + 2)
    return false;
  for (size_t i = prefix.size(); i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  const int n = std::stoi(name.substr(prefix.size()));
  return n >= 1 && n <= 20 && name[prefix.size()] != '0';
}

}  // namespace

// A bad line never stops the reading: it is reported with file and line number, and the good lines
// around it still count. Blank lines and those starting with '#' are passed over silently but are
// counted, so the numbers match an editor's.
SettingsText parse_settings(const std::string& text, const std::string& file) {
  SettingsText out;
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack its line end. start then moves past the end of the text and the loop
    // stops.
    if (end == std::string::npos) end = text.size();
    const std::string line = trimmed(text.substr(start, end - start));
    start = end + 1;
    ++number;
    const std::string where = file + ":" + std::to_string(number);
    if (line.empty() || line[0] == '#') continue;
    // Splits at the first '=', so a value may contain more of them: "A = b=c" gives A the value
    // "b=c".
    const size_t eq = line.find('=');
    const std::string name = eq == std::string::npos ? line : trimmed(line.substr(0, eq));
    if (eq == std::string::npos || !valid_name(name)) {
      out.problems.push_back(where + ": not NAME = VALUE, passed over");
      continue;
    }
    std::string value = trimmed(line.substr(eq + 1));
    // One pair of quotes is removed after trimming, so quotes are the way to keep blanks at either
    // end. The size test stops a single '"' from being taken as both quotes.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (has_control(value)) {
      out.problems.push_back(where + ": " + name + " holds a control character, passed over");
      continue;
    }
    // A name given twice keeps its last value, along with the place of that last line. An empty
    // value is stored, not skipped.
    out.values[name] = plat::Setting{value, where};
  }
  return out;
}

std::string settings_path() {
  // VELKCONF is read from the environment alone: the file cannot name itself.
  if (plat::env_source("VELKCONF") == plat::SettingSource::kEnvironment) {
    // VELKCONF set but empty gives an empty path, which load_station_settings takes as a wish for
    // no file.
    return plat::env("VELKCONF").value_or("");
  }
  return kSettingsFile;
}

std::vector<std::string> load_station_settings() {
  // The old settings go first, so a load that fails or finds no file leaves none of them in force.
  plat::set_settings({});
  const std::string path = settings_path();
  if (path.empty()) return {};
  std::string error;
  int error_number = 0;
  const auto text = plat::read_small_file(path, kSettingsFileMax, error, &error_number);
  if (!text) {
    const bool named = plat::env_source("VELKCONF") == plat::SettingSource::kEnvironment;
    // A missing file is normal at the default path but a problem when VELKCONF names it. Other
    // errors, such as a file that may not be read, are reported for both.
    if (!named && error_number == ENOENT) return {};
    return {path + ": " + error + ", no settings read"};
  }
  SettingsText parsed = parse_settings(*text, path);
  plat::set_settings(std::move(parsed.values));
  return parsed.problems;
}

// The second text is only printed by settings_report for a name that is not set; changing it does
// not change the default used elsewhere. A name left out here is reported as not read by the
// program when the file holds it.
const std::vector<SettingName>& station_setting_names() {
  static const std::vector<SettingName> names = {
      {"VELKROOT", "/"},
      {"VELKPORT", "/dev/ttyS0"},
      {"VELKSIM", "the default 58604 unit"},
      {"VELKSIM_REALTIME", "virtual time"},
      {"VELKLPT", "/dev/lp0"},
      {"VELKSTATION", "PC"},
      {"VELKFILES", "NOT SET"},
      {"VELKBIN", "NOT SET"},
      {"VELKPRINT", "NOT SET"},
      {"VELKLOG", "NOT SET"},
      {"VELKTRACE", "OFF"},
      {"VELKLEEP", "1"},
      {"VELKFAIL", "ASK"},
      {"VELKHARDCOPY", "OFF"},
      {"VELKSERTRACE", "no trace"},
      {"VELKDMM", "none: readings typed"},
      {"VELKSTATION_NAME", "the host name"},
      {"VELKSTANDARD_DUE", "refuse"},
      {"VELKCOUNTER", "none: readings typed"},
      {"VELKSYNTH", "none: the operator sets it"},
      {"VELKTMG", "none: the operator sets it"},
      {"VELKDMM_CMDS", "SCPI-99"},
      {"VELKCOUNTER_CMDS", "SCPI-99"},
      {"VELKSYNTH_CMDS", "SCPI-99"},
      {"VELKTMG_CMDS", "SCPI-99"},
      {"VELKINSTR", "no command files"},
  };
  return names;
}

// Lists the known names in table order, then the file's remaining names apart from the reference
// standards. Values are asked for at the time of the call, so the report belongs after
// load_station_settings.
std::vector<std::string> settings_report() {
  std::vector<std::string> lines;
  const std::string path = settings_path();
  lines.push_back("settings file: " +
                  (path.empty() ? std::string("none (VELKCONF is empty)") : path));
  std::set<std::string> known;
  for (const SettingName& n : station_setting_names()) {
    known.insert(n.name);
    const auto value = plat::env(n.name);
    std::string where;
    switch (plat::env_source(n.name)) {
      case plat::SettingSource::kEnvironment:
        where = "environment";
        break;
      // The entry can be used without a null check because env_source has just said that the value
      // comes from the file.
      case plat::SettingSource::kFile:
        where = plat::settings_entry(n.name)->origin;
        break;
      case plat::SettingSource::kDefault:
        where = std::string("not set: ") + n.fallback;
        break;
    }
    std::string line = std::string(n.name) + (value ? "=" + *value : std::string());
    // Pads short entries to 30 characters to line up the origins; a longer one is kept whole and
    // pushes its origin to the right.
    if (line.size() < 30) line.resize(30, ' ');
    lines.push_back(line + "  (" + where + ")");
  }
  // Names the station does not read (yet): kept for the settings that later need them.
  for (const std::string& name : plat::settings_names()) {
    if (known.count(name) != 0 || is_standard_name(name)) continue;
    const plat::Setting* s = plat::settings_entry(name.c_str());
    lines.push_back(name + "=" + s->value + "  (" + s->origin + ", not read by this program)");
  }
  return lines;
}
