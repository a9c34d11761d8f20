// VELKHARDCOPY at start-up: the printer log's mode (hardcopy.cpp). The earlier build has
// no such setting (hardcopy_early.cpp, which velktest-early links instead): the printer
// log stays off.
#pragma once

#include "config/config.h"

void read_hardcopy(StationConfig& c);
