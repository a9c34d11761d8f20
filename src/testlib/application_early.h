// The earlier build's application: the station's application with the manual instrument
// drivers reset by init_instr. velktest-early hands it to station_main.
#pragma once

#include "exec/application.h"

Application velktest_early_application();
