// The lab's web pages as HTML text, from rows the database gave: stations, units, a unit's
// runs, yield by week, a step's control chart and the drift warnings. Charts are SVG drawn
// here, so no page needs a script. Pure: every text from the database is escaped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace labweb {

// Text for HTML character data and attribute values: & < > " ' escaped, and any byte that
// cannot stand in an HTML page (controls) shown as a space.
std::string html(std::string_view text);
// A query parameter's value, percent-encoded.
std::string url_part(std::string_view text);

struct StationRow {
  std::string name, last_sync, last_run;
  long runs = 0;
};
struct UnitRow {
  long long id = 0;
  std::string model, serial, last_run;
  long runs = 0;
};
struct TestRow {
  std::string name, status;
  bool passed = false;
};
struct RunRow {
  long long id = 0;
  std::string started, station, source, operator_name, status;
  bool passed = false, complete = true;
  std::vector<TestRow> tests;
};
// A week's (or a test's) tests, each once per run, by what its attempts in the run came to
// (tests.outcome): passed first time, passed after adjustment (found out of limits, or
// re-run after a failed attempt), failed, stopped by the operator.
struct YieldCounts {
  std::string label;  // the week's Monday (YYYY-MM-DD), or the test's name
  long first_pass = 0, passed_later = 0, failed = 0, stopped = 0;
  long total() const { return first_pass + passed_later + failed + stopped; }
};
struct Point {
  std::string at, station, serial;  // at: ISO time
  double value = 0;
};
struct Limits {
  std::optional<double> low, high;
};
struct DriftRow {
  std::string station, model, test, step, kind;  // kind: "margin" or "failures"
  double before = 0, after = 0;                    // over the window before, and the last
  long runs_before = 0, runs_after = 0;
};

// A whole page: the title, the navigation and search form, the body.
std::string page(std::string_view title, std::string_view body);
// A page for an error (status shown by the caller): its message, escaped.
std::string error_page(std::string_view title, std::string_view message);

std::string stations_page(const std::vector<StationRow>& rows);
std::string units_page(std::string_view query, const std::vector<UnitRow>& rows);
std::string unit_page(const UnitRow& unit, const std::vector<RunRow>& runs);
std::string models_page(const std::vector<std::string>& models);
// Yield of a model (and one test, when given) by week, as a chart and a table, with the
// window's yield of each test below.
std::string yield_page(std::string_view model, std::string_view test,
                       const std::vector<YieldCounts>& weeks,
                       const std::vector<YieldCounts>& tests);
// The steps a control chart can be drawn for: model, test and step number of each.
struct ChartChoice {
  std::string model, test, step, description;
  long points = 0;
};
std::string chart_choices_page(std::string_view model, const std::vector<ChartChoice>& choices);
std::string chart_page(const ChartChoice& which, std::string_view station,
                       const std::vector<std::string>& stations, const Limits& limits,
                       const std::vector<Point>& points);
std::string drift_page(int window_days, double threshold, const std::vector<DriftRow>& rows);

// The SVG charts alone (in the pages above).
std::string yield_svg(const std::vector<YieldCounts>& weeks);
std::string control_svg(const Limits& limits, const std::vector<Point>& points);

// The margin of a value to its nearer limit as a share of the band between the limits
// (0.5 in the middle, 0 at a limit, below 0 outside); with one limit, the distance to it
// in the value's units; nullopt with none.
std::optional<double> margin(double value, const Limits& limits);

}  // namespace labweb
