// Service requests: status queries (the event query is d_event.cpp), serving announcements counted by the
// driver, spurious-SRQ reports, the expectation brackets, DutWait and the ignore list.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "config/config.h"
#include "dutlink/dut.h"
#include "dutlink/dut_serial.h"
#include "platform/host.h"
#include "ui/errors.h"
#include "ui/protect.h"
#include "ui/screen.h"

namespace {

constexpr int16_t kErrNoMemory = 10;
constexpr int16_t kErrNegativeTimeout = 14;
constexpr int16_t kErrSrqPoll = 16;
// Gap between looks for an SRQ while the ring holds the DUT off.
constexpr int64_t kHeldOffPollMs = 10;

// The value of the digit run at text (stops before it would overflow 16 bits).
int16_t digits_value(const char* text) {
  int32_t v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
    v = v * 10 + (*text - '0');
    // The check follows each digit, so v is at most 32767 * 10 + 9 and cannot overflow 32 bits.
    // "99999" reaches 9999, then 99999, and gives 32767.
    if (v > INT16_MAX) return INT16_MAX;
  }
  return static_cast<int16_t>(v);
}

// Ties break protection to a scope, so the early return in DutIgnore releases it too.
struct Protected {
  Protected() { break_protect_on(); }
  ~Protected() { break_protect_off(); }
  Protected(const Protected&) = delete;
  Protected& operator=(const Protected&) = delete;
};

}  // namespace

// Asks for the status, then for the event, and returns the status, or -1 if the status query
// fails. A failed event query shows only as -1 in *event, which DutWait checks for.
int16_t _d_poll(int16_t* event, char* reply, size_t size) {
  if (event) *event = -1;
  if (dut_putline("STBYTE?") != 7) {
    trace_dut_io("_d_poll write failed", nullptr);
    return -1;
  }
  char line[kDutReplySize];
  if (dut_getline(line, sizeof line) == -1) {
    trace_dut_io("_d_poll read failed", nullptr);
    return -1;
  }
  const char* at = std::strstr(line, "STBYTE ");
  if (!at) {
    trace_dut_io("_d_poll failed", line);
    return -1;
  }
  // Skips the seven characters of "STBYTE ", so "xSTBYTE 66 yy" gives 66. Without a digit there
  // the status is 0.
  const int16_t status = digits_value(at + 7);
  const int16_t ev = d_event(reply, size);
  if (event) *event = ev;
  return status;
}

int16_t dut_ignored(int16_t event) {
  const int16_t* list = dut_state().ignore_list;
  if (!list) return 0;
  // The first negative entry ends the list, so {-5, 462, -1} ignores nothing.
  for (; *list >= 0; ++list)
    if (*list == event) return 1;
  return 0;
}

int16_t dut_srq_check(int16_t* event, char* reply, size_t size) {
  DutState& st = dut_state();
  if (event) *event = -1;
  for (;;) {
    if (st.srq_pending == 0) {
      st.srq_pending = dut_serial(DUT_SER_SRQS, 0);
      if (st.srq_pending == 0) return 0;
    }
    // Counted off before the poll, so a failed poll uses up its announcement. Otherwise d_clear,
    // which goes on after -1, would poll for the same one again and again.
    --st.srq_pending;
    int16_t ev = -1;
    const int16_t status = _d_poll(&ev, reply, size);
    if (status == -1) {
      set_error_number(kErrSrqPoll);
      return -1;
    }
    if (status != 0 && dut_ignored(ev)) continue;
    if (event) *event = ev;
    return status;
  }
}

