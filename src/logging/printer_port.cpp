// The printer stream: opened per piece for devices and files, kept open for commands.
#include "logging/printer_port.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/command_pipe.h"
#include "platform/printer.h"

namespace {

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
  return p.stream != nullptr;
}

}  // namespace

bool printer_write(const char* text) {
  if (!ensure_open()) return false;
  PrinterPort& p = port();
  if (std::fputs(text, p.stream) < 0) {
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
