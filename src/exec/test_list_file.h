// The saved test-list file ./velk.seq: one list text, written without a line end.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes text to the file. -1 with the title "CAN'T OPEN TEST LIST FILE FOR WRITE"
// shown when it cannot be opened, or "CAN'T WRITE TEST LIST FILE" when writing failed.
[[nodiscard]] int16_t list_save(const char* text);
// Reads the file into buffer (size bytes), white space skipped, and checks it against
// count. -1 with a title shown ("CAN'T OPEN TEST LIST FILE", "LIST TOO LONG" or
// "INVALID LIST READ:" and the text) when there is no valid list; buffer is then
// emptied or holds what was read.
[[nodiscard]] int16_t list_recall(char* buffer, size_t size, int count);
