// popen/pclose for the printer command.
#include "platform/command_pipe.h"

namespace plat {

std::FILE* open_command_pipe(const char* command) {
  if (command == nullptr) return nullptr;
  return popen(command, "w");
}

int close_command_pipe(std::FILE* stream) {
  if (stream == nullptr) return -1;
  return pclose(stream) == 0 ? 0 : -1;
}

}  // namespace plat
