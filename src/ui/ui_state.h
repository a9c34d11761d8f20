// The operator interface's state in one record: the painted screen, the pop-up box, the
// prompt line's input column, the bar meter, the keyboard hook and the current error.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "platform/screen_image.h"
#include "ui/fkey_table.h"

namespace plat {
class Host;
}

// A rectangle of the screen that text is written into, with its own cursor, like a
// sub-window: positions are relative to its top-left corner.
struct Area {
  int top = 0;
  int left = 0;
  int rows = 0;
  int cols = 0;
  int cur_row = 0;
  int cur_col = 0;
  bool overlay = false;  // the pop-up box: its cells lie over the image
};

inline constexpr int kPopupRows = 4;
inline constexpr int kPopupCols = 60;

struct UiState {
  plat::ScreenImage image;  // everything but the pop-up box
  plat::ScreenImage shown;  // what was last handed to the terminal
  Area full{0, 0, plat::kScreenRows, plat::kScreenCols};
  Area status_left{1, 3, 4, 36};
  Area status_right{1, 41, 4, 36};
  Area title{6, 1, 2, 78};
  Area body{8, 1, 11, 78};
  Area prompt{19, 1, 1, 78};
  Area fkeys{21, 1, 3, 78};
  Area popup{(plat::kScreenRows - kPopupRows) / 2, (plat::kScreenCols - kPopupCols) / 2,
             kPopupRows, kPopupCols, 0, 0, true};
  plat::Cell popup_cells[kPopupRows][kPopupCols];
  bool popup_visible = false;
  bool body_reverse = false;  // attribute of body_put's text
  int prompt_base = 0;        // the prompt text's length + 1
  bool meter_shown = false;
  int meter_last_col = 7;

  bool filter_installed = false;
  bool break_installed = false;
  bool break_armed = true;
  const FkeyRecord* key_table = fkey_table;
  plat::Host* sink_host = nullptr;  // the host the key sink is registered with
  std::deque<int> typeahead;
  // The progress lines (ui/progress.h): the run line's source, and the phase line.
  std::function<std::string()> run_line_source;
  bool run_line_shown = false;
  bool phase_shown = false;
  unsigned phase_turns = 0;

  int16_t error_number = -1;
  bool runtime_text_set = false;
  char runtime_text[77] = {};
};

UiState& ui_state();
// Back to the state at program start (blank screen, table and break key as at start,
// error -1). Tests call it before each case.
void ui_reset();
