// State work: sequence selection, DUT set-up and serial number. Not built yet: it fails honestly, so the main loop
// shows the error and opens the help menu.
#include "exec/states.h"
#include "ui/errors.h"

int16_t st_sequence() {
  set_error_text("VELK ERROR-> STATE NOT AVAILABLE IN THIS BUILD");
  return -1;
}
