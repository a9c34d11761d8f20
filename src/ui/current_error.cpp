// The current error and the catalogue lookup.
#include "ui/current_error.h"

#include <cstring>

#include "ui/catalogue.h"
#include "ui/ui_state.h"

namespace {

constexpr const char* kOutOfRange = "VELK ERROR-> VELK ERROR NUMBER OUT OF RANGE";

}  // namespace

void set_error_number(int16_t number) { ui_state().error_number = number; }

int16_t get_error_number() { return ui_state().error_number; }

void get_error_text(const char** out) {
  if (out) *out = error_text_of(get_error_number());
}

const char* error_text_of(int16_t number) {
  const UiState& s = ui_state();
  // Tested before the catalogue because 144 also lies inside its range. The pointer leads into the
  // state record, so the next set_error_text changes the text under a caller who kept it.
  if (number == kRuntimeTextNumber) return s.runtime_text_set ? s.runtime_text : nullptr;
  if (number < 0 || number >= kCatalogueSize) return kOutOfRange;
  return kCatalogue[number];
}

int16_t set_error_text(const char* text) {
  UiState& s = ui_state();
  // One byte stays free for the terminator, and strnlen reads no further than the room there is.
  const size_t room = sizeof s.runtime_text - 1;
  const size_t n = text ? strnlen(text, room) : 0;
  if (n) std::memcpy(s.runtime_text, text, n);
  s.runtime_text[n] = '\0';
  // Lets an empty recorded text, which reads as "", be told from no text at all, which reads as
  // nullptr.
  s.runtime_text_set = true;
  s.error_number = kRuntimeTextNumber;
  return 0;
}
