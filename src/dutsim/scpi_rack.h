// The rack's counter, RF synthesizer and time-mark/sine-wave generator (and its DMM,
// scpi_dmm.h) as SCPI instruments on raw TCP sockets, beside the unit (velkdut, and the in-process unit when
// its profile asks). Setting the synthesizer or the generator over SCPI sets the rack's
// one state, which the unit's paths then see; the counter counts what the rack feeds the
// unit's external input. The instruments run in a thread of their own; the loop that owns
// the unit takes what was set at every turn (RackLink::sync) before the unit takes its
// next input, so a setting the station saw acknowledged is in place when its next DUT
// command arrives.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dutsim/scpi_dmm.h"
#include "dutsim/scpi_server.h"

namespace dutsim {

class Rack;

enum class RackInstrument { kCounter, kSynth, kTmg };
const char* rack_instrument_name(RackInstrument which);  // "counter", "synth", "tmg"

// The rack's instruments as SCPI shows them.
struct RackSettings {
  double synth_hz = 50e6;
  double synth_rms = 0.075;
  bool synth_on = true;
  double tmg_period = 1e-6;
  bool tmg_on = true;
  double tmg_vpp = 1.0;
  double counter_hz = 0;  // what the counter's input sees (0: nothing)
  // The counter's own settings.
  std::string counter_coupling = "AC";
  double counter_ohms = 1e6;
  bool counter_auto_level = true;
  double counter_averages = 1;
};

// Between the instruments' thread and the loop owning the unit (thread-safe).
class RackLink {
 public:
  // Owner: puts what was set over SCPI since into the rack, in the order it was set, then
  // takes the rack's state for the instruments to show. True when anything was put in.
  bool sync(Rack& rack);
  // Owner, with a unit just powered on: the first one's rack gives the instruments' power-on
  // settings; every later one takes what the instruments are set to (they are not part of
  // the unit and keep their settings across its connections).
  void adopt(Rack& rack);
  // Instruments' thread.
  RackSettings settings() const;
  void set_synth(double hz, double rms, bool on);
  void set_tmg(double period, bool on, double vpp);
  void set_counter(const RackSettings& s);
  // The power-on settings the instruments' *RST returns to.
  RackSettings power_on() const;
  void set_power_on(const RackSettings& s);
  // Owner: what the DMM reads from now on (volts); instruments' thread: what it reads.
  void publish_dmm(double volts) { dmm_volts_.store(volts); }
  double dmm_volts() const { return dmm_volts_.load(); }

 private:
  std::atomic<double> dmm_volts_{0.0};
  mutable std::mutex mutex_;
  RackSettings now_;
  RackSettings power_on_;
  // What the counter counts once the rack has what was set: the rack's own rule, so a
  // reading right after a setting need not wait for the owner's sync.
  void recount();
  bool synth_pending_ = false;
  bool tmg_pending_ = false;
  bool tmg_after_synth_ = false;  // the generator was set last
  bool adopted_ = false;
  int source_ = 0;  // the rack's SignalSource, as a setting over SCPI leaves it
};

// A fault an instrument is told to show for the station's tests, after so many of its
// settings and readings (lines other than *IDN? and SYST:ERR?) were served: it falls
// silent (answers nothing more), answers every later query with text that is not a
// number, or floods the line with answers nobody asked for.
struct ScpiFault {
  enum Kind { kNone, kSilent, kGarbage, kFlood } kind = kNone;
  int after = 0;
};
// "PORT", "PORT,silent=N", "PORT,garbage=N" or "PORT,flood=N". False for anything else.
bool parse_scpi_option(const std::string& text, int* port, ScpiFault* fault);

// One instrument's command set, pure: a line in, the answer out.
class ScpiRackDevice {
 public:
  ScpiRackDevice(RackInstrument which, RackLink& link, ScpiFault fault = {});
  // The answer to one line (without its LF); nullopt when nothing is answered.
  std::optional<std::string> line(const std::string& text);
  const char* identity() const;

 private:
  std::optional<std::string> command(const std::string& header, const std::string& args);
  std::optional<std::string> synth(const std::string& header, const std::string& args);
  std::optional<std::string> tmg(const std::string& header, const std::string& args);
  std::optional<std::string> counter(const std::string& header, const std::string& args);

  RackInstrument which_;
  RackLink& link_;
  ScpiFault fault_;
  int served_ = 0;
  bool silent_ = false;
  bool faulty_ = false;
  ScpiErrorQueue errors_;
};

// Serves the instruments listened for, each on its own port of 127.0.0.1, in one thread,
// to any number of clients (ScpiServer). log (may be empty) hears every line the counter,
// synthesizer and generator receive, from that thread: "counter < MEAS:FREQ?".
class ScpiRackServer {
 public:
  using Log = std::function<void(const std::string&)>;
  explicit ScpiRackServer(RackLink& link, Log log = {});
  ~ScpiRackServer();
  ScpiRackServer(const ScpiRackServer&) = delete;
  ScpiRackServer& operator=(const ScpiRackServer&) = delete;

  // Listens for the instrument on port (0: a free one). False with error() set.
  bool listen(RackInstrument which, int port, ScpiFault fault);
  // Listens for the DMM, which reads what the link's owner publishes. False with error() set.
  bool listen_dmm(int port, ScpiDmmFault fault);
  // Starts serving what listens.
  void start() { server_.start(); }
  // True when the counter, the synthesizer or the generator listens (their settings then
  // go through the link's sync).
  bool any() const { return !listeners_.empty(); }
  // The port an instrument listens on; 0 when it does not.
  int port(RackInstrument which) const;
  int dmm_port() const { return dmm_port_; }
  const std::string& error() const { return error_; }

 private:
  struct Listener {
    RackInstrument which;
    int port;
    std::unique_ptr<ScpiRackDevice> device;
  };

  RackLink& link_;
  Log log_;
  std::vector<Listener> listeners_;
  std::unique_ptr<ScpiDmm> dmm_;
  int dmm_port_ = 0;
  std::string error_;
  ScpiServer server_;  // last: its thread stops before the instruments it serves go
};

}  // namespace dutsim
