// velktest: the operator program of the test station, the executive running the test
// library's application.
#include "exec/exec.h"
#include "testlib/application.h"

int main(int argc, char** argv) {
  return station_main("velktest", argc, argv, velktest_application());
}
