// The DUT I/O interface: opening the port, line framing with the silence limit, device
// clear, the link set-up and DutInit. The service-request side is in dut_srq.cpp.
#include "dutlink/dut.h"

#include <cstring>
#include <string>

#include "config/config.h"
#include "dutlink/dut_serial.h"
#include "platform/host.h"
#include "platform/paths.h"
#include "platform/serial_trace.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/protect.h"
#include "ui/screen.h"

namespace {

DutState g_dut;

constexpr const char* kRs232Echo = "rs232 echo:off,delay:0,flagging:hard";
constexpr const char* kRs232Srq = "rs232 srq:ascii,eol:crlf,hardline:cts; longform on";
constexpr const char* kInit = "init";
constexpr int16_t kEventInitDone = 462;

constexpr const char* kNotice[] = {"Make sure DUT RS232 port is set up as follows:",
                                   "",
                                   "    Baud rate  4800",
                                   "    Parity     none",
                                   "    Char bits     8",
                                   "    Stop bits     1",
                                   nullptr};

constexpr int16_t kErrCantOpen = 11;
constexpr int16_t kErrRead = 12;
constexpr int16_t kErrWrite = 13;

struct Protected {
  Protected() { break_protect_on(); }
  ~Protected() { break_protect_off(); }
  Protected(const Protected&) = delete;
  Protected& operator=(const Protected&) = delete;
};

int64_t now_ms() { return plat::host().clock().now_ms(); }

void record_link_lost(int16_t number) {
  trace_dut_io("DUT link lost", dut_ser_error());
  set_error_number(number);
}

constexpr int64_t kSetUpNoticeMs = 5000;  // a set-up wait longer than this is shown
constexpr int64_t kPollGapMs = 200;       // between set-up polls that found nothing
constexpr const char* kWaitDcl = "WAITING FOR THE DUT TO ANSWER THE DEVICE CLEAR (DCL)";
constexpr const char* kWaitInitDone = "WAITING FOR THE DUT TO END ITS INITIALISATION (EVENT 462)";
constexpr const char* kGiveUp = "PRESS F1 TO GIVE UP";
constexpr const char* kNoInitDone = "DUT HAS NOT ENDED ITS INITIALISATION (NO EVENT 462)";
constexpr const char* kReturnOrF1 = "RETURN: WAIT ON    F1: GIVE UP";

// The title line that says what a set-up wait waits for, shown once the wait has lasted
// kSetUpNoticeMs and taken down when it ends.
class SetUpNotice {
 public:
  explicit SetUpNotice(const char* what) : what_(what), due_(now_ms() + kSetUpNoticeMs) {}
  ~SetUpNotice() {
    if (shown_) title_clear();
  }
  SetUpNotice(const SetUpNotice&) = delete;
  SetUpNotice& operator=(const SetUpNotice&) = delete;
  int64_t due() const { return due_; }
  bool shown() const { return shown_; }
  void show() {
    if (shown_) return;
    shown_ = true;
    title_set(what_, kGiveUp);
  }

 private:
  const char* what_;
  int64_t due_;
  bool shown_ = false;
};

// Reads and drops bytes up to and including the next LF, or until the deadline or a lost
// link.
void discard_to_line_end(int64_t deadline) {
  while (now_ms() < deadline && !dut_ser_state().lost) {
    if (dut_serial(DUT_SER_COUNT, 0) == 0) {
      if (dut_ser_wait(deadline) < 0) return;
      continue;
    }
    const int16_t c = dut_serial(DUT_SER_GETC, 0);
    if (c == '\n') return;
  }
}

}  // namespace

DutState& dut_state() { return g_dut; }

void dut_state_reset() {
  dut_port_close();
  xfree(g_dut.ignore_list);
  const DutInitHook hook = g_dut.init_dut;
  const DutLinkFactory factory = g_dut.factory;
  g_dut = DutState{};
  g_dut.init_dut = hook;
  g_dut.factory = factory;
  dut_ser_reset();
}

void dut_set_init_dut(DutInitHook hook) { g_dut.init_dut = hook; }
void dut_set_link_factory(DutLinkFactory factory) { g_dut.factory = factory; }

std::string dut_open_error_text(const std::string& why) {
  static const std::string kPrefix = "DUT I/O ERROR-> CAN'T OPEN DUT: ";
  constexpr size_t kLine = kErrorTextWidth;
  std::string text = kPrefix + why;
  if (text.size() <= kLine) return text;
  // The reason follows the place (host:port or device) and its ": ": the place gives way
  // first, from its left, so that what went wrong stays whole.
  const size_t colon = why.find(": ");
  if (colon != std::string::npos) {
    const std::string place = why.substr(0, colon);
    const std::string reason = why.substr(colon);
    const size_t room =
        kLine > kPrefix.size() + reason.size() + 3 ? kLine - kPrefix.size() - reason.size() - 3 : 0;
    text = kPrefix + "..." + place.substr(place.size() - std::min(room, place.size())) + reason;
  }
  return text.substr(0, kLine);
}

