// The DUT link through a serial device server on the network (Telnet COM-PORT-OPTION):
// the same line settings, BREAK and RTS sent in band, CTS from modem-state notices.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/serial/rfc2217_codec.h"
#include "platform/serial_link.h"

namespace plat {

struct Rfc2217Options {
  int connect_timeout_ms = 5000;
  // How long open waits for the server to acknowledge the line settings.
  int setup_timeout_ms = 3000;
  int min_break_ms = 50;
  // Called about every tenth of a second while a data write waits for room in the
  // socket; the station services keys and signals there, so it may throw to break in.
  // What was not sent then goes first with the next write, so the stream stays whole.
  std::function<void()> while_waiting;
};

class Rfc2217Link : public SerialLink {
 public:
  // Connects to host:port, negotiates BINARY and COM-PORT-OPTION and sets 4800 8N1 with
  // hardware flow control, DTR and RTS on. Null with error filled when the server cannot
  // be reached or does not acknowledge the settings.
  static std::unique_ptr<Rfc2217Link> connect(const std::string& host, int port, Clock& clock,
                                              std::string& error,
                                              const Rfc2217Options& options = {});
  // Splits "rfc2217://HOST:PORT"; false when the text is not of that form.
  static bool parse_url(const std::string& url, std::string& host, int& port);
  ~Rfc2217Link() override;

  int fd() const override { return fd_; }
  int64_t input_ready_at_ms() const override;
  int read(uint8_t* buf, int max) override;
  int write(const uint8_t* buf, int n, int64_t deadline_ms) override;
  int send_break(int hundredths) override;
  int set_rts(bool on) override;
  int cts() override;
  int take_overruns() override;
  const std::string& error() const override { return error_; }

  // What the server acknowledged (0 until it did).
  uint32_t acked_baudrate() const { return acked_baud_; }
  int acked_datasize() const { return acked_[rfc2217::kSetDatasize]; }
  int acked_parity() const { return acked_[rfc2217::kSetParity]; }
  int acked_stopsize() const { return acked_[rfc2217::kSetStopsize]; }

 private:
  Rfc2217Link(int fd, Clock& clock, const Rfc2217Options& options);
  // Reads what the socket has, answers negotiation, keeps data. -1 on a lost link.
  int pump();
  // Sends what is still unsent from before, then bytes, within timeout_ms. A data write
  // (breakable) calls options_.while_waiting while it waits. 0 or -1.
  int send_raw(const rfc2217::Bytes& bytes, int timeout_ms, bool breakable = false);
  int lost(const std::string& why);
  void handle(const rfc2217::Event& e);

  int fd_;
  Clock& clock_;
  Rfc2217Options options_;
  rfc2217::Decoder decoder_;
  rfc2217::Options telnet_;
  rfc2217::Bytes pending_;  // decoded data not yet taken
  rfc2217::Bytes unsent_;   // encoded bytes the socket has not taken yet
  size_t pending_at_ = 0;
  bool cts_ = true;
  bool rts_ = true;
  int overruns_ = 0;
  uint32_t acked_baud_ = 0;
  int acked_[16] = {};
  bool is_lost_ = false;
  std::string error_;
};

}  // namespace plat
