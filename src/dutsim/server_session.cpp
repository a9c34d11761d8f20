// velkdut's side of the Telnet/COM-PORT-OPTION conversation.
#include "dutsim/server_session.h"

#include <algorithm>

namespace dutsim {

namespace rfc = plat::rfc2217;

namespace {
// Translates between a client's Telnet bytes and the unit's model, with no socket or clock of its
// own: the caller passes in the times and sends what is appended to out. Client data goes straight
// to the unit, while commands pass through event to com_port and control, which change the unit or
// the session's state and append an answer. Each from_client call ends in tick, which adds the
// unit's due output and line changes. Between calls the caller sleeps until next_wake_ms and asks
// takes_input before reading more.
constexpr int64_t kHeldInputLookMs = 20;
}  // namespace

// cts_ starts from the unit's present state, so the first tick reports CTS only if it has changed
// since.
ServerSession::ServerSession(Dut& dut, int64_t now_ms, Log log)
    : dut_(dut), log_(std::move(log)), cts_(dut.cts(now_ms)) {
  dut_.set_line_hook([this](int64_t ms, const std::string& line) { say(ms, line); });
  // These options are agreed to when the client proposes them; one not listed, such as echo, is
  // answered with a refusal.
  options_.accept_local(rfc::kOptBinary);
  options_.accept_remote(rfc::kOptBinary);
  options_.accept_local(rfc::kOptSga);
  options_.accept_remote(rfc::kOptSga);
  options_.accept_local(rfc::kOptComPort);
  options_.accept_remote(rfc::kOptComPort);
}

std::string intake_event(const std::string& line) {
  return "line taken in (" + std::to_string(line.size()) + " characters)";
}

void ServerSession::set_tap(Tap tap) {
  tap_ = std::move(tap);
  // Takes the place of the constructor's hook, so command lines stop reaching log_. intake_ is
  // looked up when a line arrives, so set_intake may be called after set_tap.
  dut_.set_line_hook([this](int64_t ms, const std::string& line) {
    if (intake_) intake_(ms, intake_event(line));
  });
}

void ServerSession::start(rfc::Bytes& out) {
  options_.request_local(rfc::kOptBinary, out);
  options_.request_remote(rfc::kOptBinary, out);
  options_.request_local(rfc::kOptSga, out);
  options_.request_remote(rfc::kOptComPort, out);
}

void ServerSession::from_client(const uint8_t* data, size_t n, int64_t now_ms, rfc::Bytes& out) {
  // Fed a byte at a time so that data and commands reach the unit in the order they
  // came: a BREAK sent after a command line must not cut into it, nor one sent before.
  rfc::Bytes bytes;
  std::vector<rfc::Event> events;
  for (size_t i = 0; i < n; ++i) {
    bytes.clear();
    events.clear();
    // The decoder keeps its place between turns and between calls, so a command split over two
    // reads is still recognised. Most turns inside a command yield neither data nor an event.
    decoder_.feed(data + i, 1, bytes, events);
    if (!bytes.empty() && tap_) tap_(now_ms, true, bytes.data(), bytes.size());
    if (!bytes.empty()) dut_.receive(bytes.data(), static_cast<int>(bytes.size()), now_ms);
    for (const rfc::Event& e : events) event(e, now_ms, out);
  }
  // Runs after all the input, so answers to commands stand in out ahead of the unit's output, and
  // a resume sent by the client releases held output in the same call.
  tick(now_ms, out);
}

void ServerSession::event(const rfc::Event& e, int64_t now_ms, rfc::Bytes& out) {
  if (e.kind == rfc::Event::kNegotiation) {
    // Comparing before and after reports the modem lines only when the option turns on, not each
    // time the client repeats its offer.
    const bool was_on = options_.remote_enabled(rfc::kOptComPort);
    options_.received(e.verb, e.option, out);
    if (!was_on && options_.remote_enabled(rfc::kOptComPort)) notify_modem(now_ms, false, out);
  } else if (e.kind == rfc::Event::kSubnegotiation) {
    rfc::ComPortMessage m;
    // Messages in the server's own numbering are ignored when they come from the client.
    if (e.com_port(m) && !m.from_server) com_port(m, now_ms, out);
  } else if (e.verb == rfc::BRK) {
    // The plain Telnet BREAK: a BREAK of a quarter second.
    say(now_ms, "BREAK (telnet) 250 ms");
    dut_.set_break(true, now_ms);
    // The end is given to the unit ahead of time, so no later call is needed to finish this BREAK.
    // break_on_ stays out of it, as it follows SET-CONTROL only.
    dut_.set_break(false, now_ms + 250);
  }
}

void ServerSession::com_port(const rfc::ComPortMessage& m, int64_t now_ms, rfc::Bytes& out) {
  switch (m.sub_option) {
    case rfc::kSignature: {
      const std::string sig = "velkdut " + dut_.profile().model;
      rfc::append_com_port(out, rfc::kSignature, reinterpret_cast<const uint8_t*>(sig.data()),
                           sig.size(), true);
      break;
    }
    case rfc::kSetBaudrate:
      // The unit runs at 4800 baud whatever is asked; the answer says so.
      if (m.baudrate() != 0 && m.baudrate() != baud_)
        say(now_ms, "client asked for " + std::to_string(m.baudrate()) + " baud; staying at 4800");
      rfc::append_baudrate(out, baud_, true);
      // A client may lose a notification sent while it was still opening; by the time
      // it sets the speed it is listening, so the lines are reported again.
      notify_modem(now_ms, false, out);
      break;
    // The frame is fixed at 8 data bits, no parity and one stop bit. The requested value is not
    // looked at: a client asking for 7 bits is told 8.
    case rfc::kSetDatasize:
      rfc::append_com_port_byte(out, rfc::kSetDatasize, 8, true);
      break;
    case rfc::kSetParity:
      rfc::append_com_port_byte(out, rfc::kSetParity, rfc::kParityNone, true);
      break;
    case rfc::kSetStopsize:
      rfc::append_com_port_byte(out, rfc::kSetStopsize, rfc::kStop1, true);
      break;
    case rfc::kSetControl:
      control(m.byte(), now_ms, out);
      break;
    case rfc::kNotifyModemstate:  // a client asking for the modem lines
      notify_modem(now_ms, false, out);
      break;
    case rfc::kFlowcontrolSuspend:
      // Only tick and next_wake_ms heed this. The unit runs on, and its output stays with it until
      // the client resumes.
      suspended_ = true;
      rfc::append_com_port(out, rfc::kFlowcontrolSuspend, nullptr, 0, true);
      break;
    case rfc::kFlowcontrolResume:
      suspended_ = false;
      rfc::append_com_port(out, rfc::kFlowcontrolResume, nullptr, 0, true);
      break;
    case rfc::kSetLinestateMask:
      line_mask_ = m.byte();
      rfc::append_com_port_byte(out, rfc::kSetLinestateMask, line_mask_, true);
      break;
    case rfc::kSetModemstateMask:
      modem_mask_ = m.byte();
      rfc::append_com_port_byte(out, rfc::kSetModemstateMask, modem_mask_, true);
      break;
    case rfc::kPurgeData:
      rfc::append_com_port_byte(out, rfc::kPurgeData, m.byte(), true);
      break;
    default:
      break;
  }
}

void ServerSession::control(uint8_t v, int64_t now_ms, rfc::Bytes& out) {
  // A setting is acknowledged by echoing its value, also one not handled below; the request codes
  // replace it with the current state.
  uint8_t answer = v;
  switch (v) {
    case rfc::kFlowRequest:
      answer = flow_;
      break;
    case rfc::kFlowNone:
    case rfc::kFlowXonXoff:
    case rfc::kFlowHardware:
      flow_ = v;
      break;
    case rfc::kBreakRequest:
      answer = break_on_ ? rfc::kBreakOn : rfc::kBreakOff;
      break;
    case rfc::kBreakOn:
      // A repeated ON must not move break_since_, or the logged length would come out short. ON at
      // 1000 and OFF at 1030 logs "BREAK 30 ms".
      if (!break_on_) {
        break_on_ = true;
        break_since_ = now_ms;
        dut_.set_break(true, now_ms);
      }
      break;
    case rfc::kBreakOff:
      if (break_on_) {
        break_on_ = false;
        dut_.set_break(false, now_ms);
        say(now_ms, "BREAK " + std::to_string(now_ms - break_since_) + " ms");
      }
      break;
    case rfc::kDtrRequest:
      answer = rfc::kDtrOn;
      break;
    case rfc::kRtsRequest:
      answer = dut_.rts() ? rfc::kRtsOn : rfc::kRtsOff;
      break;
    case rfc::kRtsOn:
    case rfc::kRtsOff:
      // The unit holds the RTS state. Repeating the present one is acknowledged but neither passed
      // on nor logged.
      if ((v == rfc::kRtsOn) != dut_.rts()) {
        dut_.set_rts(v == rfc::kRtsOn, now_ms);
        say(now_ms, v == rfc::kRtsOn ? "RTS on" : "RTS off");
      }
      break;
    case rfc::kInFlowRequest:
      answer = rfc::kInFlowHardware;
      break;
    default:
      break;
  }
  rfc::append_com_port_byte(out, rfc::kSetControl, answer, true);
}

void ServerSession::notify_modem(int64_t, bool delta, rfc::Bytes& out) {
  uint8_t state = rfc::kModemCd | rfc::kModemDsr | (cts_ ? rfc::kModemCts : 0);
  if (delta) state |= rfc::kModemDeltaCts;
  state &= modem_mask_;
  // A change the mask hides entirely is not sent, while a plain report goes out even as 0 because
  // the client may be waiting for it. CD and DSR are always up, so a mask that keeps either still
  // lets a CTS change through.
  if (delta && state == 0) return;
  rfc::append_com_port_byte(out, rfc::kNotifyModemstate, state, true);
}

void ServerSession::tick(int64_t now_ms, rfc::Bytes& out) {
  const bool cts = dut_.cts(now_ms);
  // Compares with the last state reported, so a change that reverts between two ticks goes
  // unnoticed; next_wake_ms includes the next CTS change for this reason.
  if (cts != cts_) {
    cts_ = cts;
    say(now_ms, cts ? "CTS on" : "CTS off");
    notify_modem(now_ms, true, out);
  }
  if (!suspended_) {
    uint8_t buf[512];
    int n;
    // Repeats until the unit has nothing more due, as one call fills at most 512 bytes. The tap
    // gets the raw bytes, before append_data doubles any 0xFF.
    while ((n = dut_.take_output(buf, sizeof buf, now_ms)) > 0) {
      if (tap_) tap_(now_ms, false, buf, static_cast<size_t>(n));
      rfc::append_data(out, buf, static_cast<size_t>(n));
    }
  }
  // take_overruns stands first so that it is called on every tick, masked or not. One notification
  // covers however many it returns.
  if (dut_.take_overruns() > 0 && (line_mask_ & rfc::kLineOverrun))
    rfc::append_com_port_byte(out, rfc::kNotifyLinestate, rfc::kLineOverrun, true);
}

int64_t ServerSession::next_wake_ms(int64_t now_ms) {
  // Output that tick would not take while suspended must not set the wake time, or the caller
  // would keep waking for nothing.
  int64_t next = suspended_ ? kNeverMs : dut_.next_output_ms(now_ms);
  next = std::min(next, dut_.cts_change_after(now_ms));
  // Held-off input is looked at again soon, as the unit takes its bytes in.
  if (!takes_input(now_ms)) next = std::min(next, now_ms + kHeldInputLookMs);
  return std::min(next, dut_.drop_time_ms());
}

bool ServerSession::takes_input(int64_t now_ms) {
  (void)dut_.next_output_ms(now_ms);  // brings the unit up to now_ms
  // from_client does not check this itself: a piece already read is taken whole, so the held count
  // can pass kInputRoom by up to one read.
  return dut_.input_held() < kInputRoom;
}

}  // namespace dutsim
