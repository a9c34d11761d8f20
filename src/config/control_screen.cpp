// The control-variable screen: the station's revisions, paths and variables, and the
// changes of VELKTRACE, VELKHARDCOPY and VELKLEEP.
#include <cstring>
#include <string>

#include "config/backfile.h"
#include "config/config.h"
#include "instruments/dmm.h"
#include "instruments/instrument.h"
#include "platform/paths.h"
#include "ui/keyboard.h"
#include "ui/menu.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "ui/text_format.h"

namespace {

// The column of the sources (after the longest fixed line, 62 characters).
constexpr size_t kSourceColumn = 64;

// Only a null pointer becomes "NOT SET"; an empty text is shown as it is, so the line ends after
// its label.
const char* or_not_set(const char* text) { return text ? text : "NOT SET"; }

// Works on menu indexes, counted from 0, where the operator types numbers from 1: typing 18 gives
// index 17, " GOLD". Index 0 or a negative answer leaves the trace text and the channels alone.
// The chosen index is kept as the default for the next visit.
void change_trace(StationConfig& c) {
  static const char* const items[] = {
      " DON'T CHANGE", " ON", " OFF", " G", " O", " L", " D", " GO", " GL", " GD",
      " OL", " OD", " LD", " GOL", " GOD", " GLD", " OLD", " GOLD", nullptr};
  title_set("SELECT THE NEW VALUE FOR VELKTRACE", nullptr);
  int16_t answer = menu_select(items, c.trace_choice);
  c.trace_choice = answer;
  title_clear();
  if (answer <= 0) return;
  c.trace_changed = true;
  std::string item = items[answer];
  c.trace = item;
  // ON and OFF must be taken before the letter search below: both hold an O, so " OFF" would
  // otherwise switch channel O on. substr(1) drops the item's leading blank, because
  // trace_channels_from_text compares with "ON" and "OFF" exactly.
  if (item == " ON" || item == " OFF") {
    trace_channels_from_text(c, item.substr(1));
    return;
  }
  // Letters switch their channels on; the others stay as they were.
  if (item.find('G') != std::string::npos) c.trace_g = true;
  if (item.find('O') != std::string::npos) c.trace_o = true;
  if (item.find('L') != std::string::npos) c.trace_l = true;
  if (item.find('D') != std::string::npos) c.trace_d = true;
}

// NORMAL and FAIL are stored only if the printer is on line at this moment; otherwise the operator
// is told and the value becomes OFF. Unlike read_hardcopy, the printer is not asked again after
// the operator's return. Choosing OFF needs no printer.
void change_hardcopy(StationConfig& c) {
  static const char* const items[] = {" DON'T CHANGE", " NORMAL", " FAIL", " OFF", nullptr};
  title_set("SELECT THE NEW VALUE FOR VELKHARDCOPY", nullptr);
  int16_t answer = menu_select(items, c.hardcopy_choice);
  c.hardcopy_choice = answer;
  title_clear();
  // Marked as changed before the printer is looked at, so a choice that falls back to OFF also
  // shows MENU as its source.
  if (answer > 0) c.hardcopy_changed = true;
  if (answer == 1 || answer == 2) {
    if (std::strcmp(printer_status(), "ON-LINE") == 0) {
      c.hardcopy = answer == 1 ? "NORMAL" : "FAIL";
    } else {
      static const char* const lines[] = {"PRINTER UNAVAILABLE",
                                          "VELKHARDCOPY IS BEING SET TO OFF", nullptr};
      wait_return(lines);
      c.hardcopy = "OFF";
    }
  } else if (answer == 3) {
    c.hardcopy = "OFF";
  }
}

// The item's text is stored with its leading blanks, "  3" for index 3, so whoever needs the
// number has to go through leading_number, which skips them. Each index equals the number in its
// item, which holds only while index 0 stays DON'T CHANGE.
void change_sleep(StationConfig& c) {
  static const char* const items[] = {"  DON'T CHANGE", "  1", "  2", "  3", "  4", "  5", "  6",
                                      "  7",           "  8", " 9",  " 10", nullptr};
  title_set("SELECT THE NEW VALUE FOR VELKLEEP", nullptr);
  int16_t answer = menu_select(items, c.sleep_choice);
  c.sleep_choice = answer;
  title_clear();
  if (answer > 0) {
    c.sleep = items[answer];
    c.sleep_changed = true;
  }
}

}  // namespace

