// Pushing what a stream holds through to the disk, for files that must survive a
// power cut record by record.
#pragma once

#include <cstdio>

namespace plat {

// Flushes the stream and asks the OS to put its data on the disk. False when either
// fails (a full device shows here at the latest). A stream that cannot be synced
// because it is a character device or a pipe counts as written.
bool flush_to_disk(std::FILE* stream);

}  // namespace plat
