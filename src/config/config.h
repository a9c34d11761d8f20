// Station globals read from the environment once at start-up, and the trace entries.
#pragma once

#include <cstdint>
#include <string>

struct StationConfig {
  std::string user;
  std::string station = "PC";
  std::string velkbin = "NOT SET";
  std::string velklog = "NOT SET";
  int log_normal = 1;
  std::string trace = "OFF";
  bool trace_g = false, trace_o = false, trace_l = false, trace_d = false;
  std::string velkprint = "NOT SET";
  std::string sleep = "1";
  int16_t fail_policy = 0;
  std::string fail_text = "ASK";
  bool has_files_dir = false;
  std::string files_dir;
  std::string hardcopy = "OFF";
};

StationConfig& station_config();

// Reads USER .. VELKHARDCOPY in order; may ask for the user name.
void read_environment();

void trace_show(const char* label, const char* text);
void trace_dut_io(const char* name, const char* data);
void trace_dut_fn(const char* text);
void trace_monitor_fn(const char* text);
void trace_log_fn(const char* text);
void trace_driver_fn(const char* text);

// "ON-LINE", "OFF-LINE" or "UNAVILABLE" for the printer named by VELKLPT.
const char* printer_status();
