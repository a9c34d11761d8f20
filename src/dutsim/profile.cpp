// Reading the simulated unit's profile.
#include "dutsim/profile.h"

#include "dutsim/scpi_rack.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "dutsim/command.h"

namespace dutsim {
namespace {

// The empty check is needed because strtoll reads "" as 0 with end on the terminator, which would
// pass as a number. errno is cleared first since strtoll sets it on overflow but does not reset
// it. The whole text must be used up: "12x" leaves end on the x and fails. *v is written only on
// success, so a bad value leaves the default in place.
bool to_int(const std::string& s, int64_t lo, int64_t hi, int64_t* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long x = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || x < lo || x > hi) return false;
  *v = x;
  return true;
}

// The range check is done in 64 bits by the overload above, so lo and hi must themselves fit an
// int for the cast to keep the value.
bool to_int(const std::string& s, int64_t lo, int64_t hi, int* v) {
  int64_t x = 0;
  if (!to_int(s, lo, hi, &x)) return false;
  *v = static_cast<int>(x);
  return true;
}

// The text is compared after to_lower, and *v stays as it was when no word matches, so the caller
// can report the line without having changed the field.
bool to_bool(const std::string& s, bool* v) {
  const std::string l = to_lower(s);
  if (l == "on" || l == "yes" || l == "true" || l == "1") {
    *v = true;
    return true;
  }
  if (l == "off" || l == "no" || l == "false" || l == "0") {
    *v = false;
    return true;
  }
  return false;
}

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  std::string x;
  while (in >> x) w.push_back(x);
  return w;
}

