// The repeat-character expansion in front of the terminal emulator.
#include "tests/harness/rep_filter.h"

#include <cstdlib>

namespace harness {
namespace {

constexpr char kEsc = '\033';
constexpr char kBel = '\a';
// No row is wider than this; a larger count is a corrupted sequence, not a request.
constexpr long kMaxRepeat = 1000;

}  // namespace

void RepFilter::csi_done(char final_byte, std::string& out) {
  // held_ is ESC [ params; only a plain REP (digits, no private marker) is expanded.
  const std::string params = held_.substr(2);
  const bool plain = params.find_first_not_of("0123456789") == std::string::npos;
  if (final_byte != 'b' || !plain || last_.empty()) {
    out += held_;
    out += final_byte;
  } else {
    long n = params.empty() ? 1 : std::strtol(params.c_str(), nullptr, 10);
    if (n < 1) n = 1;
    if (n > kMaxRepeat) n = kMaxRepeat;
    for (long i = 0; i < n; ++i) out += last_;
  }
  held_.clear();
  state_ = State::kGround;
}

std::string RepFilter::feed(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const unsigned char u = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::kGround:
        if (ch == kEsc) {
          held_.assign(1, ch);
          state_ = State::kEscape;
          continue;
        }
        if (utf8_left_ > 0 && (u & 0xC0) == 0x80) {
          last_ += ch;
          --utf8_left_;
        } else if (u >= 0x20 && u < 0x7F) {
          last_.assign(1, ch);
          utf8_left_ = 0;
        } else if (u >= 0xC0 && u < 0xF8) {
          last_.assign(1, ch);
          utf8_left_ = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : 1;
        }
        out += ch;
        break;
      case State::kEscape:
        held_ += ch;
        if (ch == '[') {
          state_ = State::kCsi;
        } else if (ch == ']' || ch == 'P' || ch == '_' || ch == '^' || ch == 'X') {
          out += held_;
          held_.clear();
          state_ = State::kString;
        } else if (u < 0x20 || u > 0x2F) {  // not an intermediate: the sequence is done
          out += held_;
          held_.clear();
          state_ = State::kGround;
        }
        break;
      case State::kCsi:
        if (u >= 0x40 && u <= 0x7E) {
          csi_done(ch, out);
        } else {
          held_ += ch;
        }
        break;
      case State::kString:
        out += ch;
        if (ch == kBel) state_ = State::kGround;
        if (ch == kEsc) state_ = State::kStringEscape;
        break;
      case State::kStringEscape:
        out += ch;
        state_ = ch == '\\' ? State::kGround : State::kString;
        break;
    }
  }
  return out;
}

}  // namespace harness
