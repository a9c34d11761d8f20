// The progress lines on the rules of rows 5 and 20.
#include "ui/progress.h"

#include <cstdarg>
#include <cstdio>

#include "ui/area.h"
#include "ui/ui_state.h"

namespace {

constexpr int kRunRow = 5;
constexpr int kPhaseRow = 20;
constexpr int kRuleWidth = 78;

void put_rule(int row, const std::string& text) {
  plat::ScreenImage& img = ui_state().image;
  const std::string line = progress_rule(text);
  for (int c = 0; c < kRuleWidth; ++c) img.cells[row][c + 1] = plat::Cell{line[c], false};
}

// Shows the image again with the terminal cursor where it was last shown.
void show_again() {
  const UiState& s = ui_state();
  Area at{s.shown.cursor_row, s.shown.cursor_col, 1, 1, 0, 0};
  area_refresh(at);
}

}  // namespace

std::string progress_rule(const std::string& text) {
  std::string line = "-- ";
  if (text.empty()) return std::string(kRuleWidth, '-');
  line += text.substr(0, kRuleWidth - 6);
  line += ' ';
  line.resize(kRuleWidth, '-');
  return line;
}

void progress_run_source(std::function<std::string()> source) {
  UiState& s = ui_state();
  s.run_line_source = std::move(source);
  show_again();
}

void progress_paint_run_line() {
  UiState& s = ui_state();
  const std::string text = s.run_line_source ? s.run_line_source() : std::string();
  // The rule is put back once when the text goes; an image blanked meanwhile (the end
  // of the screen) stays blank.
  if (!text.empty() || s.run_line_shown) put_rule(kRunRow, text);
  s.run_line_shown = !text.empty();
}

void progress_tick() {
  show_again();
}

void progress_phase(const char* what, int done, int total) {
  static const char kTurn[] = "|/-\\";
  UiState& s = ui_state();
  char text[80];
  if (total > 0)
    std::snprintf(text, sizeof text, "WORKING: %.40s %d OF %d", what ? what : "", done, total);
  else
    std::snprintf(text, sizeof text, "WORKING: %.40s %c", what ? what : "",
                  kTurn[s.phase_turns++ % 4]);
  put_rule(kPhaseRow, text);
  s.phase_shown = true;
  show_again();
}

void progress_phasef(const char* format, ...) {
  char what[60];
  va_list args;
  va_start(args, format);
  std::vsnprintf(what, sizeof what, format, args);
  va_end(args);
  progress_phase(what);
}

void progress_phase_end() {
  UiState& s = ui_state();
  if (!s.phase_shown) return;
  s.phase_shown = false;
  put_rule(kPhaseRow, "");
  show_again();
}
