// The simulated DUT's commands: what each header does and how its queries are answered.
// Headers the unit knows but whose effect the station never looks at are kept as
// settings, so that their queries answer with what was last set.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "dutsim/dut.h"

namespace dutsim {
namespace {

// Runs one command line of the simulated unit. process_line parses it and passes each command to
// Commands::execute, which completes the header, offers the command to the families, then falls
// back to a handler in kHandlers or to the plain settings store. Handlers answer through
// Dut::reply and schedule later events with Dut::at, so a command can succeed now and report its
// result afterwards. Each returns an Outcome; the first one that is not kOk ends the line and
// becomes an error service request. Handlers share the state of the Dut, and an accepted command
// is also passed on to the rack and the families.
enum Outcome { kOk = 0, kSyntax = 1, kExec = 2 };

// Headers kept as plain settings.
const char* const kSettingHeaders[] = {
    "trmain",      "tr1delay",    "tr2delay",   "traext",  "trbext",  "tbmain",    "tbdelay",
    "tbdisplay",   "tbgateout",   "trace1",     "trace2",  "trace3",  "chl1",      "chl2",
    "chr1",        "chr2",        "win1",       "win2",    "wtmode",  "intensity", "calibrator",
    "setcvr",      "factoryatod", "atodresult", "holdoff", "hoevent", "ctmeas",    "ctclock",
    "ctfrequency", "cttime",      "ctperiod",   "ctratio", "meas",    "mslist",    "select",
    "clear",       "display",     "wfmpre",     "input",   "autoset", "h1abs",     "h2abs",
    "hdelta",      "v1abs",       "v2abs",      "vdelta",  "cursor",  "hcursor",   "vcursor",
    "cttotal",     "curve",       "store",      "recall",  "gratdetect"};

// Headers with their own handler (see kHandlers below), in the same name space.
const char* const kOwnHeaders[] = {"rs232",    "longform",     "init",    "stbyte",      "event",
                                   "srqmask",  "mcalconstant", "version", "calstatus",   "selfcal",
                                   "autocal",  "abstouch",     "setacvs", "savefactory", "ctreset",
                                   "ctresult", "automeasure"};

// Argument names of the settings, for the abbreviations the unit accepts.
const char* const kArgNames[] = {
    "level",       "sensitivity", "slope",    "coupling",  "source",    "mode",      "reset",
    "description", "vposition",   "position", "time",      "magnifier", "impedance", "offset",
    "averages",    "update",      "gating",   "reference", "step",      "type",      "amplitude",
    "view",        "delay",       "main",     "character", "start"};

// Full name for a header or argument: itself, or the first name in the lists that it is
// the start of (at least three letters), so "tbd" is tbdelay as the unit reads it. Empty
// when unknown.
template <size_t N1, size_t N2>
std::string canonical(const std::string& word, const char* const (&a)[N1],
                      const char* const (&b)[N2]) {
  // Exact names are tried in both lists before any abbreviation, so a full name never loses to a
  // longer one that starts with it.
  for (const char* n : a)
    if (word == n) return word;
  for (const char* n : b)
    if (word == n) return word;
  if (word.size() < 3) return "";
  // The order of the lists decides between names that share a beginning: "sel" gives selfcal
  // because the first list is searched first, while "sele" gives select. "cur" gives cursor, which
  // stands before curve. Reordering a list or adding a name can change what an abbreviation means.
  for (const char* n : a)
    if (std::string(n).rfind(word, 0) == 0) return n;
  for (const char* n : b)
    if (std::string(n).rfind(word, 0) == 0) return n;
  return "";
}

// Unknown names come back unchanged rather than empty, so a setting can keep arguments that are
// not in kArgNames.
std::string arg_name(const std::string& word) {
  // canonical needs two lists; the single empty name matches no word of three letters or more.
  static const char* const kNone[] = {""};
  const std::string c = canonical(word, kArgNames, kNone);
  return c.empty() ? word : c;
}

bool parse_int(const std::string& s, long* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so a stale value would make a
  // good number fail.
  errno = 0;
  *v = std::strtol(s.c_str(), &end, 10);
  // The whole string must be used up: "12x" stops at the x and fails, and so does text with no
  // digits.
  return errno == 0 && *end == '\0';
}

bool parse_double(const std::string& s, double* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  return *end == '\0';
}

// Nine significant digits with trailing zeros dropped: 0.5 prints as "0.5" and 1234567.891 as
// "1234567.89". A constant read back may therefore be rounded.
std::string number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

// Leaves *out untouched when it returns false, which lets callers pass the live setting directly.
bool on_off(const std::string& v, bool* out) {
  if (v == "on")
    *out = true;
  else if (v == "off")
    *out = false;
  else
    return false;
  return true;
}

}  // namespace

class Commands {
 public:
  using Fn = int (*)(Dut&, const Command&, int64_t);
  // Takes the command by value because it replaces the header with its full name.
  static int execute(Dut& d, Command c, int64_t t);

