// The serial driver: receive ring, RTS thresholds, SRQ matcher and the command entry.
#include "dutlink/dut_serial.h"

#include <algorithm>
#include <string>

#include "platform/host.h"
#include "platform/serial_trace.h"

namespace {

DutSerState g_ser;
std::string g_error;
// The link was read empty at this host wake-up and station time: nothing can have come
// since, so the next look for input goes to the wait point instead of the kernel.
struct EmptyAt {
  bool valid = false;
  uint64_t wakes = 0;
  int64_t ms = 0;
};
EmptyAt g_empty;

// Room kept free when reading: a failing partial match releases at most 8 held bytes.
constexpr int kMatchSlack = 8;
// Gap between looks at CTS while the DUT holds us off.
constexpr int64_t kCtsPollMs = 10;
// Largest part handed to the link at once while sending a line.
constexpr int kWriteChunk = 64;
constexpr int64_t kSilenceMs = 30000;
// How long a partial line is left to collect: four character times of 4800 8N1 (2.08 ms
// each), and one, rounded up, when only the LF after a CR is still to come.
constexpr int64_t kCollectMs = 8;
constexpr int64_t kCollectNearEndMs = 3;

void set_rts(DutSerState& s, bool on) {
  if (s.rts_on == on) return;
  s.rts_on = on;
  if (s.link && s.open) s.link->set_rts(on);
}

void store(DutSerState& s, uint8_t b) {
  if (s.count > kRtsOffAbove) set_rts(s, false);
  if (s.count >= kRingSize) {
    // The DUT ignored RTS: the held bytes stay intact, this one is lost and the line
    // in progress fails as after a receiver overrun.
    ++s.overruns;
    return;
  }
  s.ring[s.head] = b;
  ++s.count;
  s.head = static_cast<uint16_t>((s.head + 1) % kRingSize);
}

bool pattern_done(uint16_t pos) { return srq_pattern[pos] == '\0'; }

void match_byte(DutSerState& s, uint8_t b) {
  const uint8_t p = static_cast<uint8_t>(srq_pattern[s.match]);
  if (b == p) {
    ++s.match;
    if (pattern_done(s.match)) {
      s.match = 0;
      ++s.srq_count;
      plat::serial_trace_event("SRQ announcement");
    }
    return;
  }
  if (p == '\\') {
    if (b == static_cast<uint8_t>(srq_pattern[s.match + 1])) {
      s.match = static_cast<uint16_t>(s.match + 2);
      if (pattern_done(s.match)) {
        s.match = 0;
        ++s.srq_count;
        plat::serial_trace_event("SRQ announcement");
      }
    }
    return;
  }
  if (s.match == 0) {
    store(s, b);
    return;
  }
  for (uint16_t i = 0; i < s.match; ++i) store(s, static_cast<uint8_t>(srq_pattern[i]));
  s.match = 0;
  if (b == static_cast<uint8_t>(srq_pattern[0])) {
    s.match = 1;
  } else {
    store(s, b);
  }
}

void lose(DutSerState& s) {
  if (!s.lost) g_error = s.link ? s.link->error() : std::string("no link");
  s.lost = true;
  // A lost descriptor stays readable for ever; the wait point must stop watching it.
  plat::Host& h = plat::host();
  if (s.link && h.serial() == s.link) h.set_serial(nullptr);
}

}  // namespace

DutSerState& dut_ser_state() { return g_ser; }

void dut_ser_reset() {
  g_ser = DutSerState{};
  g_empty = EmptyAt{};
  g_error.clear();
}

void dut_ser_receive(uint8_t b) { match_byte(g_ser, b); }

void dut_ser_overrun() { ++g_ser.overruns; }

void dut_ser_attach(plat::SerialLink* link) {
  g_ser.link = link;
  g_empty = EmptyAt{};
  g_ser.lost = false;
}

const char* dut_ser_error() { return g_error.c_str(); }

int16_t dut_ser_drain() {
  DutSerState& s = g_ser;
  if (!s.open || !s.link) return s.lost ? -1 : 0;
  if (s.lost) return -1;
  plat::Host& h = plat::host();
  // A descriptor link read empty is not asked again until the host has woken or time
  // has moved; an in-process link is asked every time (it costs no kernel call).
  const bool fd_link = s.link->fd() >= 0;
  if (fd_link && g_empty.valid && g_empty.wakes == h.wakes() &&
      g_empty.ms == h.clock().now_ms())
    return 0;
  g_empty.valid = false;
  uint8_t buf[kRingSize];
  // Everything there in one read, as far as the ring has room: RTS is on only while at
  // most 68 bytes are held.
  while (s.rts_on) {
    const int room = kRingSize - kMatchSlack - s.count;
    if (room <= 0) break;
    const int n = s.link->read(buf, room);
    if (n < 0) {
      lose(s);
      return -1;
    }
    for (int i = 0; i < n; ++i) dut_ser_receive(buf[i]);
    if (n < room) {
      g_empty = EmptyAt{true, h.wakes(), h.clock().now_ms()};
      break;
    }
  }
  for (int o = s.link->take_overruns(); o > 0; --o) dut_ser_overrun();
  return 0;
}

