// The help menu's control-variable item: the screen and its changes. The earlier build
// links help_control_early.cpp in its place; this file holds nothing else.
#include "exec/help_control.h"

const char* help_control_item() { return " DISPLAY / CHANGE CONTROL VARIABLES"; }

void help_control_show(const ControlIdent& ident) { control_screen(ident); }
