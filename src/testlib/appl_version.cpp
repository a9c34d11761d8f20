// The application version text, taken from the application's revision header.
#include <cctype>
#include <cstring>

#include "config/backfile.h"
#include "testlib/services.h"

const char* appl_version_text() {
  static char version[16];
  const char* p = appl_backfile_header();
  while (*p != '\0' && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
  size_t n = 0;
  while (p[n] != '\0' && p[n] != ' ' && n < sizeof version - 1) ++n;
  std::memcpy(version, p, n);
  version[n] = '\0';
  return version;
}
