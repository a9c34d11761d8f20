// The simulated DUT: a pure model of the unit's serial side. Bytes, BREAK and RTS go in
// at given times (milliseconds on the simulation clock); bytes come out with the times
// they are due on the wire. Nothing here reads a clock or does I/O.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dutsim/bench.h"
#include "dutsim/bench/family.h"
#include "dutsim/command.h"
#include "dutsim/profile.h"
#include "dutsim/rack.h"

namespace dutsim {

inline constexpr int64_t kNeverMs = INT64_MAX;

// Status bytes of the unit's service requests.
enum SrqStatus : int {
  kStatusUser = 65,
  kStatusOpComplete = 66,
  kStatusSyntaxError = 97,
  kStatusExecError = 98,
  kStatusInternalError = 99,
  kStatusExecWarning = 100,
  kStatusInternalWarning = 101,
  kStatusIdProbe = 102,
  kStatusCalDue = 103,
};

// Event numbers the unit reports.
enum DutEvent : int {
  kEventSyntaxError = 102,
  kEventExecError = 201,
  kEventNotWarm = 236,
  kEventAutocalDone = 460,
  kEventSelfcalPassed = 461,
  kEventInitDone = 462,
  kEventMeasureDone = 463,
  kEventCounterDone = 468,
  kEventNoPlugin = 484,
  kEventSaved = 486,
};

class Dut {
 public:
  // The unit powers on at start_ms; profile times are counted from there.
  explicit Dut(const Profile& profile, int64_t start_ms = 0);
  // Its timers hold on to the unit, so it stays where it was made.
  Dut(const Dut&) = delete;
  Dut& operator=(const Dut&) = delete;

  // Input. Times never go back: an earlier time than one already seen counts as that
  // one. At 4800 baud each byte takes a character time on the line, so a command line
  // is complete only when its last byte has arrived.
  void receive(const uint8_t* data, int n, int64_t at_ms);
  // Bytes received and not yet taken in by the unit (as of the last time it was moved).
  size_t input_held() const { return input_.size(); }
  // When the unit will have taken in everything received so far (the arrival of the last
  // byte or BREAK on the line; the latest time seen when nothing is held), in ms.
  int64_t input_taken_ms() const;
  // When the unit next changes on its own (a timer, or an input byte or BREAK it takes
  // in), as of the time it was last moved to; kNeverMs when nothing is scheduled. Output
  // leaving on the wire is no change.
  int64_t next_change_ms() const;
  void set_break(bool on, int64_t at_ms);
  // The station's RTS: while it is off the unit starts no new character.
  void set_rts(bool on, int64_t at_ms);
  bool rts() const { return rts_; }

  // CTS as the unit drives it at at_ms, and the next time after at_ms it changes.
  bool cts(int64_t at_ms) const;
  int64_t cts_change_after(int64_t at_ms) const;
  // True from the planned drop of the connection on, which is at drop_time_ms()
  // (kNeverMs when the profile plans none).
  bool dropped(int64_t at_ms) const;
  int64_t drop_time_ms() const;

  // Moves the bytes due on the wire by at_ms into buf (at most max). Returns the count.
  int take_output(uint8_t* buf, int max, int64_t at_ms);
  // The time the next output byte will be due (kNeverMs if none is scheduled). It may be
  // early, never late: a wake-up then finds nothing and asks again.
  int64_t next_output_ms(int64_t at_ms);
  // Receiver overruns delivered with the output taken so far, since the last call.
  int take_overruns();

  // Called for every command line the unit reads, with the time it completed.
  using LineHook = std::function<void(int64_t ms, const std::string& line)>;
  void set_line_hook(LineHook hook) { line_hook_ = std::move(hook); }

  double calconst(int n) const;
  bool enhanced() const { return enhanced_; }
  const Profile& profile() const { return profile_; }
  // The analog side: the DMM at the output set up last, the trimmers.
  Bench& bench() { return rack_.dmm(); }
  const Bench& bench() const { return rack_.dmm(); }
  // The instruments around the unit, its trimmers and its cursors (rack.h).
  Rack& rack() { return rack_; }
  const Rack& rack() const { return rack_; }

