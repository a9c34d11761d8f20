// The current error (current_error.h) and its presentation under a header, on the
// highlighted body, until carriage return.
#pragma once

#include "ui/current_error.h"

void show_error(const char* header);
void system_error();