namespace {

// Makes the link (the test's factory, else VELKPORT) and opens the driver on it.
int16_t link_open() {
  dut_port_close();
  std::string why;
  std::unique_ptr<plat::SerialLink> link =
      g_dut.factory ? g_dut.factory(why) : dut_link_from_env(why);
  if (!link) {
    if (why.empty()) {
      set_error_number(kErrCantOpen);
    } else {
      set_error_text(dut_open_error_text(why).c_str());
    }
    return -1;
  }
  g_dut.link = plat::serial_trace_wrap(std::move(link), plat::env("VELKPORT").value_or("port"));
  dut_ser_attach(g_dut.link.get());
  plat::host().set_serial(g_dut.link.get());
  dut_serial(DUT_SER_OPEN, 0);
  return 0;
}

// A link lost to a dropped connection, a socket or device that stopped taking data, is
// made anew: the network link reconnects, the device is reopened, and the unit gets the
// station's rs232 settings again.
int16_t link_reopen() {
  trace_dut_io("DutInit() reopens the lost link", dut_ser_error());
  if (link_open() == -1) {
    trace_dut_io("DutInit() could not reopen the link", nullptr);
    return -1;
  }
  g_dut.link_first_time = true;
  trace_dut_io("DutInit() reopened the link", nullptr);
  return 0;
}

}  // namespace

int16_t dut_port_open() {
  wait_return(kNotice);
  return link_open();
}

void dut_port_close() {
  dut_serial(DUT_SER_CLOSE, 0);
  if (g_dut.link) {
    plat::Host& h = plat::host();
    if (h.serial() == g_dut.link.get()) h.set_serial(nullptr);
    g_dut.link.reset();
  }
  dut_ser_attach(nullptr);
}

int16_t DutOpen() {
  trace_dut_io("DutOpen()", nullptr);
  if (dut_port_open() == -1) {
    g_dut.dut_opened = false;
    return -1;
  }
  g_dut.dut_opened = true;
  return 0;
}

int16_t DutClose() {
  trace_dut_io("DutClose()", nullptr);
  dut_port_close();
  g_dut.dut_opened = false;
  return 0;
}

int16_t dut_putline(const char* text) {
  const size_t n = std::strlen(text);
  std::string line(text, n);
  line += "\r\n";
  if (dut_ser_write(reinterpret_cast<const uint8_t*>(line.data()),
                    static_cast<int>(line.size())) < 0)
    return -1;
  return static_cast<int16_t>(n);
}

int16_t dut_getline(char* buffer, size_t size) {
  size_t length = 0;
  const size_t room = size > 0 ? size - 1 : 0;
  int64_t deadline = now_ms() + kDutSilenceMs;
  auto finish = [&](int16_t result) {
    if (size > 0) buffer[length] = '\0';
    return result;
  };
  bool partial = false;  // bytes of this line taken, its LF not yet
  int16_t last = 0;
  for (;;) {
    if (now_ms() >= deadline) return finish(-1);
    int16_t count = dut_serial(DUT_SER_COUNT, 0);
    if (count == 0) {
      if (partial) dut_ser_collect(deadline, last == '\r');
      if (dut_ser_wait(deadline) < 0) return finish(-1);
      continue;
    }
    partial = true;
    for (; count > 0; --count) {
      const int16_t c = dut_serial(DUT_SER_GETC, 0);
      last = c;
      if (c == -1) {
        // An overrun broke this line: drop what is left of it, so that the next read
        // starts with the next line instead of this one's tail.
        discard_to_line_end(now_ms() + kDutSilenceMs);
        return finish(-1);
      }
      if (c == '\n') return finish(static_cast<int16_t>(length));
      if (c == '\r' || c == 0 || c == 0xFF) continue;
      // A line longer than the buffer is cut; the rest of it is read and dropped.
      if (length < room) buffer[length++] = static_cast<char>(c);
    }
    deadline = now_ms() + kDutSilenceMs;
  }
}

