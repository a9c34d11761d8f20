// The blocking operator prompts, the adjust keys, the bar meter and the station's delays.
#include "ui/prompts.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string>

#include "platform/host.h"
#include "ui/area.h"
#include "ui/current_error.h"
#include "ui/keyboard.h"
#include "ui/prompt_editor.h"
#include "ui/ui_state.h"

namespace {

constexpr int kEnter = 10;
constexpr int kCarriageReturn = 13;
constexpr const char* kPressReturn = "PRESS CARRIAGE RETURN TO CONTINUE";
// Columns 7 to 67 make a bar of 61 cells, so meter positions 0 to 60 map one to one onto it and
// position 30 falls on column 37, the centre mark.
constexpr int kMeterLeft = 7;
constexpr int kMeterRight = 67;
constexpr const char* kMeterScale =
    "-100                          0                          +100";

int count_lines(LineList lines) {
  int n = 0;
  if (lines)
    while (lines[n]) ++n;
  return n;
}

bool label_fits(const char* label) {
  if (!label) return false;
  const size_t n = std::strlen(label);
  return n >= 1 && n <= 7;
}

// Writes into the body area without refreshing it; body_adjust refreshes once the marker is in
// place. The labels are all or nothing: if one is null, empty or longer than 7 characters, the
// fixed scale replaces all three.
void draw_meter(const char* label1, const char* label2, const char* label3) {
  Area& b = ui_state().body;
  const int width = kMeterRight - kMeterLeft + 1;
  area_put(b, 3, kMeterLeft, std::string(width, '|'));
  area_put(b, 4, kMeterLeft, std::string(width, '-'));
  area_put(b, 5, kMeterLeft, std::string(width, '|'));
  area_put(b, 3, kMeterLeft + 30, "*", true);
  area_put(b, 5, kMeterLeft + 30, "*", true);
  if (label_fits(label1) && label_fits(label2) && label_fits(label3)) {
    const int len2 = static_cast<int>(std::strlen(label2));
    const int len3 = static_cast<int>(std::strlen(label3));
    area_put(b, 6, kMeterLeft, label1);
    // Centred under the mark at column 37: a label of 5 characters starts at 37 - 2 = 35 and
    // covers 35 to 39.
    area_put(b, 6, kMeterLeft + 30 - len2 / 2, label2);
    area_put(b, 6, kMeterRight + 1 - len3, label3);
  } else {
    area_put(b, 6, kMeterLeft, kMeterScale);
  }
}

// A delay on the monotonic clock: unaffected by midnight or calendar changes, and every
// wait on the way still services the keyboard (so F1 breaks in).
void delay_ms(int64_t ms) {
  plat::Host& h = plat::host();
  // The deadline is fixed once, so a wait that returns early neither shortens nor stretches the
  // delay.
  const int64_t end = h.clock().now_ms() + ms;
  while (h.clock().now_ms() < end) h.wait(0, end);
}

}  // namespace

// The body stays as shown after the key; just the prompt is cleared, and callers that want an
// empty body clear it themselves.
int wait_return_or(LineList lines, int alternative) {
  body_show(lines);
  prompt_show(kPressReturn);
  int key;
  for (;;) {
    key = read_key_at(ui_state().prompt);
    if (key == kEnter || (alternative != -1 && key == alternative)) break;
    beep();
  }
  prompt_clear();
  return key;
}

int16_t wait_return_line(const char* line) {
  const char* lines[] = {line, nullptr};
  // For a null line, lines + 1 points at the terminator, which makes an empty list.
  return wait_return(line ? lines : lines + 1);
}

int16_t error_body_wait(LineList lines) {
  // Centres the list in ten rows: 4 lines start at row 3, and more than 10 lines give a negative
  // offset that is raised to 0.
  return error_body_wait_at(lines, std::max(0, (10 - count_lines(lines)) / 2));
}

int16_t error_body_wait_at(LineList lines, int row) {
  UiState& s = ui_state();
  body_clear();
  const std::string band(76, ' ');
  for (int r = 0; r < 10; ++r) area_put(s.body, r, 1, band, true);
  // body_put takes its attribute from this shared flag, so it goes back to false at once, or later
  // body text would come out reversed too.
  s.body_reverse = true;
  body_put(lines, row, -1);
  s.body_reverse = false;
  prompt_show(kPressReturn);
  while (read_key_at(s.prompt) != kEnter) beep();
  prompt_clear();
  body_clear();
  return 0;
}

