/*
 * Turns the text of a bench file into a list of lines, key presses into action strings, and both
 * into a full screen image. load replaces the lines and the names on the screen, while steps and a
 * half-typed value are held by line name and so outlive a reload. key never changes a line's value
 * itself: it returns a request, and the new value appears once a later load brings it. render
 * works out folding and scrolling afresh from that state on each call, so no scroll position has
 * to be kept in step with the lines.
 */
#include "velkbench/bench_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace velkbench {
namespace {

constexpr double kDefaultStep = 0.001;
constexpr int kPinnedRow = 2;
constexpr int kFirstRow = 3;
// Rows 3 to 20, which ends the list just above kNoteRow.
constexpr int kListRows = 18;
constexpr int kNoteRow = 21;
constexpr int kProblemRow = 22;
// A value line: its text in columns 2..59, its step from column 60 to the edge.
constexpr size_t kTextCols = 58;
// With the two marker columns, 2 + 58 + 20 fills 80 columns.
constexpr size_t kStepCols = 20;

// Text past the right edge is dropped. Each byte outside printable ASCII becomes one '?', so a
// two-byte UTF-8 character takes two cells.
void put(plat::ScreenImage& im, int row, int col, std::string_view s, bool reverse = false) {
  for (std::size_t i = 0; i < s.size() && col + static_cast<int>(i) < plat::kScreenCols; ++i) {
    const char c = s[i];
    im.cells[row][col + i] = plat::Cell{c >= ' ' && c < 127 ? c : '?', reverse};
  }
}

// The text cut to width, its last column marked when something was cut.
std::string fit(std::string s, size_t width) {
  if (s.size() <= width) return s;
  s.resize(width - 1);
  return s + "~";
}

bool is_header(std::string_view l) {
  return !l.empty() && l[0] == '[';
}

}  // namespace

std::vector<BenchLine> parse_bench(std::string_view text) {
  std::vector<BenchLine> out;
  std::istringstream in{std::string(text)};
  std::string group;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (is_header(l)) {
      // A "[screen]" line leaves the current group as it was, so lines after it still belong to
      // the header before it.
      if (l.rfind("[screen]", 0) != 0) group = l;
      continue;
    }
    std::istringstream words(l);
    BenchLine b;
    std::string v;
    if (!(words >> b.name)) continue;
    if (words >> v) {
      char* end = nullptr;
      const double d = std::strtod(v.c_str(), &end);
      // The whole word has to be a number: "5V" stops at the V and leaves the line without a
      // value, though it is still listed.
      if (*end == '\0') b.value = d;
    }
    b.text = l;
    b.group = group;
    out.push_back(std::move(b));
  }
  return out;
}

std::set<std::string> screen_names(std::string_view text) {
  std::set<std::string> names;
  std::istringstream in{std::string(text)};
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("[screen]", 0) != 0) continue;
    std::istringstream words(l.substr(8));
    for (std::string w; words >> w;) names.insert(w);
  }
  return names;
}

std::string amount_text(double v) {
  if (v == 0) v = 0;  // no "-0"
  char buf[40];
  // Nine significant digits hide the rounding of repeated step changes and keep 48e6 as
  // "48000000"; from 1e9 up the exponent form appears.
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

void BenchView::load(std::string_view text) {
  // Copied before lines_ is replaced. Parsed names are never empty, so after an empty bench
  // nothing matches and the choice falls to the first line.
  const std::string was = have_chosen() ? lines_[chosen_].name : "";
  lines_ = parse_bench(text);
  named_ = screen_names(text);
  chosen_ = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].name == was) chosen_ = static_cast<int>(i);
}

double BenchView::step_of(const std::string& name) const {
  auto it = steps_.find(name);
  return it == steps_.end() ? kDefaultStep : it->second;
}

