// The printer stream: opened per piece for devices and files, kept open for commands.
#include "logging/printer_port.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/command_pipe.h"
#include "platform/printer.h"

namespace {

// The longest a piece of the printer log may take to go out.
constexpr int64_t kWriteLimitMs = 5000;

struct PrinterPort {
  std::FILE* stream = nullptr;
  bool is_command = false;
  bool failed = false;
};

PrinterPort& port() {
  static PrinterPort p;
  return p;
}

// A file is made when it does not exist yet; a device under /dev never is.
std::FILE* open_for_append(const std::string& name) {
  if (!plat::is_device_path(name)) return std::fopen(name.c_str(), "a");
  const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "a");
  if (stream == nullptr) ::close(fd);
  return stream;
}

int64_t mono_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

bool ensure_open() {
  PrinterPort& p = port();
  if (p.stream != nullptr) return true;
  const std::string name = plat::printer_spec();
  p.failed = false;
  if (name[0] == '|') {
    p.is_command = true;
    p.stream = plat::open_command_pipe(name.c_str() + 1);
  } else {
    p.is_command = false;
    p.stream = open_for_append(name);
  }
  if (p.stream == nullptr) return false;
  const int fd = fileno(p.stream);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return true;
}

}  // namespace

bool printer_write(const char* text) {
  if (!ensure_open()) return false;
  PrinterPort& p = port();
  // Straight to the descriptor, which never blocks: a printer that stops taking data
  // (off line, yet it opened) fails the piece after kWriteLimitMs instead of holding the
  // station, whose printing runs under break protection, for ever.
  const int fd = fileno(p.stream);
  size_t left = std::strlen(text);
  const int64_t end = mono_ms() + kWriteLimitMs;
  while (left > 0) {
    const ssize_t n = ::write(fd, text, left);
    if (n > 0) {
      text += n;
      left -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int64_t wait = end - mono_ms();
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait > 0) {
      pollfd pf{fd, POLLOUT, 0};
      ::poll(&pf, 1, static_cast<int>(wait));
      continue;
    }
    p.failed = true;
    return false;
  }
  return true;
}

bool printer_flush() {
  PrinterPort& p = port();
  if (p.stream == nullptr) return false;
  bool ok = std::fflush(p.stream) == 0 && !p.failed;
  if (!ok || !p.is_command) {
    const int closed = p.is_command ? plat::close_command_pipe(p.stream) : std::fclose(p.stream);
    if (closed != 0 && !p.is_command) ok = false;
    p.stream = nullptr;
  }
  return ok;
}

void printer_close() {
  PrinterPort& p = port();
  if (p.stream == nullptr) return;
  if (p.is_command) {
    plat::close_command_pipe(p.stream);
  } else {
    std::fclose(p.stream);
  }
  p.stream = nullptr;
}
