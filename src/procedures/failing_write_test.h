// The procedures' tests of a DUT write that fails: the simulated unit's link, recorded
// as the fixture records it, refuses the write of one command line, as a serial line
// does when the unit is unplugged in the middle of a test.
// Without the bench: the failing unit is brought up with start_failing(), and the operator
// answers through operator_answers().
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dutsim/sim_link.h"
#include "testlib/bench_fixture.h"

class FailingWriteTest : public BenchTest {
 protected:
  // Powers on a unit (profile lines) whose link, once the unit is set up, refuses the first
  // write that carries command.
  void start_failing(const std::string& profile_text, const std::string& command) {
    profile_ = at("failing.profile");
    fail_on_ = command;
    failed_ = false;
    armed_ = false;
    clock_for_link_ = clock_;
    std::FILE* f = std::fopen(profile_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(profile_text.c_str(), f);
    std::fclose(f);
    dut_set_link_factory(&FailingWriteTest::make_failing_link);
    start_dut("58604");
    LogIdent& id = log_ident();
    id.serial = "B012345";
    id.seq_file = "58604.cal";
    id.seq_rev = "2.0";
    id.station = "PC";
    id.user = "QA1";
    ASSERT_EQ(Logsh(), 0) << error_text();
    ASSERT_EQ(Logth("TEST"), 0) << error_text();
    armed_ = true;  // the unit's own set-up (DutInit's "init") goes through
  }
  // The lines sent from the refused one on (the refused one first).
  std::vector<std::string> sent_from_failure() const {
    std::vector<std::string> out;
    bool seen = false;
    for (const std::string& l : sent_without_srq_queries()) {
      seen = seen || l == fail_on_;
      if (seen) out.push_back(l);
    }
    return out;
  }
  static bool failed() { return failed_; }

 private:
  class Link : public RecordingLink {
   public:
    using RecordingLink::RecordingLink;
    int write(const uint8_t* buf, int n, int64_t deadline_ms) override {
      const std::string bytes(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
      if (armed_ && !failed_ && bytes.find(fail_on_) != std::string::npos) {
        failed_ = true;
        lines_->push_back(fail_on_);  // recorded as attempted
        return -1;
      }
      return RecordingLink::write(buf, n, deadline_ms);
    }
  };
  static std::unique_ptr<plat::SerialLink> make_failing_link(std::string& error) {
    std::unique_ptr<plat::SerialLink> sim =
        dutsim::make_sim_link(*clock_for_link_, profile_, &error);
    if (!sim) return nullptr;
    return std::make_unique<Link>(std::move(sim));
  }
  static inline std::string profile_;
  static inline std::string fail_on_;
  static inline bool failed_ = false;
  static inline bool armed_ = false;
  static inline plat::Clock* clock_for_link_ = nullptr;
};
