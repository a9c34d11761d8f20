// The station as installed: velktest from a scratch install tree, on an empty station
// root, set up by a settings file that the environment partly overrides.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e_station/station_fixture_e2e.h"

namespace fs = std::filesystem;

namespace {

class InstalledStation : public StationE2E {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "velk-installed-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    tree_ = pattern;
    const std::string cmd = "DESTDIR='" + tree_.string() +
                            "' cmake --install '" VELK_BINARY_DIR "' --prefix /usr >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(tree_, ec);
  }
  void TearDown() override {
    if (fs::exists(root / "58604.EIS")) fs::rename(root / "58604.EIS", shipped_eis());
    StationE2E::TearDown();
  }
  static fs::path shipped_eis() { return tree_ / "usr/share/velk/station/58604.EIS"; }
  void SetUp() override {
    StationE2E::SetUp();
    options.argv = {(tree_ / "usr/bin/velktest").string()};
    empty_root = root / "empty";
    fs::create_directories(empty_root);
  }
  // A settings file in the scratch root, named by VELKCONF.
  void settings(const std::string& text) {
    const fs::path conf = root / "velk.conf";
    std::ofstream(conf) << text;
    options.env["VELKCONF"] = conf.string();
  }

  static fs::path tree_;
  fs::path empty_root;
};

fs::path InstalledStation::tree_;

TEST_F(InstalledStation, AnEmptyRootReadsTheShippedLimitsFiles) {
  ASSERT_TRUE(fs::is_regular_file(tree_ / "etc/velk/velk.conf")) << "the conffile is installed";
  // The station root and name from the file; its port is overridden by the environment
  // (the file's device does not exist, so only the override reaches the simulated unit).
  settings("VELKROOT=" + empty_root.string() +
           "\nVELKSTATION=line 3\nVELKPORT=/dev/velk-no-such-port\n");
  options.env["VELKROOT"] = std::nullopt;
  start_to_date_check();
  screen->send("\r");
  expect_dut_menu();
  screen->send("\r");
  answer("Is this correct?", kMenuPrompt, "1\r");
  // The sequence header found the limits revision in /usr/share/velk/station/58604.EIS.
  expect_screen("SPECIFY TEST(S) TO BE RUN");
  EXPECT_TRUE(on_screen("STATION  : LINE 3")) << screen->screen_text();
  // The station made its home directory for the data log and copied no limits file.
  for (const auto& e : fs::recursive_directory_iterator(empty_root)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "orbvelk" || name == "B012345.DLF") << e.path();
  }
  EXPECT_TRUE(fs::is_directory(empty_root / "orbvelk"));
  screen->send_key("F1");
  help_choice("6\r");
  expect_screen("CURRENT VELK GLOBAL AND ENVIRONMENT VARIABLES");
  // The title can be on the screen a moment before the body: wait for the line itself.
  expect_screen("EIS RCS  : 1.7");
  expect_prompt(kReturnPrompt);
  // Where the values came from: VELKROOT (the data-log path's line) from the file.
  ASSERT_TRUE(screen->wait_until(
      [&] {
        for (int row = 0; row < 25; ++row)
          if (screen->text_at(row).find("DALOG PATH: ") != std::string::npos &&
              screen->text_at(row).find("CONF") != std::string::npos)
            return true;
        return false;
      },
      5000))
      << screen->screen_text();
  screen->send("\r");
  leave_from_help_menu();
}

TEST_F(InstalledStation, AFileFoundNowhereNamesThePlacesLookedIn) {
  // The shipped files are there, but the unit's model asks for a file none of them is.
  options.env["VELKROOT"] = empty_root.string();
  options.env["VELKCONF"] = "";
  fs::rename(shipped_eis(), root / "58604.EIS");
  start_to_date_check();
  screen->send("\r");
  expect_dut_menu();
  screen->send("\r");
  answer("Is this correct?", kMenuPrompt, "1\r");
  expect_system_error("LOG ERROR-> NO 58604.EIS IN ");
  EXPECT_TRUE(on_screen("/orbvelk/ OR ")) << screen->screen_text();
  EXPECT_TRUE(on_screen("/velk/station/")) << screen->screen_text();
  screen->send("\r");
  leave_from_help_menu();
}

}  // namespace
