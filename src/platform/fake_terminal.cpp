// The test terminal: a key queue in, the last image out.
#include "platform/fake_terminal.h"

namespace plat {

bool FakeTerminal::read_key(RawKey& key) {
  if (keys_.empty()) return false;
  key = keys_.front();
  keys_.pop_front();
  return true;
}

void FakeTerminal::show(const ScreenImage& image) {
  last_ = image;
  ++shows_;
}

void FakeTerminal::repaint(const ScreenImage& image) {
  last_ = image;
  ++repaints_;
}

// The answer comes from the queue having grown, not from the handler having run: one that merely
// inspects the image gives false, and Host::wait then throws.
bool FakeTerminal::idle() {
  if (!idle_handler_) return false;
  const size_t before = keys_.size();
  idle_handler_(*this);
  return keys_.size() > before;
}

void FakeTerminal::push_text(const std::string& text) {
  // Reading as unsigned char keeps bytes above 127 positive. "a\r\n" queues 'a', 10, 10.
  for (unsigned char c : text) push_char(c == '\r' ? 10 : c);
}

std::string FakeTerminal::row_text(int r) const {
  std::string s;
  if (r < 0 || r >= kScreenRows) return s;
  for (const Cell& c : last_.cells[r]) s += c.ch;
  return s;
}

}  // namespace plat
