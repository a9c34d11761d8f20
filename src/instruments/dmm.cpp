// The station's DMM and its one session.
#include "instruments/dmm.h"

#include <memory>

#include "instruments/address.h"
#include "instruments/scpi_session.h"
#include "platform/host.h"
#include "platform/paths.h"

namespace instr {
namespace {

struct DmmState {
  bool named = false;
  std::string text;
  std::string parse_error;
  std::unique_ptr<ScpiSession> session;
  std::string error;
  // After the instrument failed to answer, it is left to rest: the operator is not made
  // to wait out its time-out at every reading.
  int64_t rest_until_ms = INT64_MIN;
};

DmmState& state() {
  static DmmState s;
  return s;
}

constexpr const char* kName = "DMM";
constexpr int64_t kRestMs = 30000;

int fail_parse() {
  DmmState& s = state();
  s.error = std::string(kName) + " " + s.text + ": " + s.parse_error;
  return -1;
}

}  // namespace

void dmm_configure(const std::optional<std::string>& address, int timeout_ms) {
  DmmState& s = state();
  s = DmmState{};
  if (!address || address->empty()) return;
  s.named = true;
  s.text = *address;
  Address a;
  if (!parse_address(*address, &a, &s.parse_error)) return;
  if (!scheme_supported(a.scheme)) {
    s.parse_error = "not supported in this build (tcp://HOST:PORT is)";
    return;
  }
  s.session = std::make_unique<ScpiSession>(kName, a, timeout_ms);
}

void dmm_from_environment() {
  dmm_configure(plat::env("VELKDMM"));
}

void dmm_reset() {
  state() = DmmState{};
}

bool dmm_named() {
  return state().named;
}

const std::string& dmm_address() {
  return state().text;
}

int dmm_identify() {
  DmmState& s = state();
  if (!s.session) return fail_parse();
  if (s.session->open() != 0) {
    s.error = s.session->error();
    return -1;
  }
  return 0;
}

const std::string& dmm_identity() {
  static const std::string none;
  return state().session ? state().session->identity() : none;
}

namespace {

// A command or query through the session, unless the DMM rests; after a failure that
// closed the session, the DMM rests.
int exchange(const std::string& text, std::string* answer) {
  DmmState& s = state();
  if (!s.session) return fail_parse();
  if (plat::host().clock().now_ms() < s.rest_until_ms) return -1;
  const int r = answer ? s.session->query(text, answer) : s.session->command(text);
  if (r != 0) {
    s.error = s.session->error();
    if (!s.session->is_open()) s.rest_until_ms = plat::host().clock().now_ms() + kRestMs;
  }
  return r;
}

}  // namespace

int dmm_command(const std::string& command) {
  return exchange(command, nullptr);
}

int dmm_read_volts(double* volts) {
  DmmState& s = state();
  std::string answer;
  if (exchange("MEAS:VOLT:DC?", &answer) != 0) return -1;
  if (!scpi_number(answer, volts)) {
    s.error = std::string(kName) + " " + s.text + ": answered \"" + answer.substr(0, 40) +
              "\", not a reading";
    return -1;
  }
  return 0;
}

const std::string& dmm_error() {
  return state().error;
}

}  // namespace instr
