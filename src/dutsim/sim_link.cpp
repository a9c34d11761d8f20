// The simulated DUT as the station's serial link, on the station's clock.
#include "dutsim/sim_link.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "dutsim/bench_file.h"
#include "dutsim/dut.h"
#include "dutsim/scpi_rack.h"
#include "platform/host.h"
#include "platform/paths.h"

namespace dutsim {
namespace {

// While the station waits for a key, how often the bench's actions are looked for
// (real milliseconds): a person's turn shows on the bench about this soon.
constexpr int kActionsEveryMs = 100;

// What the unit costs the program it runs in (bench/sequence): with VELKSIM_TIMES=FILE
// the time spent inside the link's calls (the model, its bench file) is summed, and one
// line "SECONDS CALLS" is appended to FILE when the link goes. The unit runs on the
// station's thread, so that time is the unit's share of the station's CPU. The calls are
// timed on the monotonic clock, which costs about 20 ns a reading (the thread's CPU clock
// costs 360 ns, which over a hundred thousand calls would move the figures it measures);
// what may wait on the disc (the bench file written, the bench's actions read) counts the
// thread's CPU instead of its wall time, and waits at the station's own wait point inside
// a call are left out.
class CallTimes {
 public:
  CallTimes() : file_(plat::env("VELKSIM_TIMES").value_or("")) {}
  ~CallTimes() {
    if (file_.empty()) return;
    if (FILE* f = std::fopen(file_.c_str(), "a")) {
      std::fprintf(f, "%.6f %llu\n", double(total_ns_) / 1e9,
                   static_cast<unsigned long long>(calls_));
      std::fclose(f);
    }
  }
  CallTimes(const CallTimes&) = delete;
  CallTimes& operator=(const CallTimes&) = delete;
  // Times the scope it lives in (a call of the link; calls made inside it are part of it).
  class Span {
   public:
    explicit Span(CallTimes& t) : t_(t.file_.empty() ? nullptr : &t) {
      if (t_ && t_->depth_++ == 0) start_ = now_ns();
    }
    ~Span() {
      if (t_ && --t_->depth_ == 0) {
        t_->total_ns_ += now_ns() - start_;
        ++t_->calls_;
      }
    }
    Span(const Span&) = delete;
    Span& operator=(const Span&) = delete;
    // Around a wait at the station's wait point inside the call: that time is not the
    // unit's.
    void pause() {
      if (t_ && t_->depth_ == 1) t_->total_ns_ += now_ns() - start_;
    }
    void resume() {
      if (t_ && t_->depth_ == 1) start_ = now_ns();
    }

   private:
    CallTimes* t_;
    int64_t start_ = 0;
  };
  // Inside a span, a stretch that may wait on the disc: its thread CPU is counted in
  // place of its wall time.
  class OnCpu {
   public:
    explicit OnCpu(CallTimes& t) : t_(t.file_.empty() || t.depth_ == 0 ? nullptr : &t) {
      if (!t_) return;
      wall_ = now_ns();
      cpu_ = cpu_ns();
    }
    ~OnCpu() {
      if (t_) t_->total_ns_ += (cpu_ns() - cpu_) - (now_ns() - wall_);
    }
    OnCpu(const OnCpu&) = delete;
    OnCpu& operator=(const OnCpu&) = delete;

   private:
    CallTimes* t_;
    int64_t wall_ = 0;
    int64_t cpu_ = 0;
  };

 private:
  static int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  static int64_t cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
  }

  std::string file_;
  int64_t total_ns_ = 0;
  uint64_t calls_ = 0;
  int depth_ = 0;
};

class SimLink : public plat::SerialLink {
 public:
  SimLink(plat::Clock& clock, const Profile& profile)
      : clock_(clock), dut_(profile, clock.now_ms()), bench_file_(profile.bench_file) {
    CallTimes::Span span(times_);
    serve_instruments(profile);
    exchange();
    publish_bench();
  }

  int64_t input_ready_at_ms() const override {
    CallTimes::Span span(times_);
    const int64_t now = clock_.now_ms();
    const int64_t drop = drop_time();
    if (drop <= now) return now;
    move(now);
    const int64_t next = dut_.next_output_ms(now);
    return std::min(next == kNeverMs ? plat::kNever : next, drop);
  }

