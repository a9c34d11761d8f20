// The DMM reading of the earlier build: through the multimeter driver, which asks for the
// readout. Linked into velktest-early as an object of its own, so the test library's
// dmm_reading.cpp is not.
#include "procedures/dmm/dmm_adjust_lib.h"
#include "testlib/instr_drivers.h"

int16_t dmm_reading(const char*, double* value) {
  return Dm("SEND 5", value);
}

int16_t dmm_reading_near(const char*, double, double, double* value) {
  return Dm("SEND 5", value);
}
