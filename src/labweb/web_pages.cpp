/*
 * Turns rows supplied by a caller into complete HTML pages and inline SVG charts, returned as
 * strings. Page builders pass raw text through html() and link parameters through url_part(), join
 * them into a body and hand it to page(), which adds the head, style and navigation. page()
 * escapes the title but inserts the body as it stands, so a body's escaping has to be finished
 * before that call. The chart functions return fragments for such a body, and margin() is the one
 * rule by which the control chart and its tables judge a value against its limits. No state is
 * kept between calls.
 */
#include "labweb/web_pages.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace labweb {
namespace {

// The class names are shared with the markup built below: fp, later, failed and stopped colour the
// segments of yield_svg, pt, out and limit belong to control_svg, and both use axis. A name
// changed on one side only makes an element lose its styling without any error.
const char kStyle[] =
    "body{font-family:DejaVu Sans,Verdana,sans-serif;margin:1em 2em;color:#222}"
    "nav a{margin-right:1em}table{border-collapse:collapse;margin:.5em 0}"
    "th,td{border:1px solid #bbb;padding:2px 8px;text-align:left}"
    "td.n{text-align:right}.pass{color:#185}.fail{color:#b22}.stop{color:#a60}"
    "svg text{font-size:11px}.fp{fill:#2a7}.later{fill:#8c4}.failed{fill:#c33}"
    ".stopped{fill:#e90}.limit{stroke:#c33;stroke-dasharray:4 3}.pt{fill:#236}"
    ".out{fill:#c33}.axis{stroke:#555}";

// The format has to consume exactly one double. The default keeps six significant digits and drops
// trailing zeros, so 720.0 prints as "720", which suits SVG attributes as well as table text.
// Output longer than 63 characters would be cut by snprintf.
std::string num(double v, const char* format = "%.6g") {
  char b[64];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

// Escapes the text itself, so callers pass it raw; text already run through html() would show its
// entities. cls goes into the attribute unescaped and has to be a plain class name.
std::string cell(std::string_view text, const char* cls = nullptr) {
  std::string out = cls ? std::string("<td class=\"") + cls + "\">" : std::string("<td>");
  return out + html(text) + "</td>";
}

std::string count_cell(long n) { return "<td class=\"n\">" + std::to_string(n) + "</td>"; }

// An empty whole gives "-" instead of a division by zero; otherwise 3 of 4 gives "75.0 %".
std::string percent(long part, long whole) {
  return whole ? num(100.0 * static_cast<double>(part) / static_cast<double>(whole), "%.1f") + " %"
               : std::string("-");
}

// The order of the tests decides: an incomplete run is reported as such even if its passed flag is
// set, and the status text is consulted only for a complete run that did not pass. There a status
// beginning with "2:" means stopped, and anything else means failed.
std::string verdict(bool passed, bool complete, std::string_view status) {
  if (!complete) return "<span class=\"fail\">incomplete</span>";
  if (passed) return "<span class=\"pass\">passed</span>";
  if (status.rfind("2:", 0) == 0) return "<span class=\"stop\">stopped</span>";
  return "<span class=\"fail\">failed</span>";
}

// Serves both tables of yield_page: rows are weeks or tests depending on the caller, and first is
// the heading of the label column. The model matters only when links is true, because it goes into
// each link's query.
std::string yield_table(const std::vector<YieldCounts>& rows, const char* first, bool links,
                        std::string_view model) {
  std::string out = "<table class=\"yield\"><tr><th>" + std::string(first) +
                    "</th><th>first pass</th><th>passed after adjustment</th><th>failed</th>"
                    "<th>stopped</th><th>runs</th><th>first-pass yield</th></tr>";
  for (const YieldCounts& r : rows) {
    out += "<tr data-label=\"" + html(r.label) + "\">";
    // The parameters are percent-encoded for the URL, while the visible label is escaped for HTML.
    // The separator is written as &amp; because the URL stands inside an attribute.
    if (links)
      out += "<td><a href=\"/yield?model=" + url_part(model) + "&amp;test=" + url_part(r.label) +
             "\">" + html(r.label) + "</a></td>";
    else
      out += cell(r.label);
    // The yield divides first passes by all four outcomes, stopped ones included: counts of 3, 1,
    // 0 and 0 give 75.0 %.
    out += count_cell(r.first_pass) + count_cell(r.passed_later) + count_cell(r.failed) +
           count_cell(r.stopped) + count_cell(r.total()) + "<td class=\"n\">" +
           percent(r.first_pass, r.total()) + "</td></tr>";
  }
  return out + "</table>";
}

}  // namespace

std::string html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Reading bytes as unsigned keeps UTF-8 text intact: where char is signed, bytes from 0x80 up
  // would be negative, pass the c < 0x20 test below and turn into spaces.
  for (unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      // Tabs and line breaks are below 0x20 too, so multi-line text comes out on one line.
      default: out += (c < 0x20 || c == 0x7f) ? ' ' : static_cast<char>(c);
    }
  }
  return out;
}

