/*
 * Turns the bench file's text into a list of lines, keeps the operator's place in it, and makes
 * keys into action strings that the caller sends. Loading replaces the lines, a key moves the
 * choice, changes a step or edits a typed value, and rendering paints the outcome without changing
 * the view. What a key does depends on whether a value is being typed. The choice is an index into
 * the current lines, so each load has to find it again by name.
 */
#include "velkbench/bench_view.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace velkbench {
namespace {

constexpr double kDefaultStep = 0.001;
constexpr int kFirstRow = 2;
constexpr int kListRows = 18;

// Clips at the right edge only, so the row and the starting column must already lie inside the
// image. Bytes outside printable ASCII become '?', one cell per byte.
void put(plat::ScreenImage& im, int row, int col, std::string_view s, bool reverse = false) {
  for (std::size_t i = 0; i < s.size() && col + static_cast<int>(i) < plat::kScreenCols; ++i) {
    const char c = s[i];
    im.cells[row][col + i] = plat::Cell{c >= ' ' && c < 127 ? c : '?', reverse};
  }
}

}  // namespace

std::vector<BenchLine> parse_bench(std::string_view text) {
  std::vector<BenchLine> out;
  std::istringstream in{std::string(text)};
  for (std::string l; std::getline(in, l);) {
    std::istringstream words(l);
    BenchLine b;
    std::string v;
    if (!(words >> b.name)) continue;
    if (words >> v) {
      char* end = nullptr;
      const double d = std::strtod(v.c_str(), &end);
      // The whole word must parse: "5V" stops at the V, so the line is still listed but has no
      // value.
      if (*end == '\0') b.value = d;
    }
    b.text = l;
    out.push_back(std::move(b));
  }
  return out;
}

std::string amount_text(double v) {
  if (v == 0) v = 0;  // no "-0"
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

void BenchView::load(std::string_view text) {
  const std::string was = chosen_ < static_cast<int>(lines_.size()) ? lines_[chosen_].name : "";
  lines_ = parse_bench(text);
  chosen_ = 0;
  // If a name occurs twice the last match wins; if it is gone, the first line stays chosen.
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].name == was) chosen_ = static_cast<int>(i);
}

double BenchView::step_of(const std::string& name) const {
  auto it = steps_.find(name);
  return it == steps_.end() ? kDefaultStep : it->second;
}

std::optional<std::string> BenchView::key(const plat::RawKey& k) {
  const bool have = chosen_ < static_cast<int>(lines_.size());
  const std::string name = have ? lines_[chosen_].name : "";
  // While a value is typed every key ends in this branch, so 'q' is added to the text instead of
  // quitting.
  if (typing_) {
    if (k.ch == 27) {
      typing_ = false;
    } else if (k.ch == 8) {
      if (!typed_.empty()) typed_.pop_back();
    } else if (k.ch == 10) {
      typing_ = false;
      char* end = nullptr;
      const double v = std::strtod(typed_.c_str(), &end);
      // Empty text needs its own test, because strtod also leaves end at the terminator there.
      if (typed_.empty() || *end != '\0') {
        note_ = "not a number: " + typed_;
        return std::nullopt;
      }
      return "set " + name + " " + amount_text(v);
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
    // Kept by name, not by index, so a step outlives a reload that reorders the lines.
    steps_[name] = step_of(name) * (k.ch == '+' ? 10 : 0.1);
  } else if (k.ch == 's' && have) {
    typing_ = true;
    typed_.clear();
  } else if (k.ch == 'q') {
    quit_ = true;
  }
  return std::nullopt;
}

void BenchView::render(plat::ScreenImage& im, const std::string& file) const {
  im = plat::ScreenImage{};
  std::string title = " VELK BENCH  " + file;
  title.resize(plat::kScreenCols, ' ');
  put(im, 0, 0, title, true);
  if (lines_.empty()) put(im, kFirstRow, 2, "waiting for the unit's bench (" + file + ")");
  const int first = chosen_ >= kListRows ? chosen_ - kListRows + 1 : 0;
  for (int i = first; i < static_cast<int>(lines_.size()) && i - first < kListRows; ++i) {
    const BenchLine& b = lines_[i];
    std::string row = (i == chosen_ ? "> " : "  ") + b.text;
    if (b.value) {
      row.resize(std::max<std::size_t>(row.size(), 56), ' ');
      row += " step " + amount_text(step_of(b.name));
    }
    put(im, kFirstRow + i - first, 0, row, i == chosen_);
  }
  if (typing_) {
    const std::string prompt = "NEW VALUE OF " + lines_[chosen_].name + ": " + typed_;
    put(im, 21, 0, prompt);
    im.cursor_row = 21;
    im.cursor_col = static_cast<int>(prompt.size());
  } else {
    put(im, 21, 0, note_);
    im.cursor_row = kFirstRow + chosen_ - first;
  }
  put(im, 23, 0, "Up/Down choose   Left/Right turn by the step   + - step x10 /10");
  put(im, 24, 0, "s set a value    q quit");
}

}  // namespace velkbench
