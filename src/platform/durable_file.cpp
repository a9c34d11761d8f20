// fflush then fsync on the stream's descriptor.
#include "platform/durable_file.h"

#include <unistd.h>

#include <cerrno>

namespace plat {

bool flush_to_disk(std::FILE* stream) {
  if (stream == nullptr || std::fflush(stream) != 0) return false;
  const int fd = fileno(stream);
  if (fd < 0) return false;
  if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return false;
  return true;
}

}  // namespace plat