  static int rs232(Dut& d, const Command& c, int64_t t) {
    if (c.query) {
      d.reply(c,
              std::string("RS232 ECHO:") + (d.echo_ ? "ON" : "OFF") + ",DELAY:0,FLAGGING:" +
                  to_upper(d.flagging_) + ",SRQ:" + (d.srq_ascii_ ? "ASCII" : "OFF") + ",EOL:" +
                  (d.eol_ == "\r\n" ? "CRLF"
                   : d.eol_ == "\n" ? "LF"
                                    : "CR") +
                  ",HARDLINE:CTS",
              t);
      return kOk;
    }
    if (c.args.empty()) return kSyntax;
    // Changes collect in copies and are stored only after every argument has passed, so
    // "echo:on,eol:bad" leaves echo as it was.
    bool echo = d.echo_, srq = d.srq_ascii_;
    std::string eol = d.eol_, flagging = d.flagging_;
    for (const Arg& a : c.args) {
      long n = 0;
      if (a.name == "echo") {
        if (!on_off(a.value, &echo)) return kExec;
      } else if (a.name == "delay") {
        // The delay is checked but not kept; the query reports DELAY:0. The hardline argument is
        // treated the same way and reports CTS.
        if (!parse_int(a.value, &n) || n < 0) return kExec;
      } else if (a.name == "flagging") {
        if (a.value != "hard" && a.value != "soft" && a.value != "none") return kExec;
        flagging = a.value;
      } else if (a.name == "srq") {
        if (a.value != "ascii" && a.value != "off") return kExec;
        srq = a.value == "ascii";
      } else if (a.name == "eol") {
        if (a.value == "crlf")
          eol = "\r\n";
        else if (a.value == "lf")
          eol = "\n";
        else if (a.value == "cr")
          eol = "\r";
        else
          return kExec;
      } else if (a.name == "hardline") {
        if (a.value != "cts" && a.value != "off") return kExec;
      } else {
        return kSyntax;
      }
    }
    d.echo_ = echo;
    d.srq_ascii_ = srq;
    d.eol_ = eol;
    d.flagging_ = flagging;
    return kOk;
  }

  static int longform(Dut& d, const Command& c, int64_t t) {
    if (c.query) {
      d.reply(c, std::string("LONGFORM ") + (d.longform_ ? "ON" : "OFF"), t);
      return kOk;
    }
    if (c.args.size() != 1 || !c.args[0].name.empty()) return kSyntax;
    return on_off(c.args[0].value, &d.longform_) ? kOk : kExec;
  }

  static int init(Dut& d, const Command& c, int64_t t) {
    if (c.query || !c.args.empty()) return kSyntax;
    d.power_on_settings();
    d.events_.clear();
    // The action runs when the time comes, so the "opcmpl" mask is applied as it stands then, not
    // as it stands when init is read. Capturing the unit by reference relies on Dut being neither
    // copied nor moved.
    d.at(t + d.profile_.init_ms * kTicksPerMs,
         [&d](int64_t when) { d.raise_class(kEventInitDone, "opcmpl", when); });
    return kOk;
  }

