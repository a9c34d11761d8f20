// The simulated DUT's timing: the line from the station, the unit's transmitter with its
// RTS hold and 4800-baud pacing, timed operations, service requests and device clear.
#include "dutsim/dut.h"

#include <algorithm>
#include <cstdio>

namespace dutsim {
namespace {

// A BREAK shorter than this does not clear the device; advance() measures it from the start item
// to the end item.
constexpr int64_t kBreakMinTicks = 20 * kTicksPerMs;
// Long enough for a stored-waveform curve of 1000 points in one line.
constexpr size_t kMaxLine = 5000;
constexpr size_t kMaxEvents = 32;

// Saturates at kNeverMs, so "never" stays the same sentinel in both units and a large time cannot
// overflow the product.
int64_t ms_to_ticks(int64_t ms) {
  return ms >= kNeverMs / kTicksPerMs ? kNeverMs : ms * kTicksPerMs;
}
// Rounds up, for negative ticks too, so a caller that comes back at the returned millisecond finds
// the event already due: one tick past 3 ms gives 4.
int64_t ticks_to_ms(int64_t t) {
  if (t == kNeverMs) return kNeverMs;
  return t >= 0 ? (t + kTicksPerMs - 1) / kTicksPerMs : -((-t) / kTicksPerMs);
}

bool fault_applies(const std::string& fault, const std::string& header) {
  return !fault.empty() && (fault == "all" || fault == header);
}

}  // namespace

Dut::Dut(const Profile& profile, int64_t start_ms)
    : profile_(profile),
      start_tick_(ms_to_ticks(start_ms)),
      char_ticks_(profile.pacing ? kCharTicks : 0),
      last_in_tick_(start_tick_),
      rx_free_(start_tick_),
      tx_free_(start_tick_),
      constants_(448, 0.0),
      enhanced_(profile.enhanced),
      rack_(profile, constants_),
      families_(make_families(profile)) {
  // The character at index 2 of the serial must be a digit and the rest from index 3 must read as
  // a number: a '3' at index 2 gives constant 136 the value 203.
  const std::string& sn = profile_.serial;
  constants_[136] = 200 + (sn[2] - '0');
  constants_[137] = std::stod(sn.substr(3));
  // Comes after the serial's constants so that a profile can override them as well.
  for (const auto& [n, v] : profile_.constants) constants_[n] = v;
  if (!profile_.rs232_preset) {
    echo_ = true;
    srq_ascii_ = false;
    longform_ = false;
  }
  power_on_settings();
  // Each planned request is copied into its timer, which also holds this object's address, so the
  // unit must stay where it is while timers wait.
  for (const PlannedSrq& s : profile_.srqs) {
    at(start_tick_ + ms_to_ticks(s.at_ms), [this, s](int64_t t) {
      for (int i = 0; i < s.count; ++i) raise(s.event, s.status, true, t);
    });
  }
}

void Dut::power_on_settings() {
  for (const char* c : {"opcmpl", "user", "exwar", "inwarn", "idprobe", "caldue"})
    srqmask_[c] = true;
  settings_.clear();
  acvs_.clear();
}

// Station time is clamped so that it cannot run backwards. Pending work up to now is done first,
// then each byte is queued for the moment its last bit arrives: on an idle line three bytes land
// one, two and three character times after t.
void Dut::receive(const uint8_t* data, int n, int64_t at_ms) {
  const int64_t t = std::max(last_in_tick_, ms_to_ticks(at_ms));
  last_in_tick_ = t;
  advance(t);
  for (int i = 0; i < n; ++i) {
    rx_free_ = std::max(rx_free_, t) + char_ticks_;
    input_.push_back(InItem{rx_free_, 0, data[i]});
  }
}

void Dut::set_break(bool on, int64_t at_ms) {
  const int64_t t = std::max(last_in_tick_, ms_to_ticks(at_ms));
  last_in_tick_ = t;
  advance(t);
  // The BREAK follows whatever the station's transmitter still has to send, and lasts as
  // long as the station held it: its end moves by as much as its start had to wait.
  if (on) {
    // With 5 ms of bytes still to send, a BREAK set at 100 ms starts at 105; released at 130 it
    // ends at 135, so the unit still sees 30 ms.
    break_delay_ticks_ = std::max<int64_t>(0, rx_free_ - t);
    rx_free_ = std::max(rx_free_, t);
  } else {
    rx_free_ = std::max(rx_free_, t + break_delay_ticks_);
    break_delay_ticks_ = 0;
  }
  // Kind 1 starts a BREAK, 2 ends it and 0 is a data byte; rx_free_ does not decrease, so input_
  // stays in time order.
  input_.push_back(InItem{rx_free_, on ? 1 : 2, 0});
}

void Dut::set_rts(bool on, int64_t at_ms) {
  const int64_t t = std::max(last_in_tick_, ms_to_ticks(at_ms));
  last_in_tick_ = t;
  advance(t);
  // Bytes held back while RTS was off start from now; without this they would be stamped as sent
  // during the hold.
  if (on && !rts_) tx_free_ = std::max(tx_free_, t);
  rts_ = on;
}

bool Dut::cts(int64_t at_ms) const {
  const int64_t rel = at_ms - ticks_to_ms(start_tick_);
  // The windows count from the unit's start and are half open: CTS is back at the very millisecond
  // a window ends.
  for (const auto& [from, to] : profile_.cts_off)
    if (rel >= from && rel < to) return false;
  return true;
}

int64_t Dut::cts_change_after(int64_t at_ms) const {
  const int64_t start = ticks_to_ms(start_tick_);
  const int64_t rel = at_ms - start;
  int64_t next = kNeverMs;
  for (const auto& [from, to] : profile_.cts_off) {
    if (from > rel) next = std::min(next, from);
    if (to > rel) next = std::min(next, to);
  }
  return next == kNeverMs ? kNeverMs : start + next;
}

int64_t Dut::drop_time_ms() const {
  return profile_.drop_at_ms < 0 ? kNeverMs : ticks_to_ms(start_tick_) + profile_.drop_at_ms;
}

bool Dut::dropped(int64_t at_ms) const {
  return at_ms >= drop_time_ms();
}

int Dut::take_output(uint8_t* buf, int max, int64_t at_ms) {
  const int64_t t = std::max(last_in_tick_, ms_to_ticks(at_ms));
  last_in_tick_ = t;
  advance(t);
  int n = 0;
  while (n < max && !wire_.empty() && wire_.front().tick <= t) {
    if (wire_.front().overrun) ++overruns_;
    buf[n++] = wire_.front().byte;
    wire_.pop_front();
  }
  return n;
}

// Gives a time to look again, not a promise of output: a timer or a command line may turn out to
// send nothing. It moves the unit's clock, so it is not const.
int64_t Dut::next_output_ms(int64_t at_ms) {
  const int64_t t = std::max(last_in_tick_, ms_to_ticks(at_ms));
  last_in_tick_ = t;
  advance(t);
  int64_t next = kNeverMs;
  if (!wire_.empty()) next = wire_.front().tick;
  if (rts_ && !queue_.empty())
    next = std::min(next, std::max(queue_.front().tick, tx_free_) + char_ticks_);
  // Input that can make output: the LF ending a command line, the end of a BREAK, or any
  // byte while the unit echoes.
  for (const InItem& in : input_) {
    if (in.kind == 2 || echo_ || in.byte == '\n') {
      // The input is in time order, so the first item that can cause output is the earliest.
      next = std::min(next, in.tick);
      break;
    }
  }
  if (!timers_.empty()) next = std::min(next, timers_.begin()->first);
  return ticks_to_ms(next);
}

int64_t Dut::input_taken_ms() const {
  return ticks_to_ms(input_.empty() ? last_in_tick_ : std::max(input_.back().tick, last_in_tick_));
}

int64_t Dut::next_change_ms() const {
  const int64_t ti = input_.empty() ? kNeverMs : input_.front().tick;
  const int64_t tt = timers_.empty() ? kNeverMs : timers_.begin()->first;
  return ticks_to_ms(std::min(ti, tt));
}

int Dut::take_overruns() {
  const int n = overruns_;
  overruns_ = 0;
  return n;
}

double Dut::calconst(int n) const {
  return n >= 0 && n < static_cast<int>(constants_.size()) ? constants_[n] : 0.0;
}

// Runs input items and timers in time order up to tick, input first when both fall on the same
// tick. Handlers may add timers; those due by tick run in this same call.
void Dut::advance(int64_t tick) {
  for (;;) {
    const int64_t ti = input_.empty() ? kNeverMs : input_.front().tick;
    const int64_t tt = timers_.empty() ? kNeverMs : timers_.begin()->first;
    const int64_t next = std::min(ti, tt);
    if (next > tick) break;
    // Bytes that could start before this event must leave first, or a device clear would discard
    // them and they would be missing from the wire.
    transmit(next);
    if (ti <= tt) {
      const InItem in = input_.front();
      input_.pop_front();
      if (in.kind == 1) {
        // From here until the BREAK ends, data bytes are dropped, without echo.
        break_on_tick_ = in.tick;
      } else if (in.kind == 2) {
        if (break_on_tick_ >= 0 && in.tick - break_on_tick_ >= kBreakMinTicks)
          device_clear(in.tick);
        break_on_tick_ = -1;
      } else if (break_on_tick_ < 0) {
        // Echoed before the byte is acted on, so the echo of the LF goes ahead of the replies to
        // its line.
        if (echo_) emit(std::string(1, static_cast<char>(in.byte)), in.tick);
        if (in.byte == '\r') {
          // CR is only the first half of the line end the station sends.
        } else if (in.byte == '\n') {
          // A line that outgrew kMaxLine is refused whole with a syntax error; its first 5000
          // characters are not run as a command.
          if (line_overflow_) {
            error_srq(kStatusSyntaxError, kEventSyntaxError, in.tick);
          } else if (!line_.empty()) {
            process_line(line_, in.tick);
          }
          line_.clear();
          line_overflow_ = false;
        } else if (line_.size() < kMaxLine) {
          line_.push_back(static_cast<char>(in.byte));
        } else {
          line_overflow_ = true;
        }
      }
    } else {
      auto it = timers_.begin();
      // Moved out and erased before it runs, because the action may itself change timers_.
      auto action = std::move(it->second);
      timers_.erase(it);
      action(tt);
    }
  }
  transmit(tick);
}

// Moves bytes from the queue to the wire strictly in order, so a front byte with a later tick
// holds back those behind it. A byte that starts by tick goes out whole, even if RTS drops before
// it ends.
void Dut::transmit(int64_t tick) {
  while (rts_ && !queue_.empty()) {
    const int64_t start = std::max(queue_.front().tick, tx_free_);
    if (start > tick) break;
    OutByte b = queue_.front();
    queue_.pop_front();
    b.tick = start + char_ticks_;
    tx_free_ = b.tick;
    wire_.push_back(b);
  }
}

// Discards the partial command and unsent output, but bytes already on the wire still arrive;
// settings, events and timers are left as they are.
void Dut::device_clear(int64_t tick) {
  line_.clear();
  line_overflow_ = false;
  queue_.clear();
  if (!profile_.no_dcl) emit("DCL\r\n", tick);
}

void Dut::emit(const std::string& bytes, int64_t tick, bool overrun_mid) {
  if (profile_.silence) return;
  // For a 10-byte text byte 5 is dropped and byte 6 carries the flag, which take_output() counts
  // when the station reads it.
  const size_t lost = overrun_mid ? bytes.size() / 2 : std::string::npos;
  bool flag = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == lost) {
      flag = true;  // this byte is lost in the station's receiver; the next carries the news
      continue;
    }
    queue_.push_back(OutByte{tick, static_cast<uint8_t>(bytes[i]), flag});
    flag = false;
  }
}

