// What velkbench shows and what its keys do, as plain code: the bench file's lines as a
// list to choose from, the step a value is turned by, a value being typed, and the
// actions ("NAME AMOUNT", "set NAME VALUE") the keys make. No I/O.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen_image.h"
#include "platform/terminal.h"

namespace velkbench {

struct BenchLine {
  std::string name;
  std::optional<double> value;  // the second word, when it is a number
  std::string text;             // the whole line as the bench shows it
};

// "NAME VALUE words" lines; blank lines are skipped.
std::vector<BenchLine> parse_bench(std::string_view text);

class BenchView {
 public:
  // The bench as its file shows it now; the chosen line stays on the same name.
  void load(std::string_view text);
  // A key: returns the action to write to the unit, if the key makes one.
  // Up/Down choose a line; Left/Right turn its value down/up by the step; '+' and '-'
  // make the step ten times larger or smaller; 's' types a new value (Enter sets it,
  // Backspace erases, Esc gives up); 'q' quits.
  std::optional<std::string> key(const plat::RawKey& k);
  bool quit() const { return quit_; }
  // A line under the list saying what happened last ("sent: R330 -0.001").
  void note(std::string text) { note_ = std::move(text); }

  void render(plat::ScreenImage& image, const std::string& file) const;

  const std::vector<BenchLine>& lines() const { return lines_; }
  int chosen() const { return chosen_; }
  double step_of(const std::string& name) const;

 private:
  std::vector<BenchLine> lines_;
  int chosen_ = 0;
  std::map<std::string, double> steps_;
  bool typing_ = false;
  std::string typed_;
  std::string note_;
  bool quit_ = false;
};

// An amount as the action line writes it: no trailing zeros, never "-0".
std::string amount_text(double v);

}  // namespace velkbench
