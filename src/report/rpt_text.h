// Text helpers of the report program: field splitting, cut copies, the log's date-and-time
// text and the -date argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class RptOut;

// The most fields a header or footer record is split into; a step line is split into one more.
constexpr int kRptFields = 20;
constexpr int kRptStepFields = 21;

// Bit 7 of every byte of `word` that equals ';' (exact for each byte: no carry crosses one):
// the fields of a line found eight bytes at a time.
inline std::uint64_t rpt_semicolon_bits(std::uint64_t word) {
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  const std::uint64_t x = word ^ 0x3b3b3b3b3b3b3b3bULL;
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// Splits `text` at every `sep` into at most `max` fields stored in `table`, in order; the last
// one runs to the end of the text. Trailing blanks are removed from every field, never its
// first character. Returns the number of fields (at least 1).
int split_fields(std::string_view text, char sep, std::string_view* table, int max);

// The field `i` of a table of `count` fields, or an empty text when the record has fewer.
inline std::string_view field_or_empty(const std::string_view* table, int count, int i) {
  return i < count ? table[i] : std::string_view();
}

// Copies at most n-1 characters of `src` into `dst` (a destination of n characters).
inline void copy_cut(std::string& dst, std::string_view src, std::size_t n) {
  dst.assign(src.substr(0, n - 1));
}

// Prints a log date-and-time text (MM/DD/YY HHMMSS) as MM/DD/YY HH:MM:SS. The time is the text
// between the first blank and the next; only the characters it has are printed, in pairs
// joined by ':' (a short time is never read past its end). An empty text prints nothing and a
// text without a blank prints unchanged.
void format_dt(RptOut& out, std::string_view dt);

// Turns a -date argument m/d/y into the filter text mm/dd/yy: each part left-padded with '0'
// to at least two characters. Failure contract: returns false (filter untouched) unless the
// argument has exactly three non-empty parts.
bool normalise_date(std::string_view arg, std::string& filter);