void Dut::reply(const Command& cmd, const std::string& text, int64_t tick) {
  std::string s = text;
  // With longform off the header goes, up to the first blank: "TRMAIN RESET:TRIG" becomes
  // "RESET:TRIG".
  if (!longform_) {
    const size_t blank = s.find(' ');
    if (blank != std::string::npos) s = s.substr(blank + 1);
  }
  if (!gathering_replies_) return emit_reply(cmd.header, s, tick);
  // Gathered replies leave as one, and the first one's header decides which of the profile's
  // faults apply to it.
  if (line_reply_.empty()) line_reply_header_ = cmd.header;
  line_reply_ += (line_reply_.empty() ? "" : ";") + s;
}

void Dut::emit_reply(const std::string& h, std::string s, int64_t tick) {
  ++replies_;
  // The explicit length keeps the leading NUL, at which a plain C string would end.
  if (fault_applies(profile_.garbage, h)) s = std::string("\0\xff\x1b~#", 5) + s;
  if (fault_applies(profile_.long_line, h)) s += "," + std::string(300, '#');
  s += fault_applies(profile_.no_lf, h) ? std::string("\r") : eol_;
  emit(s, tick + ms_to_ticks(profile_.reply_delay_ms), replies_ == profile_.overrun_reply);
}

void Dut::send_line_reply(int64_t tick) {
  gathering_replies_ = false;
  if (line_reply_.empty()) return;
  // Counts as a single reply, however many commands it gathers, when the profile picks the reply
  // to overrun.
  emit_reply(line_reply_header_, line_reply_, tick);
  line_reply_.clear();
}

