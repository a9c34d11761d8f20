// How the data-log writer reports its own faults and names itself in the trace: as run-
// time texts with "LOG ERROR-> " (log_faults.cpp), or in the earlier build without the
// prefix for the step writer and by catalogue number for the header and footer writers
// (log_faults_early.cpp, which velktest-early links instead).
#pragma once

#include <cstdint>

// The step writer's name on the L trace channel.
const char* logdata_trace_name();
// A fault of the step writer (a refused step text, a failed write): -1.
int16_t logdata_fault(const char* text);
// A fault of a header or footer writer: -1.
int16_t log_record_fault(const char* text);
