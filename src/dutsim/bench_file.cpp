#include "dutsim/bench_file.h"

#include "dutsim/command.h"
#include "platform/paths.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "dutsim/dut.h"

namespace dutsim {
namespace {

bool word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}


}  // namespace

std::set<std::string> screen_words(const plat::ScreenImage& image) {
  std::set<std::string> words;
  for (const auto& row : image.cells) {
    std::string w;
    for (int c = 0; c <= plat::kScreenCols; ++c) {
      const char ch = c < plat::kScreenCols ? row[c].ch : ' ';
      if (word_char(ch)) {
        w += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        continue;
      }
      while (!w.empty() && w.back() == '.') w.pop_back();  // the end of a sentence
      if (!w.empty()) words.insert(w);
      w.clear();
    }
  }
  return words;
}

std::string named_lines(const std::string& bench_text, const std::set<std::string>& words) {
  std::string names;
  std::istringstream in(bench_text);
  for (std::string l; std::getline(in, l);) {
    const std::string name = l.substr(0, l.find(' '));
    if (name.empty() || name[0] == '[' || !words.count(to_upper(name))) continue;
    names += " " + name;
  }
  return names;
}

bool BenchFile::take_actions(Dut& dut) {
  if (path_.empty()) return false;
  const std::string turns = path_ + ".turn";
  // Taken first under a name of the unit's own, then read and removed: a new .turn
  // renamed into place meanwhile stays for the next take (read, then remove, would delete
  // it unread).
  const std::string taken = turns + ".taken";
  if (std::rename(turns.c_str(), taken.c_str()) != 0) return false;
  // A regular file of bounded size, read without blocking (never a FIFO left there); a
  // larger one is not the operator's and goes unread.
  std::string why;
  int err = 0;
  const std::optional<std::string> text =
      plat::read_small_file(taken, static_cast<long>(kMaxTurnBytes), why, &err);
  if (!text && err == ENOENT) return false;
  std::istringstream in(text.value_or(""));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string first, name;
    double value = 0;
    if (!(words >> first)) continue;
    if (first == "set" && words >> name >> value)
      dut.bench_set(name, value);
    else if (first != "set" && std::istringstream(line.substr(first.size())) >> value)
      dut.bench_turn(first, value);
  }
  std::remove(taken.c_str());
  return true;
}

bool BenchFile::screen(const plat::ScreenImage& image) {
  if (path_.empty()) return false;
  std::set<std::string> words = screen_words(image);
  if (screen_known_ && words == screen_words_) return false;
  screen_words_ = std::move(words);
  screen_known_ = true;
  return true;
}

void BenchFile::publish(const Dut& dut) {
  if (path_.empty()) return;
  std::string text = dut.bench_text();
  if (screen_known_) text += "\n[screen]" + named_lines(text, screen_words_);
  if (text == published_) return;
  const std::string tmp = path_ + ".tmp";
  std::ofstream(tmp) << text << "\n";
  if (std::rename(tmp.c_str(), path_.c_str()) == 0) {
    published_ = std::move(text);
    ++writes_;
  }
}

}  // namespace dutsim
