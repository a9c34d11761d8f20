// The options every program of the station answers as Linux tools do: "--help" prints
// the usage on standard output, "--version" the program's name and version. Neither
// touches a terminal, a port or a file.
#pragma once

#include <optional>

namespace plat {

// The version of the station's programs ("2.19").
const char* program_version();

// When argv[1] is "--help" or "--version", prints the answer on standard output and
// returns the exit status (0, or 1 when standard output cannot be written); otherwise
// nullopt and the program goes on with its own arguments.
std::optional<int> standard_options(const char* program, int argc, char** argv,
                                    const char* usage);

}  // namespace plat
