// velkdut's RFC 2217 session over the DUT model, byte for byte, without a socket.
#include "dutsim/server_session.h"

#include <gtest/gtest.h>

#include "dutsim/dut_test_rig.h"

namespace dutsim {
namespace {

namespace rfc = plat::rfc2217;

// The client's end: what it sends, and what it made of the server's bytes.
struct Client {
  // The log callback holds this, so a Client must stay where it was built: a copy or move would
  // keep writing to the old object.
  explicit Client(const Profile& p = Profile())
      : dut(p, 0), session(dut, 0, [this](int64_t, const std::string& s) { log.push_back(s); }) {
    rfc::Bytes out;
    session.start(out);
    take(out);
  }

  // Splits the server's bytes with one decoder kept for the whole conversation. Plain data piles
  // up in data, protocol events in their own lists, so the order between the two is not kept.
  void take(const rfc::Bytes& out) {
    rfc::Bytes d;
    std::vector<rfc::Event> ev;
    decoder.feed(out.data(), out.size(), d, ev);
    data.append(d.begin(), d.end());
    for (const rfc::Event& e : ev) {
      rfc::ComPortMessage m;
      if (e.kind == rfc::Event::kNegotiation) negotiations.emplace_back(e.verb, e.option);
      if (e.kind == rfc::Event::kSubnegotiation && e.com_port(m)) messages.push_back(m);
    }
  }
  void send(const rfc::Bytes& b, int64_t at) {
    rfc::Bytes out;
    session.from_client(b.data(), b.size(), at, out);
    take(out);
  }
  void control(uint8_t v, int64_t at) {
    rfc::Bytes b;
    rfc::append_com_port_byte(b, rfc::kSetControl, v);
    send(b, at);
  }
  // Sends s as in-band data, with the CR LF that ends a command line added here.
  void line(const std::string& s, int64_t at) {
    rfc::Bytes b;
    const std::string t = s + "\r\n";
    rfc::append_data(b, reinterpret_cast<const uint8_t*>(t.data()), t.size());
    send(b, at);
  }
  void tick(int64_t at) {
    rfc::Bytes out;
    session.tick(at, out);
    take(out);
  }
  // The value of the last server message of this sub-option (-1 if none came).
  int last(uint8_t sub) const {
    // Searches from the newest back, so an earlier answer to the same sub-option cannot satisfy a
    // later check. The baud rate is the one value read wider than a byte.
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
      if (it->sub_option == sub) return sub == rfc::kSetBaudrate ? it->baudrate() : it->byte();
    return -1;
  }

