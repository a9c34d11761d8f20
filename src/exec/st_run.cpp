// State work: sequence runner. Not built yet: it fails honestly, so the main loop
// shows the error and opens the help menu.
#include "exec/states.h"
#include "ui/errors.h"

int16_t st_run(int16_t* aborted) {
  *aborted = 0;
  set_error_text("VELK ERROR-> STATE NOT AVAILABLE IN THIS BUILD");
  return -1;
}
