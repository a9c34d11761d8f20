// The station's instruments, one session each.
#include "instruments/instrument.h"

#include <cstdint>
#include <iterator>
#include <memory>

#include "instruments/address.h"
#include "instruments/scpi_session.h"
#include "platform/host.h"
#include "platform/paths.h"

namespace instr {
namespace {

constexpr int64_t kRestMs = 30000;

struct State {
  bool named = false;
  std::string text;
  std::string parse_error;
  std::string commands_file;
  std::string commands_dir;
  std::unique_ptr<ScpiSession> session;
  CommandSet commands;
  bool commands_chosen = false;
  std::string commands_error;
  std::string error;
  // After the instrument failed to answer, it is left to rest: the operator is not made
  // to wait out its time-out at every step.
  int64_t rest_until_ms = INT64_MIN;
};

State& state(Role r) {
  static State s[4];
  return s[static_cast<int>(r)];
}

int fail(Role r, const std::string& what) {
  State& s = state(r);
  s.error = std::string(role_name(r)) + " " + s.text + ": " + what;
  return -1;
}

// The command set for the identity just read: the file named for it, else the first file
// of the directory made for its role that matches, else SCPI-99.
void choose_commands(Role r) {
  State& s = state(r);
  s.commands_chosen = true;
  s.commands = CommandSet::scpi99(r);
  s.commands_error.clear();
  if (!s.commands_file.empty()) {
    if (!CommandSet::load(r, s.commands_file, &s.commands, &s.commands_error))
      s.commands = CommandSet::scpi99(r);
    return;
  }
  if (s.commands_dir.empty()) return;
  for (const std::string& path : plat::files_in(s.commands_dir, ".cmd", 64 * 1024, 200)) {
    std::string why;
    const auto text = plat::read_small_file(path, 64 * 1024, why);
    if (!text) continue;
    CommandSet c;
    const CommandSet::Parsed p = CommandSet::parse(r, path, *text, &c, &why);
    if (p == CommandSet::Parsed::kOtherRole) continue;
    if (p == CommandSet::Parsed::kBad) {
      // A file that cannot be read as a command file may be the one meant: nothing is
      // sent in forms that may be wrong.
      if (text->find("match") != std::string::npos && s.commands_error.empty())
        s.commands_error = why;
      continue;
    }
    if (c.matches(s.session->identity())) {
      s.commands = c;
      s.commands_error.clear();
      return;
    }
  }
}

// Connected and identified, its commands chosen; -1 (error set) otherwise.
int ready(Role r) {
  State& s = state(r);
  if (!s.session) return fail(r, s.parse_error);
  if (plat::host().clock().now_ms() < s.rest_until_ms) return -1;
  if (!s.session->is_open()) {
    if (s.session->open() != 0) {
      s.error = s.session->error();
      s.rest_until_ms = plat::host().clock().now_ms() + kRestMs;
      return -1;
    }
    choose_commands(r);
  }
  if (!s.commands_error.empty()) return fail(r, s.commands_error);
  return 0;
}

// A command or query through the session; after a failure that closed the session, the
// instrument rests.
int exchange(Role r, const std::string& text, std::string* answer) {
  State& s = state(r);
  if (ready(r) != 0) return -1;
  const int result = answer ? s.session->query(text, answer) : s.session->command(text);
  if (result != 0) {
    s.error = s.session->error();
    if (!s.session->is_open()) s.rest_until_ms = plat::host().clock().now_ms() + kRestMs;
  }
  return result;
}

}  // namespace

namespace {

// Each role's texts: what the operator calls it, its key in command files, its variable.
struct RoleTexts {
  Role role;
  const char* name;
  const char* key;
  const char* variable;
};
constexpr RoleTexts kRoleTexts[] = {
    {Role::kDmm, "DMM", "dmm", "VELKDMM"},
    {Role::kCounter, "Counter", "counter", "VELKCOUNTER"},
    {Role::kSynth, "Synthesizer", "synth", "VELKSYNTH"},
    {Role::kTmg, "Time-mark generator", "tmg", "VELKTMG"},
};
static_assert(std::size(kRoleTexts) == std::size(kRoles), "every role has its texts");
constexpr RoleTexts kUnknownRole = {Role::kDmm, "?", "?", "?"};

const RoleTexts& texts_of(Role r) {
  for (const RoleTexts& t : kRoleTexts)
    if (t.role == r) return t;
  return kUnknownRole;
}

}  // namespace

const char* role_name(Role r) { return texts_of(r).name; }
const char* role_key(Role r) { return texts_of(r).key; }
const char* role_variable(Role r) { return texts_of(r).variable; }

void configure(Role r, const std::optional<std::string>& address, int timeout_ms,
               const std::string& commands_file, const std::string& commands_dir) {
  State& s = state(r);
  s = State{};
  if (!address || address->empty()) return;
  s.named = true;
  s.text = *address;
  s.commands = CommandSet::scpi99(r);
  s.commands_file = commands_file;
  s.commands_dir = commands_dir;
  Address a;
  if (!parse_address(*address, &a, &s.parse_error)) return;
  if (!scheme_supported(a.scheme)) {
    s.parse_error = "not supported in this build (tcp://HOST:PORT is)";
    return;
  }
  s.session = std::make_unique<ScpiSession>(role_name(r), a, timeout_ms);
}

void configure_from_environment() {
  const std::string dir = plat::env("VELKINSTR").value_or("");
  for (Role r : kRoles) {
    const std::string cmds = std::string(role_variable(r)) + "_CMDS";
    configure(r, plat::env(role_variable(r)), 2000, plat::env(cmds.c_str()).value_or(""), dir);
  }
}

void reset(Role r) {
  state(r) = State{};
}

bool named(Role r) {
  return state(r).named;
}

bool any_named() {
  for (Role r : kRoles)
    if (named(r)) return true;
  return false;
}

const std::string& address(Role r) {
  return state(r).text;
}

int identify(Role r) {
  return ready(r);
}

std::string identity(Role r) {
  const State& s = state(r);
  return s.session ? s.session->identity() : std::string();
}

std::string commands_origin(Role r) {
  const State& s = state(r);
  if (!s.commands_chosen && !s.commands_file.empty()) return s.commands_file;
  return s.commands.origin();
}

const std::string& error(Role r) {
  return state(r).error;
}

int send_word(Role r, const std::string& word, const std::string& argument, double* value) {
  State& s = state(r);
  if (ready(r) != 0) return -1;
  const std::string c = s.commands.command(word, argument);
  if (c.empty()) return fail(r, "no command for " + word);
  if (!is_query(c)) return exchange(r, c, nullptr);
  std::string answer;
  if (exchange(r, c, &answer) != 0) return -1;
  double v = 0;
  if (!scpi_number(answer, &v))
    return fail(r, "answered \"" + answer.substr(0, 40) + "\", not a reading");
  if (value) *value = v;
  return 0;
}

int command(Role r, const std::string& text) {
  return exchange(r, text, nullptr);
}

}  // namespace instr
