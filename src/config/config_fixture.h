// Test fixture of the configuration's unit tests: the screen fixture with the station's
// configuration reset too.
#pragma once

#include "config/config.h"
#include "ui/screen_fixture.h"

class ConfigFixture : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    station_config_reset();
  }
};
