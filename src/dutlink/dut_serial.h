// The serial driver's receive logic: a 100-byte ring with RTS thresholds, the matcher
// that takes the DUT's SRQ announcements out of the stream, overrun counting, and the
// command entry dut_serial. The logic is fed one byte at a time by dut_ser_receive; the
// link underneath (plat::SerialLink) only moves bytes and carries BREAK, RTS and CTS.
#pragma once

#include <cstdint>

#include "platform/serial_link.h"

enum DutSerCommand : int16_t {
  DUT_SER_COUNT = 0,
  DUT_SER_GETC = 1,
  DUT_SER_PUTC = 2,
  DUT_SER_OPEN = 3,
  DUT_SER_CLOSE = 4,
  DUT_SER_SRQS = 5,
  DUT_SER_FLUSH = 6,
  DUT_SER_BREAK_ON = 7,
  DUT_SER_BREAK_OFF = 8,
};

inline constexpr int kRingSize = 100;
inline constexpr int kRtsOffAbove = 67;  // a byte arriving with more held turns RTS off
inline constexpr int kRtsOnAtMost = 33;  // a reader finding this many or fewer turns it on
// space, STBYTE, space, then anything up to and including the next space
inline constexpr char srq_pattern[] = " STBYTE \\ ";

struct DutSerState {
  uint8_t ring[kRingSize] = {};
  uint16_t head = 0;
  uint16_t tail = 0;
  int16_t count = 0;
  uint16_t overruns = 0;
  uint16_t srq_count = 0;
  uint16_t match = 0;
  bool rts_on = true;
  bool open = false;
  bool lost = false;        // the link failed; GETC no longer waits
  bool break_on = false;
  int64_t break_started_ms = 0;
  plat::SerialLink* link = nullptr;  // not owned
};

DutSerState& dut_ser_state();
void dut_ser_reset();

// Commands 0..8; any other number does nothing and returns 0. GETC returns -1 after an
// overrun (once), and when the link is lost or the port closed with nothing held. PUTC
// returns -1 when the byte could not be sent within the silence limit.
int16_t dut_serial(int16_t command, int16_t argument);

// One received byte, as the receive interrupt handles it (matcher, ring, RTS).
void dut_ser_receive(uint8_t b);
// A receive overrun reported by the link.
void dut_ser_overrun();

// The link under the driver (not owned); DUT_SER_OPEN starts using it.
void dut_ser_attach(plat::SerialLink* link);
// Moves what the link has into the ring without waiting, as far as RTS allows.
// -1 when the link is lost.
int16_t dut_ser_drain();
// Waits through the host wait point until the ring holds a byte or deadline_ms passes.
// Returns the count held (0 at the deadline), or -1 when nothing is held and the link is
// lost or the port is not open.
int16_t dut_ser_wait(int64_t deadline_ms);
// After a wake-up that ended in a partial line: on a descriptor link the rest of a reply
// comes a byte at a time at line rate (over RFC 2217 often one byte per segment), so the
// station lets a few character times pass without watching the line (keys and signals
// are still serviced) and the next read takes what came meanwhile, instead of waking for
// every byte. near_end (the last byte was CR) waits one character time, else four
// (8 ms at 4800 baud); never past deadline_ms. An in-process link costs no kernel call
// and is not held.
void dut_ser_collect(int64_t deadline_ms, bool near_end);
// Sends n bytes, waiting for CTS through the host wait point; the link must take each
// part within the silence limit. Returns n or -1 (the link's reason in dut_ser_error()).
int16_t dut_ser_write(const uint8_t* bytes, int n);
const char* dut_ser_error();
