// State work: run mode and looping. Not built yet: it fails honestly, so the main loop
// shows the error and opens the help menu.
#include "exec/states.h"
#include "ui/errors.h"

int16_t st_mode() {
  set_error_text("VELK ERROR-> STATE NOT AVAILABLE IN THIS BUILD");
  return -1;
}
