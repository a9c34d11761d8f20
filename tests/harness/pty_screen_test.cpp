// The harness and the curses terminal end to end: a demo program on a pty, its screen
// read back through the emulator, its keys, refusals, signals, faults and resizes.
#include "tests/harness/pty_screen.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

namespace harness {
namespace {

// Runs the demo program on ptys and checks what reaches the emulator, the raw output, the terminal
// modes and the exit status. demo() gives the default options, and started() waits until the first
// paint is complete, which has to happen before a test reads cells or sends keys. Tests that end
// the program normally send q and expect status 0. kTimeout is an upper bound in milliseconds; a
// wait returns as soon as its condition holds.
constexpr int kTimeout = 5000;

// VELK_TERM_DEMO must be defined by the build as a string naming the demo program; the other
// options keep their defaults, xterm at 25 x 80.
PtyOptions demo() {
  PtyOptions o;
  o.argv = {VELK_TERM_DEMO};
  return o;
}

// Waits for the demo's first paint to be complete: the last row drawn and the cursor
// put in its place; reports the screen on failure.
void started(PtyScreen& p) {
  // wait_until stops the accessors from reading while this runs, so the four conditions are judged
  // on one screen state.
  const bool done = p.wait_until([&] {
    return p.text_at(3).find("KEYS: 0") != std::string::npos &&
           p.text_at(24).find("END") != std::string::npos && p.cursor_row() == 5 &&
           p.cursor_col() == 10;
  }, kTimeout);
  ASSERT_TRUE(done) << p.screen_text();
}

TEST(PtyScreen, ShowsTextReverseCellsAndTheCursor) {
  PtyScreen p(demo());
  started(p);
  EXPECT_EQ(p.text_at(0).substr(0, 20), "| VELK TERMINAL DEMO");
  // REVERSE has seven letters from column 10, so 10 to 16 are reversed and 9 and 17 are the
  // neighbours just outside.
  for (int c = 10; c < 17; ++c) EXPECT_TRUE(p.cell(1, c).reverse) << c;
  EXPECT_FALSE(p.cell(1, 9).reverse);
  EXPECT_FALSE(p.cell(1, 17).reverse);
  EXPECT_FALSE(p.cell(0, 2).reverse);
  EXPECT_EQ(p.cell(1, 10).ch, 'R');
  // RIGHT EDGE fills columns 60 to 69, seven blanks follow, and END covers 77 to 79, replacing the
  // right border.
  EXPECT_EQ(p.text_at(24).substr(60), "RIGHT EDGE       END");
  EXPECT_EQ(p.cursor_row(), 5);
  EXPECT_EQ(p.cursor_col(), 10);
  p.send("q");
  EXPECT_EQ(p.wait_exit(kTimeout), 0);
}

TEST(PtyScreen, RowsReadTheSameWhateverTheTermType) {
  std::string first;
  for (const char* term : {"xterm", "screen", "vt220"}) {
    SCOPED_TRACE(term);
    PtyOptions o = demo();
    o.term = term;
    PtyScreen p(o);
    started(p);
    // The run of 78 may arrive as a repeat sequence. A blank row 9 between its borders shows that
    // the run did not wrap.
    EXPECT_EQ(p.text_at(8), "|" + std::string(78, '=') + "|") << p.screen_text();
    EXPECT_EQ(p.text_at(9), "|" + std::string(78, ' ') + "|");
    EXPECT_EQ(p.text_at(24).substr(60), "RIGHT EDGE       END");
    if (first.empty()) first = p.screen_text();
    EXPECT_EQ(p.screen_text(), first);
    p.send("q");
    EXPECT_EQ(p.wait_exit(kTimeout), 0);
  }
}

TEST(PtyScreen, ALargerTerminalShowsTheScreenAtTheTopLeft) {
  PtyOptions o = demo();
  o.rows = 40;
  o.cols = 120;
  PtyScreen p(o);
  started(p);
  EXPECT_EQ(p.text_at(0).substr(0, 21), "| VELK TERMINAL DEMO ");
  // The image stays 80 columns wide, so its border at column 79 is followed by 120 - 80 = 40
  // blanks.
  EXPECT_EQ(p.text_at(0).substr(79), "|" + std::string(40, ' '));
  EXPECT_EQ(p.text_at(24).substr(60), "RIGHT EDGE       END" + std::string(40, ' '));
  for (int r = 25; r < 40; ++r) EXPECT_EQ(p.text_at(r), std::string(120, ' ')) << r;
  p.send("q");
  EXPECT_EQ(p.wait_exit(kTimeout), 0);
}

TEST(PtyScreen, KeysArriveAsRawKeys) {
  struct Case {
    const char* key;  // a send_key name, or the bytes to send
    bool named;
    const char* shown;
  };
  const Case cases[] = {
      {"F1", true, "LAST KEY: fkey=1 ch=0"},   {"F5", true, "LAST KEY: fkey=5 ch=0"},
      {"F8", true, "LAST KEY: fkey=8 ch=0"},   {"Enter", true, "LAST KEY: fkey=0 ch=10"},
      {"Backspace", true, "LAST KEY: fkey=0 ch=8"}, {"Ctrl-C", true, "LAST KEY: fkey=0 ch=3"},
      {"\b", false, "LAST KEY: fkey=0 ch=8"},  {"\n", false, "LAST KEY: fkey=0 ch=10"},
      {"a", false, "LAST KEY: fkey=0 ch=97"},  {"K", false, "LAST KEY: fkey=0 ch=75"},
      {"Esc", true, "LAST KEY: fkey=0 ch=27"},
      // Sequences terminfo does not list are dropped whole; the next key counts.
      {"\033[999;999Rb", false, "LAST KEY: fkey=0 ch=98"},
      {"\033[1;9Zc", false, "LAST KEY: fkey=0 ch=99"},
      {"\033Oxd", false, "LAST KEY: fkey=0 ch=100"},
  };
  PtyScreen p(demo());
  started(p);
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    if (k.named)
      p.send_key(k.key);
    else
      p.send(k.key);
    ++n;
    // The count proves that a new key arrived even when LAST KEY reads the same as before, and an
    // extra key from a sequence meant to be dropped would shift it. The trailing space makes the
    // number exact: "KEYS: 1 " does not match "KEYS: 14 ".
    const std::string count = "KEYS: " + std::to_string(n) + " ";
    ASSERT_TRUE(p.wait_for(count, kTimeout)) << p.screen_text();
    EXPECT_EQ(p.text_at(2).substr(2, std::string(k.shown).size()), k.shown) << p.screen_text();
  }
  p.send("q");
  EXPECT_EQ(p.wait_exit(kTimeout), 0);
}

TEST(PtyScreen, AnUnusableTerminalIsRefusedWithStatusOne) {
  struct Case {
    const char* name;
    int rows, cols;
    bool unset_term;
    const char* term;
    bool stdin_null;
    const char* message;
    bool stdout_null = false;
  };
  // The first two sizes each miss one limit by one: 24 of 25 rows, 79 of 80 columns.
  const Case cases[] = {
      {"too few rows", 24, 80, false, "xterm", false, "the station needs at least 80 x 25"},
      {"too few columns", 25, 79, false, "xterm", false, "the station needs at least 80 x 25"},
      {"TERM unset", 25, 80, true, "xterm", false, "TERM is not set"},
      {"TERM unknown", 25, 80, false, "no-such-terminal", false, "unknown terminal type"},
      {"stdin not a tty", 25, 80, false, "xterm", true, "must be a terminal"},
      {"stdout not a tty", 25, 80, false, "xterm", false, "must be a terminal", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PtyOptions o = demo();
    o.rows = k.rows;
    o.cols = k.cols;
    o.term = k.term;
    o.stdin_from_null = k.stdin_null;
    o.stdout_to_null = k.stdout_null;
    if (k.unset_term) o.env["TERM"] = std::nullopt;
    PtyScreen p(o);
    EXPECT_TRUE(p.wait_for(k.message, kTimeout)) << p.screen_text();
    EXPECT_EQ(p.wait_exit(kTimeout), 1);
    // Refused before drawing anything: no alternate screen, the modes untouched.
    EXPECT_EQ(p.raw_output().find("\033[?1049h"), std::string::npos);
    EXPECT_NE(p.modes().c_lflag & ICANON, 0u);
  }
}

TEST(PtyScreen, AFaultRestoresTheTerminalAndEndsWithTheSignal) {
  struct Case {
    const char* key;
    int sig;
  };
  for (const Case& k : {Case{"S", SIGSEGV}, Case{"A", SIGABRT}}) {
    SCOPED_TRACE(k.key);
    PtyScreen p(demo());
    started(p);
    const termios raw = p.modes();
    ASSERT_EQ(raw.c_lflag & (ICANON | ECHO), 0u) << "the demo should run in raw mode";
    // Searching from this offset finds only a leave sequence written after the key was sent.
    const size_t before = p.raw_output().size();
    p.send(k.key);
    // SIGSEGV (11) gives 139 and SIGABRT (6) gives 134. wait_exit also reads the last output,
    // which the next check needs.
    EXPECT_EQ(p.wait_exit(kTimeout), 128 + k.sig);
    EXPECT_NE(p.raw_output().find("\033[?1049l", before), std::string::npos);
    const termios after = p.modes();
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ICANON | ECHO | ISIG));
  }
}

