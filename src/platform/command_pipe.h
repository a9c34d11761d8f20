// Text output into a command's standard input, for a printer named "|command".
#pragma once

#include <cstdio>

namespace plat {

// Starts the command through /bin/sh with a stream on its standard input; null when
// the shell cannot be started. The caller writes with stdio and ends with
// close_command_pipe.
std::FILE* open_command_pipe(const char* command);
// Closes the stream and waits for the command. 0 when the command ended with status 0;
// -1 when the close failed or the command failed (the command's status is not looked
// at further).
int close_command_pipe(std::FILE* stream);

}  // namespace plat
