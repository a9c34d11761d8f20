// The commands an instrument speaks for each driver word ("FREQ", "READ", ...): the
// SCPI-99 forms by default, or a per-model command file that maps the words for an
// instrument that speaks otherwise.
//
// A command file is text, one entry a line ('#' starts a comment):
//   role = synth            the instrument it is for: dmm, counter, synth or tmg
//   match = MAKER,MODEL     the *IDN? answers it serves (its first two fields, letter case
//                           ignored; several lines allowed, MODEL may end in '*')
//   WORD = COMMAND          the command for WORD; "{}" stands for the word's argument;
//                           a COMMAND ending in '?' is a query and answers a number
// Words the file does not name keep their SCPI-99 forms.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace instr {

enum class Role;

class CommandSet {
 public:
  // The SCPI-99 forms of the role's words.
  static CommandSet scpi99(Role role);
  // Reads a command file over the role's SCPI-99 forms. False with *error ("FILE line
  // N: ...") for a file that cannot be read, a line that is not "NAME = VALUE", or a
  // word the role does not know, or a file for another role.
  [[nodiscard]] static bool load(Role role, const std::string& path, CommandSet* out,
                                 std::string* error);
  // Parses the text of a command file (named path in errors).
  enum class Parsed { kOk, kOtherRole, kBad };
  [[nodiscard]] static Parsed parse(Role role, const std::string& path, const std::string& text,
                                    CommandSet* out, std::string* error);

  // Whether the file's match lines take this *IDN? answer.
  bool matches(const std::string& identity) const;
  // The command for word with its argument put in; empty for a word the role lacks.
  std::string command(const std::string& word, const std::string& argument = "") const;
  bool has(const std::string& word) const { return words_.count(word) != 0; }
  // Where the set comes from: "SCPI-99" or the file's path.
  const std::string& origin() const { return origin_; }

 private:
  std::map<std::string, std::string> words_;
  std::vector<std::pair<std::string, std::string>> matches_;  // maker, model
  std::string origin_ = "SCPI-99";
};

// Whether a command is a query (its header ends in '?').
bool is_query(const std::string& command);

}  // namespace instr
