// Text output to the printer named by VELKLPT (default /dev/lp0): a device, a file, or
// "|command" for a command that takes the text on its standard input.
#pragma once

// Writes text to the printer, opening it first when needed. False on failure, also when
// the printer took nothing for 5 s (off line, yet it opened): the write never blocks
// for longer.
bool printer_write(const char* text);
// Flushes what was written. A device or file is then closed again, so that a printer
// taken off line and back (or a file moved away) is opened afresh for the next piece; a
// command stays open until a failure or printer_close. False on failure.
bool printer_flush();
void printer_close();
