// The logging test fixture.
#include "logging/log_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "config/config.h"
#include "logging/datalog.h"
#include "logging/files.h"
#include "logging/limits.h"
#include "logging/printlog.h"
#include "platform/host.h"
#include "ui/errors.h"
#include "ui/protect.h"
#include "ui/ui_state.h"

namespace fs = std::filesystem;

namespace {
// Owns the host that plat::set_host() gets as a bare pointer. The host takes over the clock and
// the terminal, so clock_ and terminal_ are valid only until TearDown resets it.
std::unique_ptr<plat::Host> g_host;
}

void LogFixture::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "velklog.XXXXXX").string();
  // mkdtemp overwrites the six X in place, so pattern holds the real directory name afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  fs::create_directories(at("orbvelk"));
  for (const auto& entry : fs::directory_iterator(VELK_STATION_DIR)) {
    fs::copy_file(entry.path(), at("orbvelk/" + entry.path().filename().string()));
  }
  setenv("VELKROOT", root_.c_str(), 1);
  // Printer tests set VELKLPT and leave it set; a later test in the same process would otherwise
  // inherit their printer.
  unsetenv("VELKLPT");
  saved_cwd_ = fs::current_path().string();
  fs::current_path(root_);

  auto clock = std::make_unique<plat::VirtualClock>(plat::Calendar{2026, 12, 22, 13, 25, 14, 0});
  auto terminal = std::make_unique<plat::FakeTerminal>();
  // Taken before the moves below, which leave clock and terminal empty.
  clock_ = clock.get();
  terminal_ = terminal.get();
  g_host = std::make_unique<plat::Host>(std::move(clock), std::move(terminal));
  plat::set_host(g_host.get());

  ui_reset();
  station_config() = StationConfig{};
  break_protect_reset();
  file_registry_reset();
  files_set_shipped_dir("");
  eis_free();
  num_free();
  log_writer_reset();
  log_set_run_end_hook(nullptr);
  // Comes after log_writer_reset() so that the reset cannot undo it.
  std::snprintf(log_writer().log_dir, sizeof log_writer().log_dir, "/orbvelk/");
  printer_log_reset();
  log_ident_reset();
  set_error_number(-1);
}

void LogFixture::TearDown() {
  log_writer_reset();
  file_registry_reset();
  files_set_shipped_dir("");
  printer_log_reset();
  eis_free();
  num_free();
  // EXPECT rather than ASSERT: an unbalanced depth is reported and the cleanup below still runs.
  EXPECT_EQ(break_protect_depth(), 0);
  fs::current_path(saved_cwd_);
  std::error_code ec;
  // Restores owner rights a test may have taken from the root directory, without which its entries
  // could not be deleted. With ec, failures here do not throw.
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
  // Cleared before the host is destroyed, so the global pointer never dangles.
  plat::set_host(nullptr);
  g_host.reset();
}

void LogFixture::write_file(const std::string& rel, const std::string& text) const {
  fs::create_directories(fs::path(at(rel)).parent_path());
  std::ofstream out(at(rel), std::ios::binary);
  out << text;
}

// A missing file also reads as ""; use exists() to tell it from an empty one.
std::string LogFixture::read_file(const std::string& rel) const {
  std::ifstream in(at(rel), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// /dev/full opens normally and fails writes with ENOSPC, so a buffered writer may notice only when
// it flushes.
void LogFixture::full_device(const std::string& name) const {
  fs::create_symlink("/dev/full", at("orbvelk/" + name));
}

std::string LogFixture::screen_text() const {
  std::string text;
  for (int r = 0; r < plat::kScreenRows; ++r) text += terminal_->row_text(r) + "\n";
  return text;
}

bool LogFixture::exists(const std::string& rel) const { return fs::exists(at(rel)); }

std::string LogFixture::error_text() {
  const char* text = nullptr;
  get_error_text(&text);
  return text != nullptr ? text : "";
}

void LogFixture::set_ident(const char* instrument, const char* serial) {
  LogIdent& id = log_ident();
  id.instrument = instrument;
  id.serial = serial;
  id.seq_file = std::string(instrument) + ".cal";
  id.seq_rev = "2.0";
  id.spec_type = "CAL";
  id.station = "PC";
  id.user = "QA1";
}