std::optional<std::string> BenchView::key(const plat::RawKey& k) {
  const bool have = have_chosen();
  const std::string name = have ? lines_[chosen_].name : "";
  if (typing_) {
    if (k.fkey == 0 && k.arrow == 0 && k.ch == 'q') {  // a number never holds one
      quit_ = true;
    } else if (k.ch == 27) {
      typing_ = false;
    } else if (k.ch == 8) {
      if (!typed_.empty()) typed_.pop_back();
    } else if (k.ch == 10) {
      // Cleared before the checks, so a rejected entry also closes the prompt and 's' has to be
      // pressed again.
      typing_ = false;
      char* end = nullptr;
      const double v = std::strtod(typed_.c_str(), &end);
      // strtod reads empty text as 0 with end on the terminator, so emptiness needs its own test.
      if (typed_.empty() || *end != '\0') {
        note_ = "not a number: " + typed_;
        return std::nullopt;
      }
      // load may have run since 's' was pressed, so the name is looked up again rather than an
      // index kept.
      bool shown = false;
      for (const BenchLine& b : lines_) shown = shown || b.name == typing_name_;
      if (!shown) {
        note_ = typing_name_ + " is not on the bench now: nothing sent";
        return std::nullopt;
      }
      return "set " + typing_name_ + " " + amount_text(v);
    } else if (k.fkey == 0 && k.arrow == 0 && k.ch >= ' ' && k.ch < 127 && typed_.size() < 20) {
      typed_ += static_cast<char>(k.ch);
    }
    return std::nullopt;
  }
  if (k.arrow == 'U' && chosen_ > 0) --chosen_;
  if (k.arrow == 'D' && chosen_ + 1 < static_cast<int>(lines_.size())) ++chosen_;
  if ((k.arrow == 'L' || k.arrow == 'R') && have)
    return name + " " + amount_text(k.arrow == 'R' ? step_of(name) : -step_of(name));
  if (k.arrow || k.fkey) return std::nullopt;
  if ((k.ch == '+' || k.ch == '-') && have) {
    steps_[name] = step_of(name) * (k.ch == '+' ? 10 : 0.1);
  } else if (k.ch == 's' && have) {
    typing_ = true;
    typing_name_ = name;
    typed_.clear();
  } else if (k.ch == 'q') {
    quit_ = true;
  }
  return std::nullopt;
}

