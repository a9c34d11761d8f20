// The serial-line trace (VELKSERTRACE) of whole sessions: what went over the wire in
// the order it went, against the unit in process and against velkdut over the network
// link, and a trace file that cannot be written not stopping the station.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_runner/runner_fixture.h"

namespace {

class SerialTraceE2E : public RunnerE2E {
 protected:
  void SetUp() override {
    RunnerE2E::SetUp();
    use_driver();
    trace_path = (root / "line.trace").string();
    options.env["VELKSERTRACE"] = trace_path;
  }

  // Device clear and set-up, then test 6 (a query of the unit), then test 5 broken into
  // with F1 and run again; the sequence ends with LEAVE.
  void session_with_one_test_and_f1() {
    start_to_list_entry("1", "1");
    enter_list("6");
    next_list_after("QUERY_F");
    enter_list("5");
    answer("RUNNER TEST E IS WAITING", kReturnPrompt, "");
    screen->send_key("F1");
    answer("THESE ARE THE HELP SELECTIONS:", kMenuPrompt, "1\r");
    answer("RUNNER TEST E IS WAITING", kReturnPrompt, "\r");
    next_list_after("WAIT_E");
    end_sequence("1");
    ASSERT_EQ(screen->wait_exit(30000), 0) << screen->screen_text();
  }

  static std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Each wanted text is found in a line of text after the line the one before it was
  // found in; the first missing one is returned ("" when all are there in order).
  static std::string first_missing_in_order(const std::string& text,
                                            const std::vector<std::string>& wanted) {
    size_t at = 0;
    for (const std::string& w : wanted) {
      const size_t found = text.find(w, at);
      if (found == std::string::npos) return w;
      at = text.find('\n', found);
      if (at == std::string::npos) at = text.size();
    }
    return "";
  }

  // What the station's side of the session must show, in this order: the link set-up
  // on the first open, the device clear, "init" and the unit's SRQ for event 462.
  static std::vector<std::string> station_events(const std::string& port) {
    return {
        "# velktest session ",
        "* link opened " + port,
        "> rs232 echo:off,delay:0,flagging:hard\\r\\n",
        "> rs232 srq:ascii,eol:crlf,hardline:cts; longform on\\r\\n",
        "* BREAK on",
        "* BREAK off, held ",
        "< DCL\\r\\n",
        "> init\\r\\n",
        "<  STBYTE ",
        "* SRQ announcement",
        "> STBYTE?\\r\\n",
        "< STBYTE ",
        "> EVENT?\\r\\n",
        "< EVENT 462",
        "# test started QUERY_F",
        "> mcalconstant?136\\r\\n",
        "< ",
        "# test ended QUERY_F result 0",
        "# test started WAIT_E",
        "# F1",
        "# test started WAIT_E",
        "# test ended WAIT_E result 0",
    };
  }

  std::string trace_path;
};

TEST_F(SerialTraceE2E, InProcessSessionTracedInOrder) {
  session_with_one_test_and_f1();
  const std::string trace = read_file(trace_path);
  EXPECT_EQ(first_missing_in_order(trace, station_events("sim")), "") << trace;
  // Every line is "MS KIND TEXT" with the time right-aligned in ten columns.
  std::istringstream lines(trace);
  for (std::string l; std::getline(lines, l);) {
    ASSERT_GE(l.size(), 12u) << l;
    EXPECT_NE(std::string("><*#").find(l[11]), std::string::npos) << l;
    EXPECT_NE(l.find_first_of("0123456789"), std::string::npos) << l;
  }
}

TEST_F(SerialTraceE2E, VelkdutSessionTracedOnBothSides) {
  Velkdut dut((root / "unit.prof").string());
  ASSERT_GT(dut.port(), 0);
  use_velkdut(dut);
  session_with_one_test_and_f1();
  const std::string trace = read_file(trace_path);
  const std::string port = "rfc2217://127.0.0.1:" + std::to_string(dut.port());
  EXPECT_EQ(first_missing_in_order(trace, station_events(port)), "") << trace;
  // The unit's side, in the same line form: what it was sent and what it answered.
  const std::string seen = dut.rest();
  EXPECT_EQ(
      first_missing_in_order(seen, {"> rs232 echo:off,delay:0,flagging:hard\\r\\n", "* BREAK ",
                                    "< DCL\\r\\n", "> init\\r\\n", "<  STBYTE ", "> STBYTE?\\r\\n",
                                    "> EVENT?\\r\\n", "< EVENT 462", "> mcalconstant?136\\r\\n"}),
      "")
      << seen;
}

// The unit drops off the line a minute into its life, while the runner loops over a
// passing test: the trace ends with the link lost after the last test that passed.
TEST_F(SerialTraceE2E, LostLinkTraced) {
  sim_profile({"drop_at_ms = 60000"});
  start_to_list_entry("1", "1");
  enter_list("1", "*");
  answer("\"*\" INDICATES DEFAULT VALUES", kLoopPrompt, "\r");
  expect_system_error("DUT I/O ERROR->");
  screen->send("\r");
  help_choice("4\r");
  ASSERT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();
  const std::string trace = read_file(trace_path);
  EXPECT_EQ(first_missing_in_order(
                trace, {"* link opened sim", "# test started PASS_A",
                        "# test ended PASS_A result 0", "* link lost: the simulated DUT dropped"}),
            "")
      << trace.substr(trace.size() > 3000 ? trace.size() - 3000 : 0);
}

// A trace file on a full device or in a place where it cannot be made: the station runs
// its test and keeps its data log as without a trace.
TEST_F(SerialTraceE2E, UnwritableTraceDoesNotStopTheStation) {
  const struct {
    const char* name;
    std::string path;
  } kPlaces[] = {
      {"full device", "/dev/full"},
      {"read-only place", "/sys/velk-serial-trace"},
  };
  for (const auto& place : kPlaces) {
    SCOPED_TRACE(place.name);
    if (place.path == "/dev/full" && access("/dev/full", W_OK) != 0) continue;
    if (place.path.rfind("/sys/", 0) == 0) {
      const int fd = open(place.path.c_str(), O_WRONLY | O_CREAT, 0644);
      if (fd >= 0) {
        // Writable here after all: nothing to show.
        close(fd);
        unlink(place.path.c_str());
        continue;
      }
    }
    std::filesystem::remove(root / "orbvelk" / "B012345.DLF");
    options.env["VELKSERTRACE"] = place.path;
    start_to_list_entry("1", "1");
    enter_list("6");
    next_list_after("QUERY_F");
    end_sequence("1");
    ASSERT_EQ(screen->wait_exit(30000), 0) << screen->screen_text();
    const std::vector<std::string> lines = dlf_undated();
    ASSERT_EQ(lines.size(), 5u) << joined(lines);
    EXPECT_EQ(lines[1], "TH;QUERY_F;@");
    EXPECT_EQ(lines[2].rfind("D;P;1;5.0;V;4.0;V;6.0;V;DUT SAID ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[4], "SF;1:PASS;@");
    screen.reset();
  }
}

}  // namespace