int16_t dut_devclear() {
  {
    Protected p;
    dut_serial(DUT_SER_BREAK_ON, 0);
    delay_hundredths(2);
    dut_serial(DUT_SER_BREAK_OFF, 0);
  }
  if (dut_ser_state().lost) {
    const std::string text = std::string("DUT I/O ERROR-> DEVICE CLEAR FAILED: ") + dut_ser_error();
    set_error_text(text.c_str());
    return -1;
  }
  static constexpr char kAnswer[] = "DCL\r\n";
  size_t matched = 0;
  SetUpNotice notice(kWaitDcl);
  while (kAnswer[matched] != '\0') {
    // No limit on the wait, but after a few seconds the operator is told what the
    // station waits for and that F1 gives up.
    while (dut_ser_state().count == 0 && dut_ser_state().overruns == 0) {
      const int16_t r = dut_ser_wait(notice.shown() ? plat::kNever : notice.due());
      if (r < 0) break;
      if (r == 0) notice.show();
    }
    const int16_t c = dut_serial(DUT_SER_GETC, 0);
    const DutSerState& s = dut_ser_state();
    // An overrun also gives -1; only a link that can bring nothing more ends the wait.
    if (c == -1 && s.count == 0 && (s.lost || !s.open || !s.link)) {
      record_link_lost(kErrRead);
      return -1;
    }
    if (c == kAnswer[matched]) {
      ++matched;
    } else {
      matched = c == kAnswer[0] ? 1 : 0;
    }
  }
  return 0;
}

int16_t dut_link_setup() {
  if (g_dut.link_first_time) {
    Protected p;
    if (dut_putline(kRs232Echo) < 0 || dut_putline(kRs232Srq) < 0) {
      record_link_lost(kErrWrite);
      return -1;
    }
    delay_seconds(2);
    g_dut.link_first_time = false;
  }
  if (dut_devclear() < 0) return -1;
  dut_serial(DUT_SER_FLUSH, 0);
  if (dut_putline(kInit) < 0) {
    record_link_lost(kErrWrite);
    return -1;
  }
  SetUpNotice notice(kWaitInitDone);
  int64_t popup_at = now_ms() + kDutSilenceMs;
  for (;;) {
    if (now_ms() >= notice.due()) notice.show();
    int16_t event = -1;
    const int16_t status = _d_poll(&event, nullptr, 0);
    if (status == -1) {
      // A lost link cannot recover by polling again; anything else may.
      if (dut_ser_state().lost) {
        record_link_lost(kErrRead);
        return -1;
      }
      popup_wait("Spurious SRQ", "(SRQ poll failed)");
      popup_at = now_ms() + kDutSilenceMs;
      continue;
    }
    if (event == kEventInitDone) break;
    if (event == -1) {
      // The status came but its event did not: said as a failed poll is, so that the
      // station waits for the operator instead of polling on without end.
      popup_wait("Spurious SRQ", "(Event query failed)");
      popup_at = now_ms() + kDutSilenceMs;
      continue;
    }
    if (now_ms() >= popup_at) {
      // Polls answered, but never with the end of the initialisation (an SRQ storm
      // pushed it out of the unit's queue, say): the operator decides.
      popup_wait(kNoInitDone, kReturnOrF1);
      popup_at = now_ms() + kDutSilenceMs;
      continue;
    }
    // Nothing pending: the next poll waits a moment, or for the DUT's next bytes.
    if (status == 0 && dut_ser_wait(now_ms() + kPollGapMs) < 0 && dut_ser_state().lost) {
      record_link_lost(kErrRead);
      return -1;
    }
  }
  dut_serial(DUT_SER_SRQS, 0);
  g_dut.srq_pending = 0;
  return 0;
}

int16_t DutInit() {
  trace_dut_io("DutInit()", nullptr);
  // Without an open port the set-up would wait for a DUT that cannot answer.
  if (!g_dut.dut_opened && DutOpen() == -1) return -1;
  // A link lost, or one whose reopen failed (closing it for the reopen cleared the lost
  // flag, so there is no link at all now), is made anew at every set-up until it works.
  if ((dut_ser_state().lost || !g_dut.link) && link_reopen() == -1) return -1;
  g_dut.dut_initialising = true;
  if (dut_link_setup() == -1) return -1;
  trace_dut_fn("init_dut()");
  if (!g_dut.init_dut) {
    set_error_text("DUT I/O ERROR-> NO init_dut HOOK INSTALLED");
    return -1;
  }
  if (g_dut.init_dut() == -1) return -1;
  for (;;) {
    const int16_t status = dut_srq_check(nullptr, nullptr, 0);
    if (status == 0) {
      g_dut.srq_ok = false;
      g_dut.dut_initialising = false;
      return 0;
    }
    if (status == -1) {
      popup_wait("Spurious SRQ", "(SRQ poll failed)");
      return -1;
    }
  }
}

int16_t DutWrite(const char* command) {
  trace_dut_io("DutWrite()", command);
  d_clear();
  const int16_t n = dut_putline(command);
  if (n == -1) {
    trace_dut_io("DutWrite() failed", dut_ser_error());
    set_error_number(kErrWrite);
  }
  return n;
}

int16_t DutRead(char* reply, size_t size) {
  const int16_t n = dut_getline(reply, size);
  trace_dut_io("DutRead()", size > 0 ? reply : nullptr);
  if (n == -1) {
    set_error_number(kErrRead);
    return -1;
  }
  d_clear();
  return n;
}
