// A SCPI session with one instrument over a raw TCP socket: connect with a bounded
// time-out, a line written, a line read with a bounded time-out, "*IDN?" at the start
// and "SYST:ERR?" after each command. Every wait goes through the host's wait point
// (plat::Host::wait_fd), so F1 breaks in while the station waits for an instrument.
//
// Failure contract: every call returning int gives 0 or -1; after -1, error() names the
// instrument and its address and says what happened ("DMM tcp://10.0.0.5:5025: no
// answer within 2.0 s"). Input nobody asked for is dropped before each line written; past
// 64 KiB of it the instrument floods. A time-out, a lost connection, a flood or an answer
// too long closes the
// session (a late answer must not be taken for the next one); the next call connects
// again.
#pragma once

#include <cstdint>
#include <string>

#include "instruments/address.h"

namespace instr {

class ScpiSession {
 public:
  // name: what the operator calls the instrument ("DMM").
  ScpiSession(std::string name, Address address, int timeout_ms = 2000);
  ~ScpiSession();
  ScpiSession(const ScpiSession&) = delete;
  ScpiSession& operator=(const ScpiSession&) = delete;

  // Connects (when not connected) and asks "*IDN?"; identity() is then its answer.
  [[nodiscard]] int open();
  void close();
  bool is_open() const { return fd_ >= 0; }

  // Sends command, then reads the error queue: -1 when the instrument reports an error
  // (its text in error()).
  [[nodiscard]] int command(const std::string& command);
  // Sends a query and reads its one-line answer, then the error queue.
  [[nodiscard]] int query(const std::string& query, std::string* answer);
  // The last lines written and read, without the error queue.
  [[nodiscard]] int write_line(const std::string& line);
  [[nodiscard]] int read_line(std::string* line);

  const std::string& name() const { return name_; }
  const Address& address() const { return address_; }
  const std::string& identity() const { return identity_; }
  const std::string& error() const { return error_; }

 private:
  int connect_now();
  int discard_unasked();
  int fail(const std::string& what, bool close_it);
  // Waits for fd_ through the host's wait point; closes the session if a break unwinds.
  bool wait_open(bool for_write, int64_t deadline);
  int check_errors();

  std::string name_;
  Address address_;
  int timeout_ms_;
  int fd_ = -1;
  std::string in_;
  std::string identity_;
  std::string error_;
};

// The instrument's error-queue answer: true when it is "0,..." (no error).
bool scpi_no_error(const std::string& answer);
// A SCPI number (NR1, NR2, NR3: "+9.99511700E+00"): false for anything else, and for
// the overflow value 9.9E37 a DMM reports out of range.
bool scpi_number(const std::string& text, double* value);

}  // namespace instr
