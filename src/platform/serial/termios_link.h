// The DUT link over a serial device of the host: raw 4800 8N1 with RTS/CTS, exclusive
// use, BREAK by TIOCSBRK/TIOCCBRK, overruns from the driver's counters.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/serial_link.h"

namespace plat {

// The few system calls whose effect a pty cannot show (BREAK and modem lines), so that
// tests can see what the link asked of the driver.
class TtyCalls {
 public:
  virtual ~TtyCalls() = default;
  virtual int ioctl_int(int fd, unsigned long request, int* arg);
  virtual int ioctl_none(int fd, unsigned long request);
  virtual void sleep_ms(int ms);
};

struct TermiosOptions {
  // true: the kernel does RTS/CTS (CRTSCTS) and the ring's RTS is the pause of reading;
  // false: the ring drives the RTS line itself and CTS is read before each write.
  bool kernel_flow_control = true;
  // Lists the active system consoles, which are refused.
  std::string console_list = "/sys/class/tty/console/active";
  // Shortest BREAK put on the line (the DUT needs 20 ms).
  int min_break_ms = 50;
  TtyCalls* calls = nullptr;  // null: the real system calls
  // Called about every tenth of a second while a write waits for room in the driver's
  // buffer; the station services keys and signals there, so it may throw to break in
  // (the bytes written so far stay written).
  std::function<void()> while_waiting;
};

class TermiosLink : public SerialLink {
 public:
  // Opens and sets up the device. Returns null with error filled (device, reason) when
  // it is a system console, cannot be opened, is in use by another station, or does not
  // take the settings.
  static std::unique_ptr<TermiosLink> open(const std::string& path, Clock& clock,
                                           std::string& error,
                                           const TermiosOptions& options = {});
  ~TermiosLink() override;

  int fd() const override { return fd_; }
  int read(uint8_t* buf, int max) override;
  int write(const uint8_t* buf, int n, int64_t deadline_ms) override;
  // -1 (error() says why) when the driver refuses BREAK; a lost link also gives -1.
  int send_break(int hundredths) override;
  int set_rts(bool on) override;
  int cts() override;
  int take_overruns() override;
  const std::string& error() const override { return error_; }

 private:
  TermiosLink(int fd, std::string path, Clock& clock, const TermiosOptions& options);
  int lost(const char* what, int err);

  int fd_;
  std::string path_;
  Clock& clock_;
  TermiosOptions options_;
  TtyCalls default_calls_;
  TtyCalls* calls_;
  bool modem_lines_ = true;  // false when the device has no modem ioctls (a pty)
  bool counters_ = true;     // false without TIOCGICOUNT
  long overrun_base_ = 0;
  bool is_lost_ = false;
  std::string error_;
};

// True when the device at path (after following links) is listed in console_list.
bool is_system_console(const std::string& path, const std::string& console_list);

}  // namespace plat
