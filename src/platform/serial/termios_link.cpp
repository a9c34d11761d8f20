// TermiosLink: a host serial device in raw mode behind the SerialLink interface.
#include "platform/serial/termios_link.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace plat {
namespace {

// Longest stretch a write waits in poll() before it lets the station look at its keys.
constexpr int64_t kWaitSliceMs = 100;

// Serves for measuring the time left in write(); being monotonic, it does not jump when the system
// time is set.
int64_t mono_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

// Kept short: the text ends up in the station's error line after its own prefix.
std::string describe(const std::string& path, const char* what, int err) {
  // Either part may be absent: a null what gives "path: reason", and err 0 leaves the system's
  // reason out, as for "hung up".
  std::string s = path + ": " + (what ? what : "");
  if (err) s += std::string(what ? ": " : "") + std::strerror(err);
  return s;
}

// Blocks the signals that would cut a BREAK short, for the life of the object.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&s, sig);
    // The mask belongs to the calling thread. A signal that arrives meanwhile stays pending and is
    // delivered once the destructor puts the old mask back.
    pthread_sigmask(SIG_BLOCK, &s, &old_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

}  // namespace

int TtyCalls::ioctl_int(int fd, unsigned long request, int* arg) {
  return ::ioctl(fd, request, arg);
}
int TtyCalls::ioctl_none(int fd, unsigned long request) { return ::ioctl(fd, request); }
void TtyCalls::sleep_ms(int ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &t, &t) == EINTR) {
  }
}

// Resolves links first, so an alias of the console is recognised too; a path that cannot be
// resolved is compared as given. "/dev/ttyS0" is looked up as "ttyS0" among the words of
// console_list, and a list that cannot be read matches nothing.
bool is_system_console(const std::string& path, const std::string& console_list) {
  char* real = ::realpath(path.c_str(), nullptr);
  std::string dev = real ? real : path;
  ::free(real);
  if (dev == "/dev/console" || dev == "/dev/tty") return true;
  if (dev.rfind("/dev/", 0) == 0) dev = dev.substr(5);
  std::ifstream in(console_list);
  std::string name;
  while (in >> name)
    if (name == dev) return true;
  return false;
}

TermiosLink::TermiosLink(int fd, std::string path, Clock& clock, const TermiosOptions& options)
    : fd_(fd), path_(std::move(path)), clock_(clock), options_(options) {
  // The BREAK, modem-line and queue requests go through calls_, so the caller can put its own
  // object in their place; that object must live as long as the link.
  calls_ = options_.calls ? options_.calls : &default_calls_;
}

TermiosLink::~TermiosLink() {
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<TermiosLink> TermiosLink::open(const std::string& path, Clock& clock,
                                               std::string& error,
                                               const TermiosOptions& options) {
  if (is_system_console(path, options.console_list)) {
    error = path + ": is the system console";
    return nullptr;
  }
  // O_NONBLOCK: a blocking open would wait for carrier detect.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = describe(path, nullptr, errno);
    return nullptr;
  }
  // The link owns fd from here on, so a failed step below closes the device and with it gives up
  // the lock.
  std::unique_ptr<TermiosLink> link(new TermiosLink(fd, path, clock, options));
  // The lock comes before any change of settings, so a second station is turned away without
  // disturbing the line of the first.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = describe(path, errno == EWOULDBLOCK ? "in use by another station" : "cannot lock",
                     errno == EWOULDBLOCK ? 0 : errno);
    return nullptr;
  }
  termios t{};
  if (::tcgetattr(fd, &t) != 0) {
    error = describe(path, "is not a serial device", errno);
    return nullptr;
  }
  // flock() only holds off programs that ask for the lock as well; TIOCEXCL makes the kernel
  // refuse further opens, except for privileged processes.
  if (::ioctl(fd, TIOCEXCL) != 0) {
    error = describe(path, "cannot get exclusive use", errno);
    return nullptr;
  }
  ::cfmakeraw(&t);
  t.c_iflag |= IGNBRK;
  t.c_iflag &= ~(INPCK | IXOFF | IXANY | PARMRK | BRKINT);
  // CSIZE is a mask and must be cleared before CS8 is set. Without PARENB and CSTOPB the line has
  // no parity and one stop bit; without HUPCL the last close does not drop the modem lines.
  t.c_cflag &= ~(CSTOPB | PARENB | HUPCL | CSIZE);
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  if (options.kernel_flow_control) {
    t.c_cflag |= CRTSCTS;
  } else {
    t.c_cflag &= ~CRTSCTS;
  }
  // With VMIN 0 a read may return 0 when nothing has come, which read() would take for a hang-up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, B4800);
  ::cfsetospeed(&t, B4800);
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    error = describe(path, "no 4800 8N1", errno);
    return nullptr;
  }
  // tcsetattr() reports success even if only some of the changes were made, so the settings are
  // read back and compared.
  termios check{};
  ::tcgetattr(fd, &check);
  if (::cfgetospeed(&check) != B4800 || ::cfgetispeed(&check) != B4800 ||
      (check.c_cflag & CSIZE) != CS8 || (check.c_cflag & (PARENB | CSTOPB)) != 0) {
    error = path + ": no 4800 8N1";
    return nullptr;
  }
  ::tcflush(fd, TCIOFLUSH);
  int bits = TIOCM_DTR | TIOCM_RTS;
  if (link->calls_->ioctl_int(fd, TIOCMBIS, &bits) != 0) {
    // These two errors mean that the device has no modem lines, as with a pseudo-terminal. The
    // link then works without them: set_rts() does nothing and cts() reports 1.
    if (errno != ENOTTY && errno != EINVAL) {
      error = describe(path, "cannot raise DTR and RTS", errno);
      return nullptr;
    }
    link->modem_lines_ = false;
  }
  serial_icounter_struct ic{};
  if (::ioctl(fd, TIOCGICOUNT, &ic) == 0) {
    // The driver's counters run on from before this open, so the present sum is the base from
    // which take_overruns() counts.
    link->overrun_base_ = ic.overrun + ic.buf_overrun;
  } else {
    link->counters_ = false;
  }
  return link;
}