// Works byte by byte, so a multi-byte UTF-8 character becomes several %XX groups. Quotes, & and <
// are all encoded, which is why callers can put the result straight into an href without html().
std::string url_part(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    // isalnum needs a value in the unsigned char range; a negative char would be undefined
    // behaviour.
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // Room for the percent sign, two hex digits and the terminating null; a space becomes "%20".
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", c);
      out += b;
    }
  }
  return out;
}

// Title and body are treated differently: the title is raw text, escaped here for both the title
// element and the heading, while the body is finished markup. Text from a caller's data that
// reaches the body without html() would be taken as markup.
std::string page(std::string_view title, std::string_view body) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + html(title) +
         " - velk lab</title><style>" + kStyle +
         "</style></head><body><nav><a href=\"/\">Stations</a><a href=\"/yield\">Yield</a>"
         "<a href=\"/chart\">Control charts</a><a href=\"/drift\">Drift</a>"
         "<form action=\"/units\" method=\"get\" style=\"display:inline\">"
         "<label>Serial number <input name=\"serial\" size=\"12\"></label> "
         "<button type=\"submit\">Find</button></form></nav><h1>" +
         html(title) + "</h1>\n" + std::string(body) + "\n</body></html>\n";
}

std::string error_page(std::string_view title, std::string_view message) {
  return page(title, "<p class=\"error\">" + html(message) + "</p>");
}

std::string stations_page(const std::vector<StationRow>& rows) {
  std::string body = "<table id=\"stations\"><tr><th>station</th><th>last sync</th>"
                     "<th>last run</th><th>runs</th></tr>";
  // An empty time is shown as "-", so a station without a sync or a run still has a filled cell.
  for (const StationRow& r : rows)
    body += "<tr>" + cell(r.name) + cell(r.last_sync.empty() ? "-" : r.last_sync) +
            cell(r.last_run.empty() ? "-" : r.last_run) + count_cell(r.runs) + "</tr>";
  body += "</table>";
  if (rows.empty()) body += "<p>No station has been loaded yet (velksync).</p>";
  return page("Stations", body);
}

// The query is only echoed in the heading sentence; the rows are listed as given, without being
// filtered or sorted here. Links use the numeric id, so a serial number with odd characters cannot
// affect the address.
std::string units_page(std::string_view query, const std::vector<UnitRow>& rows) {
  std::string body = "<p>Units whose serial number begins with <b>" + html(query) +
                     "</b>:</p><table id=\"units\"><tr><th>serial</th><th>model</th><th>runs</th>"
                     "<th>last run</th></tr>";
  for (const UnitRow& u : rows)
    body += "<tr><td><a href=\"/unit/" + std::to_string(u.id) + "\">" + html(u.serial) +
            "</a></td>" + cell(u.model) + count_cell(u.runs) + cell(u.last_run) + "</tr>";
  return page("Units", body + "</table>");
}

