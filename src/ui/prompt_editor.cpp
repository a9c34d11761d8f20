// The prompt-line editor.
#include "ui/prompt_editor.h"

#include "ui/area.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace {

// Runs the key loop behind the prompt-line entries. Line feed and backspace are handled here, and
// the caller's rule decides on the other keys. The second form starts from an empty text and turns
// a yes-or-no acceptor into such a rule. prompt_show has to come first, because echo columns are
// counted from its prompt_base.
constexpr int kEnter = 10;
constexpr int kBackspace = 8;

}  // namespace

int prompt_edit(std::string& text, const PromptKeyRule& rule, const PromptEndAcceptor& may_end) {
  UiState& s = ui_state();
  Area& p = s.prompt;
  for (;;) {
    const int key = key_read();
    if (key == kEnter) {
      if (!may_end || may_end(text)) return key;
      beep();
    } else if (key == kBackspace) {
      if (text.empty()) {
        beep();
      } else {
        text.pop_back();
        prompt_erase(static_cast<int>(text.size()));
      }
    } else {
      switch (rule(text, key)) {
        case PromptKey::kTake: {
          const char shown[2] = {key >= ' ' && key < 127 ? static_cast<char>(key) : '?', '\0'};
          // Drawn before the text grows, so its size is still the new character's offset.
          area_put(p, 0, s.prompt_base + 1 + static_cast<int>(text.size()), shown);
          text.push_back(static_cast<char>(key));
          area_refresh(p);
          break;
        }
        case PromptKey::kRefuse: beep(); break;
        case PromptKey::kEnd: return key;
        case PromptKey::kDone: break;
      }
    }
  }
}

std::string prompt_edit(const PromptKeyAcceptor& accept, const PromptEndAcceptor& may_end) {
  std::string text;
  prompt_edit(
      text,
      [&](const std::string& t, int key) {
        return accept(t, key) ? PromptKey::kTake : PromptKey::kRefuse;
      },
      may_end);
  // This rule never gives kEnd, so only a line feed gets here.
  return text;
}
