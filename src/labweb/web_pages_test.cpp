/*
 * Checks the page builders and charts through the text they return, with no server or database.
 * Escaping is tested on html() and url_part() directly and then with one hostile string placed in
 * the fields of the pages. The margin rule is checked from a table of cases, and the two SVG
 * charts are read back with regular expressions that compare the drawn coordinates with the input
 * values. Those patterns depend on the order of attributes in the generated markup, so reordering
 * them there breaks these tests.
 */
#include "labweb/web_pages.h"

#include <gtest/gtest.h>

#include <regex>

namespace labweb {
namespace {

TEST(Html, EveryTextIsEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"B010123", "B010123"},
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"a&b \"c\"", "a&amp;b &quot;c&quot;"},
      {std::string("x\0y\x1b", 4), "x y "},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(html(in), want);
  EXPECT_EQ(url_part("VERT GAIN&x=1"), "VERT%20GAIN%26x%3D1");
}

// Markup in any field the database gives shows as text on every page.
TEST(Pages, HostileTextNeverBecomesMarkup) {
  // The quote and the bracket in the middle would close an attribute and its tag, so the string
  // tests both element text and attribute values.
  const std::string evil = "<script>x()</script>\"><img src=y onerror=z()>";
  std::vector<std::string> pages;
  pages.push_back(stations_page({{evil, evil, evil, 3}}));
  pages.push_back(units_page(evil, {{7, evil, evil, evil, 1}}));
  // passed is false and complete is true, so the verdict goes on to look at the hostile status,
  // and the certificate link is present.
  RunRow run{1, evil, evil, evil, evil, evil, false, true, {{evil, evil, false}}};
  pages.push_back(unit_page({7, evil, evil, "", 1}, {run}));
  pages.push_back(models_page({evil}));
  pages.push_back(yield_page(evil, evil, {{evil, 1, 2, 3, 4}}, {{evil, 1, 0, 0, 0}}));
  pages.push_back(chart_choices_page(evil, {{evil, evil, evil, evil, 2}}));
  pages.push_back(chart_page({evil, evil, evil, evil, 1}, evil, {evil}, {1.0, 2.0}, {{evil, evil, evil, 1.5}}));
  pages.push_back(drift_page(28, 0.2, {{evil, evil, evil, evil, "margin", 0.4, 0.1, 5, 5}}));
  pages.push_back(error_page(evil, evil));
  for (const std::string& p : pages) {
    EXPECT_EQ(p.find("<script"), std::string::npos) << p;
    EXPECT_EQ(p.find("<img"), std::string::npos) << p;
    // The escaped form has to be present too; otherwise a page that simply dropped the text would
    // pass.
    EXPECT_NE(p.find("&lt;script&gt;"), std::string::npos) << p;
  }
}

TEST(Margin, ShareOfTheBandOrDistanceToTheOneLimit) {
  struct Case {
    double value;
    Limits limits;
    std::optional<double> want;
  };
  // Covers the middle, inside, edge and outside of a band, each single limit, no limits, and equal
  // limits, which yield no margin.
  const Case cases[] = {
      {5.0, {4.0, 6.0}, 0.5},  {4.5, {4.0, 6.0}, 0.25}, {6.0, {4.0, 6.0}, 0.0},
      {6.5, {4.0, 6.0}, -0.25}, {3.0, {4.0, std::nullopt}, -1.0}, {3.0, {std::nullopt, 5.0}, 2.0},
      {3.0, {}, std::nullopt},  {3.0, {5.0, 5.0}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<double> m = margin(c.value, c.limits);
    // ASSERT ends the test on a mismatch, so *c.want below is read only when both sides hold a
    // value.
    ASSERT_EQ(m.has_value(), c.want.has_value()) << c.value;
    if (m) {
      EXPECT_DOUBLE_EQ(*m, *c.want) << c.value;
    }
  }
}

// The control chart puts each value where the axis says, and the limits as lines.
TEST(ControlSvg, PointsAndLimitsOnOneScale) {
  // The last value lies above the high limit of 5.05, so the axis has to reach past the limits and
  // exactly one point has to be marked as out.
  const std::vector<Point> points = {{"2026-12-01T08:00:00", "st1", "B1", 5.0},
                                     {"2026-12-02T08:00:00", "st1", "B2", 5.04},
                                     {"2026-12-03T08:00:00", "st2", "B3", 5.08}};
  const std::string svg = control_svg({4.95, 5.05}, points);
  const std::regex y_range("data-y-low=\"([-0-9.e]+)\" data-y-high=\"([-0-9.e]+)\"");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(svg, m, y_range)) << svg;
  const double lo = std::stod(m[1]), hi = std::stod(m[2]);
  EXPECT_LT(lo, 4.95);
  EXPECT_GT(hi, 5.08);
  const std::regex circle("class=\"(pt|pt out)\" r=\"3\" cx=\"([0-9.]+)\" cy=\"([0-9.]+)\" data-value=\"([-0-9.e]+)\"");
  int n = 0;
  double last_x = -1;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), circle); it != std::sregex_iterator(); ++it, ++n) {
    const double x = std::stod((*it)[2]), y = std::stod((*it)[3]), v = std::stod((*it)[4]);
    EXPECT_GT(x, last_x);  // in time order, left to right
    last_x = x;
    // Repeats the chart's mapping with its 10 px top edge and 260 px plot height (300 - 10 - 30).
    // The tolerance allows for cy being printed with two decimals.
    EXPECT_NEAR(y, 10 + (hi - v) / (hi - lo) * 260, 0.01) << v;
    EXPECT_EQ((*it)[1] == "pt out", v > 5.05) << v;
  }
  EXPECT_EQ(n, 3);
  EXPECT_NE(svg.find("data-limit=\"low\" data-value=\"4.95\""), std::string::npos);
  EXPECT_NE(svg.find("data-limit=\"high\" data-value=\"5.05\""), std::string::npos);
}

TEST(YieldSvg, OneBarPerWeekStackedToItsCounts) {
  // The middle week is all zeros, to check that it keeps its group but adds no rectangle.
  const std::string svg = yield_svg({{"2026-11-30", 3, 1, 0, 0}, {"2026-12-07", 0, 0, 0, 0}, {"2026-12-14", 1, 0, 2, 1}});
  EXPECT_NE(svg.find("data-week=\"2026-11-30\" data-first-pass=\"3\" data-passed-later=\"1\" data-failed=\"0\" data-stopped=\"0\""),
            std::string::npos);
  EXPECT_NE(svg.find("data-week=\"2026-12-07\""), std::string::npos);
  // The tallest week (4 runs) fills the plot's height: 200 px of bars.
  const std::regex rect("<rect class=\"(\\w+)\" x=\"[0-9.]+\" y=\"[0-9.]+\" width=\"[0-9.]+\" height=\"([0-9.]+)\"");
  double first_week = 0;
  int bars = 0;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), rect); it != std::sregex_iterator(); ++it) {
    // The first two rectangles are the first week's segments, 150 and 50 px. The 0.2 tolerance
    // covers heights rounded to one decimal.
    if (bars < 2) first_week += std::stod((*it)[2]);
    ++bars;
  }
  EXPECT_EQ(bars, 5);  // 2 segments, none, 3 segments
  EXPECT_NEAR(first_week, 200, 0.2);
}

}  // namespace
}  // namespace labweb