  int read(uint8_t* buf, int max) override {
    CallTimes::Span span(times_);
    if (lost()) return -1;
    exchange();
    move(clock_.now_ms());
    return dut_.take_output(buf, max, clock_.now_ms());
  }

  int write(const uint8_t* buf, int n, int64_t deadline_ms) override {
    CallTimes::Span span(times_);
    for (;;) {
      if (lost()) return -1;
      const int64_t now = clock_.now_ms();
      if (dut_.cts(now)) break;
      if (now >= deadline_ms) {
        error_ = "the simulated DUT held CTS off past the deadline";
        return -1;
      }
      span.pause();
      plat::host().wait(0, std::min(deadline_ms, dut_.cts_change_after(now)));
      span.resume();
    }
    exchange();
    touched_ = true;
    dut_.receive(buf, n, clock_.now_ms());
    // Without pacing the unit reads the line at once.
    move(clock_.now_ms());
    if (!plat::has_host()) publish_bench();
    return n;
  }

  int send_break(int hundredths) override {
    CallTimes::Span span(times_);
    if (lost()) return -1;
    const int64_t now = clock_.now_ms();
    const int64_t end = now + std::max(hundredths, 0) * 10;
    touched_ = true;
    dut_.set_break(true, now);
    dut_.set_break(false, end);
    // The line is held for the whole time; on a virtual clock that time has to pass here,
    // on a real one the model simply takes the end as the time of the next event.
    if (clock_.is_virtual()) clock_.advance_to(end);
    return 0;
  }

  int set_rts(bool on) override {
    CallTimes::Span span(times_);
    if (lost()) return -1;
    dut_.set_rts(on, clock_.now_ms());
    return 0;
  }

  int cts() override {
    CallTimes::Span span(times_);
    if (lost()) return -1;
    return dut_.cts(clock_.now_ms()) ? 1 : 0;
  }

  int take_overruns() override {
    CallTimes::Span span(times_);
    return dut_.take_overruns();
  }

  // The bench is published here only, when the station turns to the operator, and never
  // per exchange (the text is rebuilt whole). With pacing the station may show a prompt
  // while its last command is still on the line: the unit first takes it in (on a virtual
  // clock time moves on to then; on a real one the key wait asks again when it is in).
  int attend(const plat::ScreenImage* screen, bool key_wait) override {
    CallTimes::Span span(times_);
    if (!bench_file_.on() || clock_.now_ms() >= drop_time()) return -1;
    if (screen) screen_ = *screen;
    if (rack_server_ && rack_link_.sync(dut_.rack())) touched_ = true;
    int64_t now = clock_.now_ms();
    const int64_t taken = dut_.input_taken_ms();
    if (taken > now && clock_.is_virtual()) clock_.advance_to(now = taken);
    move(now);
    if (key_wait && take_bench_actions()) touched_ = true;
    // The bench text is rebuilt only when the unit changed (something sent, a timer, an
    // action taken) or, at a prompt, the lines the screen names did.
    const bool named = key_wait && bench_file_.screen(screen_);
    if (named || touched_) {
      publish_bench();
      touched_ = false;
    }
    if (!key_wait) return -1;
    // On a real clock the line may still be arriving: asked again once it is in.
    return static_cast<int>(taken > now ? std::min<int64_t>(taken - now, kActionsEveryMs)
                                        : kActionsEveryMs);
  }

  Bench& bench() { return dut().bench(); }
  // Whoever holds the unit may change it.
  Dut& dut() {
    CallTimes::Span span(times_);
    move(clock_.now_ms());
    touched_ = true;
    return dut_;
  }
  const std::string& error() const override { return error_; }
  int scpi_port(const std::string& which) const {
    if (!rack_server_) return 0;
    for (RackInstrument r : {RackInstrument::kCounter, RackInstrument::kSynth, RackInstrument::kTmg})
      if (which == rack_instrument_name(r)) return rack_server_->port(r);
    return 0;
  }

