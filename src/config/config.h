// Station globals read from the environment once at start-up, and the trace entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct StationConfig {
  std::string user;
  std::string station = "PC";
  std::string velkbin = "NOT SET";
  std::string velklog = "NOT SET";
  int log_normal = 1;
  std::string trace = "OFF";
  bool trace_g = false, trace_o = false, trace_l = false, trace_d = false;
  std::string velkprint = "NOT SET";
  std::string sleep = "1";
  int16_t fail_policy = 0;
  std::string fail_text = "ASK";
  bool has_files_dir = false;
  std::string files_dir;
  std::string hardcopy = "OFF";
  // Last answers of the three change menus of the control-variable screen.
  int16_t trace_choice = 0;
  int16_t hardcopy_choice = 0;
  int16_t sleep_choice = 0;
  // Set once the value was changed on the control-variable screen.
  bool trace_changed = false, hardcopy_changed = false, sleep_changed = false;
  // Set by the application's run-menu switch: the run mode is selected tests for good.
  int16_t run_menu_off = 0;
};

StationConfig& station_config();
// Back to the defaults above (tests).
void station_config_reset();

// The application's run-menu switch: flag 0 forces the selected-tests run mode for good
// (run_menu_off); other flags change nothing.
void set_run_menu(int flag);

// Reads USER .. VELKHARDCOPY in order; may ask for the user name.
void read_environment();
// Asks each named instrument (VELKDMM, VELKCOUNTER, VELKSYNTH, VELKTMG) "*IDN?", once the
// DUT's port is open (the in-process unit may serve them). One that does not answer is
// named with what happened in the body for a moment; the station starts all the same,
// the control-variable screen shows it, and every use says it again.
void identify_instruments();

void trace_show(const char* label, const char* text);
void trace_dut_io(const char* name, const char* data);
void trace_dut_fn(const char* text);
void trace_monitor_fn(const char* text);
void trace_log_fn(const char* text);
void trace_driver_fn(const char* text);

// "ON-LINE", "OFF-LINE" or "UNAVILABLE" for the printer named by VELKLPT (default
// /dev/lp0). Static text, overwritten by the next call.
const char* printer_status();

// The run-identity texts the control-variable screen shows (null shows "NOT SET"). The
// executive fills them from the data log's run identity.
struct ControlIdent {
  const char* test_rev = nullptr;
  const char* eis_rev = nullptr;
  const char* seq_file = nullptr;
  const char* seq_rev = nullptr;
  const char* log_path = nullptr;
};
// Shows the station's variables until carriage return; F7 offers one change each time.
void control_screen(const ControlIdent& ident);
// One change of VELKTRACE, VELKHARDCOPY or VELKLEEP, chosen from a menu.
void change_menu();
// The 11 lines of the control-variable screen as they would be shown now.
struct ControlLines {
  char line[11][63];
};
void control_lines(const ControlIdent& ident, ControlLines& out);
// The page of the named instruments the change menu's " INSTRUMENTS (SHOW)" opens (the
// item is there only when one is named): two lines each, its name, address and where
// its commands come from, then its "*IDN?" answer or why it has none.
void instrument_lines(std::vector<std::string>& out);
// Where the values of each of those lines came from, for the lines that show variables:
// "ENV" (the environment), "CONF" (the settings file), "MENU" (changed on this screen),
// "-" (the station's default), two of them "A/B" on the lines with two variables; empty
// for the other lines, and for a line whose values are all defaults.
struct ControlSources {
  std::string line[11];
};
void control_sources(ControlSources& out);
// The word for where one variable's value came from: "MENU" when changed on the screen,
// else "ENV", "CONF" or "-".
const char* setting_source_word(const char* name, bool changed);
// The sources of a line of one or two variables: the first's word, or "A/B" with the
// second's; empty when every one is the default.
std::string control_source(const char* first, bool first_changed, const char* second = nullptr,
                           bool second_changed = false);
// The lines of a variables screen, each with its source in a column right of the fixed
// lines (count of each), when any line has one; the lines alone otherwise.
std::vector<std::string> with_source_column(const char* const* lines, const std::string* sources,
                                            int count);

// Pure pieces of the environment reading, tested directly.
// The user name from an operator's answer: cut after 10 characters, only letters,
// digits, punctuation and blanks kept, no ';', upper-cased.
std::string clean_user_name(const std::string& answer);
// The user name from USER: upper-cased, and, because it goes into the data log, whose
// fields ';' separates and whose records end at a line end, without ';' and without
// non-printing characters; the first ten characters kept, as the prompt asks.
std::string user_name_from_env(const std::string& value);
// The station's name from VELKSTATION: cleaned and cut as the user name (it fills the
// same kind of field of the data log); "PC" when nothing is left.
std::string station_name_from_env(const std::string& value);
// VELKTRACE (already upper-cased): "OFF" none, "ON" all, else each of G, O, L, D found.
void trace_channels_from_text(StationConfig& c, const std::string& text);
// VELKFAIL (already upper-cased) into fail_policy and fail_text.
void fail_policy_from_text(StationConfig& c, const std::string& text);
// The leading decimal number of a text after leading blanks (0 when there is none).
int leading_number(const std::string& text);
// Skips leading blanks, then n times a word and the blanks after it; the rest of text.
const char* nth_word(const char* text, int n);