std::string unit_page(const UnitRow& unit, const std::vector<RunRow>& runs) {
  std::string body = "<p>Model <b>" + html(unit.model) + "</b>, " + std::to_string(runs.size()) +
                     " run" + (runs.size() == 1 ? "" : "s") + ".</p>";
  body += "<table id=\"runs\"><tr><th>started</th><th>station</th><th>operator</th>"
          "<th>verdict</th><th>tests</th><th>report</th></tr>";
  // Runs appear in the order given. Each row carries its id in data-run and again in the report
  // link.
  for (const RunRow& r : runs) {
    body += "<tr class=\"run\" data-run=\"" + std::to_string(r.id) + "\">" + cell(r.started) +
            cell(r.station) + cell(r.operator_name) + "<td>" +
            verdict(r.passed, r.complete, r.status) + "</td><td>";
    for (std::size_t i = 0; i < r.tests.size(); ++i) {
      const TestRow& t = r.tests[i];
      // The separator goes before each test but the first, so no comma trails the list.
      if (i) body += ", ";
      // The test's status becomes the tooltip, so it sits inside a quoted attribute and depends on
      // html() escaping quotes.
      body += "<span class=\"" + std::string(t.passed ? "pass" : "fail") + "\" title=\"" +
              html(t.status) + "\">" + html(t.name) + "</span>";
    }
    body += "</td><td><a href=\"/run/" + std::to_string(r.id) + "/report\">report</a>";
    // A certificate is made of a finished run only.
    if (r.complete) body += " <a href=\"/run/" + std::to_string(r.id) + "/certificate\">certificate</a>";
    body += "</td></tr>";
  }
  return page("Unit " + unit.serial, body + "</table>");
}

std::string models_page(const std::vector<std::string>& models) {
  std::string body = "<ul id=\"models\">";
  for (const std::string& m : models)
    body += "<li><a href=\"/yield?model=" + url_part(m) + "\">" + html(m) + "</a></li>";
  return page("Yield", body + "</ul>");
}

// Draws one stacked bar per week on a plot 200 px high (240 less 30 below and 10 above). The
// tallest week fills that height: if it has 4 runs, scale is 50 px per run, and a week with 3
// first passes and 1 later pass gets segments of 150 and 50 px.
std::string yield_svg(const std::vector<YieldCounts>& weeks) {
  constexpr double kW = 720, kH = 240, kLeft = 40, kBottom = 30, kTop = 10;
  // Starting at 1 keeps scale finite when there are no weeks or when they all have zero runs.
  long most = 1;
  for (const YieldCounts& w : weeks) most = std::max(most, w.total());
  const double slot = weeks.empty() ? 0 : (kW - kLeft - 10) / static_cast<double>(weeks.size());
  const double scale = (kH - kBottom - kTop) / static_cast<double>(most);
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"yield-chart\" width=\"" +
                    num(kW) + "\" height=\"" + num(kH) + "\" role=\"img\">";
  out += "<line class=\"axis\" x1=\"" + num(kLeft) + "\" y1=\"" + num(kH - kBottom) + "\" x2=\"" +
         num(kW - 10) + "\" y2=\"" + num(kH - kBottom) + "\"/>";
  out += "<text x=\"2\" y=\"" + num(kTop + 10) + "\">" + std::to_string(most) + "</text>";
  for (std::size_t i = 0; i < weeks.size(); ++i) {
    const YieldCounts& w = weeks[i];
    // A bar takes the middle 80 % of its slot, leaving a tenth free on either side. Three weeks
    // share 670 px, so each slot is about 223 px and each bar about 179 px wide.
    const double x = kLeft + slot * static_cast<double>(i) + slot * 0.1;
    double y = kH - kBottom;
    // The group carries all four counts, zeros included, so a week without runs still has an
    // element and a tooltip although no rectangle is drawn for it.
    out += "<g class=\"week\" data-week=\"" + html(w.label) + "\" data-first-pass=\"" +
           std::to_string(w.first_pass) + "\" data-passed-later=\"" + std::to_string(w.passed_later) +
           "\" data-failed=\"" + std::to_string(w.failed) + "\" data-stopped=\"" +
           std::to_string(w.stopped) + "\"><title>" + html(w.label) + ": " +
           std::to_string(w.first_pass) + " first pass, " + std::to_string(w.passed_later) +
           " passed after adjustment, " + std::to_string(w.failed) + " failed, " +
           std::to_string(w.stopped) + " stopped</title>";
    const std::pair<const char*, long> parts[] = {{"fp", w.first_pass},
                                                  {"later", w.passed_later},
                                                  {"failed", w.failed},
                                                  {"stopped", w.stopped}};
    for (const auto& [cls, n] : parts) {
      if (n == 0) continue;
      const double h = scale * static_cast<double>(n);
      // SVG y grows downwards and a rectangle is placed by its top edge, so y moves up by the
      // segment's height before drawing. The next segment then stacks on this one, with first
      // passes at the bottom.
      y -= h;
      out += "<rect class=\"" + std::string(cls) + "\" x=\"" + num(x, "%.1f") + "\" y=\"" +
             num(y, "%.1f") + "\" width=\"" + num(slot * 0.8, "%.1f") + "\" height=\"" +
             num(h, "%.1f") + "\"/>";
    }
    // A label every few weeks, so that they never run into one another.
    const std::size_t every = (weeks.size() + 12) / 13;
    // Dropping five characters cuts the year from a date label: "2026-11-30" becomes "11-30".
    // Labels of five characters or fewer stay whole.
    if (i % every == 0)
      out += "<text x=\"" + num(x, "%.1f") + "\" y=\"" + num(kH - kBottom + 14) + "\">" +
             html(w.label.size() > 5 ? w.label.substr(5) : w.label) + "</text>";
    out += "</g>";
  }
  return out + "</svg>";
}

