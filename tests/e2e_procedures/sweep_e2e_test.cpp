// Sessions of the sweep family's procedures through velktest on a pty with the simulated
// unit and its bench.
#include "e2e_procedures/procedures_fixture.h"
