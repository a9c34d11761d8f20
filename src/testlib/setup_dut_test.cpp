// setup_dut and the executive's run-mode menu.
#include "exec/exec_state.h"
#include "testlib/services.h"

#include <gtest/gtest.h>

namespace {

TEST(SetupDut, SwitchesTheRunMenuOff) {
  exec_state_reset();
  EXPECT_EQ(exec_state().run_menu_off, 0);
  EXPECT_EQ(setup_dut(), 0);
  EXPECT_EQ(exec_state().run_menu_off, 1);
  exec_state_reset();
}

}  // namespace