std::string yield_page(std::string_view model, std::string_view test,
                       const std::vector<YieldCounts>& weeks,
                       const std::vector<YieldCounts>& tests) {
  // The title stays unescaped here because page() escapes it; doing it twice would show entities
  // to the reader.
  std::string title = "Yield of " + std::string(model);
  if (!test.empty()) title += ", " + std::string(test);
  std::string body = "<p>Each test once per run, by the week of the run's start: first pass "
                     "(it passed with its as-found measurements in their limits and no failed "
                     "attempt before), passed after adjustment (an as-found measurement out of "
                     "its limits, or a re-run in the same run passed after a failed attempt), "
                     "failed, stopped by the operator.</p>";
  body += yield_svg(weeks);
  body += "<h2>By week</h2>" + yield_table(weeks, "week of", false, model);
  // The per-test table, whose links lead to the same page for one test, appears only when no test
  // is chosen. With a test given, tests is ignored.
  if (test.empty()) body += "<h2>By test</h2>" + yield_table(tests, "test", true, model);
  return page(title, body);
}

std::optional<double> margin(double value, const Limits& l) {
  if (l.low && l.high) {
    const double band = *l.high - *l.low;
    // Equal or reversed limits have no band to take a share of, and equal ones would divide by
    // zero, so there is no margin at all. Callers have to handle nullopt even when both limits are
    // set.
    if (band <= 0) return std::nullopt;
    // The smaller distance wins and is negative outside: with limits 4 and 6, the value 6.5 gives
    // min(2.5, -0.5) / 2 = -0.25.
    return std::min(value - *l.low, *l.high - value) / band;
  }
  if (l.low) return value - *l.low;
  if (l.high) return *l.high - value;
  return std::nullopt;
}

