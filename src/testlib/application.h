// The station's application as the executive takes it: the test library's DUT model
// table and the hooks setup_dut, get_sn and init_dut. The program entry hands it to
// station_main.
#pragma once

#include "exec/application.h"

Application velktest_application();
