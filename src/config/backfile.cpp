// Revision records of the two layers; the control-variable screen shows each from its
// third word on (revision number and what follows it).
#include "config/backfile.h"

const char* velkos_backfile_header() {
  return "$Header: velkos/backfile.cpp 2.19 2026/12/22 14:00:00 velk Exp $";
}

const char* appl_backfile_header() {
  return "$Header: appl/backfile.cpp 2.19 2026/12/22 14:00:00 velk Exp $";
}
