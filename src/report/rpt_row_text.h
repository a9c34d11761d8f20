// The texts of a row's columns, shared by the row writer (rpt_rowwriter.cpp) and the rest
// of the machine-readable forms (rpt_rows.cpp): the columns' names and their types in JSON,
// CSV's quoting and JSON's escaping.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string_view>

namespace rowtext {

constexpr std::string_view kColumns[] = {
    "source",      "instrument",  "serial",       "sequence_file", "sequence_rev", "spec_type",
    "limits_rev",  "station",     "user",         "run_start",     "run_end",      "run_status",
    "test",        "test_start",  "test_end",     "test_status",   "test_rev",     "verdict",
    "step",        "value",       "unit",         "low",           "low_unit",     "high",
    "high_unit",   "description", "misc",         "run_complete"};
constexpr std::size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

// How each column is typed in JSON Lines.
enum class Kind { kText, kTime, kInteger, kNumber, kBool };
constexpr Kind kKinds[kColumnCount] = {
    Kind::kText,    Kind::kText,   Kind::kText, Kind::kText, Kind::kText, Kind::kText,
    Kind::kText,    Kind::kText,   Kind::kText, Kind::kTime, Kind::kTime, Kind::kText,
    Kind::kText,    Kind::kTime,   Kind::kTime, Kind::kText, Kind::kText, Kind::kText,
    Kind::kInteger, Kind::kNumber, Kind::kText, Kind::kNumber, Kind::kText, Kind::kNumber,
    Kind::kText,    Kind::kText,   Kind::kText, Kind::kBool};

inline bool blank(std::string_view v) {
  return v.find_first_not_of(' ') == std::string_view::npos;
}

inline std::string_view trimmed(std::string_view v) {
  const std::size_t a = v.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return v.substr(a, v.find_last_not_of(' ') - a + 1);
}

// The bytes a CSV field is quoted for (1), and those a JSON string escapes (2): one look-up a
// byte, for the texts of every row.
constexpr std::array<unsigned char, 256> kByteClass = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') t[c] |= 1;
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') t[c] |= 2;
  }
  return t;
}();

inline bool has_class(std::string_view v, unsigned char cls) {
  unsigned char any = 0;
  for (char c : v) any |= kByteClass[static_cast<unsigned char>(c)];
  return (any & cls) != 0;
}

template <class Out>
void csv_field(Out& out, std::string_view v) {
  if (!has_class(v, 1)) {
    out += v;
    return;
  }
  out += '"';
  for (char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// True when `v` goes into a JSON string as it stands: printable ASCII, no quote or backslash.
inline bool json_plain(std::string_view v) { return !has_class(v, 2); }

template <class Out>
void json_string(Out& out, std::string_view v) {
  out += '"';
  if (json_plain(v)) {
    out += v;
    out += '"';
    return;
  }
  for (unsigned char c : v) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          // The station writes ASCII; any other byte is kept visible (as the Latin-1
          // character of its code), never as invalid UTF-8.
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

}  // namespace rowtext
