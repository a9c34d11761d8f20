// The printer readiness rule for files, devices, pipes and commands.
#include "platform/printer.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"

namespace plat {
namespace {

// A printer that cannot take a byte now (off line with its buffer full, a reader that
// stopped reading) is off line, even when it still opens.
bool takes_data_now(int fd) {
  pollfd p{fd, POLLOUT, 0};
  // The zero timeout makes this a test and not a wait. POLLERR and POLLHUP are reported without
  // being asked for, and can come together with POLLOUT, as on a pipe whose reader has gone.
  return poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP));
}

PrinterState device_state(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for the device, and O_NOCTTY keeps a terminal device
  // from becoming the controlling terminal.
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return PrinterState::kUnavailable;
  int status = 0;
  PrinterState st = PrinterState::kOnline;
  if (ioctl(fd, LPGETSTATUS, &status) == 0) {
    // The error bit is active low: LP_PERRORP set means no error, while LP_POUTPA set means that
    // paper is out.
    const bool ready = (status & LP_PSELECD) && (status & LP_PERRORP) && !(status & LP_POUTPA);
    st = ready ? PrinterState::kOnline : PrinterState::kOffline;
  } else if (!takes_data_now(fd)) {
    st = PrinterState::kOffline;
  }
  close(fd);
  return st;
}

PrinterState fifo_state(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  // Opening a fifo for writing without blocking fails with ENXIO when no reader has it open.
  if (fd < 0) return errno == ENXIO ? PrinterState::kOffline : PrinterState::kUnavailable;
  const bool ready = takes_data_now(fd);
  close(fd);
  return ready ? PrinterState::kOnline : PrinterState::kOffline;
}

PrinterState file_state(const std::string& path) {
  // Neither O_CREAT nor O_TRUNC is given, so the probe leaves an existing log as it is.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return PrinterState::kOffline;
  close(fd);
  return PrinterState::kOnline;
}

PrinterState new_file_state(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "out.prn" gives ".", "/out.prn" gives "/", and "/tmp/out.prn" gives "/tmp".
  const std::string dir =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return PrinterState::kUnavailable;
  // Creating an entry takes both write and search permission. AT_EACCESS checks the effective
  // user, as a later open would, and not the real one.
  return faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? PrinterState::kOnline
                                                                         : PrinterState::kOffline;
}

}  // namespace

bool is_device_path(const std::string& path) { return path.rfind("/dev/", 0) == 0; }

std::string printer_spec() {
  const std::string v = env("VELKLPT").value_or("");
  return v.empty() ? "/dev/lp0" : v;
}

PrinterState printer_state(const std::string& spec_in) {
  const std::string spec = spec_in.empty() ? printer_spec() : spec_in;
  if (spec[0] == '|') {
    if (spec.find_first_not_of(" \t", 1) == std::string::npos) return PrinterState::kUnavailable;
    // Just the shell is checked; a command that does not exist still counts as on line.
    return access("/bin/sh", X_OK) == 0 ? PrinterState::kOnline : PrinterState::kUnavailable;
  }
  struct stat st;
  if (stat(spec.c_str(), &st) != 0) {
    // A device that is not there is no printer, however writable /dev is (for root).
    if (is_device_path(spec)) return PrinterState::kUnavailable;
    // ENOENT also arises when the directory is missing, which new_file_state() tells apart.
    return errno == ENOENT ? new_file_state(spec) : PrinterState::kUnavailable;
  }
  if (S_ISCHR(st.st_mode)) return device_state(spec);
  if (S_ISFIFO(st.st_mode)) return fifo_state(spec);
  if (S_ISREG(st.st_mode)) return file_state(spec);
  return PrinterState::kUnavailable;
}

}  // namespace plat
