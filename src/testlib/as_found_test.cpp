// As found and as left through the as-found log of a run: the first measurement of a
// quantity in a test is its as-found, each test starts afresh, and a record that cannot
// be written is shown while the test's current error stays what it was.
#include "testlib/as_found.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "logging/datalog.h"
#include "testlib/bench_fixture.h"
#include "ui/current_error.h"

namespace {

class AsFoundTest : public BenchTest {
 protected:
  // The as-found log's AF and AL lines, the TH offsets as "@".
  std::vector<std::string> steps() const {
    std::vector<std::string> out;
    std::ifstream in(at("orbvelk/B012345.AFL"));
    for (std::string l; std::getline(in, l);) {
      if (l.rfind("AF;", 0) != 0 && l.rfind("AL;", 0) != 0) continue;
      const size_t a = l.find(';'), b = l.find(';', a + 1);
      out.push_back(l.substr(0, a + 1) + "@" + l.substr(b));
    }
    return out;
  }
};

TEST_F(AsFoundTest, TheFirstMeasurementOfAQuantityInATestIsItsAsFound) {
  start_bench("model = 58604\n", "58604", "FIRST");
  constexpr const char* kShift = "%c;1;%.2f;div;-0.4;div;0.4;div;X10 Mag Registration;;";
  EXPECT_TRUE(as_foundf(kShift, 'F', 0.6));
  EXPECT_FALSE(as_foundf(kShift, 'P', 0.1));  // measured again after an adjustment
  EXPECT_TRUE(as_found("P;1;3; ;-1; ;1; ;Info Only A to D GAIN;;"));  // same step, other name
  as_leftf(true, kShift, 'P', 0.0);
  as_left_unchanged("P;1;0; ;-1; ;1; ;Info Only A to D GAIN;;");  // the as-found's own text
  as_left_unchanged("P;9;0;;;;;;never found;");                   // no as-found: nothing
  ASSERT_EQ(Logtf(1), 0);
  ASSERT_EQ(Logth("SECOND"), 0);
  EXPECT_TRUE(as_foundf(kShift, 'P', 0.2));  // another test: found afresh
  as_left("P;1;0.20;div;-0.4;div;0.4;div;X10 Mag Registration;;", false);
  ASSERT_EQ(Logtf(1), 0);
  ASSERT_EQ(Logsf(1), 0);
  EXPECT_EQ(steps(), (std::vector<std::string>{
                         "AF;@;FIRST;F;1;0.60;div;-0.4;div;0.4;div;X10 Mag Registration;;",
                         "AF;@;FIRST;P;1;3; ;-1; ;1; ;Info Only A to D GAIN;;",
                         "AL;@;FIRST;A;P;1;0.00;div;-0.4;div;0.4;div;X10 Mag Registration;;",
                         "AL;@;FIRST;N;P;1;3; ;-1; ;1; ;Info Only A to D GAIN;;",
                         "AF;@;SECOND;P;1;0.20;div;-0.4;div;0.4;div;X10 Mag Registration;;",
                         "AL;@;SECOND;N;P;1;0.20;div;-0.4;div;0.4;div;X10 Mag Registration;;",
                     }));
}

TEST_F(AsFoundTest, ARecordThatCannotBeWrittenIsShownAndTheTestGoesOn) {
  start_bench("model = 58604\n");
  std::string shown;
  term_->set_idle_handler([&](plat::FakeTerminal& t) {
    shown += screen();
    t.push_text("\n");
  });
  set_error_text("DUT ERROR-> THE TEST'S OWN");
  EXPECT_TRUE(as_found("P;1;2"));  // three fields: the log refuses it
  EXPECT_NE(shown.find("LOG ERROR-> MISSING FIELD (BAD DELIMITER)"), std::string::npos) << shown;
  EXPECT_EQ(error_text(), "DUT ERROR-> THE TEST'S OWN");
  set_error_number(101);
  as_left("P;1", true);
  EXPECT_EQ(get_error_number(), 101);
  ASSERT_EQ(Logsf(1), 0);
  EXPECT_TRUE(steps().empty());
}

}  // namespace