  // Must be declared before session, which keeps a reference to it: members are built in this
  // order and destroyed in reverse.
  Dut dut;
  ServerSession session;
  rfc::Decoder decoder;
  std::string data;
  std::vector<std::pair<uint8_t, uint8_t>> negotiations;
  std::vector<rfc::ComPortMessage> messages;
  std::vector<std::string> log;
};

TEST(ServerSession, NegotiatesAndReportsTheModemLines) {
  Client c;
  const std::vector<std::pair<uint8_t, uint8_t>> opening = {{rfc::WILL, rfc::kOptBinary},
                                                            {rfc::DO, rfc::kOptBinary},
                                                            {rfc::WILL, rfc::kOptSga},
                                                            {rfc::DO, rfc::kOptComPort}};
  EXPECT_EQ(c.negotiations, opening);
  rfc::Bytes b;
  rfc::append_negotiation(b, rfc::WILL, rfc::kOptComPort);
  rfc::append_negotiation(b, rfc::DO, rfc::kOptEcho);
  c.send(b, 0);
  // An option the server does not offer is turned down: DO ECHO gets WONT ECHO.
  EXPECT_EQ(c.negotiations.back(), std::make_pair(rfc::WONT, rfc::kOptEcho));
  EXPECT_EQ(c.last(rfc::kNotifyModemstate), rfc::kModemCd | rfc::kModemDsr | rfc::kModemCts);

  struct Ack {
    uint8_t sub;
    uint8_t value;
    int answer;
  };
  // The answer is the value in force, not an echo of the request: asking for 7 data bits gets 8.
  // Control values 0, 4 and 10 are RFC 2217 queries, answered with the current state as 3, 6 and
  // 11.
  const Ack acks[] = {{rfc::kSetDatasize, 7, 8},      {rfc::kSetParity, 3, 1},
                      {rfc::kSetStopsize, 2, 1},      {rfc::kSetControl, 3, 3},
                      {rfc::kSetControl, 0, 3},       {rfc::kSetControl, 10, 11},
                      {rfc::kSetControl, 4, 6},       {rfc::kSetModemstateMask, 0x11, 0x11},
                      {rfc::kSetLinestateMask, 2, 2}, {rfc::kPurgeData, 3, 3}};
  for (const Ack& a : acks) {
    rfc::Bytes m;
    rfc::append_com_port_byte(m, a.sub, a.value);
    c.send(m, 0);
    EXPECT_EQ(c.last(a.sub), a.answer) << int(a.sub) << " " << int(a.value);
  }
  rfc::Bytes m;
  rfc::append_baudrate(m, 9600);
  c.send(m, 0);
  // 9600 is asked for, but the line stays at 4800 and the answer says so.
  EXPECT_EQ(c.last(rfc::kSetBaudrate), 4800);
}

TEST(ServerSession, BreakFromSetControlClearsTheDevice) {
  // The two lengths lie on either side of the shortest BREAK the unit accepts: 19 ms does nothing,
  // 30 ms clears it.
  const std::pair<int, const char*> cases[] = {{19, ""}, {30, "DCL\r\n"}};
  for (const auto& [ms, out] : cases) {
    Client c;
    c.control(rfc::kBreakOn, 1000);
    // A query in mid-BREAK must only report the state. The logged length below still counts from
    // 1000, not 1001.
    c.control(rfc::kBreakRequest, 1001);
    EXPECT_EQ(c.last(rfc::kSetControl), rfc::kBreakOn);
    c.control(rfc::kBreakOff, 1000 + ms);
    c.tick(1200);
    EXPECT_EQ(c.data, out) << ms;
    EXPECT_EQ(c.log.back(), "BREAK " + std::to_string(ms) + " ms");
  }
}

TEST(ServerSession, KeepsDataAndBreakInTheOrderTheyCame) {
  Client c(unpaced());
  c.control(rfc::kBreakOn, 0);
  rfc::Bytes b;
  rfc::append_com_port_byte(b, rfc::kSetControl, rfc::kBreakOff);
  const std::string q = "STBYTE?\r\n";
  rfc::append_data(b, reinterpret_cast<const uint8_t*>(q.data()), q.size());
  rfc::append_com_port_byte(b, rfc::kSetControl, rfc::kBreakOn);
  c.send(b, 5);  // OFF, a command line, ON again: the line falls between the two BREAKs
  // The first BREAK lasted 5 ms (0 to 5), too short to clear the unit. This one lasts 35 ms (5 to
  // 40), so a single DCL comes after the status reply.
  c.control(rfc::kBreakOff, 40);
  c.tick(100);
  EXPECT_EQ(c.data, "STBYTE 0\r\nDCL\r\n");
}

TEST(ServerSession, RtsOffHoldsTheUnitsOutput) {
  Client c;
  c.control(rfc::kRtsOff, 0);
  EXPECT_EQ(c.last(rfc::kSetControl), rfc::kRtsOff);
  c.line("calstatus?", 0);
  c.tick(2000);
  EXPECT_EQ(c.data, "");
  // A reply is waiting, but no passing of time can release it, only RTS from the client, so the
  // caller need not wake up for it.
  EXPECT_EQ(c.session.next_wake_ms(2000), kNeverMs);
  c.control(rfc::kRtsOn, 2000);
  c.tick(2100);
  EXPECT_EQ(c.data, "CALSTATUS NORMAL\r\n");
  // The command line shows up here because no tap is set.
  const std::vector<std::string> log = {"RTS off", "calstatus?", "RTS on"};
  EXPECT_EQ(c.log, log);
}

TEST(ServerSession, CommandLinesInitAndSrqOverTheWire) {
  Profile p = unpaced();
  p.init_ms = 100;
  Client c(p);
  c.line("init", 0);
  EXPECT_EQ(c.session.next_wake_ms(0), 100);
  c.tick(100);
  // The service request announcement has no CR LF, so the EVENT reply below continues on the same
  // line.
  EXPECT_EQ(c.data, " STBYTE 66 ");
  c.line("EVENT?", 100);
  c.tick(110);
  EXPECT_EQ(c.data, " STBYTE 66 EVENT 462\r\n");
}

TEST(ServerSession, DoublesIacInDataAndTellsCtsAndOverruns) {
  Profile p = unpaced();
  std::string err;
  ASSERT_TRUE(parse_profile("garbage = all\noverrun = 2\ncts_off = 500 700\n", &p, &err));
  Client c(p);
  // Line state notices are masked out at first (the session's mask starts at 0), so without this
  // the overrun would go unreported.
  rfc::Bytes mask;
  rfc::append_com_port_byte(mask, rfc::kSetLinestateMask, rfc::kLineOverrun);
  c.send(mask, 0);
  c.line("STBYTE?", 0);
  c.tick(50);
  // The explicit length is needed because the text starts with a NUL: 5 garbage bytes, 8 of reply
  // and CR LF make 15.
  EXPECT_EQ(c.data, std::string("\0\xff\x1b~#STBYTE 0\r\n", 15));  // 0xFF crossed as IAC IAC
  EXPECT_EQ(c.last(rfc::kNotifyLinestate), -1);
  c.line("STBYTE?", 50);
  c.tick(100);
  EXPECT_EQ(c.last(rfc::kNotifyLinestate), rfc::kLineOverrun);

  // With no output pending, the next thing due is the start of the CTS gap, 500 to 700.
  EXPECT_EQ(c.session.next_wake_ms(100), 500);
  c.tick(500);
  // The delta bit marks a change of CTS in either direction; the CTS bit itself tells which,
  // absent at 500 and back at 700.
  EXPECT_EQ(c.last(rfc::kNotifyModemstate), rfc::kModemCd | rfc::kModemDsr | rfc::kModemDeltaCts);
  c.tick(700);
  EXPECT_EQ(c.last(rfc::kNotifyModemstate),
            rfc::kModemCd | rfc::kModemDsr | rfc::kModemCts | rfc::kModemDeltaCts);
}

// With a tap (velkdut -v) the bytes are heard as they cross the socket, and the intake
// hears when the paced unit has taken each line in: its last character's time on the 4800-baud
// line (100 ticks of 1/48000 s a character, CR and LF included), after the last piece of
// it came. Each case: the line's pieces (text, ms they cross the socket).
TEST(ServerSession, WithATapTheLogStampsEachLineWhenTheUnitHasTakenItIn) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int64_t>> pieces;
    int64_t taken_ms;  // the LF's tick in whole ms
  };
  const std::string wide(300, 'x');  // more than velkdut's 256 bytes of held input
  const std::vector<Case> cases = {
      {"short line at once", {{"STBYTE?\r\n", 7}}, 7 + 9 * 100 / 48},
      {"a line longer than the room for held input", {{wide + "\r\n", 0}}, 302 * 100 / 48},
      {"the rest after the unit had taken the first part",
       {{"srq", 0}, {"mask?\r\n", 1000}}, 1000 + 7 * 100 / 48},
      {"the rest while the first part is still being taken in",
       {{wide.substr(0, 200), 0}, {wide.substr(200) + "\r\n", 100}}, 302 * 100 / 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dut dut(Profile(), 0);
    std::vector<std::pair<int64_t, std::string>> log;
    std::vector<std::string> said;
    ServerSession session(dut, 0, [&](int64_t, const std::string& s) { said.push_back(s); });
    std::vector<int64_t> tapped;
    session.set_tap([&](int64_t ms, bool from_station, const uint8_t*, size_t) {
      if (from_station) tapped.push_back(ms);
    });
    session.set_intake([&](int64_t ms, const std::string& s) { log.emplace_back(ms, s); });
    rfc::Bytes out;
    size_t chars = 0;
    for (const auto& [text, at] : c.pieces) {
      rfc::Bytes b;
      rfc::append_data(b, reinterpret_cast<const uint8_t*>(text.data()), text.size());
      session.from_client(b.data(), b.size(), at, out);
      chars += text.size();
    }
    EXPECT_EQ(tapped.size(), chars);
    EXPECT_EQ(tapped.back(), c.pieces.back().second);  // heard when it crossed the socket
    // Nothing logged before the unit has the line's last character; once it has, the
    // stamp is that character's time.
    session.tick(c.taken_ms - 1, out);
    EXPECT_TRUE(log.empty());
    session.tick(c.taken_ms + 1, out);
    const size_t length = chars - 2;
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].first, c.taken_ms);
    EXPECT_EQ(log[0].second, "line taken in (" + std::to_string(length) + " characters)");
    EXPECT_TRUE(said.empty());  // the line is in the tapped data, not in the log
  }
}

}  // namespace
}  // namespace dutsim
