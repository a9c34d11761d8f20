// The prompt-line editor of the text, looping-specification and number entries: keys are
// read after the prompt that prompt_show put up; a line feed ends the entry; backspace
// erases the last character, or rings the bell when there is none; every other key is
// offered to the acceptor, and kept and echoed when it is accepted (a non-printing
// character shows as '?'), refused with the bell when it is not.
#pragma once

#include <functional>
#include <string>

// Whether key may follow the entry text.
using PromptKeyAcceptor = std::function<bool(const std::string& text, int key)>;
// Whether a line feed may end the entry text (the bell when not); none: it always may.
using PromptEndAcceptor = std::function<bool(const std::string& text)>;

// The entry as it stood when the line feed ended it. F1 leaves through the break path.
std::string prompt_edit(const PromptKeyAcceptor& accept, const PromptEndAcceptor& may_end = {});