TEST(PtyScreen, TheBellReachesTheTerminal) {
  PtyScreen p(demo());
  started(p);
  const size_t before = p.raw_output().size();
  p.send("B");
  // The demo rings before it paints the new count, so once the count shows, the bell byte should
  // already be in raw_output().
  ASSERT_TRUE(p.wait_for("KEYS: 1 ", kTimeout)) << p.screen_text();
  EXPECT_NE(p.raw_output().find('\a', before), std::string::npos);
  p.send("q");
  EXPECT_EQ(p.wait_exit(kTimeout), 0);
}

TEST(PtyScreen, NormalEndRestoresCookedMode) {
  PtyScreen p(demo());
  started(p);
  p.send("q");
  EXPECT_EQ(p.wait_exit(kTimeout), 0);
  // modes() still answers after the exit because p keeps its side of the pty open.
  EXPECT_NE(p.modes().c_lflag & ICANON, 0u);
  EXPECT_NE(p.modes().c_lflag & ECHO, 0u);
}

TEST(PtyScreen, TerminationSignalsReachTheProgramAtItsWaitAndSigintIsIgnored) {
  PtyScreen p(demo());
  started(p);
  p.kill(SIGTERM);
  EXPECT_TRUE(p.wait_for("SIGNAL 15", kTimeout)) << p.screen_text();
  p.kill(SIGHUP);
  // The trailing space matters: "SIGNAL 1" would match the "SIGNAL 15" still on the screen.
  EXPECT_TRUE(p.wait_for("SIGNAL 1 ", kTimeout)) << p.screen_text();
  p.kill(SIGINT);
  // An ignored signal shows nothing, so a key sent after it proves that the program still runs.
  p.send("a");
  EXPECT_TRUE(p.wait_for("KEYS: 1 ", kTimeout)) << p.screen_text();
  p.send("q");
  EXPECT_EQ(p.wait_exit(kTimeout), 0);
}

