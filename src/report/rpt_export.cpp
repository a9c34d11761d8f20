/*
 * Sorts command-line arguments into an RptExtra, and writes runs of data logs as rows or as yield
 * figures to the output held in rpt_state(). Runs come out of a DlfRunScanner, and put_rows passes
 * each through the date filter before formatting it. CSV and JSON Lines from a file take another
 * road, export_rows_file. Yield first gathers the runs of every readable file and works them out
 * together. The filters sit in the shared rpt_state().options, so they must be set before anything
 * is written.
 */
#include "report/rpt_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "report/rpt_file.h"
#include "report/rpt_logfile.h"
#include "report/rpt_read.h"
#include "report/rpt_yield.h"
#include "report/rpt_state.h"

namespace {

// Checks the shape, not the calendar: ten characters, dashes at 4 and 7, digits elsewhere.
bool date(const std::string& text) {
  // YYYY-MM-DD
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

void put_rows(const DlfRun& run, std::string_view source, RowFormat format) {
  // date_skip is given the fields as a split SH line has them: the record name first, then
  // run.sh[0] to run.sh[9] in f[1] to f[10].
  std::string_view f[11] = {"SH"};
  for (int i = 0; i < 10; ++i) f[i + 1] = run.sh[i];
  if (date_skip(f, 11)) return;
  const RptOptions& o = rpt_state().options;
  std::string out;
  append_rows(out, format, run, source, o.show_passed, o.show_failed);
  rpt_state().out.put(out);
}

}  // namespace

int parse_extra(int argc, char** argv, RptExtra& extra, std::vector<char*>& rest,
                std::string& err) {
  rest.assign(argv, argv + 1);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    // Moves i onto the value, so the loop does not take it for an option. The next word is used
    // whatever it is, even one that begins with a dash.
    auto value = [&](std::string& into) {
      if (!has_value) {
        err += "Missing argument of " + a + "\n";
        return false;
      }
      into = argv[++i];
      return true;
    };
    if (a == "-format") {
      std::string f;
      if (!value(f)) return 1;
      if (f == "csv") {
        extra.format = RowFormat::kCsv;
      } else if (f == "jsonl") {
        extra.format = RowFormat::kJsonLines;
      } else if (f == "junit") {
        extra.format = RowFormat::kJunit;
      } else {
        err += "Invalid format " + f + " (csv, jsonl or junit)\n";
        return 1;
      }
      extra.rows = true;
    } else if (a == "--db") {
      if (!value(extra.db_url)) return 1;
      extra.db = true;
    } else if (a == "--yield") {
      extra.yield = true;
    } else if (a == "--certificate") {
      extra.certificate = true;
    } else if (a == "-o") {
      if (!value(extra.out_dir)) return 1;
    } else if (a == "--paper") {
      if (!value(extra.paper)) return 1;
      if (extra.paper != "a4" && extra.paper != "letter") {
        err += "Invalid paper " + extra.paper + " (a4 or letter)\n";
        return 1;
      }
    } else if (a == "--model") {
      if (!value(extra.model)) return 1;
    } else if (a == "--serial") {
      if (!value(extra.serial)) return 1;
    } else if (a == "--from" || a == "--to") {
      std::string& d = a == "--from" ? extra.from : extra.to;
      if (!value(d)) return 1;
      if (!date(d)) {
        err += "Invalid date " + d + " of " + a + " (YYYY-MM-DD)\n";
        return 1;
      }
    } else {
      rest.push_back(argv[i]);
    }
  }
  // Combinations are checked after the loop, so the order of the options does not matter. The
  // format counts only with rows set, because it is CSV by default.
  if (extra.yield && extra.rows && extra.format == RowFormat::kJunit) {
    err += "--yield takes -format csv or jsonl\n";
    return 1;
  }
  // An out_dir still at its default "." counts as not given.
  if (!extra.certificate && (extra.out_dir != "." || !extra.paper.empty())) {
    err += "-o and --paper need --certificate\n";
    return 1;
  }
  if (extra.yield && extra.certificate) {
    err += "give either --yield or --certificate\n";
    return 1;
  }
  if (extra.certificate && extra.rows) {
    err += "--certificate makes PDF and HTML files, not -format\n";
    return 1;
  }
  const bool selection = !extra.model.empty() || !extra.serial.empty() || !extra.from.empty() ||
                         !extra.to.empty();
  if (selection && !extra.db) {
    err += "--model, --serial, --from and --to need --db\n";
    return 1;
  }
  return -1;
}

int16_t yield_files(const std::vector<const char*>& files, const RptExtra& extra) {
  // Sized once and kept to the end: each YieldRun holds the address of a DlfRun inside logs, so
  // those runs must stay where they are.
  std::vector<LogFile> logs(files.size());
  int16_t rc = 0;
  std::vector<YieldRun> runs;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string error;
    if (read_log_file(files[i], &logs[i], &error) == -1) {
      std::fprintf(stderr, "velkrpt: Couldn't read file: %s\n", error.c_str());
      // The whole file is left out, even when only its as-found log could not be read.
      rc = -1;
      continue;
    }
    for (const DlfRun& run : logs[i].runs) {
      std::string_view f[11] = {"SH"};
      for (int k = 0; k < 10; ++k) f[k + 1] = run.sh[k];
      if (date_skip(f, 11)) continue;
      runs.push_back({logs[i].name, &run, afl_match(logs[i].afl, run)});
    }
  }
  const std::vector<YieldLine> lines = yield_lines(runs);
  std::string out;
  if (extra.rows)
    append_yield(out, extra.format, lines);
  else
    append_yield_table(out, lines);
  rpt_state().out.put(out);
  return rc;
}

void export_run(const std::string& source, const std::string& raw, RowFormat format) {
  DlfRunScanner scanner;
  dlf_scan_text(scanner, raw, 0);
  scanner.finish();
  for (const DlfRun& run : scanner.take_runs()) put_rows(run, source, format);
}

int16_t export_file(const char* name, RowFormat format) {
  if (format != RowFormat::kJunit) return export_rows_file(name, format);
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "velkrpt: Couldn't open file: %s: %s\n", name, std::strerror(errno));
    return -1;
  }
  DlfRunScanner scanner;
  // Bytes read but not yet scanned, with at the file offset of the first. If the first read gives
  // "SH;a\nTH;b", the scan takes 5 bytes, "TH;b" stays for the next round and at becomes 5.
  std::string carry;
  std::uint64_t at = 0;
  char buf[1 << 16];
  int16_t rc = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::fprintf(stderr, "velkrpt: Couldn't read file: %s: %s\n", name, std::strerror(errno));
      rc = -1;
      break;
    }
    carry.append(buf, static_cast<std::size_t>(n));
    if (n == 0 && !carry.empty() && carry.back() != '\n') carry += '\n';  // a last line is whole
    const std::uint64_t unread = dlf_scan_text(scanner, carry, at);
    carry.erase(0, unread - at);
    at = unread;
    // Must come before take_runs, so that a run still open at the end of the file is handed out
    // too. A read error leaves the loop earlier: rows already written stay, the open run is not
    // written.
    if (n == 0) scanner.finish();
    for (const DlfRun& run : scanner.take_runs()) put_rows(run, name, format);
    // Taken and dropped, as this output does not report them.
    scanner.take_problems();
    if (n == 0) break;
  }
  ::close(fd);
  return rc;
}
