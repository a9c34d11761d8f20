// The DUT model: commands and replies, service requests, BREAK, pacing and RTS.
#include "dutsim/dut.h"

#include <gtest/gtest.h>

#include "dutsim/dut_test_rig.h"

namespace dutsim {
namespace {

// Drives the simulated unit through a Rig, whose clock moves only when a test runs it on, and
// compares the exact bytes that come back. Each test builds a Rig of its own; within it mask,
// constants and queued events carry over from one line to the next, so the order of the lines is
// part of the test. Most rigs are unpaced, so that replies don't wait on character times; the link
// tests use a paced Rig where the time of each character matters.
struct Exchange {
  const char* line;
  const char* reply;  // the whole output, CR LF included
};

// All lines go to the same unit in table order, so a line may set what a later one reads back. The
// failing line is printed, as the replies alone would not tell which entry failed.
void expect_exchanges(Rig& r, const std::vector<Exchange>& cases) {
  for (const Exchange& e : cases) EXPECT_EQ(r.ask(e.line), e.reply) << e.line;
}

TEST(DutCommands, AnswersEveryQueryRepeatingTheHeader) {
  Profile p = unpaced();
  // The reply for constant 137 follows from this serial: its last four digits, 4321, come back
  // until the table overwrites the constant.
  p.serial = "B054321";
  p.constants[40] = 0.125;
  Rig r(p);
  expect_exchanges(
      r, {
             {"version?main", "VERSION MAIN:\"V2.8\"\r\n"},
             {"VERSION?", "VERSION MAIN:\"V2.8\"\r\n"},
             {"calstatus?", "CALSTATUS NORMAL\r\n"},
             {"stbyte?", "STBYTE 0\r\n"},
             {"EVENT?", "EVENT 0\r\n"},
             {"srqmask?opcmpl", "SRQMASK OPCMPL:ON\r\n"},
             {"mcalconstant?136", "MCALCONSTANT 136:205\r\n"},
             {"mcalconstant?137", "MCALCONSTANT 137:4321\r\n"},
             {"MCALCONSTANT?40", "MCALCONSTANT 40:0.125\r\n"},
             {"mcalconstant 136: 201,137: 45.000000", ""},
             {"mcalconstant?136,137", "MCALCONSTANT 136:201,137:45\r\n"},
             {"mcalconstant 5:1.5,6:-2;mcalconstant?5;mcalconstant?6",
              "MCALCONSTANT 5:1.5;MCALCONSTANT 6:-2\r\n"},
             {"srqmask opcmpl:off,user:off,exwar:off,inwarn:off,idprobe:off,caldue:off", ""},
             {"srqmask?opcmpl", "SRQMASK OPCMPL:OFF\r\n"},
             {"SRQMASK OPCMPL: ON;srqmask?opcmpl", "SRQMASK OPCMPL:ON\r\n"},
             {"srqmask?",
              "SRQMASK CALDUE:OFF,EXWAR:OFF,IDPROBE:OFF,INWARN:OFF,OPCMPL:ON,USER:OFF\r\n"},
             {"longform?", "LONGFORM ON\r\n"},
             {"rs232?", "RS232 ECHO:OFF,DELAY:0,FLAGGING:HARD,SRQ:ASCII,EOL:CRLF,HARDLINE:CTS\r\n"},
             {"abstouch 1,17", ""},
             {"setacvs 16: 2047;setacvs?16", "SETACVS 16:2047\r\n"},
             {"trmain?reset", "TRMAIN RESET:RDY\r\n"},
             {"tr1d lev:0.25;tr1delay?level", "TR1DELAY LEVEL:0.25\r\n"},
             {"trm sens:high;TRMAIN?SENS", "TRMAIN SENSITIVITY:HIGH\r\n"},
             {"TRMAIN SENSITIVITY:LOW;trmain?sensitivity", "TRMAIN SENSITIVITY:LOW\r\n"},
             {"tbmain position:-2.5;tbmain ? position", "TBMAIN POSITION:-2.5\r\n"},
             {"ctmeas time;ctresult?", "CTRESULT TIME:2.5E-09\r\n"},
             {"ctm per;ctresult?", "CTRESULT PERIOD:2.0E-08\r\n"},
             {"tbd time:5e-9;tbdelay?time", "TBDELAY TIME:5E-9\r\n"},
             {"ctto upd:star;cttotal?update", "CTTOTAL UPDATE:STAR\r\n"},
             {"atodresult?", "ATODRESULT 2048\r\n"},
             {"", ""},
         });
  // The table wrote 137 as "45.000000" and read it back as "45"; this checks the stored number
  // itself, apart from how the reply prints it.
  EXPECT_DOUBLE_EQ(r.dut.calconst(137), 45.0);
}

TEST(DutCommands, ReportsBadCommandsBySrq) {
  struct Bad {
    const char* line;
    int status;
    int event;
  };
  // An unknown header, a missing or extra argument or a value that is no number gives 97 with
  // event 102. A well-formed value outside its range or list gives 98 with event 201: 448 is one
  // past the last constant, 447.
  const Bad cases[] = {
      {"bogus", 97, 102},
      {"foo-bar", 97, 102},
      {"version", 97, 102},
      {"init 5", 97, 102},
      {"abstouch 1", 97, 102},
      {"abstouch 12,3", 98, 201},
      {"mcalconstant 448:1", 98, 201},
      {"mcalconstant?-1", 98, 201},
      {"mcalconstant 3:abc", 97, 102},
      {"setacvs 1: 5000", 98, 201},
      {"srqmask opcmpl:maybe", 98, 201},
      {"srqmask colour:on", 97, 102},
      {"autocal everything", 98, 201},
      {"rs232 eol:crcr", 98, 201},
      {"stbyte?junk", 97, 102},
  };
  for (const Bad& b : cases) {
    // A fresh unit for each line, so that no event left from one case can answer for the next.
    Rig r(unpaced());
    // The announcement has a space on both sides and no CR LF, unlike the reply to STBYTE?.
    const std::string srq = " STBYTE " + std::to_string(b.status) + " ";
    EXPECT_EQ(r.ask(b.line), srq) << b.line;
    // Reading the status byte does not use it up; EVENT? does, so the same query gives 0
    // afterwards.
    EXPECT_EQ(r.ask("STBYTE?"), "STBYTE " + std::to_string(b.status) + "\r\n") << b.line;
    EXPECT_EQ(r.ask("EVENT?"), "EVENT " + std::to_string(b.event) + "\r\n") << b.line;
    EXPECT_EQ(r.ask("STBYTE?"), "STBYTE 0\r\n") << b.line;
  }
}

TEST(DutCommands, StopsALineAtItsFirstBadCommand) {
  Rig r(unpaced());
  // The commands before the bad one keep their effect and those after it are not run: 7 becomes 1,
  // while 8 stays at 0.
  EXPECT_EQ(r.ask("mcalconstant 7:1;bogus;mcalconstant 8:2"), " STBYTE 97 ");
  EXPECT_DOUBLE_EQ(r.dut.calconst(7), 1.0);
  EXPECT_DOUBLE_EQ(r.dut.calconst(8), 0.0);
  // A write with one bad pair writes none of them.
  EXPECT_EQ(r.ask("mcalconstant 9:1,999:2"), " STBYTE 98 ");
  // Pair 9:1 is good and stands before the bad 999:2, so a unit that stored pairs as it read them
  // would show 1 here.
  EXPECT_DOUBLE_EQ(r.dut.calconst(9), 0.0);
}

TEST(DutSrq, InitReportsEvent462AfterItsTime) {
  Profile p = unpaced();
  p.init_ms = 800;
  Rig r(p);
  // Turned off first, so that the ON read back below can only come from init.
  r.send("srqmask opcmpl:off");
  // The 700 here is a span from now, while run_until takes a point in time. With both lines sent
  // at 0 and init_ms at 800, nothing is due by 700 and the announcement is by 900.
  EXPECT_EQ(r.ask("init", 700), "");
  EXPECT_EQ(r.run_until(900), " STBYTE 66 ");
  // init brought the power-on mask back.
  EXPECT_EQ(r.ask("srqmask?opcmpl"), "SRQMASK OPCMPL:ON\r\n");
  EXPECT_EQ(r.ask("STBYTE?"), "STBYTE 66\r\n");
  EXPECT_EQ(r.ask("EVENT?"), "EVENT 462\r\n");
  EXPECT_EQ(r.ask("STBYTE?"), "STBYTE 0\r\n");
}

TEST(DutSrq, MaskedOperationsQueueTheirEventsWithoutAnnouncing) {
  Rig r(unpaced());
  r.ask("srqmask opcmpl:off");
  // 5000 ms outlasts the default autocal_ms of 2000, so the silence comes from the mask and not
  // from an operation still running.
  EXPECT_EQ(r.ask("autocal triggers", 5000), "");
  // The status byte stays 0 although an event is waiting; EVENT? still hands it out.
  EXPECT_EQ(r.ask("STBYTE?"), "STBYTE 0\r\n");
  EXPECT_EQ(r.ask("EVENT?"), "EVENT 460\r\n");
  r.ask("srqmask opcmpl:on");
  EXPECT_EQ(r.ask("autocal sweeps", 5000), " STBYTE 66 ");
  EXPECT_EQ(r.ask("EVENT?"), "EVENT 460\r\n");
}

TEST(DutSrq, TimedOperationsReportTheirEvents) {
  const std::pair<const char*, int> cases[] = {
      {"ctreset", 468}, {"savefactory", 486}, {"autom star", 463}, {"autocal disp_path", 460}};
  for (const auto& [cmd, event] : cases) {
    Rig r(unpaced());
    // The mask is set on the same line ahead of the command, so it is in force when the operation
    // ends. The 5000 ms leave room for the default times.
    EXPECT_EQ(r.ask(std::string("srqmask opcmpl:on;") + cmd, 5000), " STBYTE 66 ") << cmd;
    EXPECT_EQ(r.ask("EVENT?"), "EVENT " + std::to_string(event) + "\r\n") << cmd;
  }
}

TEST(DutSrq, SelfCalibrationPassesOrIsRefused) {
  struct Case {
    int64_t warmup_ms;
    bool plugin;
    int status;
    int event;
    const char* calstatus;
  };
  // Only the first unit is both warm and fitted with the plug-in. A warm-up of 3600000 ms is an
  // hour, far beyond the few seconds the rig runs before selfcal.
  const Case cases[] = {
      {0, true, 66, 461, "CALSTATUS ENHANCED\r\n"},
      {3600000, true, 98, 236, "CALSTATUS NORMAL\r\n"},
      {0, false, 98, 484, "CALSTATUS NORMAL\r\n"},
  };
  for (const Case& c : cases) {
    Profile p = unpaced();
    p.warmup_ms = c.warmup_ms;
    p.plugin = c.plugin;
    p.selfcal_ms = 3000;
    Rig r(p);
    EXPECT_EQ(r.ask("calstatus?"), "CALSTATUS NORMAL\r\n");
    const std::string srq = " STBYTE " + std::to_string(c.status) + " ";
    EXPECT_EQ(r.ask("srqmask opcmpl:on;selfcal force", 10000), srq) << c.event;
    EXPECT_EQ(r.ask("EVENT?"), "EVENT " + std::to_string(c.event) + "\r\n");
    // A refused self-calibration must leave the status it found, NORMAL.
    EXPECT_EQ(r.ask("calstatus?"), c.calstatus);
  }
}

TEST(DutSrq, EventQueryServesTheRequestingEventFirst) {
  Rig r(unpaced());
  // The counter reset ends after 300 ms by default, so event 468 is queued, unannounced, before
  // the bad command comes.
  r.ask("srqmask opcmpl:off;ctreset", 2000);
  EXPECT_EQ(r.ask("bogus"), " STBYTE 97 ");
  EXPECT_EQ(r.ask("EVENT?"), "EVENT 102\r\n");
  // Event 468 is still waiting, but it was masked and so does not show in the status byte.
  EXPECT_EQ(r.ask("STBYTE?"), "STBYTE 0\r\n");
  EXPECT_EQ(r.ask("EVENT?"), "EVENT 468\r\n");
  EXPECT_EQ(r.ask("EVENT?"), "EVENT 0\r\n");
}

TEST(DutLink, BreakOfTwentyMillisecondsClearsTheDevice) {
  // 19 and 20 ms stand on either side of the limit.
  const std::pair<int, const char*> cases[] = {{19, ""}, {20, "DCL\r\n"}, {50, "DCL\r\n"}};
  for (const auto& [ms, out] : cases) {
    Rig r;
    r.dut.set_break(true, 0);
    // The end is given ahead of the rig's clock, still at 0; the BREAK's length is the difference
    // of the two times.
    r.dut.set_break(false, ms);
    EXPECT_EQ(r.run_until(200), out) << ms;
  }
}

TEST(DutLink, BreakRightAfterALineStillClearsTheDevice) {
  // Paced input: the line is still arriving when the station raises the BREAK, so the
  // BREAK starts after it, and must last as long as the station held it.
  Rig r;
  // 18 characters at 2.0833 ms take 37.5 ms to arrive, longer than the 30 ms after which the BREAK
  // is released. Timed by the station's clock alone, it would be over before the line was in.
  r.send_raw("mcalconstant?137\r\n");
  r.dut.set_break(true, r.now);
  r.dut.set_break(false, r.now + 30);
  const std::string out = r.run_until(r.now + 400);
  // Without this check a shorter output would make size() - 5 wrap round and substr throw.
  ASSERT_GE(out.size(), 5u);
  EXPECT_EQ(out.substr(out.size() - 5), "DCL\r\n");
}

TEST(DutLink, DeviceClearDropsAHalfLineAndUnsentOutput) {
  Rig r(unpaced());
  // No line end is sent, so the unit holds the seven characters as the start of a command.
  r.send_raw("mcalcon");
  r.dut.set_break(true, r.now);
  r.dut.set_break(false, r.now + 30);
  EXPECT_EQ(r.run_until(100), "DCL\r\n");
  // Had the half line survived, this would complete it to "mcalconstant?137" and bring a reply
  // instead of an error.
  EXPECT_EQ(r.ask("stant?137"), " STBYTE 97 ");

  Rig q;  // paced: the long reply is still being sent when the BREAK comes
  q.send("srqmask?");
  // The query's 10 characters take 20.8 ms and the reply delay 2 ms, so about 17 characters of the
  // reply have gone by 60 ms. They are thrown away here, and out below holds what came later.
  q.run_until(60);
  q.dut.set_break(true, q.now);
  q.dut.set_break(false, q.now + 20);
  const std::string out = q.run_until(q.now + 300);
  ASSERT_GE(out.size(), 5u);
  EXPECT_EQ(out.substr(out.size() - 5), "DCL\r\n");
  // Fewer than 17 characters may stand before "DCL"; the rest of the mask reply, some 50
  // characters, would break this bound if it were still sent.
  EXPECT_LT(out.size(), 5 + std::string("SRQMASK CALDUE:ON").size());
}

TEST(DutLink, SetupLinesTurnOffEchoAndTurnOnLongFormAndAnnouncements) {
  Profile p = unpaced();
  p.rs232_preset = false;
  Rig r(p);
  // Without the preset the unit echoes the line and answers in short form, the value without its
  // header.
  EXPECT_EQ(r.ask("STBYTE?"), "STBYTE?\r\n0\r\n");
  EXPECT_EQ(r.ask("bogus"), "bogus\r\n");  // no announcement before srq:ascii
  // Takes the event of the bad command off the queue, so that the later STBYTE? can read 0.
  r.ask("EVENT?");
  // The line that turns the echo off is itself still echoed; the next one is not.
  EXPECT_EQ(r.ask("rs232 echo:off,delay:0,flagging:hard"),
            "rs232 echo:off,delay:0,flagging:hard\r\n");
  EXPECT_EQ(r.ask("rs232 srq:ascii,eol:crlf,hardline:cts; longform on"), "");
  EXPECT_EQ(r.ask("STBYTE?"), "STBYTE 0\r\n");
  EXPECT_EQ(r.ask("bogus"), " STBYTE 97 ");
}

TEST(DutLink, PacesOutputAtTheCharacterTime) {
  Rig r;              // paced, replies 2 ms after the line has arrived
  r.send("STBYTE?");  // 9 characters: complete at 18.75 ms
  // "STBYTE 0\r\n" is ready at 20.75 ms; each character takes 2.0833 ms.
  EXPECT_EQ(r.dut.next_output_ms(0), 19);  // the end of the line may wake the reader early
  r.run_until(22);
  EXPECT_EQ(r.take(), "");
  // The first character is through at 20.75 + 2.08 = 22.83 ms, which rounds up to 23.
  EXPECT_EQ(r.dut.next_output_ms(22), 23);
  EXPECT_EQ(r.run_until(23), "S");
  // Nine characters are through at 39.5 ms and the tenth at 41.58, so the LF is missing at 41 and
  // there at 42.
  EXPECT_EQ(r.run_until(41), "TBYTE 0\r");
  EXPECT_EQ(r.run_until(42), "\n");

  Rig u(unpaced());
  u.send("STBYTE?");
  EXPECT_EQ(u.dut.next_output_ms(0), 2);  // unpaced: only the reply delay
  EXPECT_EQ(u.run_until(1), "");
  EXPECT_EQ(u.run_until(2), "STBYTE 0\r\n");
}

TEST(DutLink, HoldsOutputWhileRtsIsOff) {
  Rig r;
  r.send("STBYTE?");
  r.run_until(24);  // 'S' went at 22.8 ms, 'T' is on the line until 25 ms
  r.dut.set_rts(false, 24);
  // RTS holds back characters not yet begun; the one already on the line is finished.
  EXPECT_EQ(r.run_until(25), "T");
  // With nothing due, a reader must not be woken for output that cannot go.
  EXPECT_EQ(r.dut.next_output_ms(25), kNeverMs);
  EXPECT_EQ(r.run_until(1000), "");
  r.dut.set_rts(true, 1000);
  // The character time starts anew when RTS returns: 'B' is through at 1002.08 ms, so at 1003 and
  // not yet at 1002.
  EXPECT_EQ(r.run_until(1002), "");
  EXPECT_EQ(r.run_until(1003), "B");
  EXPECT_EQ(r.run_until(1100), "YTE 0\r\n");
}

}  // namespace
}  // namespace dutsim