// The event is kept even when no request is sent for it; once kMaxEvents are waiting the oldest
// makes room.
void Dut::raise(int event, int status, bool requested, int64_t tick) {
  if (events_.size() >= kMaxEvents) events_.pop_front();
  events_.push_back(Pending{event, status, requested});
  if (requested && srq_ascii_) emit(" STBYTE " + std::to_string(status) + " ", tick);
}

void Dut::raise_class(int event, const std::string& mask_class, int64_t tick) {
  static const std::map<std::string, int> kStatus = {
      {"opcmpl", kStatusOpComplete}, {"user", kStatusUser},
      {"exwar", kStatusExecWarning}, {"inwarn", kStatusInternalWarning},
      {"idprobe", kStatusIdProbe},   {"caldue", kStatusCalDue}};
  // mask_class must be one of the six names above, since at() throws on another.
  raise(event, kStatus.at(mask_class), srqmask_[mask_class], tick);
}

void Dut::error_srq(int status, int event, int64_t tick) {
  // Errors bypass the SRQ mask and wait the reply delay, as a reply would.
  raise(event, status, true, tick + ms_to_ticks(profile_.reply_delay_ms));
}

void Dut::at(int64_t tick, std::function<void(int64_t)> action) {
  timers_.emplace(tick, std::move(action));
}