  // Reports the status of the oldest event that requested service, or 0 if there is none. It
  // removes nothing, so asking again gives the same answer until event takes that entry.
  static int stbyte(Dut& d, const Command& c, int64_t t) {
    if (!c.query || !c.args.empty()) return kSyntax;
    int status = 0;
    for (const auto& e : d.events_)
      if (e.requested) {
        status = e.status;
        break;
      }
    d.reply(c, "STBYTE " + std::to_string(status), t);
    return kOk;
  }

  static int event(Dut& d, const Command& c, int64_t t) {
    if (!c.query || !c.args.empty()) return kSyntax;
    int ev = 0;
    // Events that requested service go first, whatever their age; the others follow, oldest first.
    // With 463 unrequested and then 102 requested in the queue, successive queries give 102, 463
    // and then 0.
    auto it = d.events_.begin();
    while (it != d.events_.end() && !it->requested) ++it;
    if (it == d.events_.end()) it = d.events_.begin();
    if (it != d.events_.end()) {
      ev = it->event;
      // The number is copied out before the erase, which invalidates the iterator.
      d.events_.erase(it);
    }
    d.reply(c, "EVENT " + std::to_string(ev) + d.profile_.event_text, t);
    return kOk;
  }

  static int srqmask(Dut& d, const Command& c, int64_t t) {
    if (c.query) {
      std::string out;
      if (c.args.empty()) {
        for (const auto& [name, on] : d.srqmask_)
          out += (out.empty() ? "" : ",") + to_upper(name) + ":" + (on ? "ON" : "OFF");
      }
      for (const Arg& a : c.args) {
        // In a query the class names arrive as bare values; when setting they are the argument
        // names, with on or off as the value.
        auto it = d.srqmask_.find(a.value);
        if (!a.name.empty() || it == d.srqmask_.end()) return kSyntax;
        out += (out.empty() ? "" : ",") + to_upper(a.value) + ":" + (it->second ? "ON" : "OFF");
      }
      d.reply(c, "SRQMASK " + out, t);
      return kOk;
    }
    if (c.args.empty()) return kSyntax;
    // Works on a copy so that a bad argument late in the list changes nothing. Using find rather
    // than [] keeps unknown classes from being added to the mask.
    std::map<std::string, bool> mask = d.srqmask_;
    for (const Arg& a : c.args) {
      auto it = mask.find(a.name);
      if (it == mask.end()) return kSyntax;
      if (!on_off(a.value, &it->second)) return kExec;
    }
    d.srqmask_ = mask;
    return kOk;
  }

  static int mcalconstant(Dut& d, const Command& c, int64_t t) {
    if (c.args.empty()) return kSyntax;
    if (c.query) {
      std::string out;
      for (const Arg& a : c.args) {
        long n = 0;
        if (!a.name.empty() || !parse_int(a.value, &n)) return kSyntax;
        // The range check has to come before the indexing, since vector's [] does not check
        // bounds.
        if (n < 0 || n > 447) return kExec;
        out += (out.empty() ? "" : ",") + std::to_string(n) + ":" + number(d.constants_[n]);
      }
      d.reply(c, "MCALCONSTANT " + out, t);
      return kOk;
    }
    // Writes wait here until the whole list is valid, so a command changes all its constants or
    // none. If a number appears twice, the last value wins.
    std::vector<std::pair<long, double>> writes;
    for (const Arg& a : c.args) {
      long n = 0;
      double v = 0;
      if (a.name.empty() || !parse_int(a.name, &n) || !parse_double(a.value, &v)) return kSyntax;
      if (n < 0 || n > 447) return kExec;
      writes.emplace_back(n, v);
    }
    for (const auto& [n, v] : writes) d.constants_[n] = v;
    return kOk;
  }

  static int version(Dut& d, const Command& c, int64_t t) {
    if (!c.query || c.args.size() > 1) return kSyntax;
    if (c.args.size() == 1 && c.args[0].value != "main") return kSyntax;
    d.reply(c, "VERSION MAIN:\"" + d.profile_.firmware_text() + "\"", t);
    return kOk;
  }

