// curses on the controlling terminal: start-up checks, key mapping and the image copy.
#include "platform/curses_terminal.h"

#include <curses.h>
#include <signal.h>
#include <term.h>
#include <unistd.h>
// term.h names every terminfo capability as a macro; this one clashes with ours.
#undef bell

#include <cstdio>
#include <cstdlib>

#include "platform/signals.h"

namespace plat {
namespace {

constexpr int kEsc = 27;
constexpr int kMaxSequence = 32;

CursesTerminal*& active() {
  static CursesTerminal* t = nullptr;
  return t;
}

// curses notes a resize in its own SIGWINCH handler and reports it at the next getch.
// A resize that comes just before the wait point blocks in poll() would then wait for
// the next key; so the handler is wrapped to wake the wait point as well.
struct sigaction& curses_winch() {
  static struct sigaction sa {};
  return sa;
}

void on_winch(int sig, siginfo_t* info, void* context) {
  const struct sigaction& prev = curses_winch();
  if (prev.sa_flags & SA_SIGINFO) {
    if (prev.sa_sigaction) prev.sa_sigaction(sig, info, context);
  } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
    prev.sa_handler(sig);
  }
  wake_wait_point();
}

void wrap_winch_handler() {
  static bool wrapped = false;
  if (wrapped) return;
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_sigaction = on_winch;
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  if (sigaction(SIGWINCH, &sa, &curses_winch()) == 0) wrapped = true;
}

void end_at_exit() {
  if (CursesTerminal* t = active()) t->end();
}

chtype cell_char(const Cell& c) {
  const unsigned char ch = static_cast<unsigned char>(c.ch);
  // One cell per character: control and 8-bit codes would print as several cells.
  const chtype shown = (ch < 32 || ch > 126) ? '?' : ch;
  return shown | (c.reverse ? A_REVERSE : A_NORMAL);
}

bool refuse(const char* program, const char* why, const char* detail = "") {
  std::fprintf(stderr, "%s: %s%s\n", program, why, detail);
  return false;
}

bool too_small(const char* program, int rows, int cols) {
  std::fprintf(stderr, "%s: the terminal is %d x %d; the station needs at least %d x %d\n",
               program, cols, rows, kScreenCols, kScreenRows);
  return false;
}

bool terminal_usable(const char* program) {
  if (!isatty(0) || !isatty(1))
    return refuse(program, "standard input and output must be a terminal");
  const char* term = std::getenv("TERM");
  if (!term || !*term) return refuse(program, "TERM is not set");
  int err = 0;
  if (setupterm(const_cast<char*>(term), 1, &err) != OK)
    return refuse(program, "unknown terminal type TERM=", term);
  // The screen is drawn cell by cell: a terminal that cannot place the cursor (dumb, a
  // printing terminal) would show one line of border and nothing of use.
  const char* cup = tigetstr(const_cast<char*>("cup"));
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
    del_curterm(cur_term);
    return refuse(program, "the terminal cannot address the cursor: TERM=", term);
  }
  // setupterm has put the window's real size into lines and cols; checking it here,
  // before curses starts, keeps a refused terminal from flashing the alternate screen.
  const int rows = tigetnum(const_cast<char*>("lines"));
  const int cols = tigetnum(const_cast<char*>("cols"));
  del_curterm(cur_term);
  if (rows > 0 && cols > 0 && (rows < kScreenRows || cols < kScreenCols))
    return too_small(program, rows, cols);
  return true;
}

}  // namespace

