// Reading the DUT's command lines.
#include "dutsim/command.h"

#include <cctype>

namespace dutsim {
namespace {

bool header_char(char c) {
  // The cast keeps bytes above 127 from reaching isalnum as negative values, which is undefined. A
  // '.' is not a header character, so "curve.300" is refused, though "nr.pt" is fine as an
  // argument name.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '*';
}

bool parse_command(const std::string& text, Command* cmd) {
  size_t i = 0;
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  while (i < text.size() && header_char(text[i])) ++i;
  cmd->header = text.substr(0, i);
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // Blanks may stand before the '?', as in "tbmain ? position". If none were skipped, i still
  // equals the header's length and only a ',' may come next.
  if (i < text.size() && text[i] == '?') {
    cmd->query = true;
    ++i;
  } else if (i < text.size() && i == cmd->header.size()) {
    // A data block may follow its header at once: "curve,-300,300".
    if (text[i] != ',') return false;  // something else than a blank, '?' or ','
    ++i;
  }
  const std::string rest = trim(text.substr(i));
  if (rest.empty()) return true;
  size_t start = 0;
  for (;;) {
    const size_t comma = rest.find(',', start);
    const std::string item =
        trim(rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    // Catches a doubled or trailing comma, as in "abstouch 1,": the search finds the comma and the
    // item after it is empty.
    if (item.empty()) return false;
    Arg a;
    // Only the first colon splits the item; later ones stay in the value.
    const size_t colon = item.find(':');
    if (colon == std::string::npos) {
      a.value = item;
    } else {
      a.name = trim(item.substr(0, colon));
      a.value = trim(item.substr(colon + 1));
      if (a.name.empty() || a.value.empty()) return false;
    }
    // Blanks inside a value are accepted; only a name may not hold them.
    if (a.name.find(' ') != std::string::npos) return false;
    cmd->args.push_back(a);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

}  // namespace

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

std::string to_upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string to_lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool parse_line(const std::string& line, std::vector<Command>* out, std::string* bad) {
  out->clear();
  const std::string lower = to_lower(line);
  size_t start = 0;
  for (;;) {
    const size_t semi = lower.find(';', start);
    const std::string text =
        trim(lower.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (!text.empty()) {
      Command cmd;
      // The text is stored after trimming and lower-casing, and *bad reports it in that form too.
      cmd.text = text;
      if (!parse_command(text, &cmd)) {
        if (bad) *bad = text;
        return false;
      }
      out->push_back(std::move(cmd));
    }
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return true;
}

}  // namespace dutsim