  static int calstatus(Dut& d, const Command& c, int64_t t) {
    if (!c.query || !c.args.empty()) return kSyntax;
    d.reply(c, std::string("CALSTATUS ") + (d.enhanced_ ? "ENHANCED" : "NORMAL"), t);
    return kOk;
  }

  // Conditions are tested in order: a calibration in progress refuses the command at once, while a
  // cold unit or a missing plug-in is accepted and reported by an event 50 ms (2400 ticks) later.
  // "force" only skips the shortcut for a unit already enhanced; it does not get past warm-up or
  // the plug-in test.
  static int selfcal(Dut& d, const Command& c, int64_t t) {
    if (c.query || c.args.size() > 1) return kSyntax;
    if (c.args.size() == 1 && (c.args[0].value != "force" || !c.args[0].name.empty()))
      return kSyntax;
    if (t < d.busy_until_tick_) return kExec;
    const bool force = !c.args.empty();
    const int64_t soon = t + 50 * kTicksPerMs;
    if (t - d.start_tick_ < d.profile_.warmup_ms * kTicksPerMs) {
      d.at(soon, [&d](int64_t w) { d.raise(kEventNotWarm, kStatusExecError, true, w); });
    } else if (!d.profile_.plugin) {
      d.at(soon, [&d](int64_t w) { d.raise(kEventNoPlugin, kStatusExecError, true, w); });
    } else if (d.enhanced_ && !force) {
      d.at(soon, [&d](int64_t w) { d.raise_class(kEventSelfcalPassed, "opcmpl", w); });
    } else {
      // Only a real run marks the unit busy. At exactly this tick the busy test no longer holds,
      // so a new selfcal can be taken.
      d.busy_until_tick_ = t + d.profile_.selfcal_ms * kTicksPerMs;
      d.at(d.busy_until_tick_, [&d](int64_t w) {
        // Set on completion, so calstatus keeps its earlier answer while the calibration runs.
        d.enhanced_ = true;
        d.raise_class(kEventSelfcalPassed, "opcmpl", w);
      });
    }
    return kOk;
  }

  static int autocal(Dut& d, const Command& c, int64_t t) {
    if (c.query || c.args.size() != 1 || !c.args[0].name.empty()) return kSyntax;
    const std::string& r = c.args[0].value;
    if (r != "triggers" && r != "sweeps" && r != "disp_path") return kExec;
    d.at(t + d.profile_.autocal_ms * kTicksPerMs,
         [&d](int64_t w) { d.raise_class(kEventAutocalDone, "opcmpl", w); });
    return kOk;
  }

  // Checks the ranges (x 0 to 9, y 0 to 31) and changes nothing itself; after kOk, execute still
  // hands the command to the rack and the families.
  static int abstouch(Dut&, const Command& c, int64_t) {
    long x = 0, y = 0;
    if (c.query || c.args.size() != 2 || !c.args[0].name.empty() || !c.args[1].name.empty() ||
        !parse_int(c.args[0].value, &x) || !parse_int(c.args[1].value, &y))
      return kSyntax;
    return x >= 0 && x <= 9 && y >= 0 && y <= 31 ? kOk : kExec;
  }

  static int setacvs(Dut& d, const Command& c, int64_t t) {
    if (c.args.size() != 1) return kSyntax;
    long i = 0, v = 0;
    if (c.query) {
      if (!c.args[0].name.empty() || !parse_int(c.args[0].value, &i)) return kSyntax;
      if (i < 0 || i > 63) return kExec;
      // Reading an entry that was never set answers 0, because the map creates it with that value.
      d.reply(c, "SETACVS " + std::to_string(i) + ":" + std::to_string(d.acvs_[i]), t);
      return kOk;
    }
    // The index is the argument's name and the level its value: "5:2048" stores 2048 at index 5. A
    // bare number has an empty name, which parse_int refuses.
    if (!parse_int(c.args[0].name, &i) || !parse_int(c.args[0].value, &v)) return kSyntax;
    if (i < 0 || i > 63 || v < 0 || v > 4095) return kExec;
    d.acvs_[i] = static_cast<int>(v);
    return kOk;
  }