std::string control_svg(const Limits& limits, const std::vector<Point>& points) {
  constexpr double kW = 720, kH = 300, kLeft = 60, kRight = 10, kTop = 10, kBottom = 30;
  double lo = 0, hi = 0;
  bool any = false;
  // The any flag makes the first value set both ends, so the initial zeros do not stretch the axis
  // down to 0 for values that lie far from it.
  auto take = [&](double v) {
    lo = any ? std::min(lo, v) : v;
    hi = any ? std::max(hi, v) : v;
    any = true;
  };
  for (const Point& p : points) take(p.value);
  // Limits count towards the range as well, so their lines stay inside the plot even when all
  // points are far from them.
  if (limits.low) take(*limits.low);
  if (limits.high) take(*limits.high);
  // A zero range would divide by zero in y_of. Widening by 1 on both sides puts a lone value in
  // the middle; with no data at all the axis becomes -1.1 to 1.1 after padding.
  if (!any || hi == lo) {
    lo -= 1;
    hi += 1;
  }
  const double pad = (hi - lo) * 0.05;
  lo -= pad;
  hi += pad;
  // Maps hi to y = 10 and lo to y = 270, inverted because SVG y grows downwards. It captures lo
  // and hi by reference, but they are final by this point.
  const auto y_of = [&](double v) { return kTop + (hi - v) / (hi - lo) * (kH - kTop - kBottom); };
  // Points are spaced evenly by position in the vector, not by their time, so callers supply them
  // in the order to be shown. The first sits at x = 60 and the last at x = 710; a single point is
  // centred at 385 further down.
  const double step =
      points.size() > 1 ? (kW - kLeft - kRight) / static_cast<double>(points.size() - 1) : 0;
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"control-chart\" width=\"" +
                    num(kW) + "\" height=\"" + num(kH) + "\" role=\"img\" data-y-low=\"" +
                    num(lo, "%.9g") + "\" data-y-high=\"" + num(hi, "%.9g") + "\">";
  out += "<line class=\"axis\" x1=\"" + num(kLeft) + "\" y1=\"" + num(kTop) + "\" x2=\"" +
         num(kLeft) + "\" y2=\"" + num(kH - kBottom) + "\"/>";
  for (const auto& [name, v] : {std::pair{"low", limits.low}, std::pair{"high", limits.high}}) {
    if (!v) continue;
    out += "<line class=\"limit\" data-limit=\"" + std::string(name) + "\" data-value=\"" +
           num(*v, "%.9g") + "\" x1=\"" + num(kLeft) + "\" y1=\"" + num(y_of(*v), "%.2f") +
           "\" x2=\"" + num(kW - kRight) + "\" y2=\"" + num(y_of(*v), "%.2f") + "\"/>";
    out += "<text x=\"2\" y=\"" + num(y_of(*v) + 4, "%.2f") + "\">" + num(*v) + "</text>";
  }
  std::string line;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    const double x = points.size() > 1 ? kLeft + step * static_cast<double>(i)
                                       : (kLeft + kW - kRight) / 2;
    const double y = y_of(p.value);
    const std::optional<double> m = margin(p.value, limits);
    // A value exactly on a limit has margin 0 and is not marked as out; without a margin it is
    // drawn as an ordinary point.
    const bool out_of = m && *m < 0;
    line += (i ? " " : "") + num(x, "%.2f") + "," + num(y, "%.2f");
    out += "<circle class=\"" + std::string(out_of ? "pt out" : "pt") + "\" r=\"3\" cx=\"" +
           num(x, "%.2f") + "\" cy=\"" + num(y, "%.2f") + "\" data-value=\"" +
           num(p.value, "%.9g") + "\" data-at=\"" + html(p.at) + "\"><title>" + html(p.at) +
           " " + html(p.serial) + " at " + html(p.station) + ": " + num(p.value) +
           "</title></circle>";
  }
  if (points.size() > 1)
    out += "<polyline fill=\"none\" stroke=\"#89a\" points=\"" + line + "\"/>";
  return out + "</svg>";
}

// The model parameter only shapes the title. Links are built from each row's own model, so a list
// covering several models still leads to the right charts.
std::string chart_choices_page(std::string_view model, const std::vector<ChartChoice>& choices) {
  std::string body = "<table id=\"choices\"><tr><th>model</th><th>test</th><th>step</th>"
                     "<th>description</th><th>values</th></tr>";
  for (const ChartChoice& c : choices)
    body += "<tr>" + cell(c.model) + "<td><a href=\"/chart?model=" + url_part(c.model) +
            "&amp;test=" + url_part(c.test) + "&amp;step=" + url_part(c.step) + "\">" +
            html(c.test) + "</a></td>" + cell(c.step) + cell(c.description) +
            count_cell(c.points) + "</tr>";
  return page(model.empty() ? std::string("Control charts")
                            : "Control charts of " + std::string(model),
              body + "</table>");
}

