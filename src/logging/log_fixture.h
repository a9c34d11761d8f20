// Test fixture of the logging tests: a temporary VELKROOT with the shipped station files
// in its home directory, a host on the virtual clock, and every logging state reset.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/clocks.h"
#include "platform/fake_terminal.h"

class LogFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Host path of a file under VELKROOT ("orbvelk/58604.EIS").
  std::string at(const std::string& rel) const { return root_ + "/" + rel; }
  void write_file(const std::string& rel, const std::string& text) const;
  std::string read_file(const std::string& rel) const;
  bool exists(const std::string& rel) const;
  // Makes orbvelk/<name> a device on which every write fails for lack of space.
  void full_device(const std::string& name) const;
  // The operator's screen as last shown, row by row.
  std::string screen_text() const;
  // The current error text ("" when there is none).
  static std::string error_text();
  // A run identity as DUT and sequence selection leave it.
  static void set_ident(const char* instrument, const char* serial);

  std::string root_;
  std::string saved_cwd_;
  plat::VirtualClock* clock_ = nullptr;
  plat::FakeTerminal* terminal_ = nullptr;
};