  // Shared by commands whose only effect here is an event after a delay; queries are refused
  // before anything is scheduled.
  static int timed(Dut& d, const Command& c, int64_t t, int event, int ms) {
    if (c.query) return kSyntax;
    d.at(t + ms * kTicksPerMs, [&d, event](int64_t w) { d.raise_class(event, "opcmpl", w); });
    return kOk;
  }
  static int savefactory(Dut& d, const Command& c, int64_t t) {
    return c.args.empty() ? timed(d, c, t, kEventSaved, d.profile_.save_ms) : kSyntax;
  }
  static int ctreset(Dut& d, const Command& c, int64_t t) {
    return c.args.empty() ? timed(d, c, t, d.profile_.counter_event, d.profile_.counter_ms) : kSyntax;
  }
  static int automeasure(Dut& d, const Command& c, int64_t t) {
    // Any beginning of "start" is accepted, even one shorter than the three letters canonical asks
    // for.
    if (c.args.size() != 1 || std::string("start").rfind(c.args[0].value, 0) != 0) return kSyntax;
    return timed(d, c, t, kEventMeasureDone, d.profile_.reply_delay_ms + 100);
  }

  static int ctresult(Dut& d, const Command& c, int64_t t) {
    if (!c.query || !c.args.empty()) return kSyntax;
    // The first family that has a counter reading supplies the whole answer; the fixed table below
    // serves only when none does.
    for (auto& f : d.families_) {
      if (auto r = f->counter_reply(d, t)) {
        d.reply(c, "CTRESULT " + *r, t);
        return kOk;
      }
    }
    // The period is the reciprocal of the frequency (1 / 5.0E+07 = 2.0E-08), so the two should
    // change together.
    static const std::pair<const char*, const char*> kValues[] = {{"frequency", "5.0E+07"},
                                                                  {"time", "2.5E-09"},
                                                                  {"ratio", "1.0"},
                                                                  {"period", "2.0E-08"},
                                                                  {"totalize", "0"}};
    std::string mode = "frequency";
    // setting stores bare values as typed, so the mode may still be abbreviated. "off" is passed
    // over, leaving the default or another bare value.
    for (const Arg& a : d.settings_["ctmeas"])
      if (a.name.empty() && a.value != "off") mode = a.value;
    const char* value = "0";
    for (const auto& [m, v] : kValues) {
      // Completes the mode from the table: "freq" answers FREQUENCY:5.0E+07. A mode that matches
      // nothing keeps its own name and answers 0.
      if (std::string(m).rfind(mode, 0) == 0) {
        mode = m;
        value = v;
        break;
      }
    }
    d.reply(c, "CTRESULT " + to_upper(mode) + ":" + value, t);
    return kOk;
  }

  // Setting it goes to the plain store, but the query reads the DMM, so a stored value does not
  // show in the answer.
  static int atodresult(Dut& d, const Command& c, int64_t t) {
    if (!c.query) return setting(d, c, t);
    if (!c.args.empty()) return kSyntax;
    d.reply(c, "ATODRESULT " + std::to_string(d.rack_.dmm().atod_result()), t);
    return kOk;
  }

