// The rack DMM's SCPI command set: headers in long and short forms, the error queue,
// readings, and the faults the station's tests ask for.
#include "dutsim/scpi_dmm.h"

#include <gtest/gtest.h>

namespace dutsim {
namespace {

// Feeds lines straight to a ScpiDmm, with no server, and compares the answers. One DMM serves a
// whole table or sequence, so its error queue and count of readings carry over from one line to
// the next and the order of the lines matters. The last test covers the option text that picks the
// port and the fault.
TEST(ScpiDmm, AnswersEachCommandAsAStandardInstrument) {
  double volts = 9.995117;
  // Captured by reference, so changing volts later changes what the same DMM reads next.
  ScpiDmm dmm([&] { return volts; });
  struct Case {
    const char* line;
    std::optional<std::string> answer;
  };
  // The rows run in order on one DMM. The two near misses each queue an error, the two error
  // queries after them take those out one at a time, and the last one finds the queue empty.
  const Case cases[] = {
      {"*IDN?", std::string(ScpiDmm::kIdentity)},
      {"*idn?", std::string(ScpiDmm::kIdentity)},
      {"MEAS:VOLT:DC?", std::string("+9.99511700E+00")},
      {"measure:voltage:dc?", std::string("+9.99511700E+00")},
      {":MEAS?", std::string("+9.99511700E+00")},
      {"MEAS:VOLT:DC? 10,0.001", std::string("+9.99511700E+00")},
      {"READ?", std::string("+9.99511700E+00")},
      {"CONF:VOLT:DC", std::nullopt},
      {"SENS:FUNC \"VOLT:DC\"", std::nullopt},
      {"FUNC \"VOLT:DC\"", std::nullopt},
      {"SYST:ERR?", std::string("0,\"No error\"")},
      {"*RST", std::nullopt},
      {"*OPC?", std::string("1")},
      {"*CLS;*IDN?;READ?", std::string(ScpiDmm::kIdentity) + ";+9.99511700E+00"},
      {"", std::nullopt},
      // Near misses of the headers are not taken.
      {"MEA:VOLT:DC?", std::nullopt},
      {"MEAS:VOLT:DC", std::nullopt},
      {"SYSTEM:ERROR:NEXT?", std::string("-113,\"Undefined header\"")},
      {"SYST:ERR?", std::string("-113,\"Undefined header\"")},
      {"SYST:ERR?", std::string("0,\"No error\"")},
  };
  for (const Case& c : cases) EXPECT_EQ(dmm.line(c.line), c.answer) << c.line;
  volts = -0.00012;
  EXPECT_EQ(dmm.line("READ?"), std::string("-1.20000000E-04"));
}

TEST(ScpiDmm, TheErrorQueueIsClearedAndBounded) {
  ScpiDmm dmm([] { return 0.0; });
  for (int i = 0; i < 40; ++i) EXPECT_EQ(dmm.line("BOGUS"), std::nullopt);
  // Forty errors went in, but the queue holds no more than twenty.
  EXPECT_EQ(dmm.errors_queued(), 20u);
  // Nineteen of the twenty places keep the oldest errors; the last one tells of the overflow.
  for (int i = 0; i < 19; ++i) EXPECT_EQ(dmm.line("SYST:ERR?"), "-113,\"Undefined header\"");
  EXPECT_EQ(dmm.line("SYST:ERR?"), "-350,\"Queue overflow\"");
  EXPECT_EQ(dmm.line("SYST:ERR?"), "0,\"No error\"");
  dmm.line("BOGUS");
  dmm.line("*CLS");
  EXPECT_EQ(dmm.line("SYST:ERR?"), "0,\"No error\"");
}

TEST(ScpiDmm, FaultsComeAfterTheReadingsNamed) {
  // Only readings count towards the 2: the error query and *IDN? in between do not bring the fault
  // nearer. The third READ? does, and from then on even *IDN? gets no answer.
  ScpiDmm silent([] { return 1.0; }, {ScpiDmmFault::kSilent, 2});
  EXPECT_EQ(silent.line("READ?"), "+1.00000000E+00");
  EXPECT_EQ(silent.line("SYST:ERR?"), "0,\"No error\"");
  EXPECT_EQ(silent.line("READ?"), "+1.00000000E+00");
  EXPECT_EQ(silent.line("*IDN?"), std::string(ScpiDmm::kIdentity));
  EXPECT_EQ(silent.line("READ?"), std::nullopt);
  EXPECT_EQ(silent.line("*IDN?"), std::nullopt);
  // Garbage touches readings only, so *IDN? still answers properly after the first OVERLOAD.
  ScpiDmm garbage([] { return 1.0; }, {ScpiDmmFault::kGarbage, 1});
  EXPECT_EQ(garbage.line("READ?"), "+1.00000000E+00");
  EXPECT_EQ(garbage.line("READ?"), "OVERLOAD");
  EXPECT_EQ(garbage.line("*IDN?"), std::string(ScpiDmm::kIdentity));
}

TEST(ScpiDmm, TheOptionNamesAPortAndAFault) {
  struct Case {
    const char* text;
    bool ok;
    int port;
    ScpiDmmFault::Kind kind;
    int after;
  };
  // Refused are an empty port, one above 65535, trailing letters, an unknown fault, and a fault
  // with no count or no '='.
  const Case cases[] = {
      {"0", true, 0, ScpiDmmFault::kNone, 0},
      {"5025", true, 5025, ScpiDmmFault::kNone, 0},
      {"0,silent=3", true, 0, ScpiDmmFault::kSilent, 3},
      {"7,garbage=0", true, 7, ScpiDmmFault::kGarbage, 0},
      {"", false, 0, ScpiDmmFault::kNone, 0},
      {"70000", false, 0, ScpiDmmFault::kNone, 0},
      {"5025x", false, 0, ScpiDmmFault::kNone, 0},
      {"0,loud=1", false, 0, ScpiDmmFault::kNone, 0},
      {"0,silent=", false, 0, ScpiDmmFault::kNone, 0},
      {"0,silent", false, 0, ScpiDmmFault::kNone, 0},
  };
  for (const Case& c : cases) {
    int port = -1;
    ScpiDmmFault f;
    ASSERT_EQ(parse_scpi_dmm_option(c.text, &port, &f), c.ok) << c.text;
    // For refused text only the false result is checked, not what port and fault hold.
    if (!c.ok) continue;
    EXPECT_EQ(port, c.port) << c.text;
    EXPECT_EQ(f.kind, c.kind) << c.text;
    EXPECT_EQ(f.after_readings, c.after) << c.text;
  }
}

}  // namespace
}  // namespace dutsim
