/*
 * Compares argv[1] alone with the two standard options and flushes the answer before returning, so
 * that a failed write shows in the exit status and is not left in the buffer.
 */
#include "platform/program_info.h"

#include <cstdio>
#include <cstring>

namespace plat {

const char* program_version() { return VELK_VERSION; }

std::optional<int> standard_options(const char* program, int argc, char** argv,
                                    const char* usage) {
  if (argc < 2) return std::nullopt;
  if (std::strcmp(argv[1], "--help") == 0)
    std::fputs(usage, stdout);
  else if (std::strcmp(argv[1], "--version") == 0)
    std::printf("%s (velk) %s\n", program, program_version());
  else
    return std::nullopt;
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace plat