// A change made on the screen outranks the place the value was first read from, because it
// replaced that value. Otherwise the platform is asked at each call, so the word follows the
// settings as they are now.
const char* setting_source_word(const char* name, bool changed) {
  if (changed) return "MENU";
  switch (plat::env_source(name)) {
    case plat::SettingSource::kEnvironment:
      return "ENV";
    case plat::SettingSource::kFile:
      return "CONF";
    case plat::SettingSource::kDefault:
      break;
  }
  return "-";
}

std::string control_source(const char* first, bool first_changed, const char* second,
                           bool second_changed) {
  std::string a = setting_source_word(first, first_changed);
  // A missing second variable counts as a default, so one test covers lines with one and with two
  // variables. VELKLOG from the environment beside a default VELKTRACE gives "ENV/-"; two defaults
  // give an empty text.
  std::string b = second ? setting_source_word(second, second_changed) : "-";
  if (a == "-" && b == "-") return {};
  return second ? a + "/" + b : a;
}

// Both arrays must hold at least count entries, with matching indexes. A line without a source
// keeps its own length and gets no padding.
std::vector<std::string> with_source_column(const char* const* lines, const std::string* sources,
                                            int count) {
  bool any = false;
  for (int i = 0; i < count; ++i) any = any || !sources[i].empty();
  std::vector<std::string> shown(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::string& s = shown[static_cast<size_t>(i)];
    s = lines[i];
    if (any && !sources[i].empty()) {
      // Pads to column 64, so the longest fixed line, 62 characters, still has two blanks before
      // its source. resize would also cut a longer line, so the column must stay beyond the fixed
      // width.
      s.resize(kSourceColumn, ' ');
      s += sources[i];
    }
  }
  return shown;
}

// The result points into the text passed in, so it lives only as long as that text. With n = 2 the
// header "$Header: velkos/backfile.cpp 2.19 ..." loses its first two words and gives "2.19 ...". A
// text with too few words gives the empty end of the string, as both inner loops stop at the
// terminator or a non-blank.
const char* nth_word(const char* text, int n) {
  const char* p = text;
  while (*p == ' ') ++p;
  for (int i = 0; i < n; ++i) {
    while (*p && *p != ' ') ++p;
    while (*p == ' ') ++p;
  }
  return p;
}

// Each line is limited to its buffer of 63, that is 62 characters and the terminator. The %-13s
// fields pad short values to keep the right half aligned but do not cut long ones, which push the
// rest of the line to the right. The line numbers used here must agree with control_sources.
void control_lines(const ControlIdent& id, ControlLines& out) {
  const StationConfig& c = station_config();
  auto* l = out.line;
  text_printf_to(l[0], 63, "  VELKOS REV: %s", nth_word(velkos_backfile_header(), 2));
  text_printf_to(l[1], 63, "  APPL REV  : %s", nth_word(appl_backfile_header(), 2));
  text_printf_to(l[2], 63, "  VELKBIN   : %s", c.velkbin.c_str());
  text_printf_to(l[3], 63, "  VELKFILES : %s",
                 c.has_files_dir ? c.files_dir.c_str() : "NOT SET");
  text_printf_to(l[4], 63, "  DALOG PATH: %s", or_not_set(id.log_path));
  text_printf_to(l[5], 63, "  TEST RCS  : %-13s   EIS RCS  : %-13s", or_not_set(id.test_rev),
                 or_not_set(id.eis_rev));
  text_printf_to(l[6], 63, "  SEQUENCE  : %-13s   SEQ. RCS : %s", or_not_set(id.seq_file),
                 or_not_set(id.seq_rev));
  text_printf_to(l[7], 63, "  VELKPRINT : %-13s   VELKFAIL : %s", c.velkprint.c_str(),
                 c.fail_text.c_str());
  text_printf_to(l[8], 63, "  VELKLOG   : %-13s * VELKTRACE: %s", c.velklog.c_str(),
                 c.trace.c_str());
  text_printf_to(l[9], 63, "* VELKLEEP  : %-13s * VELKHARDCOPY: %s", c.sleep.c_str(),
                 c.hardcopy.c_str());
  // A named DMM shares the printer's line: the body has no twelfth line.
  if (instr::dmm_named()) {
    // This id hides the parameter of the same name inside the block; it is the instrument's
    // answer, not the run identity.
    const std::string& id = instr::dmm_identity();
    text_printf_to(l[10], 63, "  PRINTER STATUS: %-13s DMM: %s", printer_status(),
                   id.empty() ? "NOT ANSWERING" : id.c_str());
  } else {
    text_printf_to(l[10], 63, "  PRINTER STATUS: %s", printer_status());
  }
}

