// Test durations read back from the data logs.
#include "logging/log_history.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "logging/files.h"
#include "logging/run_record.h"
#include "platform/paths.h"

namespace {

// Limits only the directory listing; a single log that is not a .DLF is read whatever its size.
constexpr long kMaxLogBytes = 1L << 20;
// The logs of the units tested last: enough runs for a median, bounded reading time.
constexpr size_t kMaxLogs = 200;
constexpr long kDay = 86400;

// Days from 2000-01-01 to the date (proleptic Gregorian calendar).
long days_since_2000(int y, int m, int d) {
  // Years are counted from March, which puts the leap day last. 2000-03-01 gives era 5 and doe 0,
  // so 5 * 146097 - 730425 = 60; January 1 belongs to 1999 here and gives 0.
  y -= m <= 2;
  const long era = y / 400;
  const long yoe = y - era * 400;
  const long doy = (153L * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 730425;
}

// Empty fields inside a line are kept, but a final ';' adds none: "D;P;" gives two fields. An
// empty line gives no fields.
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, ';');) out.push_back(f);
  return out;
}

bool finished_status(const std::string& status) {
  if (status.rfind("1:", 0) == 0) return true;
  return status.rfind("0:", 0) == 0 && status != "0:SYSTEM INTERRUPT";
}

}  // namespace

long log_stamp_seconds(const std::string& stamp) {
  int mo = 0, d = 0, y = 0, h = 0, mi = 0, s = 0;
  char tail = 0;
  // Exactly six conversions are wanted: tail catches leftovers, as in "1/01/00 0000000", which has
  // 15 characters but converts seven.
  if (stamp.size() != 15 ||
      std::sscanf(stamp.c_str(), "%2d/%2d/%2d %2d%2d%2d%c", &mo, &d, &y, &h, &mi, &s, &tail) != 6)
    return -1;
  // %2d also accepts a sign, hence the checks below zero.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || y < 0 || h < 0 ||
      mi < 0 || s < 0)
    return -1;
  return days_since_2000(2000 + y, mo, d) * kDay + h * 3600L + mi * 60L + s;
}

// began is the start of the open TH, or -1 when there is none. It is set only inside a run of the
// model and dropped at each SH and SF, so TF need not check the model again.
void durations_from_log(std::istream& in, const std::string& model, TestDurations* out) {
  bool in_model = false;
  std::string test;
  long began = -1;
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = fields_of(line);
    if (f.empty()) continue;
    if (f[0] == "SH" || f[0] == "SF") {
      in_model = f[0] == "SH" && f.size() > 1 && f[1] == model;
      began = -1;
    } else if (f[0] == "TH") {
      began = in_model && f.size() == 3 ? log_stamp_seconds(f[2]) : -1;
      test = began >= 0 ? f[1] : "";
    } else if (f[0] == "TF") {
      const long ended = f.size() == 4 ? log_stamp_seconds(f[3]) : -1;
      // Stamps carry the date, so 235900 to 000100 the next day gives 120 s.
      if (began >= 0 && ended >= began && ended - began < kDay && finished_status(f[1]))
        (*out)[test].push_back(static_cast<int>(ended - began));
      // One TH pairs with at most one TF, even when that TF was not counted.
      began = -1;
    }
  }
}

TestDurations log_test_durations(const char* model) {
  TestDurations out;
  if (!model || !log_ident().log_path || log_ident().log_path->empty()) return out;
  const std::string log = station_host_path(log_ident().log_path->c_str());
  std::vector<std::string> files;
  const size_t slash = log.rfind('/');
  const bool dlf = log.size() > 4 && (log.compare(log.size() - 4, 4, ".DLF") == 0 ||
                                      log.compare(log.size() - 4, 4, ".dlf") == 0);
  if (dlf)
    files = plat::files_in(slash == std::string::npos ? "" : log.substr(0, slash + 1), ".DLF",
                           kMaxLogBytes, kMaxLogs);
  else
    files.push_back(log);
  for (const std::string& path : files) {
    std::ifstream in(path);
    // Run state is local to each call, so an unfinished test cannot pair with a TF in the next
    // file. A file that does not open adds nothing.
    durations_from_log(in, model, &out);
  }
  return out;
}
