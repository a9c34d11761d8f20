// A driver for the operator interface on a real terminal: runs one scenario of the
// screen, prompts, adjust keys, bar meter, message catalogue or break key, chosen by
// argv, then shows "END <result>" on the prompt line and ends on the key q.
//   ui_driver status FIELD TEXT [FIELD TEXT...]   ui_driver title LINE1 [LINE2]
//   ui_driver body LINE...                        ui_driver popup LINE1|- LINE2|-
//   ui_driver input_number                        ui_driver adjust FAST
//   ui_driver meter LABEL1 LABEL2 LABEL3 POSITION...
//   ui_driver error n:NUMBER|t:TEXT... [h:HEADER] ui_driver keys
//   ui_driver protect                             ui_driver delay SECONDS
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/clocks.h"
#include "platform/curses_terminal.h"
#include "platform/host.h"
#include "platform/signals.h"
#include "ui/errors.h"
#include "ui/keyboard.h"
#include "ui/prompts.h"
#include "ui/protect.h"
#include "ui/screen.h"

namespace {

using Args = std::vector<const char*>;

constexpr int kEnter = 10;

// A line list over texts, ended by the null pointer.
struct Lines {
  explicit Lines(const Args& texts) : list(texts) { list.push_back(nullptr); }
  LineList get() const { return list.data(); }
  std::vector<const char*> list;
};

const char* arg_or_null(const char* a) { return std::strcmp(a, "-") == 0 ? nullptr : a; }

std::string status(const Args& a) {
  for (size_t i = 0; i + 1 < a.size(); i += 2) status_set(std::atoi(a[i]), a[i + 1]);
  return "";
}

std::string title(const Args& a) {
  title_set(a.empty() ? "" : a[0], a.size() > 1 ? a[1] : nullptr);
  return "";
}

std::string body(const Args& a) {
  body_show(Lines(a).get());
  return "";
}

// The box lies over a body text, which must be back when the box goes.
std::string popup(const Args& a) {
  body_show(Lines({"BODY TEXT UNDER THE BOX", "SECOND LINE OF THE BODY"}).get());
  popup_wait(a.size() > 0 ? arg_or_null(a[0]) : nullptr, a.size() > 1 ? arg_or_null(a[1]) : nullptr);
  return "POPUP CLOSED";
}

std::string number(const Args&) {
  double v = 0;
  input_number(Lines({"TYPE A NUMBER"}).get(), &v);
  char out[64];
  std::snprintf(out, sizeof out, "VALUE %.10g", v);
  return out;
}

// Steps until the operator is done; then the keys are cleared and one more is read.
std::string adjust(const Args& a) {
  adjust_keys_show(!a.empty() && std::atoi(a[0]) != 0);
  prompt_show("ADJUST");
  std::string steps = "STEPS";
  for (;;) {
    const int step = adjust_key_get();
    char s[8];
    std::snprintf(s, sizeof s, " %+d", step);
    steps += step == 0 ? " 0" : s;
    if (step == 0) break;
  }
  title_set(steps.c_str(), nullptr);
  adjust_keys_clear();
  prompt_show("CLEARED");
  const int after = adjust_key_get();
  return steps + " AFTER " + std::to_string(after);
}

// Each position in turn, the next one on the carriage-return key.
std::string meter(const Args& a) {
  if (a.size() < 3) return "USAGE";
  int16_t rc = 0;
  for (size_t i = 3; i < a.size() && rc == 0; ++i) {
    rc = body_adjust(std::atoi(a[i]), a[0], a[1], a[2]);
    if (rc != 0) break;
    const std::string at = std::string("AT ") + a[i];
    prompt_show(at.c_str());
    while (key_read() != kEnter) {
    }
  }
  return "METER RC " + std::to_string(rc) + " ERROR " + std::to_string(get_error_number());
}

std::string error(const Args& a) {
  const char* header = nullptr;
  for (const char* item : a) {
    if (std::strncmp(item, "n:", 2) == 0) set_error_number(static_cast<int16_t>(std::atoi(item + 2)));
    if (std::strncmp(item, "t:", 2) == 0) set_error_text(item + 2);
    if (std::strncmp(item, "h:", 2) == 0) header = item + 2;
  }
  if (header)
    show_error(header);
  else
    system_error();
  return "NUMBER " + std::to_string(get_error_number());
}

// Keys as the readers get them; a break is counted and the key stays disarmed until r.
std::string keys(const Args&) {
  int breaks = 0;
  std::string got;
  // Shown once: the prompt discards keys typed ahead, and those typed after a break
  // are the point here.
  prompt_show("PRESS KEYS");
  for (;;) {
    const std::string line = "BREAKS " + std::to_string(breaks) + " KEYS" + got;
    title_set(line.c_str(), break_key_armed() ? "ARMED" : "DISARMED");
    try {
      const int c = key_read();
      if (c == 'e') return line;
      if (c == 'r') key_hook(kHookArm);
      got += " " + std::to_string(c);
    } catch (const BreakUnwind&) {
      ++breaks;
    }
  }
}

// F1 inside break protection is discarded; after it, F1 breaks (caught in main).
std::string protect(const Args&) {
  {
    BreakProtect guard;
    std::string got;
    prompt_show("PROTECTED");
    for (;;) {
      title_set(("PROTECTED KEYS" + got).c_str(), nullptr);
      const int c = key_read();
      if (c == 'n') break;
      got += " " + std::to_string(c);
    }
  }
  title_set("UNPROTECTED", nullptr);
  prompt_show("UNPROTECTED");
  for (;;) key_read();
}

std::string delay(const Args& a) {
  const int seconds = a.empty() ? 10 : std::atoi(a[0]);
  title_set("DELAYING", nullptr);
  const int64_t start = plat::host().clock().now_ms();
  delay_seconds(seconds);
  const int64_t spent = plat::host().clock().now_ms() - start;
  return "DELAY DONE " + std::to_string(spent / 1000) + " S";
}

struct Scenario {
  const char* name;
  std::string (*run)(const Args&);
};

constexpr Scenario kScenarios[] = {
    {"status", status}, {"title", title},   {"body", body},       {"popup", popup},
    {"input_number", number}, {"adjust", adjust}, {"meter", meter}, {"error", error},
    {"keys", keys},     {"protect", protect}, {"delay", delay},
};

}  // namespace

int main(int argc, char** argv) {
  const Scenario* scenario = nullptr;
  for (const Scenario& s : kScenarios)
    if (argc > 1 && std::strcmp(argv[1], s.name) == 0) scenario = &s;
  if (!scenario) {
    std::fprintf(stderr, "ui_driver: unknown scenario\n");
    return 2;
  }
  if (plat::install_signal_handlers() != 0) return 1;
  auto terminal = plat::CursesTerminal::start("ui_driver");
  if (!terminal) return 1;
  plat::Host host(std::make_unique<plat::RealClock>(), std::move(terminal));
  plat::set_host(&host);
  screen_setup();
  key_hook(kHookInstallBreak);

  std::string result;
  try {
    result = scenario->run(Args(argv + 2, argv + argc));
  } catch (const BreakUnwind&) {
    result = "BREAK DEPTH " + std::to_string(break_protect_depth()) +
             (break_key_armed() ? " ARMED" : " DISARMED");
  }
  BreakProtect guard;
  prompt_show(("END " + result).c_str());
  while (key_read() != 'q') {
  }
  screen_end();
  return 0;
}
