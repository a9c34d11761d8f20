// The simulated bench as files, for a person or a script beside a running unit: a host
// file kept holding what the bench shows (Dut::bench_text, rewritten whole and renamed
// into place when it changes), and actions taken from the file of the same name with
// ".turn" appended: lines "NAME AMOUNT" turn a trimmer or knob, "set NAME VALUE" sets one.
// Write that file elsewhere and rename it into place; it is applied and removed at the
// next publish. The in-process link and velkdut both keep one when a profile names it.
#pragma once

#include <string>

namespace dutsim {

class Dut;

class BenchFile {
 public:
  explicit BenchFile(std::string path) : path_(std::move(path)) {}
  // Applies waiting actions (unless take_actions is false), then rewrites the file if
  // what the bench shows changed.
  void publish(Dut& dut, bool take_actions = true);

 private:
  std::string path_;
  std::string published_;
};

}  // namespace dutsim
