// Signal handling of the station.
//
// The handlers do no work of their own:
// - SIGQUIT, SIGTERM and SIGHUP set a flag and write a byte to a self-pipe; the wait
//   point (Host::wait, Host::poll_now) watches the pipe and hands the signal to the
//   host's signal sink, outside the handler.
// - SIGINT is ignored: the terminal runs raw, so Ctrl-C arrives as character 3 through
//   the keyboard like F1. SIGPIPE is ignored: a broken printer pipe or network link is
//   reported by the write that meets it.
// - The fault signals (SIGILL, SIGBUS, SIGFPE, SIGSEGV, SIGABRT) cannot be survived. Their
//   handler, async-signal-safe, puts the saved terminal modes back (tcsetattr), writes a
//   reset sequence (leave the alternate screen, normal attributes, cursor on) and raises
//   the signal again with the default action, so the shell gets its terminal back and
//   the exit status still tells of the fault.
#pragma once

namespace plat {

// Installs all of the above; safe to call again. Returns 0, or -1 when the self-pipe
// cannot be made (errno says why); the handlers are then not installed.
int install_signal_handlers();
// Remembers fd's current terminal modes for the fault handler to restore.
void save_terminal_modes(int fd);
// The terminal was restored normally; the fault handler then leaves it alone.
void forget_terminal_modes();
// Read end of the self-pipe, -1 before install_signal_handlers.
int signal_fd();
// Async-signal-safe: wakes a wait blocked in the wait point without a signal to deliver,
// so that it looks at the terminal again (after a window resize).
void wake_wait_point();
// Takes the next pending SIGQUIT, SIGTERM or SIGHUP (in that order) and drains the
// pipe; 0 when none is pending.
int take_pending_signal();
// Async-signal-safe and without a kernel call: a signal is waiting to be taken.
bool signal_pending();

}  // namespace plat
