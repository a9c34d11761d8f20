// velktest: the operator program of the test station.
#include "exec/exec.h"

int main(int argc, char** argv) { return station_main("velktest", argc, argv); }
