// The rack's DMM as a SCPI instrument: its command set (ScpiDmm, pure: a line in, the
// answer out) and its server on a raw TCP socket on 127.0.0.1 (ScpiDmmServer), which
// velkdut runs beside the unit. Lines end with LF (a CR before it is dropped); several
// commands on a line are separated by ';' and their answers joined with ';'.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace dutsim {

// A fault the DMM is told to show, after so many readings answered, for the station's
// tests: it falls silent at the next reading asked (reads its input and answers nothing
// more), or answers every later reading with text that is not a number.
struct ScpiDmmFault {
  enum Kind { kNone, kSilent, kGarbage } kind = kNone;
  int after_readings = 0;
};

// "PORT", "PORT,silent=N" or "PORT,garbage=N". False for anything else.
bool parse_scpi_dmm_option(const std::string& text, int* port, ScpiDmmFault* fault);

class ScpiDmm {
 public:
  static constexpr const char* kIdentity = "VELK,SIMULATED DMM,0,1.0";
  using Reading = std::function<double()>;
  ScpiDmm(Reading reading, ScpiDmmFault fault = {});

  // The answer to one line (without its LF); nullopt when the line asks nothing (or
  // the DMM has fallen silent).
  std::optional<std::string> line(const std::string& text);
  // Errors waiting in the queue.
  size_t errors_queued() const { return errors_.size(); }

 private:
  std::optional<std::string> command(const std::string& header, const std::string& args);
  void push_error(int code, const char* text);

  Reading reading_;
  ScpiDmmFault fault_;
  int readings_ = 0;
  bool silent_ = false;
  std::deque<std::string> errors_;
};

// True when header (case-insensitive) is pattern's long or short form: each node of
// pattern is written "MEASure" (short form its capitals), an optional node in brackets
// ("[SENSe:]"), a query ending in '?'.
bool scpi_header_matches(const std::string& pattern, const std::string& header);

// Serves a ScpiDmm on 127.0.0.1:port (0: a free one) in a thread of its own, to any
// number of clients at once, each with its own line buffer; every client shares the one
// instrument (its error queue too). The reading is the last one published.
class ScpiDmmServer {
 public:
  ScpiDmmServer() = default;
  ~ScpiDmmServer();
  ScpiDmmServer(const ScpiDmmServer&) = delete;
  ScpiDmmServer& operator=(const ScpiDmmServer&) = delete;

  // Listens and starts serving. False with error() set when the port cannot be had.
  bool start(int port, ScpiDmmFault fault);
  int port() const { return port_; }
  const std::string& error() const { return error_; }
  // What the DMM reads from now on (volts).
  void publish(double volts) { volts_.store(volts); }

 private:
  void run();

  std::atomic<double> volts_{0.0};
  ScpiDmmFault fault_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::string error_;
  std::thread thread_;
};

}  // namespace dutsim
