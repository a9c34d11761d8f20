// The prompt-line editor of the text, looping-specification, number and menu entries:
// keys are read after the prompt that prompt_show put up; a line feed ends the entry;
// backspace erases the last character, or rings the bell when there is none; every other
// key is put to the entry's rule, and kept and echoed when it is taken (a non-printing
// character shows as '?'), refused with the bell when it is not.
#pragma once

#include <functional>
#include <string>

// What the rule of an entry does with a key.
enum class PromptKey {
  kTake,    // kept and echoed
  kRefuse,  // the bell
  kEnd,     // the edit ends and returns the key
  kDone,    // the rule dealt with it itself: nothing kept, no bell
};
// The rule: what to do with key after the entry text.
using PromptKeyRule = std::function<PromptKey(const std::string& text, int key)>;
// Whether key may follow the entry text (kTake or kRefuse).
using PromptKeyAcceptor = std::function<bool(const std::string& text, int key)>;
// Whether a line feed may end the entry text (the bell when not); none: it always may.
using PromptEndAcceptor = std::function<bool(const std::string& text)>;

// Edits text, which is already shown after the prompt. Returns the key that ended the
// edit: the line feed, or a key the rule ended on. F1 leaves through the break path.
int prompt_edit(std::string& text, const PromptKeyRule& rule,
                const PromptEndAcceptor& may_end = {});
// An entry from nothing, ended by the line feed; returns it.
std::string prompt_edit(const PromptKeyAcceptor& accept, const PromptEndAcceptor& may_end = {});
