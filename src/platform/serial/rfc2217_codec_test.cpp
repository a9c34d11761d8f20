// Tests of the Telnet / COM-PORT-OPTION codec: wire bytes both ways and negotiation.
#include "platform/serial/rfc2217_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace plat::rfc2217 {
namespace {

// Turns text such as "ff fa 2c" into bytes. Each byte must be written with two digits, since two
// characters are taken at a time; an empty text gives no bytes, which the tables use for "nothing
// sent".
Bytes hex(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i + 1 < text.size() + 1;) {
    while (i < text.size() && text[i] == ' ') ++i;
    // Reached when the text ends in spaces: the skip above has then run to the end and there is no
    // digit pair left.
    if (i >= text.size()) break;
    out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

// One row of the encoder table. make is a plain function pointer, so the lambdas in the table
// cannot capture anything and each builds its own buffer.
struct EncodeCase {
  const char* what;
  Bytes (*make)();
  const char* wire;
};

TEST(Rfc2217Encode, WireBytes) {
  const EncodeCase cases[] = {
      {"data with IAC doubled",
       [] { Bytes o; const uint8_t d[] = {0x41, 0xFF, 0x0D}; append_data(o, d, 3); return o; },
       "41 ff ff 0d"},
      {"WILL BINARY", [] { Bytes o; append_negotiation(o, WILL, kOptBinary); return o; },
       "ff fb 00"},
      {"DO COM-PORT", [] { Bytes o; append_negotiation(o, DO, kOptComPort); return o; },
       "ff fd 2c"},
      {"IAC BRK", [] { Bytes o; append_command(o, BRK); return o; }, "ff f3"},
      {"SET-BAUDRATE 4800", [] { Bytes o; append_baudrate(o, 4800); return o; },
       "ff fa 2c 01 00 00 12 c0 ff f0"},
      {"server ack of 4800", [] { Bytes o; append_baudrate(o, 4800, true); return o; },
       "ff fa 2c 65 00 00 12 c0 ff f0"},
      {"baud octet 0xFF doubled", [] { Bytes o; append_baudrate(o, 0x0001FF00); return o; },
       "ff fa 2c 01 00 01 ff ff 00 ff f0"},
      {"DATASIZE 8", [] { Bytes o; append_com_port_byte(o, kSetDatasize, 8); return o; },
       "ff fa 2c 02 08 ff f0"},
      {"PARITY NONE",
       [] { Bytes o; append_com_port_byte(o, kSetParity, kParityNone); return o; },
       "ff fa 2c 03 01 ff f0"},
      {"STOPSIZE 1", [] { Bytes o; append_com_port_byte(o, kSetStopsize, kStop1); return o; },
       "ff fa 2c 04 01 ff f0"},
      {"hardware flow",
       [] { Bytes o; append_com_port_byte(o, kSetControl, kFlowHardware); return o; },
       "ff fa 2c 05 03 ff f0"},
      {"BREAK ON", [] { Bytes o; append_com_port_byte(o, kSetControl, kBreakOn); return o; },
       "ff fa 2c 05 05 ff f0"},
      {"BREAK OFF", [] { Bytes o; append_com_port_byte(o, kSetControl, kBreakOff); return o; },
       "ff fa 2c 05 06 ff f0"},
      {"RTS ON", [] { Bytes o; append_com_port_byte(o, kSetControl, kRtsOn); return o; },
       "ff fa 2c 05 0b ff f0"},
      {"RTS OFF", [] { Bytes o; append_com_port_byte(o, kSetControl, kRtsOff); return o; },
       "ff fa 2c 05 0c ff f0"},
      {"server NOTIFY-MODEMSTATE CTS",
       [] {
         Bytes o;
         // The two bits combine to 0x11, and the server offset turns code 7 into 107, which is the
         // 6b in the expected bytes.
         append_com_port_byte(o, kNotifyModemstate, kModemCts | kModemDeltaCts, true);
         return o;
       },
       "ff fa 2c 6b 11 ff f0"},
      {"MODEMSTATE-MASK 0xFF doubled",
       [] { Bytes o; append_com_port_byte(o, kSetModemstateMask, 0xFF); return o; },
       "ff fa 2c 0b ff ff ff f0"},
  };
  for (const EncodeCase& c : cases) EXPECT_EQ(c.make(), hex(c.wire)) << c.what;
}

// One row of the decoder table: the wire bytes, the data expected from them, and the events in the
// notation of describe().
struct DecodeCase {
  const char* what;
  const char* wire;
  const char* data;
  const char* events;  // one letter each: N verb option, S option value.., C command
};

// Writes events as text so that a whole list can be compared, and printed on failure, as one
// string. Events are joined with "|"; a subnegotiation with option 2c and value 6b 10 becomes
// "S2c.6b.10".
std::string describe(const std::vector<Event>& events) {
  std::string out;
  // The longest piece written in one go is the negotiation, five characters and the terminator;
  // subnegotiation values are added byte by byte, so their length does not matter here.
  char buf[16];
  for (const Event& e : events) {
    if (!out.empty()) out += "|";
    if (e.kind == Event::kNegotiation) {
      snprintf(buf, sizeof buf, "N%02x%02x", e.verb, e.option);
      out += buf;
    } else if (e.kind == Event::kCommand) {
      snprintf(buf, sizeof buf, "C%02x", e.verb);
      out += buf;
    } else {
      snprintf(buf, sizeof buf, "S%02x", e.option);
      out += buf;
      for (uint8_t b : e.value) {
        snprintf(buf, sizeof buf, ".%02x", b);
        out += buf;
      }
    }
  }
  return out;
}

TEST(Rfc2217Decode, SplitAnywhere) {
  const DecodeCase cases[] = {
      {"plain data", "41 42 0d 0a", "41 42 0d 0a", ""},
      {"doubled IAC is one data byte", "50 ff ff 51", "50 ff 51", ""},
      {"negotiations between data", "41 ff fb 00 42 ff fd 2c", "41 42", "Nfb00|Nfd2c"},
      {"NOTIFY-MODEMSTATE", "ff fa 2c 6b 10 ff f0 43", "43", "S2c.6b.10"},
      {"IAC IAC inside SB is one 0xFF and not the end", "ff fa 2c 0b ff ff ff f0 44", "44",
       "S2c.0b.ff"},
      {"IAC SE after a doubled IAC", "ff fa 2c 01 ff ff ff f0", "", "S2c.01.ff"},
      {"commands", "ff f3 ff f1 45", "45", "Cf3|Cf1"},
      {"malformed SB ends at the next command", "ff fa 2c 05 ff fb 00 46", "46",
       "S2c.05|Nfb00"},
  };
  for (const DecodeCase& c : cases) {
    const Bytes wire = hex(c.wire);
    // Cuts the input at each possible place, including before the first byte and after the last,
    // where one of the two calls gets nothing. The result must not depend on the cut, which
    // exercises the state kept between calls.
    for (size_t split = 0; split <= wire.size(); ++split) {
      // A new decoder for each split, so no state is carried over from the previous one.
      Decoder d;
      Bytes data;
      std::vector<Event> events;
      d.feed(wire.data(), split, data, events);
      d.feed(wire.data() + split, wire.size() - split, data, events);
      EXPECT_EQ(data, hex(c.data)) << c.what << " split " << split;
      EXPECT_EQ(describe(events), c.events) << c.what << " split " << split;
    }
  }
}

TEST(Rfc2217Decode, EncodedValuesRoundTrip) {
  // 0xFFFFFFFF has all four octets doubled on the wire, and 0x00FF00FF mixes doubled octets with
  // zeros; the ordinary rates need no escaping.
  for (uint32_t baud : {300u, 4800u, 115200u, 0xFFFFFFFFu, 0x00FF00FFu}) {
    for (bool server : {false, true}) {
      Bytes wire;
      append_baudrate(wire, baud, server);
      Decoder d;
      Bytes data;
      std::vector<Event> events;
      d.feed(wire.data(), wire.size(), data, events);
      // Must stop the test on failure, because events[0] is read next.
      ASSERT_EQ(events.size(), 1u);
      ComPortMessage m;
      ASSERT_TRUE(events[0].com_port(m));
      EXPECT_EQ(m.sub_option, kSetBaudrate);
      EXPECT_EQ(m.from_server, server);
      EXPECT_EQ(m.baudrate(), baud);
      // No part of the frame may leak into the data stream.
      EXPECT_TRUE(data.empty());
    }
  }
  Bytes payload;
  // Covers each byte value once. 0xFF alone is doubled, so 256 bytes become 257 on the wire and
  // must decode without an event.
  for (int i = 0; i < 256; ++i) payload.push_back(static_cast<uint8_t>(i));
  Bytes wire;
  append_data(wire, payload.data(), payload.size());
  Decoder d;
  Bytes data;
  std::vector<Event> events;
  d.feed(wire.data(), wire.size(), data, events);
  EXPECT_EQ(data, payload);
  EXPECT_TRUE(events.empty());
}

TEST(Rfc2217Decode, OverlongSubnegotiationIsCut) {
  // The frame is opened by hand and closed below. The 00 after the option already belongs to the
  // value, so 1001 value bytes arrive and the decoder keeps the 00 and 255 of the x characters.
  Bytes wire = hex("ff fa 2c 00");
  wire.insert(wire.end(), 1000, 'x');
  const Bytes tail = hex("ff f0 41");
  wire.insert(wire.end(), tail.begin(), tail.end());
  Decoder d;
  Bytes data;
  std::vector<Event> events;
  d.feed(wire.data(), wire.size(), data, events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].value.size(), Decoder::kMaxSubnegotiation);
  // The byte after IAC SE comes out as data, which shows that the decoder found the end of the
  // frame while it was dropping the excess.
  EXPECT_EQ(data, hex("41"));
}

// Feeds every byte one end sends to the other until both are quiet; returns the rounds.
int converge(Options& a, Options& b, Bytes a_out, Bytes b_out) {
  int rounds = 0;
  Decoder da, db;
  // The limit of 20 ends the loop if the two ends keep answering each other; the caller then sees
  // a count that is too high instead of a test that hangs.
  while ((!a_out.empty() || !b_out.empty()) && rounds < 20) {
    ++rounds;
    Bytes data;
    std::vector<Event> ev;
    // The answers are collected and delivered in the next round, so messages of both ends cross as
    // they can on a real connection.
    Bytes next_a, next_b;
    db.feed(a_out.data(), a_out.size(), data, ev);
    // Events are passed on without looking at their kind, so the inputs must hold negotiations and
    // nothing else.
    for (const Event& e : ev) b.received(e.verb, e.option, next_b);
    // feed() appends, so without this the events meant for b would also be handed to a.
    ev.clear();
    da.feed(b_out.data(), b_out.size(), data, ev);
    for (const Event& e : ev) a.received(e.verb, e.option, next_a);
    a_out = next_a;
    b_out = next_b;
  }
  return rounds;
}

TEST(Rfc2217Options, ClientAndServerAgreeWithoutLooping) {
  Options client, server;
  for (uint8_t o : {kOptBinary, kOptSga, kOptComPort}) client.accept_local(o);
  // ECHO is left out, so the server's offer of it further down is refused.
  for (uint8_t o : {kOptBinary, kOptSga}) client.accept_remote(o);
  for (uint8_t o : {kOptBinary, kOptSga}) server.accept_local(o);
  for (uint8_t o : {kOptBinary, kOptSga, kOptComPort}) server.accept_remote(o);
  Bytes c_out, s_out;
  client.request_local(kOptBinary, c_out);
  client.request_remote(kOptBinary, c_out);
  client.request_local(kOptComPort, c_out);
  client.request_remote(kOptSga, c_out);
  server.request_local(kOptBinary, s_out);
  server.request_remote(kOptBinary, s_out);
  // the server also offers ECHO, which the client refuses
  server.accept_local(kOptEcho);
  server.request_local(kOptEcho, s_out);
  // Two rounds suffice. In the first, the BINARY requests cross and settle each other, the server
  // answers COM-PORT with DO and SGA with WILL, and the client answers ECHO with DONT. In the
  // second, these answers match waiting requests and produce nothing more.
  EXPECT_LT(converge(client, server, c_out, s_out), 5);
  EXPECT_TRUE(client.local_enabled(kOptBinary));
  EXPECT_TRUE(client.remote_enabled(kOptBinary));
  EXPECT_TRUE(server.local_enabled(kOptBinary));
  EXPECT_TRUE(server.remote_enabled(kOptBinary));
  EXPECT_TRUE(client.local_enabled(kOptComPort));
  EXPECT_TRUE(server.remote_enabled(kOptComPort));
  EXPECT_TRUE(server.local_enabled(kOptSga));
  EXPECT_FALSE(client.remote_enabled(kOptEcho));
  // The server was willing to echo, but the client's DONT leaves the option off.
  EXPECT_FALSE(server.local_enabled(kOptEcho));
  EXPECT_FALSE(client.pending());
  EXPECT_FALSE(server.pending());
}

// One row of the answer table: the state before, the verb received, the expected reply in hex
// (empty for silence) and the state after.
struct AnswerCase {
  const char* what;
  bool accept;
  bool enabled_before;
  uint8_t verb;
  const char* answer;
  bool enabled_after;
};

TEST(Rfc2217Options, AnswersOnlyChanges) {
  const AnswerCase cases[] = {
      {"WILL accepted", true, false, WILL, "ff fd 2c", true},
      {"WILL refused", false, false, WILL, "ff fe 2c", false},
      {"WILL again is quiet", true, true, WILL, "", true},
      {"WONT while off is quiet", true, false, WONT, "", false},
      {"WONT while on is acknowledged", true, true, WONT, "ff fe 2c", false},
      {"DO accepted", true, false, DO, "ff fb 2c", true},
      {"DO refused", false, false, DO, "ff fc 2c", false},
      {"DONT while on", true, true, DONT, "ff fc 2c", false},
  };
  for (const AnswerCase& c : cases) {
    Options o;
    // WILL and WONT concern the peer's side of the option, DO and DONT the local side; this
    // selects which consent is given and which state is checked.
    const bool peer = c.verb == WILL || c.verb == WONT;
    if (c.accept) peer ? o.accept_remote(kOptComPort) : o.accept_local(kOptComPort);
    // There is no setter for the enabled state, so it is reached by playing the peer's WILL or DO
    // first. This works only with accept set, as it is in each row that asks for it; the reply is
    // thrown away.
    if (c.enabled_before) {
      Bytes ignore;
      o.received(peer ? WILL : DO, kOptComPort, ignore);
    }
    Bytes out;
    o.received(c.verb, kOptComPort, out);
    EXPECT_EQ(out, hex(c.answer)) << c.what;
    EXPECT_EQ(peer ? o.remote_enabled(kOptComPort) : o.local_enabled(kOptComPort),
              c.enabled_after)
        << c.what;
  }
}

TEST(Rfc2217Options, RefusalOfOurRequestIsNotAnswered) {
  Options o;
  o.accept_local(kOptComPort);
  Bytes out;
  o.request_local(kOptComPort, out);
  EXPECT_EQ(out, hex("ff fb 2c"));
  EXPECT_TRUE(o.pending());
  // Emptied so that the check below sees just the reaction to DONT and not the request itself.
  out.clear();
  // The option was not on yet, so DONT changes nothing: the waiting request is dropped and no WONT
  // is sent back.
  o.received(DONT, kOptComPort, out);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(o.local_enabled(kOptComPort));
  EXPECT_FALSE(o.pending());
}

}  // namespace
}  // namespace plat::rfc2217
