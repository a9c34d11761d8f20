// CPU seconds per wall second of the station's waits, measured from outside: velktest
// at the date/time check (real clock), the operator-interface driver inside a
// delay_seconds of that many seconds, the demo terminal program waiting for a key on a
// pty, a bare Host::wait on the real clock, and velktest on a slow unit (velkdut over
// RFC 2217): while the set-up polls it for its init event at line rate, and while a test
// (autocal_sweeps) waits in a DutWait for its operation complete.
//   velk_wait_cpu [seconds] (default 10) [OTHER_VELKTEST]
// With OTHER_VELKTEST (another build's velktest) the slow-unit waits are measured for both,
// interleaved (this, other, this, other, this, other), with min/median/max of each.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>

#include "tests/harness/pty_screen.h"
#include "tests/harness/velkdut_process.h"

namespace {

using Wall = std::chrono::steady_clock;

double seconds_since(Wall::time_point t0) {
  return std::chrono::duration<double>(Wall::now() - t0).count();
}

// utime + stime of a running process, from /proc/PID/stat.
double cpu_seconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(f, line);
  const size_t close_paren = line.rfind(')');
  if (close_paren == std::string::npos) return -1;
  std::istringstream rest(line.substr(close_paren + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

bool report(const char* what, double cpu, double wall) {
  const double pct = wall > 0 ? 100.0 * cpu / wall : 0;
  std::printf("wait_cpu: %-40s cpu %.3f s over %.2f s wall = %.3f %% (target < 1 %%)\n", what,
              cpu, wall, pct);
  return pct < 1.0;
}

bool measure_demo(int secs) {
  harness::PtyOptions o;
  o.argv = {VELK_TERM_DEMO};
  harness::PtyScreen p(o);
  if (!p.wait_for("KEYS: 0", 5000)) {
    std::printf("wait_cpu: the demo did not start:\n%s\n", p.screen_text().c_str());
    return false;
  }
  const double cpu0 = cpu_seconds(p.pid());
  const auto t0 = Wall::now();
  std::this_thread::sleep_for(std::chrono::seconds(secs));
  const double cpu = cpu_seconds(p.pid()) - cpu0;
  const double wall = seconds_since(t0);
  p.send("q");
  p.wait_exit(5000);
  return report("term_demo waiting for a key:", cpu, wall);
}

// CPU of p over secs of wall time from now.
bool measure_running(harness::PtyScreen& p, int secs, const char* what) {
  const double cpu0 = cpu_seconds(p.pid());
  const auto t0 = Wall::now();
  std::this_thread::sleep_for(std::chrono::seconds(secs));
  return report(what, cpu_seconds(p.pid()) - cpu0, seconds_since(t0));
}

bool measure_station(int secs) {
  std::string root = (std::filesystem::temp_directory_path() / "velk-bench-XXXXXX").string();
  if (!mkdtemp(root.data())) return false;
  std::filesystem::create_directories(std::filesystem::path(root) / "orbvelk");
  harness::PtyOptions o;
  o.argv = {VELKTEST_PROGRAM};
  o.cwd = root;
  o.env = {{"VELKROOT", root}, {"VELKPORT", "sim"}, {"VELKSIM_REALTIME", "1"},
           {"USER", "bench"}, {"VELKLPT", root + "/printer.out"}, {"VELKHARDCOPY", std::nullopt},
           {"VELKTRACE", std::nullopt}};
  bool ok = false;
  {
    harness::PtyScreen p(o);
    // The RS232 notice of the DUT port comes before the date/time check.
    if (p.wait_for("Make sure DUT RS232 port", 10000)) {
      p.wait_for("PRESS CARRIAGE RETURN TO CONTINUE", 5000);
      p.send("\r");
    }
    if (p.wait_for("Verify date/time", 10000)) {
      ok = measure_running(p, secs, "velktest at the date/time check:");
    } else {
      std::printf("wait_cpu: velktest did not reach the date/time check:\n%s\n",
                  p.screen_text().c_str());
    }
    p.kill(SIGTERM);
    p.wait_exit(5000);
  }
  std::filesystem::remove_all(root);
  return ok;
}

// What velktest is made to wait in on a slow unit (velkdut over RFC 2217 at 4800 baud).
struct SlowUnit {
  const char* what;
  const char* profile;  // velkdut's profile: the operation that takes ten minutes
  const char* list;     // the test list typed after the DUT selection (nullptr: none)
  const char* waiting;  // what velkdut logs once velktest waits in it
};
// The set-up polls for the init event at line rate (status and event queries, replies
// coming a byte per segment).
constexpr SlowUnit kInitPoll = {"set-up polling a slow unit, RFC 2217", "init_ms = 600000\n",
                                nullptr, " init"};
// autocal_sweeps waits in a DutWait for the unit's operation complete: the line is quiet.
constexpr SlowUnit kDutWait = {"in a DutWait on a slow unit, RFC 2217", "autocal_ms = 600000\n",
                               "5", "autocal sweeps"};

// velktest's CPU per wall second while it waits on the slow unit. Returns the percentage
// of a core, -1 when the station did not get there.
double slow_unit_percent(const SlowUnit& u, const std::string& program, int secs) {
  harness::VelkdutProcess dut(harness::VelkdutOptions::on_text(VELKDUT_PROGRAM, u.profile));
  if (dut.port() == 0) return -1;
  std::string root = (std::filesystem::temp_directory_path() / "velk-bench-XXXXXX").string();
  if (!mkdtemp(root.data())) return -1;
  std::filesystem::create_directories(std::filesystem::path(root) / "orbvelk");
  // The shipped limits and spec-number files, as a station has them, for the test run.
  for (const auto& f : std::filesystem::directory_iterator(STATION_DIR))
    if (f.path().extension() == ".EIS" || f.path().extension() == ".NUM")
      std::filesystem::copy_file(f.path(), std::filesystem::path(root) / "orbvelk" / f.path().filename());
  harness::PtyOptions o;
  o.argv = {program};
  o.cwd = root;
  o.env = {{"VELKROOT", root}, {"VELKPORT", "rfc2217://127.0.0.1:" + std::to_string(dut.port())},
           {"USER", "bench"}, {"VELKLPT", root + "/printer.out"}, {"VELKHARDCOPY", std::nullopt},
           {"VELKTRACE", std::nullopt}, {"VELKSIM", std::nullopt}};
  double pct = -1;
  {
    harness::PtyScreen p(o);
    if (p.wait_for("Make sure DUT RS232 port", 10000)) {
      p.wait_for("PRESS CARRIAGE RETURN TO CONTINUE", 5000);
      p.send("\r");
    }
    const bool at_menu = p.wait_for("Verify date/time", 10000) &&
                         p.wait_for("PRESS CARRIAGE RETURN TO CONTINUE", 5000);
    if (at_menu) p.send("\r");
    bool there = at_menu && p.wait_for("PLEASE SELECT DEVICE UNDER TEST (DUT)", 10000) &&
                 p.wait_for("ENTER SELECTION NUMBER:", 5000);
    if (there) p.send("1\r");
    if (there && u.list) {
      there = p.wait_for("Is this correct?", 20000) && p.wait_for("ENTER SELECTION NUMBER:", 5000);
      if (there) p.send("1\r");
      there = there && p.wait_for("ENTER LIST:", 20000);
      if (there) p.send(std::string(u.list) + "\r");
    }
    if (!there) {
      std::printf("wait_cpu: velktest did not get to the wait (%s):\n%s\n", u.what,
                  p.screen_text().c_str());
    } else if (dut.wait_containing(u.waiting, 30000).empty()) {
      std::printf("wait_cpu: the unit never got \"%s\":\n%s\n", u.waiting,
                  p.screen_text().c_str());
    } else {
      const double cpu0 = cpu_seconds(p.pid());
      const auto t0 = Wall::now();
      std::this_thread::sleep_for(std::chrono::seconds(secs));
      pct = 100.0 * (cpu_seconds(p.pid()) - cpu0) / seconds_since(t0);
    }
    p.kill(SIGTERM);
    p.wait_exit(5000);
  }
  std::filesystem::remove_all(root);
  return pct;
}

void print_spread(const std::string& what, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::printf("wait_cpu: %-52s min %.3f %% median %.3f %% max %.3f %% of a core\n",
              what.c_str(), v.front(), v[v.size() / 2], v.back());
}

// Interleaved with the other build's velktest when there is one (this, other, ...),
// three rounds; the median of this build against the target.
bool measure_slow_unit(const SlowUnit& u, int secs, const char* other, double target) {
  constexpr int kRounds = 3;
  std::vector<double> ours, theirs;
  for (int i = 0; i < (other ? kRounds : 1); ++i) {
    ours.push_back(slow_unit_percent(u, VELKTEST_PROGRAM, secs));
    if (other) theirs.push_back(slow_unit_percent(u, other, secs));
  }
  for (double v : ours)
    if (v < 0) return false;
  if (!other) {
    std::printf("wait_cpu: %-52s %.3f %% of a core (target < %.1f %%)\n",
                (std::string(u.what) + ":").c_str(), ours[0], target);
    return ours[0] < target;
  }
  print_spread(std::string(u.what) + ", this build:", ours);
  print_spread(std::string(u.what) + ", other:", theirs);
  return ours[ours.size() / 2] < target;
}

bool measure_delay(int secs) {
  harness::PtyOptions o;
  o.argv = {VELK_UI_DRIVER, "delay", std::to_string(secs)};
  harness::PtyScreen p(o);
  if (!p.wait_for("DELAYING", 5000)) {
    std::printf("wait_cpu: the driver did not start:\n%s\n", p.screen_text().c_str());
    return false;
  }
  const double cpu0 = cpu_seconds(p.pid());
  const auto t0 = Wall::now();
  const bool done = p.wait_for("END DELAY DONE", (secs + 5) * 1000);
  const double cpu = cpu_seconds(p.pid()) - cpu0;
  const double wall = seconds_since(t0);
  p.send("q");
  p.wait_exit(5000);
  if (!done) {
    std::printf("wait_cpu: the delay did not end:\n%s\n", p.screen_text().c_str());
    return false;
  }
  const std::string what = "inside delay_seconds(" + std::to_string(secs) + "):";
  return report(what.c_str(), cpu, wall);
}

bool measure_idle(int secs) {
  const std::string ms = std::to_string(secs * 1000);
  const auto t0 = Wall::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl(VELK_WAIT_IDLE, VELK_WAIT_IDLE, ms.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  const double wall = seconds_since(t0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("wait_cpu: velk_wait_idle failed (status %d)\n", status);
    return false;
  }
  const double cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec +
                     ru.ru_stime.tv_usec / 1e6;
  return report("Host::wait, deadline ahead, real clock:", cpu, wall);
}

}  // namespace

int main(int argc, char** argv) {
  const int secs = argc > 1 ? std::atoi(argv[1]) : 10;
  const bool station_ok = measure_station(secs);
  const bool delay_ok = measure_delay(secs);
  const bool demo_ok = measure_demo(secs);
  const bool idle_ok = measure_idle(secs);
  const char* other = argc > 2 ? argv[2] : nullptr;
  const bool init_ok = measure_slow_unit(kInitPoll, secs, other, 0.5);
  const bool dutwait_ok = measure_slow_unit(kDutWait, secs, other, 0.5);
  return station_ok && delay_ok && demo_ok && idle_ok && init_ok && dutwait_ok ? 0 : 1;
}
