// One record appended whole to a log file: the data log and the as-found log both hand a
// record to the file in one write, sync it, and cut off again what a full disk took only
// part of, so the file always ends with its last whole record.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>

// Writes all of text to the descriptor, through interrupted and short writes. False when
// the descriptor takes no more.
bool write_all(int fd, const char* text, size_t len);

// The file open on a log's descriptor before a record goes in. A device or a pipe
// standing for the log (a test's /dev/full) is not regular: it is never cut back.
struct RecordTarget {
  off_t size = 0;
  bool regular = false;
};
RecordTarget record_target(int fd);

// Writes text whole, then calls sync (true when the record is on disk). When either
// fails, a regular file is cut back to target.size (and that synced) and false returned.
bool write_record_whole(int fd, const RecordTarget& target, const char* text, size_t len,
                        const std::function<bool()>& sync);
