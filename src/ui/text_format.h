// printf-style formatting of the station's fixed texts into a std::string, checked by the
// compiler against the format.
#pragma once

#include <string>

__attribute__((format(printf, 1, 2))) std::string text_printf(const char* format, ...);
// Formats into buf of size bytes, cutting what does not fit (always terminated).
__attribute__((format(printf, 3, 4))) void text_printf_to(char* buf, size_t size,
                                                          const char* format, ...);
