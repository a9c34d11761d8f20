// The operator-adjustment test fixture.
#include "testlib/bench_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dutsim/sim_link.h"
#include "logging/files.h"
#include "logging/limits.h"

namespace fs = std::filesystem;

namespace {

// The simulated link passes every line to the fixture on its way to the unit.
class ScriptLink : public RecordingLink {
 public:
  ScriptLink(std::unique_ptr<plat::SerialLink> inner, std::function<void(const std::string&)> hook)
      : RecordingLink(std::move(inner)), hook_(std::move(hook)) {}
  // The bytes go to the inner link first, so the hook runs after the line has been passed on. A
  // line may arrive in several writes; partial_ holds its beginning until the newline comes.
  int write(const uint8_t* buf, int n, int64_t deadline_ms) override {
    const int r = RecordingLink::write(buf, n, deadline_ms);
    for (int i = 0; i < n; ++i) {
      const char c = static_cast<char>(buf[i]);
      if (c == '\n') {
        // Drops the carriage return of a CR LF ending, so "ctreset\r\n" reaches the hook as
        // "ctreset".
        if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
        hook_(partial_);
        partial_.clear();
      } else {
        partial_ += c;
      }
    }
    return r;
  }

 private:
  std::function<void(const std::string&)> hook_;
  std::string partial_;
};

// make_link is static and receives nothing but the error string, so the fixture leaves it the
// clock, the profile path and the line hook in these variables. g_sim does not own the link; the
// ScriptLink around it does.
plat::Clock* g_clock = nullptr;
std::string g_profile;
plat::SerialLink* g_sim = nullptr;
BenchTest* g_fixture = nullptr;
std::function<void(const std::string&)> g_line_hook;

}  // namespace

