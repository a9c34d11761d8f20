// Driver words to instrument commands: the SCPI-99 forms and the per-model files.
#include "instruments/command_set.h"

#include <cctype>

#include "instruments/instrument.h"
#include "platform/paths.h"

namespace instr {
namespace {

// Turns driver words into instrument commands through a per-role map that starts with the built-in
// SCPI-99 forms. A command file is parsed over those forms: its lines replace commands, name the
// role it is for and list the identities it serves. The result is built aside and handed over only
// when the whole text has parsed. Afterwards matches() tests an *IDN? answer against the listed
// pairs, and command() puts a word's argument into its form.
struct WordForm {
  const char* word;
  const char* command;
};

// The SCPI-99 forms, by role. Arguments arrive as the drivers write them: numbers in
// the base units (hertz, volts, seconds, ohms), ON/OFF, AC/DC.
constexpr WordForm kDmm[] = {{"DCV", "CONF:VOLT:DC"}, {"READ", "MEAS:VOLT:DC?"}, {"RESET", "*RST"}};
constexpr WordForm kCounter[] = {{"AVE", "AVER:COUN {}"},      {"COUP", "INP:COUP {}"},
                                 {"LEVEL", "INP:LEV:AUTO ON"}, {"TERM", "INP:IMP {}"},
                                 {"READ", "MEAS:FREQ?"},       {"RESET", "*RST"}};
constexpr WordForm kSynth[] = {
    {"FREQ", "FREQ {} HZ"}, {"AMPL", "VOLT {} VRMS"}, {"OUT", "OUTP {}"}, {"RESET", "*RST"}};
constexpr WordForm kTmg[] = {{"FREQ", "FREQ {} HZ"},
                             {"VPP", "VOLT {} VPP"},
                             {"MARK", "PULS:PER {} S"},
                             {"OUT", "OUTP {}"},
                             {"RESET", "*RST"}};

template <size_t N>
void fill(std::map<std::string, std::string>& out, const WordForm (&forms)[N]) {
  for (const WordForm& f : forms) out[f.word] = f.command;
}

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The first n comma-separated fields of an *IDN? answer, trimmed and upper-cased.
std::vector<std::string> fields(const std::string& text, size_t n) {
  std::vector<std::string> out;
  size_t at = 0;
  // The result has n entries whatever the text holds: with n = 2, "MAKER,CNT-100,42,1.0" gives
  // MAKER and CNT-100, and "MAKER" gives MAKER and an empty string, so callers may index both.
  while (out.size() < n) {
    const size_t comma = text.find(',', at);
    out.push_back(upper(trim(text.substr(at, comma == std::string::npos ? comma : comma - at))));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  while (out.size() < n) out.emplace_back();
  return out;
}

}  // namespace

CommandSet CommandSet::scpi99(Role role) {
  CommandSet s;
  switch (role) {
    case Role::kDmm:
      fill(s.words_, kDmm);
      break;
    case Role::kCounter:
      fill(s.words_, kCounter);
      break;
    case Role::kSynth:
      fill(s.words_, kSynth);
      break;
    case Role::kTmg:
      fill(s.words_, kTmg);
      break;
  }
  return s;
}

bool CommandSet::load(Role role, const std::string& path, CommandSet* out, std::string* error) {
  std::string why;
  const auto text = plat::read_small_file(path, 64 * 1024, why);
  if (!text) {
    *error = "command file " + path + ": " + why;
    return false;
  }
  // A file for another role is a plain failure here; a caller that must tell it from a bad file
  // uses parse().
  return parse(role, path, *text, out, error) == Parsed::kOk;
}

CommandSet::Parsed CommandSet::parse(Role role, const std::string& path, const std::string& text,
                                     CommandSet* out, std::string* error) {
  CommandSet s = scpi99(role);
  s.origin_ = path;
  size_t at = 0;
  // With no newline left, at moves to size + 1 to end the loop, while at == size still gives one
  // last empty line. The number goes up on skipped lines too, so errors count blank and comment
  // lines.
  for (int number = 1; at <= text.size(); ++number) {
    const size_t lf = text.find('\n', at);
    std::string line = text.substr(at, lf == std::string::npos ? lf : lf - at);
    at = lf == std::string::npos ? text.size() + 1 : lf + 1;
    // The cut comes before the split at '=', so a value cannot hold a '#'.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    line = trim(line);
    if (line.empty()) continue;
    const auto bad = [&](const std::string& what) {
      *error = "command file " + path + " line " + std::to_string(number) + ": " + what;
      return Parsed::kBad;
    };
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return bad("not NAME = VALUE");
    const std::string name = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    if (value.empty()) return bad("no value for " + name);
    if (name == "role") {
      // The role is checked where its line stands, so an unknown word above it gives kBad before
      // the role is seen.
      if (value != role_key(role)) {
        *error = "command file " + path + " is for the " + value + ", not the " + role_key(role);
        return Parsed::kOtherRole;
      }
      continue;
    }
    if (name == "match") {
      const std::vector<std::string> f = fields(value, 2);
      if (f[0].empty() || f[1].empty()) return bad("match needs MAKER,MODEL");
      s.matches_.emplace_back(f[0], f[1]);
      continue;
    }
    // The map already holds every word of the role from scpi99(), so it doubles as the list of
    // words a file may set.
    if (!s.words_.count(upper(name)))
      return bad(std::string("no word ") + name + " for the " + role_name(role));
    s.words_[upper(name)] = value;
  }
  *out = std::move(s);
  return Parsed::kOk;
}

bool CommandSet::matches(const std::string& identity) const {
  const std::vector<std::string> f = fields(identity, 2);
  for (const auto& [maker, model] : matches_) {
    if (maker != f[0]) continue;
    if (model == f[1]) return true;
    // For CNT* the first three characters are compared, so CNT-100 and CNT match and CN does not.
    if (!model.empty() && model.back() == '*' &&
        f[1].compare(0, model.size() - 1, model, 0, model.size() - 1) == 0)
      return true;
  }
  return false;
}

std::string CommandSet::command(const std::string& word, const std::string& argument) const {
  const auto it = words_.find(word);
  if (it == words_.end()) return {};
  std::string c = it->second;
  // A form without "{}", such as INP:LEV:AUTO ON, comes out unchanged and the argument is dropped.
  for (size_t p; (p = c.find("{}")) != std::string::npos;) c.replace(p, 2, argument);
  return c;
}

bool is_query(const std::string& command) {
  // Only the part before the first space counts, so ":FETC:FREQ? 1" is a query although it ends in
  // a digit.
  const std::string header = command.substr(0, command.find(' '));
  return !header.empty() && header.back() == '?';
}

}  // namespace instr
