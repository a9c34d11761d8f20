// Earlier runs in the data logs: how long each test of a model took from its TH to its
// TF, for the runner's estimate of the time a list has left. Read only.
#pragma once

#include <istream>
#include <map>
#include <string>
#include <vector>

// Seconds per run of each test, in the order the logs hold them.
using TestDurations = std::map<std::string, std::vector<int>>;

// Seconds since 2000-01-01 of a log stamp "MM/DD/YY HHMMSS"; -1 when it is not one.
long log_stamp_seconds(const std::string& stamp);

// Adds the finished runs (TF status 1:PASS, or 0: other than a system interrupt) of the
// model's tests in one data log's text. A TH whose TF is missing, is of another
// model's run, or ends earlier than it began or a day later counts for nothing.
void durations_from_log(std::istream& in, const std::string& model, TestDurations* out);

// The durations of the model's tests in the data logs (the 200 last modified *.DLF of at
// most 1 MB) of the directory of the run's log path (LogIdent::log_path), or in that one file when it is
// not a .DLF (VELKLOG=DEBUG). Empty when nothing can be read.
TestDurations log_test_durations(const char* model);
