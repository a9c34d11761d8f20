// The test library handed to the executive.
#include "testlib/application.h"

#include "testlib/services.h"
#include "testlib/test_table.h"

Application velktest_application() {
  Application app;
  app.models = dut_model_table();
  app.setup_dut = &setup_dut;
  app.get_sn = &get_sn;
  app.init_dut = &init_dut;
  return app;
}