int TermiosLink::lost(const char* what, int err) {
  if (!is_lost_) error_ = describe(path_, what, err);
  is_lost_ = true;
  return -1;
}

int TermiosLink::read(uint8_t* buf, int max) {
  if (is_lost_) return -1;
  for (;;) {
    const ssize_t n = ::read(fd_, buf, static_cast<size_t>(max));
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return lost("hung up", 0);
    if (errno == EINTR) continue;
    // 0 tells the caller that nothing has come yet; end of file is reported as a lost link above.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return lost("read failed", errno);
  }
}

int TermiosLink::write(const uint8_t* buf, int n, int64_t deadline_ms) {
  if (is_lost_) return -1;
  // Turns the deadline on clock_ into one on the monotonic clock, which the loop compares with; a
  // deadline already past still allows one attempt.
  const int64_t end = mono_ms() + std::max<int64_t>(0, deadline_ms - clock_.now_ms());
  int done = 0;
  while (done < n) {
    const ssize_t k = ::write(fd_, buf + done, static_cast<size_t>(n - done));
    if (k > 0) {
      done += static_cast<int>(k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return lost("write failed", errno);
    const int64_t left = end - mono_ms();
    if (left <= 0) {
      // The link is not marked lost, as the DUT may raise CTS again and a later write can succeed.
      error_ = path_ + ": output held off (CTS?)";
      return -1;
    }
    pollfd p{fd_, POLLOUT, 0};
    // poll() reports POLLHUP and POLLERR unasked. The slices let while_waiting run in between: 250
    // ms left are waited as 100, 100 and 50.
    if (::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, kWaitSliceMs))) > 0 &&
        (p.revents & (POLLHUP | POLLERR)) != 0)
      return lost("hung up", 0);
    if (options_.while_waiting) options_.while_waiting();
  }
  return n;
}

int TermiosLink::send_break(int hundredths) {
  if (is_lost_) return -1;
  // TIOCSBRK first waits for queued output, which a DUT holding CTS off never takes.
  for (int i = 0; i < 100; ++i) {
    int queued = 0;
    // Waits at most 100 times 20 ms, about 2 s, for the output to drain; what is still queued
    // after that is thrown away by the flush. A device that cannot tell its queue length is not
    // waited for.
    if (calls_->ioctl_int(fd_, TIOCOUTQ, &queued) != 0 || queued == 0) break;
    calls_->sleep_ms(20);
  }
  ::tcflush(fd_, TCOFLUSH);
  const int ms = std::max(hundredths * 10, options_.min_break_ms);
  // Held from before BREAK on until the return, so that a signal cannot end the program with the
  // line still in BREAK.
  SignalsHeld held;
  if (calls_->ioctl_none(fd_, TIOCSBRK) != 0) {
    const int err = errno;
    // EIO is taken as a device that is gone. After other errors the link stays usable, only
    // without this BREAK.
    if (err == EIO) return lost("BREAK failed", err);
    error_ = describe(path_, "no BREAK", err);
    return -1;
  }
  calls_->sleep_ms(ms);
  // If BREAK cannot be ended the line may still be held, so no more data could pass and the link
  // counts as lost.
  if (calls_->ioctl_none(fd_, TIOCCBRK) != 0) return lost("BREAK off failed", errno);
  return 0;
}

int TermiosLink::set_rts(bool on) {
  if (is_lost_) return -1;
  // With kernel flow control the kernel drives RTS from its buffer; the ring's RTS is
  // then only the pause of reading, which the caller does.
  if (options_.kernel_flow_control || !modem_lines_) return 0;
  int bits = TIOCM_RTS;
  if (calls_->ioctl_int(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) != 0)
    return lost("cannot set RTS", errno);
  return 0;
}

int TermiosLink::cts() {
  if (is_lost_) return -1;
  // Without modem lines there is nothing to wait for, so the DUT counts as ready.
  if (!modem_lines_) return 1;
  int bits = 0;
  if (calls_->ioctl_int(fd_, TIOCMGET, &bits) != 0) {
    // A driver may refuse only this request; the answer is remembered, so later calls to cts() and
    // set_rts() skip the ioctl.
    if (errno == ENOTTY || errno == EINVAL) {
      modem_lines_ = false;
      return 1;
    }
    return lost("cannot read CTS", errno);
  }
  return (bits & TIOCM_CTS) ? 1 : 0;
}

int TermiosLink::take_overruns() {
  if (!counters_ || is_lost_) return 0;
  serial_icounter_struct ic{};
  if (::ioctl(fd_, TIOCGICOUNT, &ic) != 0) return 0;
  const long total = ic.overrun + ic.buf_overrun;
  const long delta = total - overrun_base_;
  // The base moves even when the counters went backwards, which is reported as 0. With a base of 7
  // and a sum of 10 the call returns 3, and the next one 0 if nothing was added.
  overrun_base_ = total;
  return delta > 0 ? static_cast<int>(delta) : 0;
}

}  // namespace plat
