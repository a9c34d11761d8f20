// The two actions of the utility test, each also callable on its own (0 or -1 as a test
// entry; each records its revision first).
#pragma once

#include <cstdint>

// Writes the DUT's constants 0..447 to a file the operator names, under a header line.
// -1 with error 109 when the file cannot be opened, "ERROR WHILE PARSING DUT
// MCALCONSTANT" for a reply that does not scan, "ERROR WHILE WRITING CONSTANTS FILE" when
// a line cannot be written, or the DUT I/O error; the file keeps the lines written.
[[nodiscard]] int16_t const_to_file();
// Sends every line of a file the operator names (blank, comment and empty lines skipped)
// as "MCALCONSTANT <line>", after the operator confirms. 0 when declined. -1 with "FAILED
// WHILE TRYING TO OPEN FILE", "DATA LINE FROM FILE TOO LONG" (nothing sent from that line
// on) or the DUT I/O error.
[[nodiscard]] int16_t file_to_const();
