// Pushing a written record through to the disk.
#pragma once

#include <cstdio>

// Flushes the stream and asks the OS to put its data on the disk. False when either
// fails (a full device shows here at the latest).
bool flush_to_disk(std::FILE* stream);
