// Touch-panel presses and the ACVS key adjustment against the simulated DUT.
#include <string>
#include <vector>

#include "testlib/services.h"
#include "testlib/sim_fixture.h"

namespace {

using PanelTest = SimDutTest;

// Numbers 1 to 10 each have a press of their own. Anything else, such as 0, 11 or -3, still
// returns 0 and sends an empty command.
TEST_F(PanelTest, TouchKeysByNumber) {
  profile("model = 58604\nfirmware = V2.8\n");
  start_dut("58604");
  struct Row {
    int n;
    const char* command;
  };
  const Row rows[] = {{1, "abstouch 1,17"},  {2, "abstouch 1,18"}, {3, "abstouch 2,18"},
                      {4, "abstouch 3,18"},  {5, "abstouch 4,18"}, {6, "abstouch 2,17"},
                      {7, "abstouch 3,17"},  {8, "abstouch 4,17"}, {9, "abstouch 5,17"},
                      {10, "abstouch 5,18"}, {0, ""},              {11, ""},
                      {-3, ""}};
  for (const Row& r : rows) {
    // Drops what start-up or the previous row sent, so front() is this row's own command.
    sent_.clear();
    EXPECT_EQ(touch_key(r.n), 0) << r.n << ": " << error_text();
    // Stops the test here if nothing was sent, because front() on an empty list is undefined.
    ASSERT_FALSE(sent_.empty()) << r.n;
    EXPECT_EQ(sent_.front(), r.command) << r.n;
  }
}

// Keeps only the setacvs commands, in the order sent, so other traffic to the DUT does not disturb
// the comparison. rfind from position 0 matches only at the start of a line.
std::vector<std::string> acvs_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind("setacvs", 0) == 0) out.push_back(l);
  return out;
}

TEST_F(PanelTest, AcvsAdjustStaysWithin0To4095) {
  profile("model = 58604\nfirmware = V2.8\n");
  start_dut("58604");
  struct Row {
    int start;
    int step;
    const char* keys;  // one adjust key per wait, Return last
    std::vector<std::string> sent;
    int final_value;
    int bells;
  };
  // The start value is sent first, then one value per key: k and j move by one step, K and J by
  // ten. Each value is held within 0 to 4095, and the bell rings whenever the value sent is at
  // either limit, even if reached exactly. With start 4090 and step 10, K asks for 4190 and sends
  // 4095 with a bell, then J sends 3995 without one.
  const Row rows[] = {
      {2000, 5, "kjK\n",
       {"setacvs 3: 2000", "setacvs 3: 2005", "setacvs 3: 2000", "setacvs 3: 2050"}, 2050, 0},
      {4090, 10, "KJ\n", {"setacvs 3: 4090", "setacvs 3: 4095", "setacvs 3: 3995"}, 3995, 1},
      {0, 1, "jk\n", {"setacvs 3: 0", "setacvs 3: 0", "setacvs 3: 1"}, 1, 2},
      {5, 100, "J\n", {"setacvs 3: 5", "setacvs 3: 0"}, 0, 1},
      {100, 1000000, "K\n", {"setacvs 3: 100", "setacvs 3: 4095"}, 4095, 1},
      {9000, 1, "\n", {"setacvs 3: 4095"}, 4095, 1},
      {4085, 10, "k\n", {"setacvs 3: 4085", "setacvs 3: 4095"}, 4095, 1},
      {10, 10, "j\n", {"setacvs 3: 10", "setacvs 3: 0"}, 0, 1},
  };
  for (const Row& r : rows) {
    sent_.clear();
    for (const char* k = r.keys; *k; ++k)
      operator_answers({{"  INC", std::string(1, *k)}});
    int value = r.start;
    // The rows share one terminal and its bell count keeps growing, so each row compares the
    // difference.
    int bells_before = term_->bells();
    ASSERT_EQ(acvs_adjust(3, &value, r.step), 0) << error_text();
    EXPECT_EQ(acvs_lines(sent_), r.sent) << r.start << " " << r.keys;
    EXPECT_EQ(value, r.final_value);
    EXPECT_EQ(term_->bells() - bells_before, r.bells) << r.start << " " << r.keys;
    EXPECT_FALSE(on_screen("  INC")) << "labels cleared";
  }
}

TEST_F(PanelTest, BreakDuringAdjustClearsTheLabels) {
  profile("model = 58604\nfirmware = V2.8\n");
  start_dut("58604");
  // The k raises the working value to 101, then character 3 breaks in at the next wait, before
  // Return can hand the value back.
  operator_answers({{"  INC", "k"}, {"  INC", "\x03"}});
  int value = 100;
  EXPECT_THROW((void)acvs_adjust(0, &value, 1), BreakUnwind);
  EXPECT_FALSE(on_screen("  INC"));
  EXPECT_EQ(value, 100) << "the caller's value is only set when the operator is done";
}

}  // namespace
