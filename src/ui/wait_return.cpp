// wait_return: the lines, the carriage-return key, and the body left as it is. The
// earlier build links wait_return_early.cpp in its place; this file holds nothing else.
#include "ui/prompts.h"

int16_t wait_return(LineList lines) {
  wait_return_or(lines, -1);
  return 0;
}
