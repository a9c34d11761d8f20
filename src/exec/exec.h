// The executive's spine: start-up, the main loop, the break path, the system signals,
// termination, and the services it offers the application.
#pragma once

#include <cstdint>
#include <memory>

#include "exec/application.h"
#include "platform/clock.h"

// Runs velktest: start-up, the date/time check, then the main loop. Never returns; the
// program ends through terminate. argv[1], when given, names the data-log drive.
[[noreturn]] void exec_run(int argc, char** argv);

// The program entry: reads the station settings file, installs the signal handlers,
// builds the host (the station's clock
// and the curses terminal), hands the application to the executive and calls exec_run.
// Returns 1 only when the terminal or the signals cannot be set up (the message is on
// standard error).
int station_main(const char* program, int argc, char** argv, const Application& app);
// With "--settings" as the first argument: reads the station settings file (its problems
// on standard error, prefixed by the program's name), prints every variable with its
// value and where it came from and returns the exit status; otherwise -1. (station_main
// reads the settings file itself.)
int station_settings_option(const char* program, int argc, char** argv);

// Ends the program: footers with code, DUT port closed, screen restored, exit status 0.
[[noreturn]] void terminate(int16_t code);
// The first screen: the PC's date and time, confirmed with carriage return.
void verify_date_time();
// The reset of the station's external instruments; there are none, so 0.
int16_t init_instr();
// Installs the application the states run: its model table and hooks (station_main does
// it before exec_run).
void exec_set_application(const Application& app);
// SIGQUIT, SIGTERM and SIGHUP as the wait point delivers them. SIGQUIT writes the
// footers with code 4, reports the signal and unwinds to the help menu; SIGTERM and
// SIGHUP write the footers and end the program without waiting for the operator.
void on_system_signal(int sig);
// The main loop from the current state; leaves only through terminate or an unwind.
[[noreturn]] void main_loop();
// The help menu after a break (code 2) or a failure (code 3): the next state, 0..5.
int16_t help_menu(int16_t code);

// The drive letter the first argument names for the data-log directory ("%c:/"), or 0
// when there is no argument or it does not begin with a letter.
char exec_drive_argument(int argc, char** argv);

// The station's clock: real, except that the simulated DUT (VELKPORT=sim) runs on the
// virtual clock, started at the real local time, unless VELKSIM_REALTIME=1.
std::unique_ptr<plat::Clock> make_station_clock();
