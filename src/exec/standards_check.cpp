// The start-up check of the reference standards.
#include "exec/standards_check.h"

#include "config/standards.h"
#include "exec/exec.h"
#include "instruments/dmm.h"
#include "platform/host.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/screen.h"

std::optional<std::string> standard_identity(const std::string& role) {
  if (role == "dmm" && instr::dmm_named()) return instr::dmm_identity();
  return std::nullopt;
}

void standards_check() {
  standards_read();
  const plat::Calendar today = plat::host().clock().calendar();
  const StandardsVerdict v =
      standards_judge(today.year, today.month, today.day, &standard_identity);
  if (!v.refusal.empty()) {
    set_error_text(v.refusal.c_str());
    system_error();
    terminate(3);
  }
  for (const std::vector<std::string>& warning : v.warnings) {
    const char* lines[4] = {};
    for (size_t i = 0; i < warning.size() && i < 3; ++i) lines[i] = warning[i].c_str();
    title_set("REFERENCE STANDARD WARNING", nullptr);
    wait_return(lines);
    title_body_clear();
  }
}
