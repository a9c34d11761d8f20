// The current error (current_error.h) and its presentation under a header, on the
// highlighted body, until carriage return.
#pragma once

#include "ui/current_error.h"
#include "ui/screen.h"

void show_error(const char* header);
// show_error with more lines under the error's own (a failed test's steps); a null or
// empty list adds nothing.
void show_error_detail(const char* header, LineList more);
void system_error();
