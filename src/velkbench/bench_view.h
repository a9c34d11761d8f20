// What velkbench shows and what its keys do, as plain code: the bench file's lines as a
// list to choose from, grouped by instrument, the step a value is turned by, a value being
// typed, and the actions ("NAME AMOUNT", "set NAME VALUE") the keys make. No I/O.
//
// The bench file: "NAME VALUE words" lines; a line "[GROUP] what it is" starts a group
// (an instrument, the unit's trimmers, a family's circuits); "[screen] NAME ..." names the
// lines the station's screen names now. Lines before the first group header stand alone
// (the DMM).
#pragma once

#include <map>
#include <optional>
#include <set>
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
  std::string group;            // the header line of its group; empty before the first
};

// The "NAME VALUE words" lines, each with its group; blank lines, group headers and the
// "[screen]" line are not among them.
std::vector<BenchLine> parse_bench(std::string_view text);
// The names the "[screen]" line lists.
std::set<std::string> screen_names(std::string_view text);

class BenchView {
 public:
  // The bench as its file shows it now; the chosen line stays on the same name.
  void load(std::string_view text);
  // A key: returns the action to write to the unit, if the key makes one.
  // Up/Down choose a line; Left/Right turn its value down/up by the step; '+' and '-'
  // make the step ten times larger or smaller; 's' types a new value (Enter sets it,
  // Backspace erases, Esc gives up); 'q' quits, whatever else is going on.
  std::optional<std::string> key(const plat::RawKey& k);
  bool quit() const { return quit_; }
  // A line under the list saying what happened last ("sent: R330 -0.001").
  void note(std::string text) { note_ = std::move(text); }
  // Why the bench file cannot be shown (empty: it can); shown above the keys.
  void problem(std::string text) { problem_ = std::move(text); }

  // The DMM line stays on its own row whatever is chosen; below it the groups, each
  // under its header: the groups the screen names and the chosen line's group open,
  // the others one header row each. Lines too long for the row are cut, marked "~".
  void render(plat::ScreenImage& image, const std::string& file) const;

  const std::vector<BenchLine>& lines() const { return lines_; }
  int chosen() const { return chosen_; }
  double step_of(const std::string& name) const;

 private:
  bool have_chosen() const { return chosen_ >= 0 && chosen_ < static_cast<int>(lines_.size()); }

  std::vector<BenchLine> lines_;
  std::set<std::string> named_;
  int chosen_ = 0;
  std::map<std::string, double> steps_;
  bool typing_ = false;
  std::string typing_name_;  // the line whose value is typed, even if the bench drops it
  std::string typed_;
  std::string note_;
  std::string problem_;
  bool quit_ = false;
};

// An amount as the action line writes it: no trailing zeros, never "-0".
std::string amount_text(double v);

}  // namespace velkbench
