// The help menu's item for the station's variables and what it shows: the control-variable
// screen with its changes (help_control.cpp), or in the earlier build the environment
// screen with no changes (help_control_early.cpp, which velktest-early links instead).
#pragma once

#include "config/config.h"

const char* help_control_item();
void help_control_show(const ControlIdent& ident);
