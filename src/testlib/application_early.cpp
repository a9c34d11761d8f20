// The test library handed to the earlier build's executive.
#include "testlib/application_early.h"

#include "testlib/application.h"
#include "testlib/instr_drivers.h"

Application velktest_early_application() {
  Application app = velktest_application();
  app.init_instr = &init_instr_drivers;
  return app;
}
