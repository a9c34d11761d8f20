// Whether the printer can take the printer log now.
//
// The printer is named by VELKLPT (default /dev/lp0); printer_state() decides:
// - "|command": output is piped to the command; online when /bin/sh can be run,
//   unavailable when it cannot or the command is empty;
// - a character device: opened for writing without blocking; unavailable when that
//   fails. A parallel port that answers LPGETSTATUS is online when selected, without
//   error and with paper, offline otherwise; a device without that status (a USB
//   printer, /dev/null) is online once it opened and can take data now, offline when
//   it cannot (its buffer full);
// - a named pipe: online when a reader holds it open and it can take data now, offline
//   otherwise;
// - a regular file: online when it can be opened for writing, offline when not;
// - a name that does not exist yet: online when its directory exists and is writable,
//   offline when the directory is not writable, unavailable when there is no such
//   directory; a name under /dev that does not exist is unavailable (no printer there,
//   and nothing is ever created under /dev);
// - anything else (a directory, a socket): unavailable.
#pragma once

#include <string>

namespace plat {

enum class PrinterState { kOnline, kOffline, kUnavailable };

// The printer's name: VELKLPT, or /dev/lp0 when it is unset or empty.
std::string printer_spec();
// True for a name under /dev/, where the printer is a device or nothing.
bool is_device_path(const std::string& path);
// The state of the printer named by spec (empty: printer_spec()).
PrinterState printer_state(const std::string& spec);

}  // namespace plat