void d_clear() {
  trace_dut_io("d_clear()", nullptr);
  const DutState& st = dut_state();
  // Inside a bracket or during set-up, requests stay pending for dut_srq_check instead of being
  // popped up.
  if (st.srq_ok || st.dut_initialising) return;
  for (;;) {
    int16_t ev = -1;
    char reply[kDutReplySize] = "";
    const int16_t status = dut_srq_check(&ev, reply, sizeof reply);
    if (status == 0) return;
    char line1[80];
    std::snprintf(line1, sizeof line1, "Spurious SRQ, status=%d, event=%d%s", status, ev,
                  status == -1 ? " (SRQ poll failed)" : "");
    // A failed status poll never reached the event query.
    popup_wait(line1, status == -1 ? "" : reply);
  }
}

int16_t DutSrqOK() {
  trace_dut_io("DutSrqOK()", nullptr);
  DutState& st = dut_state();
  if (st.srq_nest == 0) {
    // Must come before srq_ok is set, since d_clear then returns at once. Older requests are thus
    // reported here and not taken for the expected one.
    d_clear();
    st.srq_ok = true;
  }
  ++st.srq_nest;
  return 0;
}

int16_t DutSrqNOK() {
  trace_dut_io("DutSrqNOK()", nullptr);
  DutState& st = dut_state();
  // An inner close, 2 to 1, ends here. The last close, 1 to 0, and a close without an open both go
  // on to report what is pending.
  if (st.srq_nest > 0 && --st.srq_nest > 0) return 0;
  st.srq_ok = false;
  d_clear();
  return 0;
}

void DutSrqRST() {
  trace_dut_io("DutSrqRST()", nullptr);
  {
    Protected p;
    dut_state().srq_ok = false;
    dut_state().srq_nest = 0;
  }
  // Runs after the protected block, so its pop-ups do not wait under this protection.
  d_clear();
}

int16_t DutWait(int16_t* event, int16_t seconds) {
  trace_dut_io("DutWait()", nullptr);
  if (event) *event = -1;
  if (seconds < 0) {
    set_error_number(kErrNegativeTimeout);
    return -1;
  }
  plat::Host& h = plat::host();
  const int64_t deadline = h.clock().now_ms() + int64_t{seconds} * 1000;
  int16_t status;
  for (;;) {
    // Checked before the deadline, so a wait of 0 seconds still picks up a request already
    // announced.
    status = dut_srq_check(event, nullptr, 0);
    if (status != 0) break;
    if (dut_ser_state().lost) {
      // No request can come over a lost link.
      set_error_number(kErrSrqPoll);
      return -1;
    }
    const int64_t now = h.clock().now_ms();
    if (now >= deadline) break;
    if (dut_ser_state().rts_on) {
      h.wait(plat::kWaitSerial, deadline);
    } else {
      // The ring holds the DUT off, so the link is not drained: look again shortly.
      h.wait(0, std::min(deadline, now + kHeldOffPollMs));
    }
  }
  // A status without an event means the event query failed, so the wait fails as well.
  if (event && status > 0 && *event == -1) status = -1;
  return status;
}

int16_t DutIgnore(const int16_t* list) {
  trace_dut_io("DutIgnore()", nullptr);
  DutState& st = dut_state();
  {
    Protected p;
    xfree(st.ignore_list);
    // Cleared at once, so a failed allocation below leaves no list rather than a freed one.
    st.ignore_list = nullptr;
    if (list) {
      size_t n = 0;
      while (list[n] >= 0) ++n;
      // Counts the terminator too: {462, 659, -1} gives 3 entries, 6 bytes.
      ++n;
      const size_t bytes = n * sizeof(int16_t);
      // The size is passed as 16 bits: 32768 entries are 65536 bytes, which the cast would turn
      // into 0.
      void* mem = bytes <= UINT16_MAX ? xmalloc(static_cast<uint16_t>(bytes)) : nullptr;
      if (!mem) {
        if (bytes > UINT16_MAX) set_error_number(kErrNoMemory);
        return -1;
      }
      st.ignore_list = static_cast<int16_t*>(mem);
      std::memcpy(st.ignore_list, list, bytes);
    }
  }
  // Pending requests are judged by the new list, so those it names are dropped without a pop-up.
  d_clear();
  return 0;
}
