// A terminal for unit tests of the subsystems above the platform: keys come from a
// queue the test fills, the last image shown is kept for comparison, bells are counted.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "platform/terminal.h"

namespace plat {

class FakeTerminal : public Terminal {
 public:
  int input_fd() const override { return -1; }
  bool read_key(RawKey& key) override;
  void show(const ScreenImage& image) override;
  void repaint(const ScreenImage& image) override;
  void bell() override { ++bells_; }
  void end() override { ++ends_; }
  bool idle() override;

  void push(const RawKey& key) { keys_.push_back(key); }
  void push_char(int ch) { keys_.push_back(RawKey{0, ch}); }
  void push_fkey(int n) { keys_.push_back(RawKey{n, 0}); }
  // Every character of text as an ordinary key ('\n' arrives as 10, like Enter).
  void push_text(const std::string& text);
  size_t queued() const { return keys_.size(); }

  // Called when the station waits for the operator and the queue is empty: the handler
  // may look at last_image() and push keys (the operator's answer). Without a handler,
  // or when it pushes nothing, the wait fails loudly instead of blocking.
  void set_idle_handler(std::function<void(FakeTerminal&)> handler) {
    idle_handler_ = std::move(handler);
  }

  const ScreenImage& last_image() const { return last_; }
  // Row r of the last image as text (80 characters).
  std::string row_text(int r) const;
  int shows() const { return shows_; }
  int repaints() const { return repaints_; }
  int bells() const { return bells_; }
  int ends() const { return ends_; }

 private:
  std::deque<RawKey> keys_;
  std::function<void(FakeTerminal&)> idle_handler_;
  ScreenImage last_{};
  int shows_ = 0;
  int repaints_ = 0;
  int bells_ = 0;
  int ends_ = 0;
};

}  // namespace plat