std::unique_ptr<CursesTerminal> CursesTerminal::start(const char* program, bool arrows) {
  if (!terminal_usable(program)) return nullptr;
  save_terminal_modes(1);
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (!screen) {
    forget_terminal_modes();
    refuse(program, "cannot start the terminal");
    return nullptr;
  }
  if (LINES < kScreenRows || COLS < kScreenCols) {
    const int rows = LINES, cols = COLS;
    endwin();
    delscreen(screen);
    forget_terminal_modes();
    too_small(program, rows, cols);
    return nullptr;
  }
  wrap_winch_handler();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  set_escdelay(25);
  curs_set(1);
  erase();
  refresh();

  std::unique_ptr<CursesTerminal> t(new CursesTerminal);
  t->arrows_ = arrows;
  active() = t.get();
  static bool registered = false;
  if (!registered) {
    std::atexit(end_at_exit);
    registered = true;
  }
  return t;
}

CursesTerminal::~CursesTerminal() {
  end();
  if (active() == this) active() = nullptr;
}

bool CursesTerminal::read_key(RawKey& key) {
  if (ended_) return false;
  for (;;) {
    const int c = getch();
    if (c == ERR) return false;
    if (c == KEY_RESIZE) {
      resized_ = true;
      if (have_image_) copy(shown_, true);
      continue;
    }
    if (c >= KEY_F(1) && c <= KEY_F(12)) {
      key = RawKey{c - KEY_F(0), 0};
      return true;
    }
    if (c == KEY_ENTER || c == '\r' || c == '\n') {
      key = RawKey{0, 10};
      return true;
    }
    if (c == KEY_BACKSPACE || c == 127 || c == 8) {
      key = RawKey{0, 8};
      return true;
    }
    if (arrows_ && (c == KEY_UP || c == KEY_DOWN || c == KEY_LEFT || c == KEY_RIGHT)) {
      key = RawKey{};
      key.arrow = c == KEY_UP ? 'U' : c == KEY_DOWN ? 'D' : c == KEY_LEFT ? 'L' : 'R';
      return true;
    }
    if (c == kEsc && skip_unknown_sequence()) continue;
    if (c >= 0 && c <= 255) {
      key = RawKey{0, c};
      return true;
    }
  }
}

// curses has already waited ESCDELAY for a sequence it knows, so what still follows an
// ESC here is a key sequence terminfo does not list (or a terminal's report). Its
// parameter bytes are digits and would reach a menu or a number entry as if typed, so
// the whole sequence is dropped like any other unknown special key. A lone ESC, or ESC
// and a character (Alt with a key), stays as it is.
bool CursesTerminal::skip_unknown_sequence() {
  const int next = getch();
  if (next == ERR) return false;
  if (next == 'O') {
    getch();
    return true;
  }
  if (next != '[') {
    ungetch(next);
    return false;
  }
  for (int n = 0; n < kMaxSequence; ++n) {
    const int c = getch();
    if (c == ERR || (c >= 0x40 && c <= 0x7E)) break;
  }
  return true;
}

void CursesTerminal::copy(const ScreenImage& image, bool all) {
  const int rows = LINES < kScreenRows ? LINES : kScreenRows;
  const int cols = COLS < kScreenCols ? COLS : kScreenCols;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const Cell& cell = image.cells[r][c];
      if (all || !(cell == shown_.cells[r][c])) mvaddch(r, c, cell_char(cell));
    }
  }
  shown_ = image;
  have_image_ = true;
  const int cr = image.cursor_row < rows ? image.cursor_row : rows - 1;
  const int cc = image.cursor_col < cols ? image.cursor_col : cols - 1;
  if (cr >= 0 && cc >= 0) move(cr, cc);
  if (all) clearok(curscr, TRUE);
  refresh();
  resized_ = false;
}

void CursesTerminal::show(const ScreenImage& image) {
  if (ended_) return;
  copy(image, resized_ || !have_image_);
}

void CursesTerminal::repaint(const ScreenImage& image) {
  if (ended_) return;
  copy(image, true);
}

void CursesTerminal::bell() {
  if (ended_) return;
  beep();
}

void CursesTerminal::end() {
  if (ended_) return;
  ended_ = true;
  endwin();
  forget_terminal_modes();
}

}  // namespace plat
