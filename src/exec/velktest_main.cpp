// velktest: the operator program of the test station, the executive running the test
// library's application.
#include "exec/exec.h"
#include "platform/program_info.h"
#include "testlib/application.h"

namespace {

// Answers the command line's options before the station starts. Either option check can end the
// program with its own exit status before station_main sets up signals and the terminal; other
// arguments, such as a drive letter, go on to the executive.
const char kUsage[] =
    "usage: velktest [DRIVE | --settings]\n"
    "The operator program of the oscilloscope test and calibration station: an 80 x 25\n"
    "screen, the DUT on the line VELKPORT names (a serial device, rfc2217://HOST:PORT, or\n"
    "sim), F1 to break into any work.\n"
    "  DRIVE      its first letter names the drive whose root holds the data logs\n"
    "             ($VELKROOT/<letter>/); without it, $VELKROOT/orbvelk/\n"
    "  --settings print every station variable, its value and where it came from\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "Settings: the environment, then /etc/velk/velk.conf (or the file VELKCONF names).\n"
    "Environment: USER VELKCONF VELKROOT VELKPORT VELKSIM VELKSIM_REALTIME VELKLPT VELKSTATION\n"
    "VELKFILES VELKLOG VELKTRACE VELKLEEP VELKFAIL VELKHARDCOPY VELKBIN VELKPRINT; see "
    "velktest(1).\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = plat::standard_options("velktest", argc, argv, kUsage)) return *status;
  // The test is against -1, which means the first argument is not --settings: 0 is also a final
  // status, for a report written in full, and 1 stands for failed output.
  if (int status = station_settings_option("velktest", argc, argv); status != -1) return status;
  return station_main("velktest", argc, argv, velktest_application());
}
