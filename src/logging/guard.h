// Break protection for the length of a scope, so that a record, a printed line or a
// table update is never cut by an operator break.
#pragma once

#include "ui/protect.h"

namespace logging_detail {

struct Protected {
  Protected() { break_protect_on(); }
  ~Protected() { break_protect_off(); }
  Protected(const Protected&) = delete;
  Protected& operator=(const Protected&) = delete;
};

}  // namespace logging_detail
