// The menu of the spec-number-driven sweep timing and delta delay measurements: their
// areas from the limits files, chosen one after another until "Exit Test".
#pragma once

#include <cstdint>
#include <functional>

#include "logging/limits.h"

// The menu loop of the spec-number-driven tests (sweep_timing_acc, delta_delay_acc): the
// entries' menu texts and "Exit Test" under title and select, the cursor on the entry
// after the last one run; before each showing the line before_menu is sent (nullptr:
// none), and a choice runs run(entry, &failed). "Exit Test" ends it: test_failed when a
// run set failed, else "PASSED" under title and a Return. -1 when a run or an exchange
// failed.
[[nodiscard]] int16_t entry_menu(const char* title, const char* select, const SpecRecord* entries,
                                 int count, const char* before_menu,
                                 const std::function<int16_t(const SpecRecord&, bool*)>& run);
