// Key strings from the terminfo database, for sending keys the way a terminal of the
// program's TERM would. Kept apart from the emulator code: term.h's capability macros
// clash with libvterm's names.
#include <curses.h>
#include <term.h>

#include <map>
#include <string>

#include "tests/harness/pty_screen.h"

namespace harness {

std::string terminfo_string(const std::string& term, const char* capname) {
  static std::map<std::string, std::string> cache;
  const std::string key = term + "/" + capname;
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::string value;
  int err = 0;
  TERMINAL* saved = cur_term;
  if (setupterm(const_cast<char*>(term.c_str()), 2, &err) == OK) {
    const char* s = tigetstr(const_cast<char*>(capname));
    if (s && s != reinterpret_cast<char*>(-1)) value = s;
    del_curterm(cur_term);
  }
  set_curterm(saved);
  cache[key] = value;
  return value;
}

}  // namespace harness
