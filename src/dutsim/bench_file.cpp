/*
 * Carries out the actions waiting in the turn file, deletes it, then writes the bench text if it
 * changed. Actions come first, so the text already shows their effect. An empty path turns all of
 * this off.
 */
#include "dutsim/bench_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "dutsim/dut.h"

namespace dutsim {

void BenchFile::publish(Dut& dut, bool take_actions) {
  if (path_.empty()) return;
  const std::string turns = path_ + ".turn";
  std::ifstream in;
  if (take_actions) in.open(turns);
  if (in.is_open()) {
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
    in.close();
    std::remove(turns.c_str());
  }
  const std::string text = dut.bench_text();
  if (text == published_) return;
  const std::string tmp = path_ + ".tmp";
  std::ofstream(tmp) << text << "\n";
  // Remembered only after a successful rename, so a failed one is tried again at the next call.
  if (std::rename(tmp.c_str(), path_.c_str()) == 0) published_ = text;
}

}  // namespace dutsim
