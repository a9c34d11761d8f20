// The start-up check of the reference standards.
#include "exec/standards_check.h"

#include <algorithm>
#include <vector>

#include "config/standards.h"
#include "exec/exec.h"
#include "instruments/instrument.h"
#include "platform/host.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/screen.h"

// Judges the reference standards in two passes that share one list of warnings already shown. The
// date pass empties that list, reads the standards and may terminate the station; the identity
// pass judges them again with the instruments' answers and shows just what is new. The date pass
// must run first, because the identity pass neither reads the standards nor clears the list.
std::optional<std::string> standard_identity(const std::string& role) {
  const struct {
    const char* name;
    instr::Role role;
  } kRoles[] = {{"dmm", instr::Role::kDmm},
                {"counter", instr::Role::kCounter},
                {"synth", instr::Role::kSynth},
                {"tmg", instr::Role::kTmg}};
  for (const auto& r : kRoles)
    if (role == r.name && instr::named(r.role)) return instr::identity(r.role);
  return std::nullopt;
}

namespace {

// The warnings shown already (the dates', before the DUT line is open).
std::vector<std::vector<std::string>>& shown() {
  static std::vector<std::vector<std::string>> warnings;
  return warnings;
}

void show_warnings(const StandardsVerdict& v) {
  for (const std::vector<std::string>& warning : v.warnings) {
    // The whole warning is compared, so a date warning that comes up again in the identity pass
    // does not stop the operator twice.
    if (std::find(shown().begin(), shown().end(), warning) != shown().end()) continue;
    shown().push_back(warning);
    // Three lines at most: the fourth slot stays null and ends the list for wait_return.
    const char* lines[4] = {};
    for (size_t i = 0; i < warning.size() && i < 3; ++i) lines[i] = warning[i].c_str();
    title_set("REFERENCE STANDARD WARNING", nullptr);
    wait_return(lines);
    title_body_clear();
  }
}

StandardsVerdict judge_today(const IdentityOf& identity) {
  const plat::Calendar today = plat::host().clock().calendar();
  return standards_judge(today.year, today.month, today.day, identity);
}

}  // namespace

void standards_check_dates() {
  shown().clear();
  standards_read();
  const StandardsVerdict v =
      judge_today([](const std::string&) { return std::optional<std::string>(); });
  if (!v.refusal.empty()) {
    set_error_text(v.refusal.c_str());
    system_error();
    terminate(3);
  }
  show_warnings(v);
}

void standards_check_identities() {
  show_warnings(judge_today(&standard_identity));
}