void BenchView::render(plat::ScreenImage& im, const std::string& file) const {
  im = plat::ScreenImage{};
  put(im, 0, 0,
      fit(" VELK BENCH  " + file, plat::kScreenCols) + std::string(plat::kScreenCols, ' '), true);
  const auto line_text = [&](int i) {
    const BenchLine& b = lines_[static_cast<size_t>(i)];
    std::string row = (i == chosen_ ? "> " : named_.count(b.name) ? "* " : "  ");
    if (!b.value) return row + fit(b.text, plat::kScreenCols - 2);
    row += fit(b.text, kTextCols);
    // Pads short text so that the step starts at column 60 on each row that has one.
    row.resize(2 + kTextCols, ' ');
    return row + fit(" step " + amount_text(step_of(b.name)), kStepCols);
  };

  // The DMM on its own row; the rest by group.
  int pinned = -1;
  for (std::size_t i = 0; i < lines_.size() && pinned < 0; ++i)
    if (lines_[i].name == "DMM") pinned = static_cast<int>(i);
  if (lines_.empty())
    put(im, kPinnedRow, 2, fit("waiting for the unit's bench (" + file + ")", 78));
  if (pinned >= 0) put(im, kPinnedRow, 0, line_text(pinned), pinned == chosen_);

  // The groups in the file's order; those the screen names and the chosen line's are
  // open, and so are the others as far as they fit, from the top.
  struct Group {
    std::size_t begin, end;
    bool must_open, open;
  };
  std::vector<Group> groups;
  for (std::size_t i = 0; i < lines_.size();) {
    // Lines before the first header have no header row to fold into, so their group must stay
    // open.
    Group g{i, i, lines_[i].group.empty(), true};
    for (; g.end < lines_.size() && lines_[g.end].group == lines_[i].group; ++g.end)
      g.must_open =
          g.must_open || named_.count(lines_[g.end].name) || static_cast<int>(g.end) == chosen_;
    groups.push_back(g);
    i = g.end;
  }
  const auto rows_of = [&](const Group& g) {
    const int header = lines_[g.begin].group.empty() ? 0 : 1;
    // The pinned line is drawn outside the list and takes no row in its group.
    const int own = pinned >= static_cast<int>(g.begin) && pinned < static_cast<int>(g.end);
    return header + (g.open ? static_cast<int>(g.end - g.begin) - own : 0);
  };
  int total = 0;
  for (const Group& g : groups) total += rows_of(g);
  // Folds from the bottom up until the list fits. With groups of 6, 12 and 15 lines plus headers,
  // the last one named by the screen, 36 rows become 24 when the second folds and 18 when the
  // first does. Groups that must stay open can still exceed the limit, which the window below
  // handles.
  for (auto g = groups.rbegin(); g != groups.rend() && total > kListRows; ++g) {
    if (g->must_open) continue;
    total -= rows_of(*g);
    g->open = false;
    total += rows_of(*g);
  }

  struct Row {
    int line;  // -1: a group header
    std::string text;
  };
  std::vector<Row> rows;
  int chosen_row = -1, first_named_row = -1;
  for (const Group& g : groups) {
    const std::string& header = lines_[g.begin].group;
    if (!header.empty()) {
      const std::string count = g.open ? "" : "  (" + std::to_string(g.end - g.begin) + " lines)";
      rows.push_back({-1, fit(header, plat::kScreenCols - 2 - count.size()) + count});
    }
    const int header_row = static_cast<int>(rows.size()) - 1;
    for (std::size_t i = g.begin; g.open && i < g.end; ++i) {
      if (static_cast<int>(i) == pinned) continue;
      if (static_cast<int>(i) == chosen_) chosen_row = static_cast<int>(rows.size());
      // Points at the header rather than the line, so the window opens with the group's title in
      // view.
      if (named_.count(lines_[i].name) && first_named_row < 0)
        first_named_row = header.empty() ? static_cast<int>(rows.size()) : header_row;
      rows.push_back({static_cast<int>(i), line_text(static_cast<int>(i))});
    }
  }
  // The window: from the first line the screen names, moved as little as it takes to
  // hold the chosen line.
  total = static_cast<int>(rows.size());
  int first = std::max(first_named_row, 0);
  // Stops the window at the last full page, so no rows are left blank while earlier ones are
  // hidden.
  first = std::min(first, std::max(total - kListRows, 0));
  // With chosen row 25 and first at 0, the range is 8 to 25, so first becomes 8 and the chosen
  // line is drawn last.
  if (chosen_row >= 0) first = std::clamp(first, chosen_row - kListRows + 1, chosen_row);
  for (int r = first; r < total && r - first < kListRows; ++r) {
    const Row& row = rows[static_cast<size_t>(r)];
    put(im, kFirstRow + r - first, row.line < 0 ? 2 : 0, row.text, row.line == chosen_);
  }

  if (typing_) {
    const std::string prompt = "NEW VALUE OF " + typing_name_ + ": " + typed_;
    put(im, kNoteRow, 0, prompt);
    im.cursor_row = kNoteRow;
    im.cursor_col = std::min(static_cast<int>(prompt.size()), plat::kScreenCols - 1);
  } else {
    put(im, kNoteRow, 0, fit(note_, plat::kScreenCols));
    // chosen_row stays -1 when the chosen line is the pinned one or the bench is empty; the cursor
    // then rests on the pinned row.
    im.cursor_row = chosen_row >= 0 ? kFirstRow + chosen_row - first : kPinnedRow;
  }
  put(im, kProblemRow, 0, fit(problem_, plat::kScreenCols), !problem_.empty());
  put(im, 23, 0, "Up/Down choose   Left/Right turn by the step   + - step x10 /10");
  put(im, 24, 0, "s set a value    q quit");
}

}  // namespace velkbench