// The points are shown as given: station only words the sentence above the chart and does no
// filtering, so the caller has to pass points that already match it. The station links repeat
// model, test and step to keep the same chart selected.
std::string chart_page(const ChartChoice& which, std::string_view station,
                       const std::vector<std::string>& stations, const Limits& limits,
                       const std::vector<Point>& points) {
  std::string body = "<p>Step " + html(which.step) + " of " + html(which.test) + " (" +
                     html(which.description) + ") on the " + html(which.model) +
                     ", by the time of its run";
  body += station.empty() ? std::string(", every station") : ", station " + html(station);
  body += ". Stations:";
  for (const std::string& s : stations)
    body += " <a href=\"/chart?model=" + url_part(which.model) + "&amp;test=" +
            url_part(which.test) + "&amp;step=" + url_part(which.step) + "&amp;station=" +
            url_part(s) + "\">" + html(s) + "</a>";
  body += "</p>" + control_svg(limits, points);
  std::optional<double> nearest;
  long outside = 0;
  for (const Point& p : points) {
    const std::optional<double> m = margin(p.value, limits);
    if (!m) continue;
    // Keeps the lowest margin seen, so one value outside the limits makes the summary figure
    // negative.
    nearest = nearest ? std::min(*nearest, *m) : *m;
    outside += *m < 0;
  }
  body += "<table id=\"summary\"><tr><th>values</th><th>low limit</th><th>high limit</th>"
          "<th>smallest margin to a limit</th><th>outside the limits</th></tr><tr>" +
          count_cell(static_cast<long>(points.size())) +
          cell(limits.low ? num(*limits.low) : "-") + cell(limits.high ? num(*limits.high) : "-") +
          "<td class=\"n\" id=\"margin\">" +
          (nearest ? (limits.low && limits.high ? num(*nearest * 100, "%.1f") + " % of the band"
                                                : num(*nearest))
                   : std::string("-")) +
          "</td>" + count_cell(outside) + "</tr></table>";
  body += "<table id=\"points\"><tr><th>run</th><th>serial</th><th>station</th><th>value</th>"
          "<th>margin</th></tr>";
  for (const Point& p : points) {
    const std::optional<double> m = margin(p.value, limits);
    body += "<tr>" + cell(p.at) + cell(p.serial) + cell(p.station) + "<td class=\"n\">" +
            num(p.value) + "</td><td class=\"n\">" +
            (m ? (limits.low && limits.high ? num(*m * 100, "%.1f") + " %" : num(*m)) : "-") +
            "</td></tr>";
  }
  return page("Control chart", body + "</table>");
}

// threshold, before and after are fractions and are multiplied by 100 for display, so 0.2 reads
// "20". The threshold is only quoted in the text; the rows are taken as having passed it already,
// and none are dropped here.
std::string drift_page(int window_days, double threshold, const std::vector<DriftRow>& rows) {
  std::string body =
      "<p>Over the last " + std::to_string(window_days) + " days against the " +
      std::to_string(window_days) +
      " days before them (ending at the latest run loaded), by station and model: a step "
      "whose mean margin to its nearer limit fell by more than " +
      num(threshold * 100, "%.0f") +
      " % of its band, a test whose share of failed runs rose by more than " +
      num(threshold * 100, "%.0f") +
      " points, and a test whose share of runs found out of limits before adjustment (its "
      "as-found measurements) rose by as much.</p>";
  body += "<table id=\"drift\"><tr><th>station</th><th>model</th><th>test</th><th>step</th>"
          "<th>what</th><th>before</th><th>last window</th><th>runs before / last</th></tr>";
  for (const DriftRow& r : rows) {
    // "margin" and "asfound" have their own wording; any other kind is shown as failed runs.
    const bool is_margin = r.kind == "margin";
    body += "<tr class=\"warning\" data-kind=\"" + html(r.kind) + "\">" + cell(r.station) +
            cell(r.model) + cell(r.test) + cell(r.step.empty() ? "-" : r.step) +
            cell(is_margin ? "mean margin to a limit"
                 : r.kind == "asfound" ? "runs found out of limits (as found)"
                                       : "failed runs") +
            "<td class=\"n\">" +
            num(r.before * 100, "%.1f") + " %</td><td class=\"n\">" + num(r.after * 100, "%.1f") +
            " %</td><td class=\"n\">" + std::to_string(r.runs_before) + " / " +
            std::to_string(r.runs_after) + "</td></tr>";
  }
  body += "</table>";
  if (rows.empty()) body += "<p id=\"none\">No drift past the threshold.</p>";
  return page("Drift", body);
}

}  // namespace labweb