int16_t input_number(LineList lines, double* out) {
  body_show(lines);
  prompt_show("INPUT:");
  const std::string text = prompt_edit(
      [](const std::string& t, int c) {
        // The range test comes before the cast, which would fold a larger key code into a
        // character: 304 would pass as '0'. The rule is then put to the whole text as it would
        // read with the key added.
        return c >= ' ' && c <= '~' && number_text_acceptable((t + static_cast<char>(c)).c_str());
      },
      [](const std::string& t) { return t.find_first_of("0123456789") != std::string::npos; });
  if (out) *out = number_text_value(text.c_str());
  body_clear();
  prompt_clear();
  return 0;
}

int16_t input_float(LineList lines, float* out) {
  double value = 0.0;
  input_number(lines, &value);
  // A text such as 9e38 is a valid entry but beyond single precision: keep it finite.
  value = std::clamp(value, static_cast<double>(-FLT_MAX), static_cast<double>(FLT_MAX));
  if (out) *out = static_cast<float>(value);
  return 0;
}

int16_t input_float_line(const char* line, float* out) {
  const char* lines[] = {line, nullptr};
  return input_float(line ? lines : lines + 1, out);
}

// The codes given here are the ones adjust_key_get decodes, so the two must change together. With
// fast at 0, keys 5 and 6 are left as they were.
void adjust_keys_show(int fast) {
  fkey_set(7, "  INC", "", "k");
  fkey_set(8, "  DEC", "", "j");
  if (fast) {
    fkey_set(5, "  FAST", "  INC", "K");
    fkey_set(6, "  FAST", "  DEC", "J");
  }
}

void adjust_keys_clear() {
  for (int k = 5; k <= 8; ++k) fkey_clear(k);
}

// Gives a signed step, with 0 meaning the operator is finished. 'K' and 'J' count as steps of 10
// even when the fast keys were not shown.
int adjust_key_get() {
  for (;;) {
    switch (read_key_at(ui_state().prompt)) {
      case kEnter: return 0;
      case 'k': return 1;
      case 'j': return -1;
      case 'K': return 10;
      case 'J': return -10;
      default: beep();
    }
  }
}

int16_t body_adjust(int position, const char* label1, const char* label2, const char* label3) {
  UiState& s = ui_state();
  if (position < 0 || position > 60) {
    title_set("BAD BODY_ADJUST POSITION", nullptr);
    set_error_number(6);
    return -1;
  }
  // The labels matter just when the meter is drawn; later calls move the marker. body_show and
  // body_clear drop meter_shown, so the next call draws the bar afresh.
  if (!s.meter_shown) {
    body_clear();
    draw_meter(label1, label2, label3);
    s.meter_shown = true;
  }
  // The old marker is wiped before the new one is put, so an unchanged position still ends with
  // its '*'.
  area_put(s.body, 4, s.meter_last_col, "-");
  s.meter_last_col = kMeterLeft + position;
  area_put(s.body, 4, s.meter_last_col, "*", true);
  area_refresh(s.body);
  return 0;
}

int16_t meter_off() {
  body_clear();
  return 0;
}

// The one-second pause starts when routine returns, so a round lasts its running time plus a
// second. Returns -1 as soon as routine does, and 0 on the return key.
int16_t repeat_until_return(const std::function<int16_t()>& routine) {
  plat::Host& h = plat::host();
  UiState& s = ui_state();
  for (;;) {
    if (routine() == -1) return -1;
    const int64_t end = h.clock().now_ms() + 1000;
    key_waiting();
    for (;;) {
      // Other queued keys are dropped without a bell. The queue is emptied before the deadline is
      // tested, so a return already in it still ends the loop.
      while (!s.typeahead.empty()) {
        const int c = s.typeahead.front();
        s.typeahead.pop_front();
        if (c == kCarriageReturn || c == kEnter) return 0;
      }
      if (h.clock().now_ms() >= end) break;
      h.wait(plat::kWaitKey, end);
    }
  }
}

int32_t clock_hundredths() {
  const plat::Calendar c = plat::host().clock().calendar();
  // Runs from 0 to 8639999 (23:59:59.99) and falls back to 0 at midnight, so a difference taken
  // across midnight is negative.
  return c.hour * 360000 + c.minute * 6000 + c.second * 100 + c.hundredths;
}

void delay_hundredths(int32_t n) {
  // Widened before multiplying, since a large n times 10 would overflow 32 bits. Zero or less
  // returns at once.
  if (n > 0) delay_ms(int64_t{n} * 10);
}

void delay_seconds(int32_t n) {
  if (n > 0) delay_ms(int64_t{n} * 1000);
}
