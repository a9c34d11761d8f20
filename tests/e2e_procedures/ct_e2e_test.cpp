// Sessions of the ct family's procedures through velktest on a pty with the simulated
// unit and its bench.
#include "e2e_procedures/procedures_fixture.h"
