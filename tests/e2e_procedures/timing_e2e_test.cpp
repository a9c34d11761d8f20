// Sessions of the spec-driven sweep timing and delta delay measurements through velktest
// on a pty with the simulated unit and its bench.
#include "e2e_procedures/procedures_fixture.h"
