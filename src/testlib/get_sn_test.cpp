// The serial-number hook against the simulated DUT: constants 136 and 137, the
// operator's confirmation and correction.
#include <algorithm>
#include <string>
#include <vector>

#include "testlib/services.h"
#include "testlib/sim_fixture.h"

namespace {

bool was_sent(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Finds only commands that set a constant. The queries read "mcalconstant?136", with no blank
// after the word, so they do not match the prefix.
bool any_calconst_write(const std::vector<std::string>& lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](const std::string& l) { return l.rfind("mcalconstant ", 0) == 0; });
}

// The constants are text because they are pasted unchanged into the simulated DUT's profile.
struct ConstRow {
  const char* c136;
  const char* c137;
  const char* serial;
};

class GetSnConstants : public SimDutTest, public ::testing::WithParamInterface<ConstRow> {};

TEST_P(GetSnConstants, SerialFromConstantsConfirmed) {
  const ConstRow& r = GetParam();
  profile(std::string("model = 58605\nfirmware = V2.8\ncalconst.136 = ") + r.c136 +
          "\ncalconst.137 = " + r.c137 + "\n");
  start_dut("58605");
  // The menu answer 1 picks Yes, the entry at index 0, so get_sn leaves its loop on the first pass
  // without asking for a number.
  operator_answers({{std::string("Current DUT serial number is ") + r.serial, "1\n"}});
  ASSERT_EQ(get_sn(), 0) << error_text();
  EXPECT_EQ(log_ident().serial.value_or("<none>"), r.serial);
  EXPECT_STREQ(testlib_state().serial_buf, r.serial);
  EXPECT_TRUE(was_sent(sent_, "version?main"));
  EXPECT_TRUE(was_sent(sent_, "mcalconstant?136"));
  EXPECT_TRUE(was_sent(sent_, "mcalconstant?137"));
  EXPECT_FALSE(any_calconst_write(sent_));
  // get_sn clears the title once the menu has answered, so row 0 must hold nothing but blanks.
  EXPECT_EQ(title_row(0).find_first_not_of(' '), std::string::npos) << "title left";
}

// Constant 136 gives the digit after B0 and 137 the last four, padded with zeros: 201 and 45 make
// B010045. With 200, 300 or 0 in 136 the result is B010000, and the 1234 in 137 is not used. A 137
// of 123456, too long for four digits, gives B010000 as well.
INSTANTIATE_TEST_SUITE_P(Table, GetSnConstants,
                         ::testing::Values(ConstRow{"201", "45", "B010045"},
                                           ConstRow{"205", "4321", "B054321"},
                                           ConstRow{"209", "9999", "B099999"},
                                           ConstRow{"200", "1234", "B010000"},
                                           ConstRow{"300", "1234", "B010000"},
                                           ConstRow{"0", "0", "B010000"},
                                           ConstRow{"201", "123456", "B010000"}));

using GetSnTest = SimDutTest;

TEST_F(GetSnTest, TypedB0NumberIsWrittenToTheDut) {
  profile("model = 58604\nfirmware = V2.8\nserial = B012345\n");
  start_dut("58604");
  // After a correction the loop comes round and asks again with the new number, hence the second
  // question. The bare Enter there accepts the menu's preselected entry, Yes.
  operator_answers({
      {"Current DUT serial number is B012345", "2\n"},
      {"Enter correct serial number", "B054321\n"},
      {"Current DUT serial number is B054321", "\n"},
  });
  ASSERT_EQ(get_sn(), 0) << error_text();
  // B054321 is split into the digit 5 and the number 4321. The digit is put after "20" to give
  // 205, and %f prints the rest with six decimals.
  EXPECT_TRUE(was_sent(sent_, "mcalconstant 136: 205,137: 4321.000000"));
  EXPECT_EQ(log_ident().serial.value_or(""), "B054321");
  // Reading both constants back shows that the simulated DUT took the command, not only that it
  // was sent.
  float c136 = 0, c137 = 0;
  ASSERT_EQ(get_calconst(136, &c136), 0);
  ASSERT_EQ(get_calconst(137, &c137), 0);
  EXPECT_EQ(c136, 205);
  EXPECT_EQ(c137, 4321);
}

