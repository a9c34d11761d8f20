// The earlier build's wait_return clears the body after the carriage-return key. Linked
// into velktest-early as an object of its own, so the library's wait_return.cpp is not.
#include "ui/prompts.h"
#include "ui/screen.h"

int16_t wait_return(LineList lines) {
  wait_return_or(lines, -1);
  body_clear();
  return 0;
}
