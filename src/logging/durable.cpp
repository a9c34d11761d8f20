// fsync after every data-log record. Records are rare (a handful per test, paced by the
// operator and the DUT) and the file is the unit's permanent calibration record, so the
// few milliseconds a sync costs buy a file that survives a power cut with at most the
// record being written lost.
#include "logging/durable.h"

#include <cerrno>

#include <unistd.h>

bool flush_to_disk(std::FILE* stream) {
  if (std::fflush(stream) != 0) return false;
  const int fd = fileno(stream);
  if (fd < 0) return false;
  // Character devices and pipes cannot be synced; that is no write failure.
  if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return false;
  return true;
}
