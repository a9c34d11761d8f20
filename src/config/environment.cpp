// The station globals and their reading from the environment at start-up.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/hardcopy.h"
#include "instruments/instrument.h"
#include "platform/paths.h"
#include "ui/menu.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

// The one record behind every function here. It is made with its defaults on first use, so it is
// ready whichever caller comes first; read_environment then fills it, and the screens and the
// trace read and change it through station_config.
StationConfig& config_record() {
  static StationConfig c;
  return c;
}

// Changes only the letters a to z, whatever the locale; other bytes pass through.
std::string upper(std::string s) {
  for (char& ch : s) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return s;
}

// The operator is asked only when USER gives no value. A USER that cleans down to nothing leaves
// the name empty without a question.
void read_user(StationConfig& c) {
  auto v = plat::env("USER");
  if (v) {
    c.user = user_name_from_env(*v);
    return;
  }
  static const char* const lines[] = {"Enter your name or that of your organization.", "",
                                      "Use ten characters or less.",
                                      "Do not use `;' or non-printing characters.", nullptr};
  c.user = clean_user_name(text_input(lines));
}

}  // namespace

StationConfig& station_config() { return config_record(); }

// Assigns over the record rather than replacing it, so references already taken from
// station_config stay valid and see the defaults.
void station_config_reset() { config_record() = StationConfig{}; }

void set_run_menu(int flag) {
  if (flag == 0) config_record().run_menu_off = 1;
}

namespace {

// The limit counts characters read, not characters kept: a dropped ';' still uses up a place. The
// unsigned char is needed because the ctype functions must not get negative values, and bytes from
// 0x80 up are dropped in any locale.
std::string printable_upper(const std::string& text, size_t limit) {
  std::string out;
  for (size_t i = 0; i < text.size() && i < limit; ++i) {
    unsigned char ch = static_cast<unsigned char>(text[i]);
    if (ch == ';') continue;
    if (ch >= 0x80 || !(std::isalnum(ch) || std::ispunct(ch) || ch == ' ')) continue;
    out += static_cast<char>(std::toupper(ch));
  }
  return out;
}

}  // namespace

std::string clean_user_name(const std::string& answer) { return printable_upper(answer, 10); }

// Cleans first and cuts afterwards, the reverse of clean_user_name: ";;ABCDEFGHIJ" gives
// "ABCDEFGHIJ" here but "ABCDEFGH" there.
std::string user_name_from_env(const std::string& value) {
  // Ten characters, as the prompt asks: a longer name would make the SH record too long.
  return printable_upper(value, value.size()).substr(0, 10);
}

// Trailing blanks go after the cut to ten characters, so a name of nothing but blanks also becomes
// "PC".
std::string station_name_from_env(const std::string& value) {
  std::string name = user_name_from_env(value);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name.empty() ? "PC" : name;
}

// Sets all four channels, on or off, where the letter items of the change menu only add. ON and
// OFF are matched whole because both contain an O; "GL" turns on G and L and clears the others.
void trace_channels_from_text(StationConfig& c, const std::string& text) {
  bool all = text == "ON";
  bool none = text == "OFF";
  auto has = [&](char letter) { return !none && (all || text.find(letter) != std::string::npos); };
  c.trace_g = has('G');
  c.trace_o = has('O');
  c.trace_l = has('L');
  c.trace_d = has('D');
}

// RESTART is taken as ABORT and shown as such; a text that is not recognised, or empty, means ASK.
void fail_policy_from_text(StationConfig& c, const std::string& text) {
  if (text == "CONTINUE") {
    c.fail_policy = 1;
    c.fail_text = "CONTINUE";
  } else if (text == "ABORT" || text == "RESTART") {
    c.fail_policy = 2;
    c.fail_text = "ABORT";
  } else {
    c.fail_policy = 0;
    c.fail_text = "ASK";
  }
}

int leading_number(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  long n = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Digits beyond the sixth significant one are passed over without being added, so the result
    // stays below 1000000 and cannot overflow: "1234567" gives 123456.
    if (n < 100000) n = n * 10 + (text[i] - '0');
    ++i;
  }
  return static_cast<int>(n);
}

// A variable that is missing, or refused by its check, leaves the record's present value, normally
// the default. The user name and the hardcopy mode may each stop to ask the operator. The status
// fields are written last, once both names are final.
void read_environment() {
  StationConfig& c = config_record();
  read_user(c);
  c.station = "PC";
  if (auto v = plat::env("VELKSTATION")) c.station = station_name_from_env(*v);
  if (auto v = plat::env("VELKBIN"); v && !v->empty()) c.velkbin = *v;
  if (auto v = plat::env("VELKLOG"); v && !v->empty()) {
    c.velklog = upper(*v);
    c.log_normal = c.velklog == "DEBUG" ? 0 : 1;
  }
  if (auto v = plat::env("VELKTRACE")) {
    c.trace = upper(*v);
    trace_channels_from_text(c, c.trace);
  }
  if (auto v = plat::env("VELKPRINT")) c.velkprint = upper(*v);
  // Only a value that starts with a digit is taken, but its whole text is kept for the screen.
  if (auto v = plat::env("VELKLEEP"); v && !v->empty() && (*v)[0] >= '0' && (*v)[0] <= '9') {
    c.sleep = *v;
  }
  if (auto v = plat::env("VELKFAIL")) fail_policy_from_text(c, upper(*v));
  if (auto v = plat::env("VELKFILES")) {
    c.has_files_dir = true;
    c.files_dir = *v;
  }
  read_hardcopy(c);
  instr::configure_from_environment();
  status_set(4, c.station.c_str());
  status_set(0, c.user.c_str());
}

// Needs the roles set up by configure_from_environment. Every named instrument is tried before
// anything is shown, so one message covers all failures, and nothing appears when all answer.
void identify_instruments() {
  std::vector<std::string> failed;
  for (instr::Role r : instr::kRoles)
    if (instr::named(r) && instr::identify(r) != 0) failed.push_back(instr::error(r).substr(0, 76));
  if (failed.empty()) return;
  std::vector<const char*> lines{"INSTRUMENT NOT ANSWERING: the station asks the operator instead", ""};
  // Pointers are taken only now that failed no longer grows; growth could move its strings.
  for (const std::string& f : failed) lines.push_back(f.c_str());
  lines.push_back(nullptr);
  (void)body_show(lines.data());
  delay_seconds(2);
  (void)body_clear();
}

