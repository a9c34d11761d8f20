// The menu loop of sweep_timing_acc and delta_delay_acc.
#include "procedures/sweep/timing_areas_menu.h"

#include <vector>

#include "dutlink/dut.h"
#include "testlib/procedure.h"
#include "ui/menu.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

// Runs a pick-and-run loop over a list of spec records: it builds a null-terminated menu from
// their spec texts, passes the chosen record to the caller's callback, and turns the failed flag
// those runs share into the closing verdict.
constexpr const char* kExitTest = "Exit Test";
constexpr const char* kPassedTitle = "PASSED";

}  // namespace

int16_t entry_menu(const char* title, const char* select, const SpecRecord* entries, int count,
                   const char* before_menu,
                   const std::function<int16_t(const SpecRecord&, bool*)>& run) {
  std::vector<const char*> menu;
  for (int i = 0; i < count; ++i) menu.push_back(entries[i].spec);
  menu.push_back(kExitTest);
  menu.push_back(nullptr);
  bool failed = false;
  int16_t next = 0;
  for (;;) {
    if (before_menu) VELK_TRY(DutWrite(before_menu));
    VELK_TRY(title_set(title, select));
    // Every entry can be chosen; only "Exit Test" ends the loop.
    const int16_t choice = menu_select(menu.data(), next);
    if (choice >= count) break;
    VELK_TRY(run(entries[choice], &failed));
    // With three entries, running index 2 makes next 3, which is the index of "Exit Test", so the
    // cursor needs no wrapping.
    next = static_cast<int16_t>(choice + 1);
  }
  if (failed) return test_failed();
  VELK_TRY(title_set(title, kPassedTitle));
  return wait_return_line("");
}