void control_sources(ControlSources& out) {
  const StationConfig& c = station_config();
  for (std::string& l : out.line) l.clear();
  out.line[2] = control_source("VELKBIN", false);
  out.line[3] = control_source("VELKFILES", false);
  // The log's path is not a variable itself; its line reports the source of VELKROOT.
  out.line[4] = control_source("VELKROOT", false);
  out.line[7] = control_source("VELKPRINT", false, "VELKFAIL", false);
  out.line[8] = control_source("VELKLOG", false, "VELKTRACE", c.trace_changed);
  out.line[9] = control_source("VELKLEEP", c.sleep_changed, "VELKHARDCOPY", c.hardcopy_changed);
  // Uses the same condition as the last line of control_lines, so that two sources appear only
  // when two values do.
  out.line[10] = instr::dmm_named() ? control_source("VELKLPT", false, "VELKDMM", false)
                                    : control_source("VELKLPT", false);
}

// The order is that of kRoles, and roles without a name are passed over, so the list is empty when
// none is named. Each line is cut to 76 characters; a long address or error text loses its end.
void instrument_lines(std::vector<std::string>& out) {
  out.clear();
  for (instr::Role r : instr::kRoles) {
    if (!instr::named(r)) continue;
    out.push_back(text_printf("  %-19s %s (%s)", instr::role_name(r), instr::address(r).c_str(),
                              instr::commands_origin(r).c_str())
                      .substr(0, 76));
    const std::string id = instr::identity(r);
    out.push_back(("      " + (id.empty() ? "NOT ANSWERING: " + instr::error(r) : id)).substr(0, 76));
  }
}

namespace {

// The named instruments, their addresses, commands and identities.
void instruments_screen() {
  title_set("STATION INSTRUMENTS", "ADDRESS, COMMANDS AND IDENTITY OF EACH");
  std::vector<std::string> shown;
  instrument_lines(shown);
  std::vector<const char*> list;
  // The pointers refer to the strings in shown, so they are taken only after instrument_lines has
  // finished, and shown must not change or go away before wait_return is done.
  for (const std::string& l : shown) list.push_back(l.c_str());
  list.push_back(nullptr);
  (void)wait_return(list.data());
  title_clear();
}

}  // namespace

void change_menu() {
  // The instruments' page is offered only when one is named.
  static const char* const items[] = {" NO CHANGES", " VELKTRACE", " VELKHARDCOPY",
                                      " VELKLEEP", " INSTRUMENTS (SHOW)", nullptr};
  static const char* const plain[] = {" NO CHANGES", " VELKTRACE", " VELKHARDCOPY",
                                      " VELKLEEP", nullptr};
  StationConfig& c = station_config();
  title_set("SELECT THE VARIABLE YOU WISH TO CHANGE", nullptr);
  // Both lists begin with the same four items, so an index means the same in either, and 4 can
  // only come from the longer one. The default is always NO CHANGES, unlike the value menus, which
  // remember the last answer.
  int16_t answer = menu_select(instr::any_named() ? items : plain, 0);
  title_clear();
  if (answer == 1) change_trace(c);
  if (answer == 2) change_hardcopy(c);
  if (answer == 3) change_sleep(c);
  if (answer == 4) instruments_screen();
}

// Each turn rebuilds the whole screen from the configuration, which is how a value changed in
// change_menu appears at once. F7 is set up to send the character 4, and wait_return_or is told to
// accept it; any other result ends the loop.
void control_screen(const ControlIdent& ident) {
  for (;;) {
    title_set("CURRENT VELK GLOBAL AND ENVIRONMENT VARIABLES",
              "VARIABLES WHICH MAY BE CHANGED ARE INDICATED WITH ASTERISKS");
    fkey_set(7, "CHG CONTROL", "VARIABLES", "\x04");
    ControlLines lines;
    control_lines(ident, lines);
    // Where each value came from, in a column right of the fixed lines, when any value
    // is not the station's default (otherwise the screen is the fixed lines alone).
    ControlSources sources;
    control_sources(sources);
    const char* fixed[11];
    for (int i = 0; i < 11; ++i) fixed[i] = lines.line[i];
    const std::vector<std::string> shown = with_source_column(fixed, sources.line, 11);
    // Eleven lines and the closing null. The entries point into shown, which therefore has to
    // outlive the wait below.
    const char* list[12];
    for (int i = 0; i < 11; ++i) list[i] = shown[static_cast<size_t>(i)].c_str();
    list[11] = nullptr;
    int key = wait_return_or(list, 4);
    // The keys go back to their usual setting before the menus open or the screen is left; the
    // next turn sets F7 again.
    fkeys_init();
    if (key != 4) break;
    change_menu();
  }
}
