// The DUT firmware versions this application supports, and the comparison fw_check
// makes against them. Pure functions.
#pragma once

struct FwVersion {
  int major;
  int minor;
};

struct FwRange {
  FwVersion lowest;
  FwVersion highest;
};

// The models with a five-character name (58604, 58605) run 2.5 to 3.0; the A variants
// 1.0 to 1.1.
FwRange fw_range_for_model(const char* model_name);

enum class FwVerdict { kBelow, kInside, kAbove };
FwVerdict fw_compare(const FwRange& range, const FwVersion& dut);

// Reads the reply to "version?main" (VERSION MAIN:"V3.0..."). False when it does not
// hold both numbers.
bool fw_parse_reply(const char* reply, FwVersion* out);
