// One client of velkdut: the Telnet/COM-PORT-OPTION conversation over a TCP connection,
// mapped onto the DUT model. BREAK and RTS come from SET-CONTROL, CTS goes out with
// NOTIFY-MODEMSTATE, overruns with NOTIFY-LINESTATE. Pure: bytes and times in, bytes out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dutsim/dut.h"
#include "platform/serial/rfc2217_codec.h"

namespace dutsim {

// The log's text for a command line the unit has taken in whole (its last character at
// the log's time): "line taken in (N characters)", N without the line end.
std::string intake_event(const std::string& line);

class ServerSession {
 public:
  using Log = std::function<void(int64_t ms, const std::string& what)>;
  // The session drives dut, which must outlive it; log (if set) hears about every
  // command line, BREAK and RTS change.
  ServerSession(Dut& dut, int64_t now_ms, Log log = {});
  // The data of the line as it passes (from_station: what the client sent, else what the
  // unit answered), at the time the bytes cross the socket. With a tap the command lines
  // are in the data, so log no longer hears them.
  using Tap = std::function<void(int64_t ms, bool from_station, const uint8_t* data, size_t n)>;
  void set_tap(Tap tap);
  // With a tap: hears intake_event(line) when the unit has taken a command line in (its LF,
  // paced at 4800 baud after the bytes came), at that time. Apart from log, so that the
  // caller can write it without closing a piece of data it still holds.
  void set_intake(Log intake) { intake_ = std::move(intake); }

  // The negotiation this end opens with.
  void start(plat::rfc2217::Bytes& out);
  // Bytes from the client at now_ms; answers are appended to out.
  void from_client(const uint8_t* data, size_t n, int64_t now_ms, plat::rfc2217::Bytes& out);
  // Lets time pass to now_ms: appends the DUT's output due by then, a changed CTS and
  // any overrun.
  void tick(int64_t now_ms, plat::rfc2217::Bytes& out);
  // When tick next has something to do (kNeverMs: only client input can change that).
  int64_t next_wake_ms(int64_t now_ms);
  // False while the unit's input holds kInputRoom bytes it has not taken in yet: the
  // caller then leaves the client's bytes in the socket, as RTS/CTS would hold a sender
  // off, and a client that floods the line cannot grow the unit's memory.
  bool takes_input(int64_t now_ms);
  static constexpr size_t kInputRoom = 256;

 private:
  void event(const plat::rfc2217::Event& e, int64_t now_ms, plat::rfc2217::Bytes& out);
  void com_port(const plat::rfc2217::ComPortMessage& m, int64_t now_ms, plat::rfc2217::Bytes& out);
  void control(uint8_t value, int64_t now_ms, plat::rfc2217::Bytes& out);
  void notify_modem(int64_t now_ms, bool delta, plat::rfc2217::Bytes& out);
  void say(int64_t ms, const std::string& what) {
    if (log_) log_(ms, what);
  }

  Dut& dut_;
  Log log_;
  Tap tap_;
  Log intake_;
  plat::rfc2217::Decoder decoder_;
  plat::rfc2217::Options options_;
  bool cts_ = true;
  bool break_on_ = false;
  int64_t break_since_ = 0;
  bool suspended_ = false;  // FLOWCONTROL-SUSPEND: the client wants no data for now
  uint8_t flow_ = plat::rfc2217::kFlowHardware;
  uint8_t modem_mask_ = 255;
  uint8_t line_mask_ = 0;
  uint32_t baud_ = 4800;
};

}  // namespace dutsim