int16_t dut_ser_wait(int64_t deadline_ms) {
  DutSerState& s = g_ser;
  for (;;) {
    if (dut_ser_drain() < 0 && s.count == 0) return -1;
    if (s.count > 0) return s.count;
    // Nothing is held, so there is no reason to hold the DUT off while waiting.
    if (s.count <= kRtsOnAtMost) set_rts(s, true);
    if (!s.open || !s.link) {
      // Nothing can arrive on a closed port; waiting would only end at the deadline, or
      // never for a byte the device clear waits for.
      g_error = "port not open";
      return -1;
    }
    plat::Host& h = plat::host();
    if (h.clock().now_ms() >= deadline_ms) return 0;
    h.wait(plat::kWaitSerial, deadline_ms);
  }
}

void dut_ser_collect(int64_t deadline_ms, bool near_end) {
  const DutSerState& s = g_ser;
  if (!s.open || !s.link || s.lost || s.link->fd() < 0) return;
  plat::Host& h = plat::host();
  const int64_t now = h.clock().now_ms();
  const int64_t end = std::min(deadline_ms, now + (near_end ? kCollectNearEndMs : kCollectMs));
  if (end > now) h.wait(0, end);
}

int16_t dut_ser_write(const uint8_t* bytes, int n) {
  DutSerState& s = g_ser;
  if (!s.open || !s.link) {
    g_error = "port not open";
    return -1;
  }
  if (s.lost) return -1;
  plat::Host& h = plat::host();
  int sent = 0;
  while (sent < n) {
    const int64_t limit = h.clock().now_ms() + kSilenceMs;
    for (;;) {
      const int c = s.link->cts();
      if (c < 0) {
        lose(s);
        return -1;
      }
      if (c > 0) break;
      const int64_t now = h.clock().now_ms();
      if (now >= limit) {
        g_error = "CTS held off for 30 seconds";
        return -1;
      }
      h.wait(0, std::min(limit, now + kCtsPollMs));
    }
    const int part = std::min(kWriteChunk, n - sent);
    if (s.link->write(bytes + sent, part, h.clock().now_ms() + kSilenceMs) != part) {
      lose(s);
      return -1;
    }
    sent += part;
  }
  return static_cast<int16_t>(n);
}

int16_t dut_serial(int16_t command, int16_t argument) {
  DutSerState& s = g_ser;
  switch (command) {
    case DUT_SER_COUNT:
      dut_ser_drain();
      return s.count;
    case DUT_SER_GETC: {
      if (s.overruns != 0) {
        s.overruns = 0;
        return -1;
      }
      if (s.count <= kRtsOnAtMost) set_rts(s, true);
      if (s.count == 0 && dut_ser_wait(plat::kNever) <= 0) return -1;
      const uint8_t b = s.ring[s.tail];
      s.tail = static_cast<uint16_t>((s.tail + 1) % kRingSize);
      --s.count;
      return b;
    }
    case DUT_SER_PUTC: {
      const uint8_t b = static_cast<uint8_t>(argument & 0xFF);
      return dut_ser_write(&b, 1) == 1 ? 0 : -1;
    }
    case DUT_SER_OPEN:
      s.open = true;
      s.head = s.tail = 0;
      s.count = 0;
      if (s.link) s.link->set_rts(s.rts_on);
      return 0;
    case DUT_SER_CLOSE:
      s.open = false;
      return 0;
    case DUT_SER_SRQS: {
      dut_ser_drain();
      // The result is signed: a count past its range is handed out in parts.
      const uint16_t n = std::min<uint16_t>(s.srq_count, INT16_MAX);
      s.srq_count = static_cast<uint16_t>(s.srq_count - n);
      return static_cast<int16_t>(n);
    }
    case DUT_SER_FLUSH:
      s.match = 0;
      s.count = 0;
      s.head = s.tail = 0;
      s.overruns = 0;
      return 0;
    case DUT_SER_BREAK_ON:
      // A BREAK cuts whatever the DUT was sending: an announcement begun before it will
      // never end, and the matcher must not take the DCL that answers the BREAK for the
      // rest of it (its wildcard would swallow "DCL" up to the next blank).
      dut_ser_drain();
      s.match = 0;
      s.break_on = true;
      s.break_started_ms = plat::host().clock().now_ms();
      return 0;
    case DUT_SER_BREAK_OFF: {
      // The links hold a BREAK for a given time, so the line goes into BREAK here for
      // as long as the caller waited since BREAK_ON, and at least two hundredths.
      if (!s.break_on) return 0;
      s.break_on = false;
      dut_ser_drain();
      s.match = 0;
      const int64_t held = plat::host().clock().now_ms() - s.break_started_ms;
      const int hundredths = std::max<int>(2, static_cast<int>((held + 9) / 10));
      if (s.open && s.link && !s.lost && s.link->send_break(hundredths) < 0) lose(s);
      return 0;
    }
    default:
      return 0;
  }
}