// The base SetUp comes first because clock_ is handed on further down. Each test then gets its own
// temporary directory as VELKROOT and as working directory, and the file registry, EIS data and
// log writer are reset so that nothing carries over from an earlier test.
void BenchTest::SetUp() {
  SimDutTest::SetUp();
  // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
  // finished name is read back from the same one.
  std::string pattern = (fs::temp_directory_path() / "velkbench.XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  fs::create_directories(at("orbvelk"));
  fs::create_directories(at("c"));
  std::ofstream(at("orbvelk/58604.EIS"))
      << "# $Header: 58604.EIS,v 1.7 26/12/01 09:30:00 stationlab Exp $\n";
  std::ofstream(at("orbvelk/58605.EIS"))
      << "# $Header: 58604.EIS,v 1.7 26/12/01 09:30:00 stationlab Exp $\n";
  setenv("VELKROOT", root_.c_str(), 1);
  saved_cwd_ = fs::current_path().string();
  fs::current_path(root_);
  file_registry_reset();
  eis_free();
  log_writer_reset();
  std::snprintf(log_writer().log_dir, sizeof log_writer().log_dir, "/orbvelk/");
  g_clock = clock_;
  g_fixture = this;
  g_line_hook = [this](const std::string& line) { on_line(line); };
  dut_set_link_factory(&BenchTest::make_link);
}

// A step the operator never reached fails the test, which catches a procedure that ends too early.
// Files are closed and the old working directory is restored before the temporary tree is removed.
// The line hook captures this fixture, so it must be cleared before the fixture is gone.
void BenchTest::TearDown() {
  EXPECT_EQ(next_step_, steps_.size())
      << "operator steps left, next expects \""
      << (next_step_ < steps_.size() ? steps_[next_step_].expect : "") << "\"";
  (void)velkcloseall();
  log_writer_reset();
  SimDutTest::TearDown();
  g_sim = nullptr;
  g_fixture = nullptr;
  g_line_hook = nullptr;
  fs::current_path(saved_cwd_);
  std::error_code ec;
  fs::remove_all(root_, ec);
}

// The plain pointer is taken before ownership moves into the ScriptLink; bench() and unit() use it
// later to reach the simulator. When the simulator cannot be made, the null result goes back with
// the reason in error.
std::unique_ptr<plat::SerialLink> BenchTest::make_link(std::string& error) {
  std::unique_ptr<plat::SerialLink> sim = dutsim::make_sim_link(*g_clock, g_profile, &error);
  if (!sim) return nullptr;
  g_sim = sim.get();
  return std::make_unique<ScriptLink>(std::move(sim), [](const std::string& l) { g_line_hook(l); });
}

// The profile file must be written before start_dut, since make_link passes its path to the
// simulator. The log identity is filled in before Logsh and Logth start the log; the serial number
// set here is also the name of the file d_records reads.
void BenchTest::start_bench(const std::string& profile_text, const char* model, const char* test) {
  g_profile = at("unit.profile");
  std::ofstream(g_profile) << profile_text;
  start_dut(model);
  term_->set_idle_handler([this](plat::FakeTerminal& t) { on_idle(t); });
  LogIdent& id = log_ident();
  id.serial = "B012345";
  id.seq_file = "58604.cal";
  id.seq_rev = "2.0";
  id.station = "PC";
  id.user = "QA1";
  ASSERT_EQ(Logsh(), 0) << error_text();
  ASSERT_EQ(Logth(test), 0) << error_text();
  // Forgets the start-up commands, so the occurrences counted for on_command begin with the first
  // line sent after this call.
  seen_lines_.clear();
}

// Throws when no simulated link has been made yet, so a test that calls it before start_bench
// stops with a clear message.
dutsim::Bench& BenchTest::bench() {
  dutsim::Bench* b = g_sim ? dutsim::sim_link_bench(*g_sim) : nullptr;
  if (!b) throw std::logic_error("no simulated unit");
  return *b;
}

dutsim::Dut& BenchTest::unit() {
  dutsim::Dut* d = g_sim ? dutsim::sim_link_dut(*g_sim) : nullptr;
  if (!d) throw std::logic_error("no simulated unit");
  return *d;
}

// The value is set when the step's turn comes, not when the script is written. The name is kept as
// a pointer and must still be valid then, as a string literal is.
BenchTest::Step BenchTest::set(const std::string& expect, const char* name, double value,
                               const std::string& keys) {
  return Step{expect, [this, name, value, keys] {
                unit().bench_set(name, value);
                return keys;
              }};
}

// Appends, so a test may add steps in several calls and they run in the order given.
void BenchTest::script(const std::vector<Step>& steps) {
  steps_.insert(steps_.end(), steps.begin(), steps.end());
}

BenchTest::Step BenchTest::type(const std::string& expect, const std::string& keys) {
  return Step{expect, [keys] { return keys; }};
}

std::string BenchTest::typed(double value, const char* format) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

// The voltage is read when the step runs, so it includes the effect of earlier trimmer turns. The
// format is kept as a pointer and must live until then.
BenchTest::Step BenchTest::reading(const std::string& expect, const char* format) {
  return Step{expect, [this, format] {
                // The operator looks at the DMM a few seconds later, when the unit has read every
                // command sent so far.
                clock_->advance_by(5000);
                return typed(bench().dmm_volts(), format) + "\n";
              }};
}

BenchTest::Step BenchTest::turn(const std::string& expect, const char* trimmer, double amount,
                                const std::string& keys) {
  return Step{expect, [this, trimmer, amount, keys] {
                unit().bench_turn(trimmer, amount);
                return keys;
              }};
}

// Performs at most one step for each idle call, and types nothing once the script is used up. The
// screen is saved before it is compared, so screens_ also holds the one that did not match.
void BenchTest::on_idle(plat::FakeTerminal& t) {
  if (next_step_ >= steps_.size()) return;
  const std::string s = screen();
  screens_.push_back(s);
  const Step& step = steps_[next_step_];
  if (s.find(step.expect) == std::string::npos) {
    ADD_FAILURE() << "operator step " << next_step_ << " expected \"" << step.expect
                  << "\" on the screen:\n"
                  << s;
    // Skips the rest of the script after a mismatch, so the test reports this one failure and the
    // check in TearDown does not add another.
    next_step_ = steps_.size();
    return;
  }
  ++next_step_;
  t.push_text(step.keys());
}

// The line is stored before counting, so its first appearance counts as 1. A hook with occurrence
// 2 therefore runs once, at the second identical line; the whole line must match, not just its
// beginning.
void BenchTest::on_line(const std::string& line) {
  seen_lines_.push_back(line);
  int count = 0;
  for (const std::string& l : seen_lines_)
    if (l == line) ++count;
  for (const OnCommand& h : hooks_)
    if (h.line == line && h.occurrence == count) h.action();
}

// rfind with position 0 can match only at the start of the line. A record "D;1;2" is returned as
// "1;2", and lines with other tags are left out.
std::vector<std::string> BenchTest::d_records() const {
  std::ifstream in(at("orbvelk/B012345.DLF"));
  std::vector<std::string> out;
  std::string l;
  while (std::getline(in, l))
    if (l.rfind("D;", 0) == 0) out.push_back(l.substr(2));
  return out;
}

std::vector<std::string> BenchTest::sent_with(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& l : sent_)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}
