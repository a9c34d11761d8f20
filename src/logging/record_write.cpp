// One record appended whole to a log file.
#include "logging/record_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// record_target notes the file's size before a write and write_record_whole cuts back to it on
// failure, so take a fresh target for each record; a stale one would cut off earlier records.
bool write_all(int fd, const char* text, size_t len) {
  while (len > 0) {
    const ssize_t n = ::write(fd, text, len);
    if (n < 0 && errno == EINTR) continue;
    // Zero also ends the loop, which could otherwise spin without progress.
    if (n <= 0) return false;
    text += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

RecordTarget record_target(int fd) {
  struct stat st {};
  RecordTarget t;
  // A failed fstat leaves regular false, so the file is not cut back.
  t.regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (t.regular) t.size = st.st_size;
  return t;
}

bool write_record_whole(int fd, const RecordTarget& target, const char* text, size_t len,
                        const std::function<bool()>& sync) {
  if (write_all(fd, text, len) && sync()) return true;
  // With size 100 and 30 of 50 bytes written, the file goes from 130 back to 100.
  if (target.regular && ::ftruncate(fd, target.size) == 0) (void)::fsync(fd);
  return false;
}