 private:
  // The operator acts while the station waits for them: actions written since are taken
  // while it waits and at the first exchange after a wait for a key, so that a reading
  // the station makes of several exchanges (e.g. two channels and their difference) is
  // never half before and half after a turn. Without a station (no host) they are taken,
  // and the bench published, at every exchange.
  void exchange() {
    // What the rack's SCPI instruments were set to is in place before the unit takes the
    // station's next bytes or answers.
    if (rack_server_ && rack_link_.sync(dut_.rack())) touched_ = true;
    if (!bench_file_.on()) return;
    const uint64_t key_waits = plat::has_host() ? plat::host().key_waits() : actions_at_ + 1;
    if (key_waits == actions_at_) return;
    actions_at_ = key_waits;
    move(clock_.now_ms());
    if (take_bench_actions() || !plat::has_host()) {
      publish_bench();
      touched_ = false;
    }
  }

  // The profile's "scpi.NAME = PORT[,FAULT]": the rack's instruments served beside the unit.
  // One that cannot listen is left out (the station then names it as not answering).
  void serve_instruments(const Profile& profile) {
    static const std::pair<const char*, RackInstrument> kKeys[] = {
        {"scpi.counter", RackInstrument::kCounter},
        {"scpi.synth", RackInstrument::kSynth},
        {"scpi.tmg", RackInstrument::kTmg}};
    for (const auto& [key, which] : kKeys) {
      const auto it = profile.options.find(key);
      int port = 0;
      ScpiFault fault;
      if (it == profile.options.end() || !parse_scpi_option(it->second, &port, &fault)) continue;
      if (!rack_server_) rack_server_ = std::make_unique<ScpiRackServer>(rack_link_);
      (void)rack_server_->listen(which, port, fault);
    }
    if (!rack_server_) return;
    rack_link_.adopt(dut_.rack());
    rack_server_->start();
  }

  void publish_bench() {
    CallTimes::OnCpu disc(times_);
    bench_file_.publish(dut_);
  }
  bool take_bench_actions() {
    CallTimes::OnCpu disc(times_);
    return bench_file_.take_actions(dut_);
  }

  // Brings the model up to now, noting whether it changed on the way.
  void move(int64_t now) const {
    if (dut_.next_change_ms() <= now) touched_ = true;
    dut_.next_output_ms(now);
  }

  int64_t drop_time() const {
    const int64_t d = dut_.drop_time_ms();
    return d == kNeverMs ? plat::kNever : d;
  }
  bool lost() {
    if (clock_.now_ms() < drop_time()) return false;
    error_ = "the simulated DUT dropped the connection";
    return true;
  }

  plat::Clock& clock_;
  mutable CallTimes times_;  // first made, so the constructor's span can use it
  mutable Dut dut_;  // looking ahead moves the model up to the present
  std::string error_;
  BenchFile bench_file_;
  uint64_t actions_at_ = ~uint64_t{0};  // key_waits() when actions were last taken
  plat::ScreenImage screen_;            // the operator's screen as last shown
  mutable bool touched_ = true;         // the unit may have changed since it was published
  RackLink rack_link_;
  std::unique_ptr<ScpiRackServer> rack_server_;  // after the link: it goes first
};

}  // namespace

Bench* sim_link_bench(plat::SerialLink& link) {
  auto* sim = dynamic_cast<SimLink*>(&link);
  return sim ? &sim->bench() : nullptr;
}

int sim_link_scpi_port(plat::SerialLink& link, const std::string& which) {
  auto* sim = dynamic_cast<SimLink*>(&link);
  return sim ? sim->scpi_port(which) : 0;
}

Dut* sim_link_dut(plat::SerialLink& link) {
  auto* sim = dynamic_cast<SimLink*>(&link);
  return sim ? &sim->dut() : nullptr;
}

std::unique_ptr<plat::SerialLink> make_sim_link(plat::Clock& clock, const std::string& profile_path,
                                                std::string* error) {
  Profile profile;
  if (!profile_path.empty() && !load_profile(profile_path, &profile, error)) return nullptr;
  return std::make_unique<SimLink>(clock, profile);
}

}  // namespace dutsim
