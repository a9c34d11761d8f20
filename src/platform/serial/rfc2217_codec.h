// Telnet with the COM-PORT-OPTION (RFC 2217): the byte-level encoder and a streaming
// decoder, plus the option negotiation state. Pure code with no I/O, shared by the
// station's network serial client and the simulated DUT's server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat::rfc2217 {

inline constexpr uint8_t IAC = 255;
inline constexpr uint8_t DONT = 254;
inline constexpr uint8_t DO = 253;
inline constexpr uint8_t WONT = 252;
inline constexpr uint8_t WILL = 251;
inline constexpr uint8_t SB = 250;
inline constexpr uint8_t GA = 249;
inline constexpr uint8_t BRK = 243;
inline constexpr uint8_t NOP = 241;
inline constexpr uint8_t SE = 240;

inline constexpr uint8_t kOptBinary = 0;
inline constexpr uint8_t kOptEcho = 1;
inline constexpr uint8_t kOptSga = 3;
inline constexpr uint8_t kOptComPort = 44;

// COM-PORT sub-options as the client sends them; the server answers with code + 100.
enum SubOption : uint8_t {
  kSignature = 0,
  kSetBaudrate = 1,
  kSetDatasize = 2,
  kSetParity = 3,
  kSetStopsize = 4,
  kSetControl = 5,
  kNotifyLinestate = 6,
  kNotifyModemstate = 7,
  kFlowcontrolSuspend = 8,
  kFlowcontrolResume = 9,
  kSetLinestateMask = 10,
  kSetModemstateMask = 11,
  kPurgeData = 12,
};
inline constexpr uint8_t kServerOffset = 100;

enum Parity : uint8_t { kParityRequest = 0, kParityNone = 1, kParityOdd = 2, kParityEven = 3 };
enum Stopsize : uint8_t { kStopRequest = 0, kStop1 = 1, kStop2 = 2, kStop15 = 3 };

// SET-CONTROL values.
enum Control : uint8_t {
  kFlowRequest = 0,
  kFlowNone = 1,
  kFlowXonXoff = 2,
  kFlowHardware = 3,
  kBreakRequest = 4,
  kBreakOn = 5,
  kBreakOff = 6,
  kDtrRequest = 7,
  kDtrOn = 8,
  kDtrOff = 9,
  kRtsRequest = 10,
  kRtsOn = 11,
  kRtsOff = 12,
  kInFlowRequest = 13,
  kInFlowNone = 14,
  kInFlowXonXoff = 15,
  kInFlowHardware = 16,
};

// NOTIFY-MODEMSTATE and NOTIFY-LINESTATE bits.
inline constexpr uint8_t kModemCd = 0x80;
inline constexpr uint8_t kModemRi = 0x40;
inline constexpr uint8_t kModemDsr = 0x20;
inline constexpr uint8_t kModemCts = 0x10;
inline constexpr uint8_t kModemDeltaCts = 0x01;
inline constexpr uint8_t kLineOverrun = 0x02;
inline constexpr uint8_t kLineBreak = 0x10;

using Bytes = std::vector<uint8_t>;

// Data bytes with every 0xFF doubled.
void append_data(Bytes& out, const uint8_t* data, size_t n);
// IAC verb option, e.g. IAC WILL BINARY.
void append_negotiation(Bytes& out, uint8_t verb, uint8_t option);
// IAC command, e.g. IAC BRK.
void append_command(Bytes& out, uint8_t command);
// IAC SB COM-PORT-OPTION code value... IAC SE with 0xFF doubled in the value. A server
// passes server = true to send code + 100.
void append_com_port(Bytes& out, uint8_t sub_option, const uint8_t* value, size_t n,
                     bool server = false);
void append_com_port_byte(Bytes& out, uint8_t sub_option, uint8_t value, bool server = false);
void append_baudrate(Bytes& out, uint32_t baud, bool server = false);

// A COM-PORT message with the server offset removed (from_server tells which it was).
struct ComPortMessage {
  uint8_t sub_option = 0;
  bool from_server = false;
  Bytes value;
  uint8_t byte() const { return value.empty() ? 0 : value[0]; }
  // The four value octets in network order (0 when the value is short).
  uint32_t baudrate() const;
};

// What the decoder found besides data.
struct Event {
  enum Kind { kNegotiation, kSubnegotiation, kCommand } kind = kCommand;
  uint8_t verb = 0;    // kNegotiation: WILL/WONT/DO/DONT; kCommand: the command byte
  uint8_t option = 0;  // kNegotiation, kSubnegotiation
  Bytes value;         // kSubnegotiation: the bytes between the option and IAC SE, unescaped
  // For a COM-PORT subnegotiation: the message; false otherwise.
  bool com_port(ComPortMessage& out) const;
};

// Streaming decoder: bytes in, data bytes and events out, in order of arrival. Keeps its
// state across calls, so a sequence may be split anywhere.
class Decoder {
 public:
  // Appends data to data and everything else to events. A subnegotiation longer than
  // kMaxSubnegotiation is cut (the excess is dropped; the event still comes).
  void feed(const uint8_t* in, size_t n, Bytes& data, std::vector<Event>& events);
  static constexpr size_t kMaxSubnegotiation = 256;

 private:
  enum State { kData, kIac, kVerb, kSbOption, kSb, kSbIac } state_ = kData;
  uint8_t verb_ = 0;
  Event sb_;
};

// Option negotiation that answers only changes of state, so two ends never loop.
class Options {
 public:
  // Which options this end agrees to enable on its own side (answers DO with WILL) and on
  // the peer's side (answers WILL with DO).
  void accept_local(uint8_t option) { local_[option].accept = true; }
  void accept_remote(uint8_t option) { remote_[option].accept = true; }
  // Asks to enable (IAC WILL / IAC DO); appends the request to out unless already on.
  void request_local(uint8_t option, Bytes& out);
  void request_remote(uint8_t option, Bytes& out);
  // Handles a received WILL/WONT/DO/DONT; appends any answer to out.
  void received(uint8_t verb, uint8_t option, Bytes& out);
  bool local_enabled(uint8_t option) const { return local_[option].enabled; }
  bool remote_enabled(uint8_t option) const { return remote_[option].enabled; }
  // True while a request of ours waits for its answer.
  bool pending() const;

 private:
  struct Side {
    bool accept = false;
    bool enabled = false;
    bool pending = false;
  };
  Side local_[256];
  Side remote_[256];
};

}  // namespace plat::rfc2217
