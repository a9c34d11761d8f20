// The simulated bench as files, for a person or a script beside a running unit: a host
// file kept holding what the bench shows (Dut::bench_text, rewritten whole and renamed
// into place when it changes), and actions taken from the file of the same name with
// ".turn" appended: lines "NAME AMOUNT" turn a trimmer or knob, "set NAME VALUE" sets one.
// Write that file elsewhere and rename it into place; it is applied and removed when the
// unit next takes actions. The in-process link and velkdut both keep one when a profile
// names it; they decide when to publish (never per exchange: the text is rebuilt whole).
//
// After the bench's own lines the file ends with "[screen] NAME ..." naming the bench
// lines that the operator's screen names now (as whole words), so that a viewer keeps
// them in view; the line is left out when nothing tells the bench the screen.
#pragma once

#include <set>
#include <string>

#include "platform/screen_image.h"

namespace dutsim {

class Dut;

class BenchFile {
 public:
  // An empty path keeps no file: every call does nothing.
  explicit BenchFile(std::string path) : path_(std::move(path)) {}
  bool on() const { return !path_.empty(); }

  // Applies the actions waiting in the ".turn" file, taken by renaming it to ".turn.taken"
  // first, so that one written meanwhile waits for the next take (a regular file of at most
  // kMaxTurnBytes; a larger one is removed unread) and removes the file. True when there
  // was one.
  bool take_actions(Dut& dut);
  // The operator's screen as it is now; true when the lines it names may have changed.
  bool screen(const plat::ScreenImage& image);
  // Rewrites the file when what it shows changed.
  void publish(const Dut& dut);
  // How often the file was written (for tests and benchmarks).
  int writes() const { return writes_; }

  static constexpr size_t kMaxTurnBytes = 64 * 1024;

 private:
  std::string path_;
  std::string published_;
  std::set<std::string> screen_words_;  // upper case
  bool screen_known_ = false;
  int writes_ = 0;
};

// The whole words of the screen's text, upper case (letters, digits, '_' and '.').
std::set<std::string> screen_words(const plat::ScreenImage& image);
// The names of the bench text's "NAME VALUE" lines that are among words (compared in upper
// case), in the text's order.
std::string named_lines(const std::string& bench_text, const std::set<std::string>& words);

}  // namespace dutsim