  // The operator's bench as a whole: the families' named values first, then the rack's
  // instruments, trimmers and cursors. set/turn return false for a name nobody knows
  // and turn for a reading (what the unit shows is never turned).
  bool bench_set(const std::string& name, double value);
  bool bench_turn(const std::string& name, double amount);
  std::optional<double> bench_get(const std::string& name) const;
  // What a person at the bench sees: the DMM line first, then the groups, each a header
  // line "[NAME] what it is" (the rack's trimmers and instruments, then each family)
  // followed by its "NAME VALUE[ words]" lines. A family may put its own group headers
  // among its lines.
  std::string bench_text() const;
  // The family of a type, for tests that look inside it; nullptr when there is none.
  template <class F>
  F* family() {
    for (auto& f : families_)
      if (auto* p = dynamic_cast<F*>(f.get())) return p;
    return nullptr;
  }

  // For the families (dutsim/bench/): what a command handler may do to the unit.
  void reply(const Command& cmd, const std::string& text, int64_t tick);
  void raise(int event, int status, bool requested, int64_t tick);
  // Raises the event when its mask class ("opcmpl", "user", ...) is on.
  void raise_class(int event, const std::string& mask_class, int64_t tick);
  void at(int64_t tick, std::function<void(int64_t)> action);
  std::vector<double>& constants() { return constants_; }
  const std::vector<double>& constants() const { return constants_; }
  // The arguments last set for a plain setting header (full names), nullptr if never set.
  const std::vector<Arg>* setting(const std::string& header) const;

 private:
  friend class Commands;
  struct InItem {
    int64_t tick;
    int kind;  // 0 data byte, 1 BREAK on, 2 BREAK off
    uint8_t byte;
  };
  struct OutByte {
    int64_t tick;  // ready (queue) or due (wire)
    uint8_t byte;
    bool overrun;  // an overrun is reported with this byte
  };
  struct Pending {
    int event;
    int status;
    bool requested;
  };

  void advance(int64_t tick);
  void transmit(int64_t tick);
  void process_line(const std::string& line, int64_t tick);
  // Sends the reply line of the queries of the command line just read, if any.
  void send_line_reply(int64_t tick);
  // One reply line (the faults of the profile applied by its first header).
  void emit_reply(const std::string& header, std::string text, int64_t tick);
  void device_clear(int64_t tick);

  // Output helpers used by the command handlers.
  void emit(const std::string& bytes, int64_t tick, bool overrun_mid = false);
  void error_srq(int status, int event, int64_t tick);
  void power_on_settings();

  Profile profile_;
  int64_t start_tick_;
  int64_t char_ticks_;

  int64_t last_in_tick_ = 0;  // latest input time seen
  int64_t rx_free_ = 0;       // when the line from the station is free again
  int64_t break_delay_ticks_ = 0;  // how long the BREAK now held waited for the line
  std::deque<InItem> input_;
  std::multimap<int64_t, std::function<void(int64_t)>> timers_;
  int64_t break_on_tick_ = -1;
  std::string line_;
  bool line_overflow_ = false;

  std::deque<OutByte> queue_;  // made, not yet started on the wire
  std::deque<OutByte> wire_;   // started, with the time each is complete
  int64_t tx_free_ = 0;
  bool rts_ = true;
  int overruns_ = 0;
  int replies_ = 0;

  // Unit state.
  bool echo_ = false;
  bool srq_ascii_ = true;
  bool longform_ = true;
  std::string eol_ = "\r\n";
  std::string flagging_ = "hard";
  std::map<std::string, bool> srqmask_;
  std::deque<Pending> events_;
  std::vector<double> constants_;
  std::map<int, int> acvs_;
  std::map<std::string, std::vector<Arg>> settings_;
  bool enhanced_ = false;
  int64_t busy_until_tick_ = 0;  // a self calibration in progress
  LineHook line_hook_;
  // While a command line is read its queries' replies are gathered here and go out as
  // one line, joined by ';'.
  bool gathering_replies_ = false;
  std::string line_reply_;
  std::string line_reply_header_;
  Rack rack_;
  std::vector<std::unique_ptr<Family>> families_;
};

// Tick conversions: the model counts in 1/48000 s, so a character at 4800 baud (10 bits)
// is exactly 100 ticks and a millisecond 48.
inline constexpr int64_t kTicksPerMs = 48;
inline constexpr int64_t kCharTicks = 100;

}  // namespace dutsim
