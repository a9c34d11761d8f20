// The utility test: copies the DUT's 448 calibration constants into a text file the
// operator names, or sends such a file back to the DUT's working constants.
#include <strings.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dutlink/dut.h"
#include "logging/datalog.h"
#include "logging/files.h"
#include "procedures/utility/utility_actions.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"
#include "ui/menu.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

constexpr const char* kRevision = rev::utility;
constexpr int kConstantCount = 448;
constexpr const char* kHeaderLine = "# Calibration Constants for DUT %s:%s \n";
constexpr const char* kFileLine = "%d:%f\n";
constexpr const char* kQuery = "mcalconstant?%d";
constexpr const char* kReply = "MCALCONSTANT %d:%f";
constexpr const char* kSend = "MCALCONSTANT %s";
constexpr int kLineBuffer = 100;  // a line, its line end included, is shorter than 99
constexpr size_t kLineTooLong = 99;

const char* const kUtilities[] = {"DUT_const > file", "const_file > DUT", "Exit menu", nullptr};
const char* const kPathLines[] = {"Enter complete path and filename for calibration constants.",
                                  " ", "EXAMPLE: b:calconst.dat", nullptr};
const char* const kYesNo[] = {"Yes", "No", nullptr};

// The file name the operator types; -1 when none was typed.
[[nodiscard]] int16_t ask_path(const char** path) {
  *path = text_input(kPathLines);
  if ((*path)[0] == '\0') {
    set_error_text("VELK ERROR-> NO FILE NAME ENTERED");
    return -1;
  }
  return 0;
}

constexpr const char* kWriteFailed = "ERROR WHILE WRITING CONSTANTS FILE";
constexpr const char* kNotOverDataLog = "VELK ERROR-> A CONSTANTS FILE CAN'T REPLACE A DATA LOG";
constexpr const char* kNotOverStationFile =
    "VELK ERROR-> A CONSTANTS FILE CAN'T REPLACE THE STATION'S %s";

bool ends_with_dlf(const char* name) {
  const size_t n = std::strlen(name);
  return n >= 4 && strcasecmp(name + n - 4, ".DLF") == 0;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the file a constants file would replace is a data log: a .DLF name in any
// letter case (typed, or reached through the file rule), or the very file the station's
// data log is, under whatever name or link.
bool names_data_log(const char* typed, const std::string& target) {
  if (ends_with_dlf(typed) || ends_with_dlf(target.c_str())) return true;
  struct stat t {};
  if (::stat(target.c_str(), &t) != 0) return false;
  struct stat log {};
  if (std::FILE* open_log = log_writer().log_stream;
      open_log != nullptr && ::fstat(fileno(open_log), &log) == 0 && same_file(t, log)) {
    return true;
  }
  const LogText& log_path = log_ident().log_path;
  return log_path && !log_path->empty() &&
         ::stat(station_host_path(log_path->c_str()).c_str(), &log) == 0 && same_file(t, log);
}

// What the station reads as its own among the files a constants file would replace: the
// name typed, the file the file rule found, and the file a link there leads to (limits,
// spec-number and list files), or nullptr.
const char* names_station_file(const char* typed, const std::string& target) {
  if (const char* kind = station_file_kind(typed)) return kind;
  if (const char* kind = station_file_kind(target)) return kind;
  char resolved[PATH_MAX];
  if (::realpath(target.c_str(), resolved) != nullptr) return station_file_kind(resolved);
  return nullptr;
}

// Closes the file and gives up with the error already recorded.
int16_t close_and_fail(std::FILE* f) {
  (void)velkclose(f);
  return -1;
}

// True for a line that is not sent: one beginning with a blank, '#' or its line end.
// A CR counts as a line end too, for files written with CR LF.
bool skipped(const char* line) {
  return line[0] == ' ' || line[0] == '#' || line[0] == '\n' || line[0] == '\r';
}

// Reads the rest of an over-long physical line, so that its tail is not taken for a line.
void skip_rest_of_line(std::FILE* f) {
  int c;
  while ((c = std::fgetc(f)) != EOF && c != '\n') {
  }
}

constexpr const char* kSemicolon = "VELK ERROR-> ';' IN A CONSTANTS FILE LINE, LINE NOT SENT";
constexpr const char* kRefused = "DUT REFUSED CONSTANTS FROM THE FILE (EVENT %d)";
constexpr const char* kStatusQuery = "STBYTE?";
constexpr const char* kStatusReply = "STBYTE ";

// The DUT's status after the lines sent: a status query it answers only after every line
// before it, so every refusal has been announced by then, and the requests announced.
// 1 when the DUT refused something (the first refused event in *event), 0 when it took
// everything, -1 when the DUT could not be asked.
[[nodiscard]] int16_t refusals_so_far(int16_t* event) {
  *event = -1;
  VELK_TRY(DutWrite(kStatusQuery));
  char reply[kLineBuffer];
  VELK_TRY(DutRead(reply));
  const char* status_text = std::strstr(reply, kStatusReply);
  if (status_text == nullptr) {
    set_error_text("ERROR WHILE PARSING DUT STBYTE");
    return -1;
  }
  int16_t refused = std::atoi(status_text + std::strlen(kStatusReply)) != 0 ? 1 : 0;
  for (;;) {
    int16_t ev = -1;
    const int16_t status = DutWait(&ev, 0);
    if (status == -1) return -1;
    if (status == 0) break;
    if (*event == -1) *event = ev;
    refused = 1;
  }
  return refused;
}

}  // namespace

