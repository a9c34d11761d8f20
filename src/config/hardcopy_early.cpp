// The earlier build has no VELKHARDCOPY: the printer log stays off. Linked into
// velktest-early as an object of its own, so the library's hardcopy.cpp is not.
#include "config/hardcopy.h"

void read_hardcopy(StationConfig&) {}