TEST(PtyScreen, AHungUpTerminalEndsTheWaitingProgramInsteadOfSpinning) {
  PtyScreen p(demo());
  started(p);
  p.hang_up();
  // SIGHUP is 1, so 129 is expected; a program that kept running would give -1 after kTimeout.
  EXPECT_EQ(p.wait_exit(kTimeout), 128 + SIGHUP);
}

TEST(PtyScreen, AResizeRepaintsAndASmallScreenIsClipped) {
  PtyScreen p(demo());
  started(p);
  p.resize(20, 60);
  p.send("a");
  ASSERT_TRUE(p.wait_for("KEYS: 1 ", kTimeout)) << p.screen_text();
  EXPECT_EQ(p.text_at(0).substr(0, 20), "| VELK TERMINAL DEMO");
  EXPECT_EQ(p.text_at(0).size(), 60u);

  p.resize(25, 80);
  // No key is sent this time, so the repaint has to come from the resize itself. This text starts
  // at column 60 of row 24, outside the 20 x 60 screen.
  EXPECT_TRUE(p.wait_for("RIGHT EDGE       END", kTimeout)) << p.screen_text();
  EXPECT_EQ(p.text_at(0)[79], '|');
  EXPECT_TRUE(p.cell(1, 10).reverse);
  p.send("q");
  EXPECT_EQ(p.wait_exit(kTimeout), 0);
}

// Needs no pty, but the xterm and linux terminfo entries must be installed. An unknown type gives
// an empty string, which send_key relies on to report a key it cannot send.
TEST(Terminfo, FunctionKeyStringsComeFromTheTermType) {
  EXPECT_EQ(terminfo_string("xterm", "kf1"), "\033OP");
  EXPECT_EQ(terminfo_string("xterm", "kf5"), "\033[15~");
  EXPECT_EQ(terminfo_string("linux", "kf1"), "\033[[A");
  EXPECT_EQ(terminfo_string("no-such-terminal", "kf1"), "");
}

}  // namespace
}  // namespace harness
