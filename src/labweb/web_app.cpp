/*
 * Turns a request path and its parameters into a finished reply. handle first refuses unknown
 * addresses, then opens a database connection for this one request, and then tries the pages in
 * turn: it checks the parameters, lets WebDb fill local vectors, and passes them to a page
 * function that builds the HTML. A WebDb call that returns -1 becomes a 503 page, bad parameters a
 * 400 and missing data a 404. A run's report and certificate are not stored as such; they are made
 * afresh from the run's raw lines.
 */
#include "labweb/web_app.h"

#include <cstdlib>
#include <memory>

#include "labweb/web_db.h"
#include "labweb/web_pages.h"
#include "report/rpt_cert_out.h"
#include "report/rpt_lines.h"
#include "report/rpt_read.h"
#include "report/rpt_state.h"

namespace labweb {
namespace {

// A missing parameter and an empty one both come back as an empty string, so the pages treat
// ?model= like no model at all.
std::string param(const std::map<std::string, std::string>& p, const char* name) {
  auto it = p.find(name);
  return it == p.end() ? std::string() : it->second;
}

// A whole positive number from a path segment or parameter, nullopt for anything else.
std::optional<long long> id_of(const std::string& s) {
  // Eighteen digits is the most that surely fits: 999999999999999999 is below the long long
  // maximum of about 9.2e18, so atoll can't overflow. A sign, space or point fails the digit test,
  // and "007" reads as 7.
  if (s.empty() || s.size() > 18) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  return std::atoll(s.c_str());
}

Reply failure(int status, const std::string& title, const std::string& message) {
  return Reply{status, "text/html; charset=utf-8", error_page(title, message)};
}

Reply unavailable(const std::string& error) {
  return failure(503, "Database unavailable", "The lab database cannot be read now: " + error);
}

// The paged report of one run's lines, as velkrpt prints it (the report's state is kept
// per thread, so requests served at once do not meet).
std::string report_of(const std::string& source, const std::string& lines) {
  // The report code writes into state that outlives the call, so it is reset before the run, in
  // case an earlier request on this thread left something, and again after it.
  rpt_reset();
  RptLineReader reader(lines);
  (void)report_lines(source.c_str(), reader);
  report_end_of_file();
  rpt_state().out.put('\f');
  rpt_state().out.flush();
  // The captured text is copied into a string of its own before the reset below clears the state
  // it came from.
  std::string out(rpt_state().out.captured());
  rpt_reset();
  return out;
}

// The run's calibration certificate as HTML, the lab's particulars from the server's
// settings (as velkrpt --certificate takes them).
Reply certificate_of(const std::string& lines, std::optional<AflRun>& afl) {
  // The stored lines hold a single run, so after the scan only runs[0] is used. finish must come
  // before take_runs, so that a run still open at the end of the text is closed first.
  DlfRunScanner scanner;
  dlf_scan_text(scanner, lines, 0);
  scanner.finish();
  std::vector<DlfRun> runs = scanner.take_runs();
  if (runs.empty() || !runs[0].complete)
    return failure(404, "Certificate", "The run has no sequence footer: it has no certificate.");
  // The stored as-found records carry no SH date, and their test offsets count from the SH. Both
  // SH fields are filled from the run just scanned, so that make_certificate gets records and run
  // that agree.
  if (afl) {
    afl->sh_offset = runs[0].offset;
    afl->sh_date = runs[0].sh[9];
  }
  std::vector<std::string> warnings;
  const LabInfo lab = read_lab_info(&warnings);
  const Certificate cert = make_certificate(runs[0], afl ? &*afl : nullptr, lab, today());
  return Reply{200, "text/html; charset=utf-8", cert_html(cert, cert_paper(RptExtra{}))};
}

}  // namespace

Reply handle(const std::string& path, const std::map<std::string, std::string>& params,
             const std::string& dburl) {
  static const char* const kKnown[] = {"/", "/units", "/yield", "/chart", "/drift"};
  bool known = path.rfind("/unit/", 0) == 0 || path.rfind("/run/", 0) == 0;
  for (const char* k : kKnown) known = known || path == k;
  // Decided before connecting, so a mistyped address costs no database connection and still gets
  // its 404 while the database is down.
  if (!known) return failure(404, "Not found", "There is no page " + path + " here.");
  std::string error;
  std::unique_ptr<WebDb> db = WebDb::connect(dburl, &error);
  if (!db) return unavailable(error);

  if (path == "/") {
    std::vector<StationRow> rows;
    if (db->stations(&rows, &error) == -1) return unavailable(error);
    return Reply{200, "text/html; charset=utf-8", stations_page(rows)};
  }
  if (path == "/units") {
    const std::string serial = param(params, "serial");
    if (serial.empty()) return failure(400, "Units", "Give a serial number to look for.");
    std::vector<UnitRow> rows;
    if (db->units(serial, &rows, &error) == -1) return unavailable(error);
    // An empty result is a 404 with a message rather than an empty table.
    if (rows.empty())
      return failure(404, "Units", "No unit has a serial number beginning with " + serial + ".");
    return Reply{200, "text/html; charset=utf-8", units_page(serial, rows)};
  }
  if (path.rfind("/unit/", 0) == 0) {
    const std::optional<long long> id = id_of(path.substr(6));
    if (!id) return failure(404, "Unit", "There is no unit " + path.substr(6) + ".");
    UnitRow unit;
    std::vector<RunRow> runs;
    bool found = false;
    if (db->unit(*id, &unit, &runs, &found, &error) == -1) return unavailable(error);
    if (!found) return failure(404, "Unit", "There is no unit " + path.substr(6) + ".");
    return Reply{200, "text/html; charset=utf-8", unit_page(unit, runs)};
  }
  if (path.rfind("/run/", 0) == 0) {
    // For /run/42/report, rest is "42/report", the id is 42 and what is "/report". With no second
    // slash, substr(0, npos) takes all of rest and what stays empty, so /run/42 alone is a 404, as
    // is /run/42/report/x.
    const std::string rest = path.substr(5);
    const std::size_t slash = rest.find('/');
    const std::optional<long long> id = id_of(rest.substr(0, slash));
    const std::string what = slash == std::string::npos ? "" : rest.substr(slash);
    if (!id || (what != "/report" && what != "/certificate"))
      return failure(404, "Run", "There is no page " + path + " here.");
    std::string source, lines;
    bool found = false;
    if (db->run_lines(*id, &source, &lines, &found, &error) == -1) return unavailable(error);
    if (!found) return failure(404, "Run", "There is no run " + rest.substr(0, slash) + ".");
    if (what == "/report") return Reply{200, "text/plain; charset=iso-8859-1", report_of(source, lines)};
    // Stays empty for a run loaded without as-found records; the certificate is then made with a
    // null pointer in their place.
    std::optional<AflRun> afl;
    if (db->run_asfound(*id, &afl, &error) == -1) return unavailable(error);
    return certificate_of(lines, afl);
  }
  if (path == "/yield") {
    const std::string model = param(params, "model"), test = param(params, "test");
    // Without a model there is nothing to count, so the page offers the models to choose from.
    if (model.empty()) {
      std::vector<std::string> models;
      if (db->models(&models, &error) == -1) return unavailable(error);
      return Reply{200, "text/html; charset=utf-8", models_page(models)};
    }
    int weeks = 13;  // a quarter
    if (!param(params, "weeks").empty()) {
      const std::optional<long long> w = id_of(param(params, "weeks"));
      // The range is checked on the long long, before the cast to int, so a huge number is refused
      // and not cut down to one that looks valid.
      if (!w || *w < 1 || *w > 520) return failure(400, "Yield", "weeks is a number of weeks, 1 to 520.");
      weeks = static_cast<int>(*w);
    }
    std::vector<YieldCounts> by_week, by_test;
    if (db->yield(model, test, weeks, &by_week, &by_test, &error) == -1) return unavailable(error);
    if (by_week.empty()) return failure(404, "Yield", "No runs of model " + model + (test.empty() ? "" : " in " + test) + ".");
    return Reply{200, "text/html; charset=utf-8", yield_page(model, test, by_week, by_test)};
  }
  if (path == "/chart") {
    const std::string model = param(params, "model"), test = param(params, "test"),
                      step = param(params, "step"), station = param(params, "station");
    if (model.empty()) {
      std::vector<std::string> models;
      if (db->models(&models, &error) == -1) return unavailable(error);
      std::vector<ChartChoice> all;
      // chart_choices appends, so one vector gathers the choices of all models, at the cost of one
      // query per model.
      for (const std::string& m : models)
        if (db->chart_choices(m, &all, &error) == -1) return unavailable(error);
      return Reply{200, "text/html; charset=utf-8", chart_choices_page("", all)};
    }
    // A chart needs model, test and step together; with only some of them the page falls back to
    // the model's choices. The station is optional, and an empty one means all stations.
    if (test.empty() || step.empty()) {
      std::vector<ChartChoice> choices;
      if (db->chart_choices(model, &choices, &error) == -1) return unavailable(error);
      return Reply{200, "text/html; charset=utf-8", chart_choices_page(model, choices)};
    }
    ChartChoice which;
    std::vector<std::string> stations;
    Limits limits;
    std::vector<Point> points;
    bool found = false;
    if (db->chart(model, test, step, station, &which, &stations, &limits, &points, &found, &error) == -1)
      return unavailable(error);
    if (!found)
      return failure(404, "Control chart", "No values of step " + step + " of " + test + " on the " + model + ".");
    return Reply{200, "text/html; charset=utf-8", chart_page(which, station, stations, limits, points)};
  }
  // /drift
  int window = 28;
  double threshold = 0.2;
  if (!param(params, "window").empty()) {
    const std::optional<long long> w = id_of(param(params, "window"));
    if (!w || *w < 1 || *w > 3650) return failure(400, "Drift", "window is a number of days, 1 to 3650.");
    window = static_cast<int>(*w);
  }
  if (!param(params, "threshold").empty()) {
    char* end = nullptr;
    const std::string t = param(params, "threshold");
    threshold = std::strtod(t.c_str(), &end);
    // Written as a negated "inside the range" so that NaN, which strtod accepts, is refused too.
    // The end tests catch text with no number, such as "abc", and trailing text, such as "0.2x".
    if (end == t.c_str() || *end != '\0' || !(threshold > 0 && threshold < 1))
      return failure(400, "Drift", "threshold is a share between 0 and 1.");
  }
  std::vector<DriftRow> rows;
  if (db->drift(window, threshold, &rows, &error) == -1) return unavailable(error);
  return Reply{200, "text/html; charset=utf-8", drift_page(window, threshold, rows)};
}

}  // namespace labweb
