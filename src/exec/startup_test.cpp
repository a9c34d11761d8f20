// The date/time check and the station clock choice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "exec/exec.h"
#include "exec/station_fixture.h"
#include "platform/clocks.h"
#include "ui/protect.h"

namespace {

class DateCheckTest : public StationFixture {};

TEST_F(DateCheckTest, ShowsTheVirtualCalendarAndClearsAfterReturn) {
  bool shown = false;
  // The handler looks at the screen while the prompt is waiting and only then pushes the return
  // that ends wait_return, so shown records what the operator sees before answering.
  term->set_idle_handler([&](plat::FakeTerminal& t) {
    std::string s = screen();
    // The year is expected as 26 because verify_date_time prints year % 100.
    shown = s.find("Verify date/time; Exit (using F1) to reset the values") != std::string::npos &&
            s.find("PC date:  12/22/26") != std::string::npos &&
            s.find("PC time:  10:00:00") != std::string::npos;
    t.push_text("\n");
  });
  verify_date_time();
  EXPECT_TRUE(shown) << screen();
  // The title and the body must both be blank again, which title_body_clear does after the wait.
  EXPECT_EQ(screen().find("PC date"), std::string::npos);
  EXPECT_EQ(title_row(0).find_first_not_of(' '), std::string::npos);
}

TEST_F(DateCheckTest, F1BreaksOutOfTheDateCheck) {
  // F1 during the wait leaves verify_date_time as a BreakUnwind; in exec_run the catch around the
  // main loop takes it.
  term->set_idle_handler([](plat::FakeTerminal& t) { t.push_fkey(1); });
  EXPECT_THROW(verify_date_time(), BreakUnwind);
}

TEST(DriveArgument, FirstCharacterWhenALetter) {
  // Only the first character of the first argument counts and its case is kept: "D:" gives 'D',
  // while "" gives 0 because its terminating null is not a letter.
  struct {
    std::vector<std::string> args;
    char expected;
  } cases[] = {{{"velktest"}, 0},        {{"velktest", "d"}, 'd'}, {{"velktest", "D:"}, 'D'},
               {{"velktest", "c:/x"}, 'c'}, {{"velktest", ""}, 0},   {{"velktest", "1"}, 0},
               {{"velktest", "/tmp"}, 0}, {{"velktest", "e", "f"}, 'e'}};
  for (auto& c : cases) {
    // The pointers go into the strings of c.args, which outlive the call, and a null ends the
    // array as in a real argv.
    std::vector<char*> argv;
    for (auto& a : c.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(exec_drive_argument(static_cast<int>(c.args.size()), argv.data()), c.expected)
        << (c.args.size() > 1 ? c.args[1] : "(none)");
  }
}

// Sets VELKPORT and VELKSIM_REALTIME for one case and restores them.
class ClockChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* n : {"VELKPORT", "VELKSIM_REALTIME"}) {
      const char* v = std::getenv(n);
      // The flag tells an unset variable from an empty one, so TearDown can unset it again instead
      // of leaving it empty.
      saved_.push_back({n, v ? v : "", v != nullptr});
    }
  }
  void TearDown() override {
    for (auto& s : saved_) {
      if (s.set) {
        setenv(s.name, s.value.c_str(), 1);
      } else {
        unsetenv(s.name);
      }
    }
  }
  // A null value unsets the variable.
  static void set(const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }

 private:
  struct Saved {
    const char* name;
    std::string value;
    bool set;
  };
  std::vector<Saved> saved_;
};

TEST_F(ClockChoice, SimulatedDutRunsOnVirtualTimeUnlessAskedForRealTime) {
  // Virtual time needs the port to be exactly "sim"; there only "1" turns it off, so "0" still
  // gives the virtual clock.
  struct {
    const char* port;
    const char* realtime;
    bool is_virtual;
  } cases[] = {{"sim", nullptr, true},       {"sim", "0", true},
               {"sim", "1", false},          {nullptr, nullptr, false},
               {"/dev/ttyUSB0", nullptr, false}, {"rfc2217://127.0.0.1:7000", "1", false}};
  for (const auto& c : cases) {
    set("VELKPORT", c.port);
    set("VELKSIM_REALTIME", c.realtime);
    auto clock = make_station_clock();
    EXPECT_EQ(clock->is_virtual(), c.is_virtual)
        << (c.port ? c.port : "(unset)") << " / " << (c.realtime ? c.realtime : "(unset)");
  }
}

TEST_F(ClockChoice, VirtualClockStartsAtTheLocalTime) {
  set("VELKPORT", "sim");
  set("VELKSIM_REALTIME", nullptr);
  plat::RealClock real;
  // Packs a time into one number that sorts by time: 2026-12-22 10:05 becomes 202612221005, which
  // needs 64 bits.
  auto minute_of = [](const plat::Calendar& c) {
    return ((static_cast<int64_t>(c.year) * 100 + c.month) * 100 + c.day) * 10000 +
           c.hour * 100 + c.minute;
  };
  // Reading the real clock on both sides keeps the test right when the minute changes between the
  // calls.
  int64_t before = minute_of(real.calendar());
  int64_t start = minute_of(make_station_clock()->calendar());
  int64_t after = minute_of(real.calendar());
  EXPECT_GE(start, before);
  EXPECT_LE(start, after);
}

}  // namespace
