// A test driver for the menus on a real terminal: a 45-item menu ("menu") or a list entry
// over the same items ("list"); the answer is shown in the title area until carriage
// return, then the program ends with status 0.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "exec/list_entry.h"
#include "platform/clocks.h"
#include "platform/curses_terminal.h"
#include "platform/host.h"
#include "ui/keyboard.h"
#include "ui/menu.h"
#include "ui/prompts.h"
#include "ui/protect.h"
#include "ui/screen.h"

int main(int argc, char** argv) {
  auto terminal = plat::CursesTerminal::start("velk_menu_driver");
  if (!terminal) return 1;
  plat::Host host(std::make_unique<plat::RealClock>(), std::move(terminal));
  plat::set_host(&host);
  screen_setup();
  key_hook(kHookInstallBreak);
  std::vector<std::string> texts;
  for (int i = 1; i <= 45; ++i) texts.push_back("SELECTION " + std::to_string(i));
  std::vector<const char*> items;
  for (auto& t : texts) items.push_back(t.c_str());
  items.push_back(nullptr);
  bool list = argc > 1 && std::strcmp(argv[1], "list") == 0;
  char answer[80];
  try {
    if (list) {
      const char* text = list_entry(items.data(), argc > 2 ? argv[2] : nullptr);
      std::snprintf(answer, sizeof answer, "LIST: %s", text ? text : "CANCELLED");
    } else {
      int16_t n = menu_select(items.data(), 29);
      std::snprintf(answer, sizeof answer, "ANSWER: %d", n);
    }
  } catch (const BreakUnwind&) {
    std::snprintf(answer, sizeof answer, "BREAK");
  }
  break_protect_on();
  title_set(answer, nullptr);
  wait_return_line("DONE");
  screen_end();
  return 0;
}