// Null when the header has no stored setting; the pointer leads into settings_, so do not keep it
// across a change there.
const std::vector<Arg>* Dut::setting(const std::string& header) const {
  auto it = settings_.find(header);
  return it == settings_.end() ? nullptr : &it->second;
}

bool Dut::bench_set(const std::string& name, double value) {
  // The first family that accepts the name wins; the rack is asked last.
  for (auto& f : families_)
    if (f->bench_set(*this, name, value)) return true;
  return rack_.set(name, value);
}

bool Dut::bench_turn(const std::string& name, double amount) {
  for (auto& f : families_)
    if (f->bench_turn(*this, name, amount)) return true;
  return rack_.turn(name, amount);
}

std::optional<double> Dut::bench_get(const std::string& name) const {
  for (const auto& f : families_)
    if (auto v = f->bench_get(*this, name)) return v;
  return rack_.get(name);
}

std::string Dut::bench_text() const {
  // What each family's group holds, for the person reading the bench.
  static const std::map<std::string, const char*> kTitles = {
      {"ct", "counter/timer and its inputs"},
      {"cal", "internal calibrations"},
      {"trigger", "trigger circuits"},
      {"sweep", "time bases and markers"},
      {"timing", "timing marks and delay windows"},
      {"display", "display and CRT"},
  };
  std::vector<std::string> lines;
  rack_.bench_lines(lines);
  std::string text;
  for (const std::string& l : lines) text += (text.empty() ? "" : "\n") + l;
  for (const auto& f : families_) {
    lines.clear();
    f->bench_lines(*this, lines);
    if (lines.empty()) continue;
    // A family whose first line already opens a '[' group supplies its own heading; one without a
    // title here is headed by its name twice.
    if (lines.front().rfind('[', 0) != 0) {
      const auto title = kTitles.find(f->name());
      text += std::string("\n[") + f->name() + "] " +
              (title == kTitles.end() ? f->name() : title->second);
    }
    for (const std::string& l : lines) text += "\n" + l;
  }
  return text;
}

}  // namespace dutsim
