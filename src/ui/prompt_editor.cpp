// The prompt-line editor.
#include "ui/prompt_editor.h"

#include "ui/area.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace {

constexpr int kEnter = 10;
constexpr int kBackspace = 8;

}  // namespace

std::string prompt_edit(const PromptKeyAcceptor& accept, const PromptEndAcceptor& may_end) {
  UiState& s = ui_state();
  Area& p = s.prompt;
  std::string text;
  for (;;) {
    const int key = read_key_at(p);
    if (key == kEnter) {
      if (!may_end || may_end(text)) return text;
      beep();
    } else if (key == kBackspace) {
      if (text.empty()) {
        beep();
      } else {
        text.pop_back();
        prompt_erase(static_cast<int>(text.size()));
      }
    } else if (!accept(text, key)) {
      beep();
    } else {
      const char shown[2] = {key >= ' ' && key < 127 ? static_cast<char>(key) : '?', '\0'};
      area_put(p, 0, s.prompt_base + 1 + static_cast<int>(text.size()), shown);
      text.push_back(static_cast<char>(key));
      area_refresh(p);
    }
  }
}
