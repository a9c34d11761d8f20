// Test fixture of the executive's unit tests: the configuration's fixture with the
// executive's state record reset too.
#pragma once

#include "config/config_fixture.h"
#include "exec/exec_state.h"

class StationFixture : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    exec_state_reset();
  }
};
