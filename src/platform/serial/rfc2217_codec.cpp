// Telnet and COM-PORT-OPTION encoding, decoding and negotiation.
#include "platform/serial/rfc2217_codec.h"

namespace plat::rfc2217 {

void append_data(Bytes& out, const uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    out.push_back(data[i]);
    // A single 0xFF would be read by the peer as the start of a command.
    if (data[i] == IAC) out.push_back(IAC);
  }
}

void append_negotiation(Bytes& out, uint8_t verb, uint8_t option) {
  out.push_back(IAC);
  out.push_back(verb);
  out.push_back(option);
}

void append_command(Bytes& out, uint8_t command) {
  out.push_back(IAC);
  out.push_back(command);
}

void append_com_port(Bytes& out, uint8_t sub_option, const uint8_t* value, size_t n,
                     bool server) {
  out.push_back(IAC);
  out.push_back(SB);
  out.push_back(kOptComPort);
  // A server's answer to SET-BAUDRATE (1) goes out as 101, or 0x65 on the wire.
  out.push_back(static_cast<uint8_t>(server ? sub_option + kServerOffset : sub_option));
  // The value alone is escaped; the IAC bytes of the frame must stay single to act as commands.
  append_data(out, value, n);
  out.push_back(IAC);
  out.push_back(SE);
}

void append_com_port_byte(Bytes& out, uint8_t sub_option, uint8_t value, bool server) {
  append_com_port(out, sub_option, &value, 1, server);
}

void append_baudrate(Bytes& out, uint32_t baud, bool server) {
  // Most significant octet first: 4800 is 0x12C0 and becomes 00 00 12 C0.
  const uint8_t v[4] = {static_cast<uint8_t>(baud >> 24), static_cast<uint8_t>(baud >> 16),
                        static_cast<uint8_t>(baud >> 8), static_cast<uint8_t>(baud)};
  append_com_port(out, kSetBaudrate, v, 4, server);
}

uint32_t ComPortMessage::baudrate() const {
  if (value.size() < 4) return 0;
  // Each octet is widened before the shift, since a uint8_t would be promoted to int and 0x80 or
  // more shifted by 24 would not fit.
  return (uint32_t{value[0]} << 24) | (uint32_t{value[1]} << 16) | (uint32_t{value[2]} << 8) |
         uint32_t{value[3]};
}

bool Event::com_port(ComPortMessage& out) const {
  // On false, out is left untouched. An empty value has no code byte to read.
  if (kind != kSubnegotiation || option != kOptComPort || value.empty()) return false;
  const uint8_t code = value[0];
  out.from_server = code >= kServerOffset;
  out.sub_option = static_cast<uint8_t>(out.from_server ? code - kServerOffset : code);
  out.value.assign(value.begin() + 1, value.end());
  return true;
}

// A state machine that takes one byte per step. A sequence cut off by the end of the input stays
// in state_, verb_ and sb_ until the next call, so one Decoder must serve one stream. Both outputs
// are appended to, not cleared.
void Decoder::feed(const uint8_t* in, size_t n, Bytes& data, std::vector<Event>& events) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = in[i];
    switch (state_) {
      case kData:
        if (b == IAC) {
          state_ = kIac;
        } else {
          data.push_back(b);
        }
        break;
      case kIac:
        if (b == IAC) {
          data.push_back(IAC);
          state_ = kData;
        } else if (b == WILL || b == WONT || b == DO || b == DONT) {
          verb_ = b;
          state_ = kVerb;
        } else if (b == SB) {
          state_ = kSbOption;
        } else {
          Event e;
          e.kind = Event::kCommand;
          e.verb = b;
          events.push_back(std::move(e));
          state_ = kData;
        }
        break;
      case kVerb: {
        Event e;
        e.kind = Event::kNegotiation;
        e.verb = verb_;
        e.option = b;
        events.push_back(std::move(e));
        state_ = kData;
        break;
      }
      case kSbOption:
        sb_ = Event{};
        sb_.kind = Event::kSubnegotiation;
        sb_.option = b;
        state_ = kSb;
        break;
      case kSb:
        if (b == IAC) {
          state_ = kSbIac;
        } else if (sb_.value.size() < kMaxSubnegotiation) {
          // Past the limit, bytes are still consumed so that the closing IAC SE is found and the
          // excess does not turn up as data.
          sb_.value.push_back(b);
        }
        break;
      case kSbIac:
        if (b == IAC) {
          if (sb_.value.size() < kMaxSubnegotiation) sb_.value.push_back(IAC);
          state_ = kSb;
        } else if (b == SE) {
          events.push_back(std::move(sb_));
          sb_ = Event{};
          state_ = kData;
        } else {
          // A malformed subnegotiation (IAC followed by anything but IAC or SE): deliver
          // what came and treat the byte as the start of a new command.
          events.push_back(std::move(sb_));
          sb_ = Event{};
          state_ = kIac;
          // Steps back so that the loop reads the same byte again in state kIac: FF FA 2C 05 FF FB
          // 00 yields the subnegotiation and then WILL 0. At i = 0 the unsigned index wraps and
          // the loop's increment brings it back to 0.
          --i;
        }
        break;
    }
  }
}

void Options::request_local(uint8_t option, Bytes& out) {
  Side& s = local_[option];
  // The request does not imply consent: without accept_local() for the same option, received()
  // answers the peer's DO with WONT. A request already waiting is not sent twice.
  if (s.enabled || s.pending) return;
  s.pending = true;
  append_negotiation(out, WILL, option);
}

void Options::request_remote(uint8_t option, Bytes& out) {
  Side& s = remote_[option];
  if (s.enabled || s.pending) return;
  s.pending = true;
  append_negotiation(out, DO, option);
}

void Options::received(uint8_t verb, uint8_t option, Bytes& out) {
  // WILL and WONT speak of the peer's own side and are answered with DO or DONT; DO and DONT speak
  // of ours and are answered with WILL or WONT.
  const bool peer_side = verb == WILL || verb == WONT;
  const bool on = verb == WILL || verb == DO;
  Side& s = peer_side ? remote_[option] : local_[option];
  const uint8_t yes = peer_side ? DO : WILL;
  const uint8_t no = peer_side ? DONT : WONT;
  // Read before it is cleared, because it decides below whether an agreement needs an answer.
  const bool was_pending = s.pending;
  s.pending = false;
  if (on) {
    if (s.enabled) return;
    if (s.accept) {
      s.enabled = true;
      // When we asked first, the peer's agreement is itself the answer, and replying again would
      // be redundant. The same holds when both ends ask at once and their requests cross.
      if (!was_pending) append_negotiation(out, yes, option);
    } else {
      append_negotiation(out, no, option);
    }
  } else {
    if (!s.enabled) return;  // a refusal of our request, or nothing changed
    s.enabled = false;
    append_negotiation(out, no, option);
  }
}

bool Options::pending() const {
  for (const Side& s : local_)
    if (s.pending) return true;
  for (const Side& s : remote_)
    if (s.pending) return true;
  return false;
}

}  // namespace plat::rfc2217
