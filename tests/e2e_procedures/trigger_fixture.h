// The trigger family's session fixture: velktest on a pty with the simulated unit
// (procedures_fixture.h), and the tests' numbers in the 58604's list.
#pragma once

#include "e2e_procedures/procedures_fixture.h"

// The tests' numbers in the 58604 list.
inline constexpr const char* kExtTrig = "21";
inline constexpr const char* kHoldoff = "25";
inline constexpr const char* kIntTrig = "28";
inline constexpr const char* kLineTrig = "29";
inline constexpr const char* kAutocalTrig = "6";
inline constexpr const char* kAutocalVert = "7";
inline constexpr const char* kSaveFactory = "33";

// A failed test's error is answered with the next-step menu's default ("\r"): on to
// the next test of the list.
class TriggerE2E : public ProceduresE2E {};
