// Storage of the simulated-DUT fixture's link hooks.
#include "testlib/sim_fixture.h"

std::vector<std::string>* RecordingLink::lines_ = nullptr;
plat::Clock* SimDutTest::sim_clock_ = nullptr;
std::string SimDutTest::sim_profile_;