TEST_F(GetSnTest, OtherTypedTextChangesTheLogOnly) {
  struct Row {
    const char* typed;
  };
  // None of these is a capital B, a 0 and five digits: one has another form, one holds a letter,
  // one has a digit too many and one begins with a small b. All are acceptable as serial text, so
  // they reach the log but give no constants to write.
  const Row rows[] = {{"X-77"}, {"B0X1234"}, {"B0512345"}, {"b054321"}};
  profile("model = 58604\nfirmware = V2.8\nserial = B012345\n");
  start_dut("58604");
  for (const Row& r : rows) {
    sent_.clear();
    // The first question shows B012345 in every row, because get_sn reads the constants afresh and
    // the text typed in the row before never reached the DUT.
    operator_answers({
        {"Current DUT serial number is B012345", "2\n"},
        {"Enter correct serial number", std::string(r.typed) + "\n"},
        {std::string("Current DUT serial number is ") + r.typed, "1\n"},
    });
    ASSERT_EQ(get_sn(), 0) << error_text();
    EXPECT_EQ(log_ident().serial.value_or(""), r.typed);
    EXPECT_FALSE(any_calconst_write(sent_)) << r.typed;
  }
  float c136 = 0;
  ASSERT_EQ(get_calconst(136, &c136), 0);
  // 201 carries the 1 of B012345, the profile's serial number, so no row has changed the constant.
  EXPECT_EQ(c136, 201);
}

TEST_F(GetSnTest, UnsafeTypedSerialIsRefusedAndAskedAgain) {
  profile("model = 58604\nfirmware = V2.8\nserial = B012345\n");
  start_dut("58604");
  // Each refused answer breaks a different part of the rule: a slash with two dots, a semicolon,
  // an empty line, a backslash. From the second prompt on the longer text that explains the rule
  // is shown. AB12 is accepted, but it does not have the B0 form, so no constant is written.
  operator_answers({
      {"Current DUT serial number is B012345", "2\n"},
      {"Enter correct serial number", "../B05\n"},
      {"That serial number cannot be used", "B05;1\n"},
      {"That serial number cannot be used", "\n"},
      {"That serial number cannot be used", "SN\\7\n"},
      {"That serial number cannot be used", "AB12\n"},
      {"Current DUT serial number is AB12", "1\n"},
  });
  ASSERT_EQ(get_sn(), 0) << error_text();
  EXPECT_EQ(log_ident().serial.value_or(""), "AB12");
  EXPECT_FALSE(any_calconst_write(sent_));
}

TEST_F(GetSnTest, UnsupportedFirmwareStopsBeforeTheConstants) {
  // 2.4 is one step below the lowest version for a five-character model name. fw_check fails
  // first, so get_sn returns before it asks for constant 136.
  profile("model = 58604\nfirmware = V2.4\n");
  start_dut("58604");
  operator_answers({{"does not support the DUT's firmware version.  Please check", "\n"}});
  EXPECT_EQ(get_sn(), -1);
  EXPECT_EQ(error_text(), "DUT firmware version not supported");
  EXPECT_FALSE(was_sent(sent_, "mcalconstant?136"));
}

TEST_F(GetSnTest, UnreadableConstantFails) {
  // The firmware check still passes here; the failure comes from the first constant read. No
  // operator answer is queued because get_sn returns before its question.
  profile("model = 58604\nfirmware = V2.8\ngarbage = mcalconstant\n");
  start_dut("58604");
  EXPECT_EQ(get_sn(), -1);
  EXPECT_EQ(error_text(), "COULD NOT PARSE CALCONSTANT FORM STRING RETURNED FROM DUT.");
}

TEST_F(GetSnTest, BreakAtTheQuestionUnwinds) {
  profile("model = 58604\nfirmware = V2.8\n");
  start_dut("58604");
  // The character 3 is Ctrl-C. The break leaves get_sn as an exception and not as a -1 result.
  operator_answers({{"Is this correct?", "\x03"}});
  EXPECT_THROW((void)get_sn(), BreakUnwind);
}

}  // namespace
