// velktest with a test-only DUT model table, for end-to-end sessions of the runner that
// need tests which pass, fail, fail once, wait for the operator or talk to the DUT.
// Model "58604" has two sequences (RUNNER: eight tests; SHORT: two), "58605" one.
#include <cstdio>

#include "dutlink/dut.h"
#include "exec/exec.h"
#include "logging/datalog.h"
#include "testlib/application.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

constexpr const char* kRev = "$Revision: 9.1 $";

struct DriverState {
  int flaky_runs = 0;
};

DriverState& driver_state() {
  static DriverState s;
  return s;
}

int16_t step(const char* verdict, const char* what) {
  char text[300];
  std::snprintf(text, sizeof text, "%s;1;5.0;V;4.0;V;6.0;V;%.60s;", verdict, what);
  return Logd(text);
}

int16_t pass_a() {
  if (data_header(kRev) == -1) return -1;
  return step("P", "PASS A STEP") == -1 ? -1 : 0;
}

int16_t fail_b() {
  if (data_header(kRev) == -1) return -1;
  if (step("F", "FAIL B STEP") == -1) return -1;
  set_error_text("RUNNER TEST B FAILED");
  return -1;
}

int16_t pass_c() {
  if (data_header(kRev) == -1) return -1;
  return step("P", "PASS C STEP") == -1 ? -1 : 0;
}

// Fails the first time it runs in this program, passes afterwards.
int16_t flaky_d() {
  if (data_header(kRev) == -1) return -1;
  if (driver_state().flaky_runs++ == 0) {
    set_error_text("RUNNER TEST D FAILED THE FIRST TIME");
    return -1;
  }
  return step("P", "FLAKY D PASSED") == -1 ? -1 : 0;
}

// Waits for the operator, so that F1 can break into a running test.
int16_t wait_e() {
  if (data_header(kRev) == -1) return -1;
  title_set("RUNNER TEST E IS WAITING", nullptr);
  if (wait_return_line("PRESS RETURN TO PASS TEST E") == -1) return -1;
  return step("P", "WAIT E STEP") == -1 ? -1 : 0;
}

// Reads the serial-number constant from the DUT.
int16_t query_f() {
  if (data_header(kRev) == -1) return -1;
  if (DutWrite("mcalconstant?136") == -1) return -1;
  char reply[kDutReplySize];
  if (DutRead(reply) == -1) return -1;
  char what[kDutReplySize + 16];
  std::snprintf(what, sizeof what, "DUT SAID %.50s", reply);
  return step("P", what) == -1 ? -1 : 0;
}

// Returns a value other than 0 and -1: completed, but not a PASS for the loop trigger.
int16_t odd_g() {
  if (data_header(kRev) == -1) return -1;
  return 2;
}

// Waits for the operator, then reads a constant from the DUT.
int16_t hold_h() {
  if (data_header(kRev) == -1) return -1;
  title_set("RUNNER TEST H HOLDS", nullptr);
  if (wait_return_line("PRESS RETURN TO QUERY THE DUT") == -1) return -1;
  if (DutWrite("mcalconstant?137") == -1) return -1;
  char reply[kDutReplySize];
  if (DutRead(reply) == -1) return -1;
  return step("P", "HOLD H READ") == -1 ? -1 : 0;
}

char n_pass_a[] = "pass_a", n_fail_b[] = "fail_b", n_pass_c[] = "pass_c",
     n_flaky_d[] = "flaky_d", n_wait_e[] = "wait_e", n_query_f[] = "query_f", n_odd_g[] = "odd_g",
     n_hold_h[] = "hold_h";
char s_pass_a[] = "pass_a", s_fail_b[] = "fail_b";
char o_pass_a[] = "pass_a";

TestRecord runner_tests[] = {
    {n_pass_a, pass_a, kRev},   {n_fail_b, fail_b, kRev},   {n_pass_c, pass_c, kRev},
    {n_flaky_d, flaky_d, kRev}, {n_wait_e, wait_e, kRev},   {n_query_f, query_f, kRev},
    {n_odd_g, odd_g, kRev},     {n_hold_h, hold_h, kRev},   {nullptr, nullptr, nullptr},
};
TestRecord short_tests[] = {
    {s_pass_a, pass_a, kRev}, {s_fail_b, fail_b, kRev}, {nullptr, nullptr, nullptr}};
TestRecord other_tests[] = {{o_pass_a, pass_a, kRev}, {nullptr, nullptr, nullptr}};

SequenceDescriptor runner_seq{0, "RUNNER", "runner.cal", "$Revision: 3.4 $", runner_tests};
SequenceDescriptor short_seq{0, "SHORT", "short.cal", "$Revision: 3.5 $", short_tests};
SequenceDescriptor other_seq{0, "OTHER", "other.cal", "$Revision: 1.0 $", other_tests};

DutModel models[] = {
    {"58604", 2, {&runner_seq, &short_seq}},
    {"58605", 1, {&other_seq}},
    {nullptr, 0, {}},
};

}  // namespace

int main(int argc, char** argv) {
  // The test library's hooks with a table of the driver's own.
  Application app = velktest_application();
  app.models = models;
  return station_main("velktest", argc, argv, app);
}
