// The keyboard hook: every key from the terminal passes the key sink registered with the
// host, which translates function keys through fkey_table and turns the break character
// into a BreakUnwind at whatever wait the station is in.
#include "ui/keyboard.h"

#include "platform/host.h"
#include "platform/serial_trace.h"
#include "ui/progress.h"
#include "ui/protect.h"
#include "ui/ui_state.h"

namespace {

constexpr int kBreakChar = 3;
constexpr int kTableEnd = 0xFF;
constexpr int kMaxRecords = 10;

// The scan code a PC keyboard gives for F1..F12.
int scan_code_of(int fkey) {
  if (fkey >= 1 && fkey <= 10) return 0x3A + fkey;
  if (fkey == 11) return 0x85;
  if (fkey == 12) return 0x86;
  return -1;
}

void on_key(const plat::RawKey& key) {
  UiState& s = ui_state();
  const int ch = translate_key(key.fkey, key.ch, s.filter_installed ? s.key_table : nullptr);
  if (ch < 0) return;
  if (ch == kBreakChar && s.break_installed) {
    if (!s.break_armed) return;             // a second F1 before the executive re-arms
    if (break_protect_depth() > 0) return;  // discarded; the key stays armed
    s.break_armed = false;
    plat::serial_trace_marker("F1");
    throw BreakUnwind{0};
  }
  s.typeahead.push_back(ch);
}

// The host may have been replaced (tests build one per case): register with the current.
void ensure_sink() {
  UiState& s = ui_state();
  plat::Host& h = plat::host();
  if (s.sink_host == &h) return;
  h.set_key_sink(on_key, [] { return !ui_state().typeahead.empty(); });
  s.sink_host = &h;
}

}  // namespace

int translate_key(int fkey, int ch, const FkeyRecord* table) {
  if (fkey == 0) return ch;
  if (!table) return -1;
  const int scan = scan_code_of(fkey);
  for (int i = 0; i < kMaxRecords && table[i].scan != kTableEnd; ++i)
    if (table[i].scan == scan) return static_cast<unsigned char>(table[i].ch);
  return -1;
}

void key_hook(int command, FkeyRecord* table) {
  UiState& s = ui_state();
  switch (command) {
    case kHookInstallFilter:
      s.filter_installed = true;
      s.key_table = table ? table : fkey_table;
      ensure_sink();
      break;
    case kHookInstallBreak:
      s.break_installed = true;
      ensure_sink();
      break;
    case kHookRemove:
      s.filter_installed = false;
      s.break_installed = false;
      break;
    case kHookArm:
      s.break_armed = true;
      break;
    case kHookDisarm:
      s.break_armed = false;
      break;
    default:
      break;
  }
}

bool break_key_armed() {
  return ui_state().break_armed;
}

int key_read() {
  ensure_sink();
  // Keys already typed ahead must not hold back an F1 the terminal has just seen.
  plat::host().poll_now();
  UiState& s = ui_state();
  if (s.typeahead.empty()) progress_phase_end();
  // On the real clock a run line's elapsed time moves on once a second while the
  // operator is waited for; on a virtual clock a deadline would make time jump.
  while (s.typeahead.empty()) {
    plat::Host& h = plat::host();
    int64_t deadline = plat::kNever;
    if (s.run_line_shown && !h.clock().is_virtual())
      deadline = (h.clock().now_ms() / 1000 + 1) * 1000;
    if (h.wait(plat::kWaitKey, deadline) == plat::Woke::kTimeout) progress_tick();
  }
  const int ch = s.typeahead.front();
  s.typeahead.pop_front();
  return ch;
}

bool key_waiting() {
  ensure_sink();
  plat::host().poll_now();
  return !ui_state().typeahead.empty();
}

void key_flush() {
  ensure_sink();
  plat::host().poll_now();
  ui_state().typeahead.clear();
}