bool valid_serial(const std::string& s) {
  // The length is tested first, so the fixed indexes here and in the loop are in range. "B012345"
  // passes; "B12345" fails on its length.
  if (s.size() != 7 || s[0] != 'B' || s[1] != '0') return false;
  for (size_t i = 2; i < 7; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// This comes to 31,536,000,000, which does not fit 32 bits: hence the LL, and the int64_t fields
// for the values checked against it.
constexpr int64_t kMaxMs = 1000LL * 3600 * 24 * 365;

// "FAMILY.KEY" for one of the unit's families (see bench/families.cpp).
bool is_family_option(const std::string& key) {
  // The size test refuses a bare prefix such as "ct." with no key after it. "calconst.5" does not
  // match "cal." because its fourth character is a c, not a dot.
  for (const char* f : {"ct.", "cal.", "trigger.", "sweep.", "timing.", "display."})
    if (key.rfind(f, 0) == 0 && key.size() > std::string(f).size()) return true;
  return false;
}

// One "key = value" line; returns an empty text or the reason it is bad.
std::string apply(Profile* p, const std::string& key, const std::string& value) {
  // Keys that take several fields work on these words; the others use the whole value, so a text
  // such as event_text keeps its inner spaces.
  const std::vector<std::string> w = words(value);
  if (key == "model") {
    if (value != "58604" && value != "58604A" && value != "58605" && value != "58605A")
      return "model must be 58604, 58604A, 58605 or 58605A";
    p->model = value;
  } else if (key == "firmware") {
    if (value.empty() || value.find('"') != std::string::npos) return "bad firmware text";
    p->firmware = value;
  } else if (key == "serial") {
    if (!valid_serial(value)) return "serial must be B0 and five digits";
    p->serial = value;
  } else if (key.rfind("calconst.", 0) == 0) {
    int n = 0;
    // substr(9) drops "calconst.", so "calconst.52 = 750" stores 750 under 52. A later line for
    // the same number replaces the earlier one.
    if (!to_int(key.substr(9), 0, 447, &n)) return "calibration constants are 0 to 447";
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0') return "bad constant value";
    p->constants[n] = v;
  } else if (key.rfind("bench.", 0) == 0 && key.size() > 6) {
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    // strtod returns 0 for an empty text with end on the terminator, so the empty value has to be
    // refused separately from trailing characters.
    if (value.empty() || *end != '\0') return "bad bench value";
    p->bench[key.substr(6)] = v;
  } else if (is_family_option(key)) {
    p->options[key] = value;
  } else if (key == "scpi.counter" || key == "scpi.synth" || key == "scpi.tmg") {
    int port = 0;
    ScpiFault fault;
    // The parse serves only to check the value here: port and fault are dropped and the text
    // itself is stored, to be parsed again by whoever reads the option.
    if (!parse_scpi_option(value, &port, &fault))
      return key + " = PORT[,silent=N|,garbage=N|,flood=N]";
    p->options[key] = value;
  } else if (key == "bench_file") {
    if (value.empty()) return "bench_file needs a path";
    p->bench_file = value;
  } else if (key == "pacing") {
    if (!to_bool(value, &p->pacing)) return "pacing is on or off";
  } else if (key == "reply_delay_ms") {
    // At least 1 ms: a station that polls must see time move, or it would poll forever.
    if (!to_int(value, 1, 60000, &p->reply_delay_ms)) return "reply_delay_ms is 1 to 60000";
  } else if (key == "init_ms") {
    if (!to_int(value, 0, 600000, &p->init_ms)) return "bad time";
  } else if (key == "selfcal_ms") {
    if (!to_int(value, 0, 600000, &p->selfcal_ms)) return "bad time";
  } else if (key == "autocal_ms") {
    if (!to_int(value, 0, 600000, &p->autocal_ms)) return "bad time";
  } else if (key == "counter_ms") {
    if (!to_int(value, 0, 600000, &p->counter_ms)) return "bad time";
  } else if (key == "counter_event") {
    if (!to_int(value, 0, 999, &p->counter_event)) return "counter_event is 0 to 999";
  } else if (key == "save_ms") {
    if (!to_int(value, 0, 600000, &p->save_ms)) return "bad time";
  } else if (key == "warmup_ms") {
    if (!to_int(value, 0, kMaxMs, &p->warmup_ms)) return "bad time";
  } else if (key == "plugin") {
    if (!to_bool(value, &p->plugin)) return "plugin is yes or no";
  } else if (key == "enhanced") {
    if (!to_bool(value, &p->enhanced)) return "enhanced is yes or no";
  } else if (key == "rs232_preset") {
    if (!to_bool(value, &p->rs232_preset)) return "rs232_preset is yes or no";
  } else if (key == "silence") {
    if (!to_bool(value, &p->silence)) return "silence is on or off";
  } else if (key == "no_dcl") {
    if (!to_bool(value, &p->no_dcl)) return "no_dcl is on or off";
  } else if (key == "no_lf" || key == "garbage" || key == "long_line") {
    // Exactly one word is required, and the reference below then picks which of the three fields
    // gets it in lower case.
    if (w.size() != 1) return key + " takes one header, or all";
    std::string& f = key == "no_lf" ? p->no_lf : key == "garbage" ? p->garbage : p->long_line;
    f = to_lower(w[0]);
  } else if (key == "event_text") {
    p->event_text = value;
  } else if (key == "overrun") {
    if (!to_int(value, 1, 1000000, &p->overrun_reply)) return "overrun takes a reply count";
  } else if (key == "spurious_srq" || key == "srq_storm") {
    // spurious_srq = AT_MS EVENT [STATUS]; srq_storm = AT_MS COUNT [EVENT]
    PlannedSrq s;
    // The word count is tested before w[0] is read. An omitted third word leaves the PlannedSrq
    // default: "srq_storm = 500 20" gives at_ms 500, count 20 and event 401.
    if (w.size() < 2 || w.size() > 3 || !to_int(w[0], 0, kMaxMs, &s.at_ms))
      return key == "spurious_srq" ? "spurious_srq = AT_MS EVENT [STATUS]"
                                   : "srq_storm = AT_MS COUNT [EVENT]";
    if (key == "spurious_srq") {
      if (!to_int(w[1], 0, 9999, &s.event)) return "bad event number";
      if (w.size() == 3 && !to_int(w[2], 1, 255, &s.status)) return "bad status byte";
    } else {
      if (!to_int(w[1], 1, 100000, &s.count)) return "bad count";
      if (w.size() == 3 && !to_int(w[2], 0, 9999, &s.event)) return "bad event number";
    }
    // The entry is added only after each of its fields has passed, and repeated lines add up
    // instead of replacing one another.
    p->srqs.push_back(s);
  } else if (key == "drop_at_ms") {
    if (!to_int(value, 0, kMaxMs, &p->drop_at_ms)) return "bad time";
  } else if (key == "cts_off") {
    int64_t from = 0, to = 0;
    // An empty or backward window is refused, so "100 100" fails and each stored pair has from <
    // to. Several cts_off lines give several windows.
    if (w.size() != 2 || !to_int(w[0], 0, kMaxMs, &from) || !to_int(w[1], 0, kMaxMs, &to) ||
        to <= from)
      return "cts_off = FROM_MS TO_MS";
    p->cts_off.emplace_back(from, to);
  } else {
    return "unknown key '" + key + "'";
  }
  return "";
}

}  // namespace

std::string Profile::firmware_text() const {
  if (!firmware.empty()) return firmware;
  // The length tells the models apart: "58604" has 5 characters and gets V2.8, "58604A" has 6 and
  // gets V1.1. This relies on apply accepting only the four model names.
  return model.size() == 5 ? "V2.8" : "V1.1";
}

// Lines are applied to *p as they are read, so after a failure the lines before the bad one are
// already in force. error may be null.
bool parse_profile(const std::string& text, Profile* p, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the number in the message is the line's place in the
    // text.
    ++n;
    // getline splits at the line feed only, which leaves the carriage return of a CRLF file at the
    // end of the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    // The first '=' splits the line, so a value may hold more of them: "scpi.tmg = 5000,silent=3"
    // gives the value "5000,silent=3".
    const size_t eq = t.find('=');
    std::string why;
    if (eq == std::string::npos) {
      why = "expected key = value";
    } else {
      why = apply(p, trim(t.substr(0, eq)), trim(t.substr(eq + 1)));
    }
    if (!why.empty()) {
      if (error) *error = "line " + std::to_string(n) + ": " + why;
      return false;
    }
  }
  return true;
}

bool load_profile(const std::string& path, Profile* p, std::string* error) {
  // Only a regular file of a profile's size: /dev/zero or a FIFO would never end.
  constexpr long kProfileMax = 1L << 20;
  struct stat st {};
  // When stat itself fails, the check is passed over and the open below reports the path as
  // unreadable. The type must be checked before the open, because opening a FIFO for reading can
  // block.
  if (::stat(path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_size > kProfileMax)) {
    if (error) *error = path + ": not a regular file of at most 1 MB";
    return false;
  }
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (error) *error = path + ": cannot be read";
    return false;
  }
  std::ostringstream s;
  // An empty file inserts nothing and sets failbit on s, but str() is then just empty, and the
  // profile keeps its defaults.
  s << f.rdbuf();
  std::string why;
  if (!parse_profile(s.str(), p, &why)) {
    if (error) *error = path + ": " + why;
    return false;
  }
  return true;
}

}  // namespace dutsim
