// The DUT's command language, read the way the unit reads it: a line of commands joined
// by ';', each a header, an optional '?' and a list of arguments separated by commas.
// Arguments are name:value pairs or bare words; letter case does not matter.
#pragma once

#include <string>
#include <vector>

namespace dutsim {

struct Arg {
  std::string name;   // empty for a bare word ("on" in "longform on")
  std::string value;  // the word, or the value after the colon
};

struct Command {
  std::string header;  // lower case, without the '?'
  bool query = false;  // '?' after the header ("calstatus?", "srqmask?opcmpl")
  std::vector<Arg> args;
  std::string text;  // the command as received, trimmed
};

// Splits a command line (without its CR LF) into commands, lower-casing everything.
// Empty commands (";;", a trailing ';', a blank line) are skipped. Returns false at the
// first command that does not read as header [?] [arguments]; *bad then holds its text
// and *out the commands before it.
[[nodiscard]] bool parse_line(const std::string& line, std::vector<Command>* out, std::string* bad);

// Trims blanks and tabs from both ends.
std::string trim(const std::string& s);
std::string to_upper(std::string s);
std::string to_lower(std::string s);

}  // namespace dutsim