int16_t const_to_file() {
  VELK_TRY(data_header(kRevision));
  const char* path = nullptr;
  VELK_TRY(ask_path(&path));
  VELK_TRY(title_set("Reading DUT constants into file.", nullptr));
  // The file is written beside its name and renamed into place at the end, so a failed
  // write or a break leaves the file that was there before.
  ReplaceFile out;
  if (!out.open(path)) {
    set_error_number(109);
    return -1;
  }
  if (names_data_log(path, out.target())) {
    set_error_text(kNotOverDataLog);
    return -1;
  }
  if (const char* kind = names_station_file(path, out.target())) {
    return error_textf(kNotOverStationFile, kind);
  }
  std::FILE* f = out.stream();
  const LogIdent& id = log_ident();
  if (std::fprintf(f, kHeaderLine, id.instrument ? id.instrument->c_str() : "",
                   id.serial ? id.serial->c_str() : "") < 0) {
    set_error_text(kWriteFailed);
    return -1;
  }
  for (int n = 0; n < kConstantCount; ++n) {
    progress_phase("READING CONSTANT", n + 1, kConstantCount);
    VELK_TRY(dut_writef(kQuery, n));
    char reply[kLineBuffer];
    VELK_TRY(DutRead(reply));
    int number = 0;
    float value = 0;
    if (std::sscanf(reply, kReply, &number, &value) != 2) {
      set_error_text("ERROR WHILE PARSING DUT MCALCONSTANT");
      return -1;
    }
    if (std::fprintf(f, kFileLine, number, value) < 0) {
      set_error_text(kWriteFailed);
      return -1;
    }
  }
  if (!out.commit()) {
    set_error_text(kWriteFailed);
    return -1;
  }
  VELK_TRY(title_set("Done reading DUT constants into file.", nullptr));
  VELK_TRY(wait_return_line(""));
  return 0;
}

int16_t file_to_const() {
  VELK_TRY(data_header(kRevision));
  const char* path = nullptr;
  VELK_TRY(ask_path(&path));
  VELK_TRY(title_set("WARNING:  This will OVERWRITE the DUT calibration constants.",
                     "Are you sure you want to do this?"));
  const int16_t answer = menu_select(kYesNo, 1);
  if (answer == -1) return -1;
  if (answer != 0) return 0;
  VELK_TRY(title_set("Writing constants from file to DUT.", nullptr));
  // Only a regular file of a sane size opens (a directory, a FIFO or a link to a device
  // is refused by the file rule).
  std::FILE* f = velkopen(path, "r");
  if (f == nullptr) {
    set_error_text("FAILED WHILE TRYING TO OPEN FILE");
    return -1;
  }
  // The DUT refuses a line it cannot take with a service request: they are collected
  // here instead of coming up one by one as spurious, and decide the result at the end.
  VELK_TRY(DutSrqOK());
  char line[kLineBuffer];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    const size_t length = std::strlen(line);
    const bool whole = length > 0 && line[length - 1] == '\n';
    if (skipped(line)) {
      if (!whole) skip_rest_of_line(f);
      continue;
    }
    if (length >= kLineTooLong) {
      set_error_text("DATA LINE FROM FILE TOO LONG");
      return close_and_fail(f);
    }
    // A ';' would end the MCALCONSTANT command and send the rest as commands of their
    // own ("5:1.0;savefactory" would make whatever was sent permanent).
    if (std::strchr(line, ';') != nullptr) {
      set_error_text(kSemicolon);
      return close_and_fail(f);
    }
    // Only a real line end is removed: a last line without one keeps its last character,
    // and a CR before the LF goes with it.
    if (whole) line[length - 1] = '\0';
    const size_t kept = std::strlen(line);
    if (kept > 0 && line[kept - 1] == '\r') line[kept - 1] = '\0';
    if (dut_writef(kSend, line) == -1) return close_and_fail(f);
  }
  VELK_TRY(velkclose(f));
  int16_t event = -1;
  const int16_t refused = refusals_so_far(&event);
  VELK_TRY(DutSrqNOK());
  if (refused == -1) return -1;
  if (refused > 0) return error_textf(kRefused, event);
  VELK_TRY(title_set("Done writing constants from file to DUT.", nullptr));
  VELK_TRY(wait_return_line(""));
  return 0;
}

int16_t utility() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(title_set("Select which UTILITY you want to use.", nullptr));
  const int16_t choice = menu_select(kUtilities, 0);
  VELK_TRY(title_body_clear());
  switch (choice) {
    case 0:
      return const_to_file();
    case 1:
      return file_to_const();
    case 2:
      return 0;
    default:
      return -1;
  }
}