  // Named arguments are kept one per name, and bare values as a group in front of them. After
  // "trmain level:1.5" and then "trmain lev:2,auto" the store holds auto, level:2, and the query
  // answers TRMAIN AUTO,LEVEL:2.
  static int setting(Dut& d, const Command& c, int64_t t) {
    std::vector<Arg>& store = d.settings_[c.header];
    if (!c.query) {
      std::vector<Arg> bare;
      for (Arg a : c.args) {
        if (a.name.empty()) {
          bare.push_back(a);
          continue;
        }
        a.name = arg_name(a.name);
        // Dropping the old entry first keeps names unique; the new one goes to the end, so the
        // reply order follows the latest changes.
        std::erase_if(store, [&](const Arg& s) { return s.name == a.name; });
        store.push_back(a);
      }
      // New bare values replace the earlier ones together; a command with only named arguments
      // leaves them alone.
      if (!bare.empty()) {
        std::erase_if(store, [](const Arg& s) { return s.name.empty(); });
        store.insert(store.begin(), bare.begin(), bare.end());
      }
      return kOk;
    }
    std::string out;
    auto add = [&out](const std::string& s) { out += (out.empty() ? "" : ",") + s; };
    if (c.args.empty()) {
      for (const Arg& s : store) add(s.name.empty() ? s.value : s.name + ":" + s.value);
      if (out.empty()) out = c.header == "atodresult" ? "2048" : "0";
    }
    for (const Arg& a : c.args) {
      if (!a.name.empty()) return kSyntax;
      const std::string name = arg_name(a.value);
      // Defaults for arguments never set; a stored value found below overrides them.
      std::string value = name == "reset"                       ? "rdy"
                          : c.header == "meas" && name == "dut" ? "50"
                                                                : "0";
      for (const Arg& s : store)
        if (s.name == name) value = s.value;
      add(name + ":" + value);
    }
    d.reply(c, to_upper(c.header + " " + out), t);
    return kOk;
  }
};

int Commands::execute(Dut& d, Command c, int64_t t) {
  // A header must also stand in kOwnHeaders or kSettingHeaders, or canonical rejects it before
  // this map is consulted. One listed there without a handler here is treated as a plain setting.
  static const std::map<std::string, Fn> kHandlers = {{"rs232", rs232},
                                                      {"longform", longform},
                                                      {"init", init},
                                                      {"stbyte", stbyte},
                                                      {"event", event},
                                                      {"srqmask", srqmask},
                                                      {"mcalconstant", mcalconstant},
                                                      {"version", version},
                                                      {"calstatus", calstatus},
                                                      {"selfcal", selfcal},
                                                      {"autocal", autocal},
                                                      {"abstouch", abstouch},
                                                      {"setacvs", setacvs},
                                                      {"savefactory", savefactory},
                                                      {"ctreset", ctreset},
                                                      {"ctresult", ctresult},
                                                      {"automeasure", automeasure},
                                                      {"atodresult", atodresult}};
  c.header = canonical(c.header, kOwnHeaders, kSettingHeaders);
  if (c.header.empty()) return kSyntax;
  // The families see argument names expanded too ("lev" is level).
  Command full = c;
  for (Arg& a : full.args)
    if (!a.name.empty()) a.name = arg_name(a.name);
  int r = kNotMine;
  // The first family to return anything but kNotMine settles the command, errors included, and the
  // built-in handler is then skipped.
  for (auto& f : d.families_)
    if ((r = f->command(d, full, t)) != kNotMine) break;
  if (r == kNotMine) {
    auto it = kHandlers.find(c.header);
    // Handlers get the arguments as typed; setting expands their names itself.
    r = it != kHandlers.end() ? it->second(d, c, t) : setting(d, c, t);
  }
  // Only accepted commands, queries among them, reach the rack and the families, and they do so
  // after the handler has changed the unit's state.
  if (r == kOk) {
    d.rack_.command(c);
    for (auto& f : d.families_) f->accepted(d, full, t);
  }
  return r;
}

void Dut::process_line(const std::string& line, int64_t tick) {
  if (line_hook_) line_hook_(tick / kTicksPerMs, line);
  std::vector<Command> cmds;
  std::string bad;
  const bool parsed = parse_line(line, &cmds, &bad);
  // The queries of one line are answered in one reply line, joined by ';'.
  gathering_replies_ = true;
  int r = kOk;
  for (const Command& c : cmds)
    if ((r = Commands::execute(*this, c, tick)) != kOk) break;
  // Sent before any error is raised, so queries answered ahead of the failing command still get
  // their reply.
  send_line_reply(tick);
  if (r == kSyntax) return error_srq(kStatusSyntaxError, kEventSyntaxError, tick);
  if (r == kExec) return error_srq(kStatusExecError, kEventExecError, tick);
  // Commands recovered from a badly formed line have already run by now. The syntax error is
  // raised only if none of them failed, so a line raises at most one error here.
  if (!parsed) error_srq(kStatusSyntaxError, kEventSyntaxError, tick);
}

}  // namespace dutsim
