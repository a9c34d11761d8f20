// setup_dut and the executive's run-mode menu.
#include "config/config.h"
#include "testlib/services.h"

#include <gtest/gtest.h>

namespace {

TEST(SetupDut, SwitchesTheRunMenuOff) {
  station_config_reset();
  EXPECT_EQ(station_config().run_menu_off, 0);
  EXPECT_EQ(setup_dut(), 0);
  EXPECT_EQ(station_config().run_menu_off, 1);
  station_config_reset();
}

}  // namespace
