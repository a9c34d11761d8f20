// Writes a data-log file of at least the given number of megabytes, made of runs of TESTS
// tests of STEPS steps each (default 20 and 30), a few failing, every run with its SF line,
// over UNITS serial numbers (default: a new one each run).
//   velkrpt_gen FILE MEGABYTES [TESTS STEPS UNITS]
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 6) {
    std::fprintf(stderr, "usage: velkrpt_gen FILE MEGABYTES [TESTS STEPS UNITS]\n");
    return 1;
  }
  const int tests = argc == 6 ? std::atoi(argv[3]) : 20;
  const int steps = argc == 6 ? std::atoi(argv[4]) : 30;
  const int units = argc == 6 ? std::atoi(argv[5]) : 1000000;
  if (tests < 1 || steps < 1 || units < 1) {
    std::fprintf(stderr, "velkrpt_gen: TESTS, STEPS and UNITS are at least 1\n");
    return 1;
  }
  std::FILE* f = std::fopen(argv[1], "w");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const long long want = std::atoll(argv[2]) * 1000000LL;
  long long written = 0;
  unsigned seed = 12345;
  auto rnd = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  for (int run = 0; written < want; ++run) {
    int day = run % 28 + 1;
    written += std::fprintf(f, "SH;58604;B%06d;58604.cal;2.0;CAL;1.7;PC;;QA1;11/%02d/88 %02d%02d%02d\n",
                            run % units, day, run % 24, run % 60, (run * 7) % 60);
    bool run_failed = false;
    for (int t = 1; t <= tests; ++t) {
      written += std::fprintf(f, "TH;TEST_PROCEDURE_%02d;11/%02d/88 %02d%02d%02d\n", t, day,
                              run % 24, t, t);
      bool failed = false;
      for (int s = 1; s <= steps; ++s) {
        double low = 4.95 + s, high = 5.05 + s;
        double meas = 5.0 + s + (static_cast<int>(rnd()) - 16384) / 250000.0;
        bool pass = rnd() % 97 != 0;
        failed |= !pass;
        written += std::fprintf(f, "D;%c;%d;%.3e;Volts;%.3e;Volts;%.3e;Volts;Step %d of test %d;;\n",
                                pass ? 'P' : 'F', s, meas, low, high, s, t);
      }
      run_failed |= failed;
      written += std::fprintf(f, "TF;%s;2.1;11/%02d/88 %02d%02d%02d\n",
                              failed ? "0:DUT ERROR-> FAILED TEST" : "1:PASS", day, run % 24, t,
                              t + 1);
    }
    written += std::fprintf(f, "SF;%s;11/%02d/88 %02d5959\n", run_failed ? "0:FAIL" : "1:PASS",
                            day, run % 24);
  }
  if (std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
