// The manual instrument drivers and their command interpreter.
#include "testlib/instr_drivers.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "config/config.h"
#include "instruments/dmm.h"
#include "instruments/instrument.h"
#include "testlib/instrument_setup.h"
#include "ui/current_error.h"
#include "ui/prompts.h"
#include "ui/protect.h"

namespace {

// These limits are also the sizes of the arrays that the two splitting loops in interpret fill,
// and the loops stop there.
constexpr int kMaxCommands = 25;
constexpr int kMaxWords = 15;
constexpr const char* kWordBlanks = " \t\r\n";

constexpr int16_t kErrNoMemory = 10;
constexpr int16_t kErrUnknownCommand = 51;
constexpr int16_t kErrBadArgument = 52;
constexpr int16_t kErrFrequencyRange = 74;

// The words of one command: word 0 is the command word, word 1 its argument, if any.
struct Words {
  int count = 0;
  // The pointers lead into g_text, so they hold only until the next interpret call frees that
  // buffer.
  char* word[kMaxWords] = {};
};

using Handler = int16_t (*)(const Words&);
// A table ends with a record whose word is null; the search in interpret relies on it to stop.
struct CommandRecord {
  const char* word;
  Handler handler;
};

// The value the caller of Dm or Dc passed in its last call, for SEND.
double* g_dm_value = nullptr;
double* g_dc_value = nullptr;
// The interpreter's text buffer: a copy of the last command text, split in place.
char* g_text = nullptr;

int16_t bad_argument() {
  set_error_number(kErrBadArgument);
  return -1;
}

// A number argument reads as exactly one item: a number and nothing after it.
[[nodiscard]] bool one_number(const Words& w, double* out) {
  if (w.count < 2) return false;
  char after = 0;
  // The %c catches anything left after the number: "10" converts one item, "10x" two and "ten"
  // none, so only the first passes.
  return std::sscanf(w.word[1], "%lf%c", out, &after) == 1;
}

// The reading goes through a local, so when the input fails the caller's value keeps the 0 that
// run gave it.
int16_t read_into(const char* line, double* value) {
  const char* lines[] = {line, nullptr};
  double reading = 0.0;
  if (input_number(lines, &reading) == -1) return -1;
  if (value) *value = reading;
  return 0;
}

// --- Dm ---
// With a DMM named (VELKDMM) the multimeter's words are carried out on it; when it
// fails, the operator is asked as without one, its error above the question.
constexpr const char* kDmDcv = "Set Digital Multimeter to read DC voltage";
constexpr const char* kDmSend = "Enter Digital Multimeter readout";

int16_t dm_dcv(const Words&) {
  if (!instr::dmm_named()) return wait_return_line(kDmDcv);
  if (instr::send_word(instr::Role::kDmm, "DCV") == 0) return 0;
  const char* lines[] = {instr::dmm_error().c_str(), "", kDmDcv, nullptr};
  return wait_return(lines);
}

int16_t dm_send(const Words&) {
  if (!instr::dmm_named()) return read_into(kDmSend, g_dm_value);
  double v = 0.0;
  if (instr::dmm_read_volts(&v) == 0) {
    if (g_dm_value) *g_dm_value = v;
    return 0;
  }
  const char* lines[] = {instr::dmm_error().c_str(), "", kDmSend, nullptr};
  double reading = 0.0;
  if (input_number(lines, &reading) == -1) return -1;
  if (g_dm_value) *g_dm_value = reading;
  return 0;
}

// A reset the DMM does not take is left there: the reading that follows says why.
int16_t dm_reset(const Words&) {
  if (instr::dmm_named()) (void)instr::send_word(instr::Role::kDmm, "RESET");
  return 0;
}

constexpr CommandRecord kDmTable[] = {
    {"DCV", &dm_dcv},
    {"SEND", &dm_send},
    {"RESET", &dm_reset},
    {nullptr, nullptr},
};

// --- Dc ---
// With a counter named (VELKCOUNTER) its words are carried out on it, and with a
// generator named (VELKTMG) the sine-wave generator's; when one fails, the operator is
// asked as without it, its error above the question.
// The instrument's error above the question; the lines live until the next call.
std::vector<const char*> with_error(instr::Role role, std::initializer_list<const char*> question) {
  static std::vector<std::string> why;
  why = instrument_error_lines(role);
  std::vector<const char*> lines;
  for (const std::string& w : why) lines.push_back(w.c_str());
  lines.push_back("");
  lines.insert(lines.end(), question);
  lines.push_back(nullptr);
  return lines;
}

int16_t on_instrument(instr::Role role, const char* word, const std::string& argument,
                      const char* question) {
  if (!instr::named(role)) return wait_return_line(question);
  if (instr::send_word(role, word, argument) == 0) return 0;
  return wait_return(with_error(role, {question}).data());
}

int16_t dc_word(const char* word, const std::string& argument, const char* format,
                const char* shown) {
  char line[100];
  std::snprintf(line, sizeof line, format, shown);
  return on_instrument(instr::Role::kCounter, word, argument, line);
}

int16_t dc_ave(const Words& w) {
  double n = 0.0;
  if (!one_number(w, &n)) return bad_argument();
  return dc_word("AVE", w.word[1], "Set Digital Counter averaging to %s", w.word[1]);
}

int16_t dc_coup(const Words& w) {
  if (w.count < 2 || (std::strcmp(w.word[1], "AC") != 0 && std::strcmp(w.word[1], "DC") != 0))
    return bad_argument();
  return dc_word("COUP", w.word[1], "Set Digital Counter coupling to %s", w.word[1]);
}

int16_t dc_level(const Words& w) {
  if (w.count < 2 || std::strcmp(w.word[1], "AUTO") != 0) return bad_argument();
  return on_instrument(instr::Role::kCounter, "LEVEL", "", "Press Digital Counter AUTO LEVEL key");
}

constexpr const char* kDcSend = "Enter Digital Counter readout";

int16_t dc_send(const Words&) {
  if (!instr::named(instr::Role::kCounter)) return read_into(kDcSend, g_dc_value);
  double v = 0.0;
  if (instr::send_word(instr::Role::kCounter, "READ", "", &v) == 0) {
    if (g_dc_value) *g_dc_value = v;
    return 0;
  }
  double reading = 0.0;
  if (input_number(with_error(instr::Role::kCounter, {kDcSend}).data(), &reading) == -1) return -1;
  if (g_dc_value) *g_dc_value = reading;
  return 0;
}

int16_t dc_term(const Words& w) {
  // An integer, 0 or more: digits only.
  if (w.count < 2 || w.word[1][0] == 0 || std::strspn(w.word[1], "0123456789") != std::strlen(w.word[1]))
    return bad_argument();
  double ohms = 0.0;
  if (!one_number(w, &ohms)) return bad_argument();
  const bool fifty = ohms <= 100.0;
  return dc_word("TERM", fifty ? "50" : "1E6", "Set Digital Counter Term to %s ohms",
                 fifty ? "50" : "1M");
}

// A reset the instrument does not take is left there: what follows says why.
int16_t dc_reset(const Words&) {
  if (instr::named(instr::Role::kCounter)) (void)instr::send_word(instr::Role::kCounter, "RESET");
  return 0;
}

constexpr CommandRecord kDcTable[] = {
    {"AVE", &dc_ave},     {"COUP", &dc_coup}, {"LEVEL", &dc_level}, {"SEND", &dc_send},
    {"TERM", &dc_term},   {"RESET", &dc_reset}, {nullptr, nullptr},
};

// --- Sg ---
constexpr const char* kFrequencyFormat = "Set Sine Wave Generator frequency to %.3f %cHz";
constexpr const char* kAmplitudeFormat = "    %s: %.3lf %s";
constexpr double kSqrt8 = 2.8284271;

int16_t sg_freq(const Words& w) {
  double f = 0.1;
  if (w.count >= 2 && !one_number(w, &f)) return bad_argument();
  if (f > 1000.0) f /= 1000000.0;  // hertz, to megahertz
  if (f < 0.1 || f > 1100.0) {
    set_error_number(kErrFrequencyRange);
    return -1;
  }
  char unit = 'M';
  if (f < 1.0) {
    f *= 1000.0;
    unit = 'k';
  }
  char line[100];
  std::snprintf(line, sizeof line, kFrequencyFormat, f, unit);
  char hz[32];
  std::snprintf(hz, sizeof hz, "%.10g", (unit == 'k' ? f * 1e3 : f * 1e6));
  return on_instrument(instr::Role::kTmg, "FREQ", hz, line);
}

void amplitude_line(char* line, size_t size, const char* label, double volts) {
  const char* unit = "Volts";
  // volts is this function's own copy, so scaling it here does not disturb the caller's amplitude.
  if (volts < 1.0) {
    volts *= 1000.0;
    unit = "mV";
  }
  std::snprintf(line, size, kAmplitudeFormat, label, volts, unit);
}

int16_t sg_vpp(const Words& w) {
  double v = 0.0;
  if (!one_number(w, &v)) return bad_argument();
  if (v > 5.5) v = 5.5;
  if (v < 0.0) v = 0.0;
  const double rms = v / kSqrt8;
  char peak[100];
  char root[100];
  amplitude_line(peak, sizeof peak, "Peak-to-Peak", v);
  amplitude_line(root, sizeof root, "         RMS", rms);
  const char* lines[] = {"Set Sine Wave Generator amplitude to", peak, root, nullptr};
  if (!instr::named(instr::Role::kTmg)) return wait_return(lines);
  char vpp[32];
  std::snprintf(vpp, sizeof vpp, "%.6g", v);
  if (instr::send_word(instr::Role::kTmg, "VPP", vpp) == 0) return 0;
  return wait_return(with_error(instr::Role::kTmg, {lines[0], peak, root}).data());
}

int16_t sg_out(const Words& w) {
  if (w.count < 2 || (std::strcmp(w.word[1], "ON") != 0 && std::strcmp(w.word[1], "OFF") != 0))
    return bad_argument();
  char line[100];
  std::snprintf(line, sizeof line, "Set Sine Wave Generator output %s", w.word[1]);
  return on_instrument(instr::Role::kTmg, "OUT", w.word[1], line);
}

int16_t sg_reset(const Words&) {
  if (instr::named(instr::Role::kTmg)) (void)instr::send_word(instr::Role::kTmg, "RESET");
  return 0;
}

constexpr CommandRecord kSgTable[] = {
    {"FREQ", &sg_freq}, {"VPP", &sg_vpp}, {"OUT", &sg_out}, {"RESET", &sg_reset}, {nullptr, nullptr},
};

// Runs each command of text in order until one fails. A command of blanks only (as
// between ";;" or after a last ";") has no command word and is passed over.
int16_t interpret(const char* text, const CommandRecord* table) {
  // The buffer is released at the start of the next call and not at the end of this one, so one
  // text stays allocated between calls.
  xfree(g_text);
  const size_t size = std::strlen(text) + 1;
  // xmalloc is given a 16-bit size. A text whose size with its final zero exceeds 65535 is treated
  // like a failed allocation, so the cast never shortens the size.
  g_text = size <= 0xFFFF ? static_cast<char*>(xmalloc(static_cast<uint16_t>(size))) : nullptr;
  if (!g_text) {
    set_error_number(kErrNoMemory);
    return -1;
  }
  std::memcpy(g_text, text, size);

  char* commands[kMaxCommands] = {};
  int n = 0;
  char* save = nullptr;
  // All commands are cut apart before the first one runs. strtok_r passes over empty pieces, so
  // ";;" yields nothing here, while a piece holding blanks is caught later by its word count of 0.
  for (char* c = strtok_r(g_text, ";", &save); c && n < kMaxCommands; c = strtok_r(nullptr, ";", &save))
    commands[n++] = c;

  int16_t result = 0;
  for (int i = 0; i < n && result == 0; ++i) {
    Words w;
    char* wsave = nullptr;
    for (char* t = strtok_r(commands[i], kWordBlanks, &wsave); t && w.count < kMaxWords;
         t = strtok_r(nullptr, kWordBlanks, &wsave))
      w.word[w.count++] = t;
    if (w.count == 0) continue;
    // Words must match exactly, including case: "term" does not find TERM and ends as error 51.
    const CommandRecord* r = table;
    while (r->word && std::strcmp(r->word, w.word[0]) != 0) ++r;
    if (!r->word) {
      set_error_number(kErrUnknownCommand);
      result = -1;
    } else {
      result = r->handler(w);
    }
  }
  return result;
}

int16_t run(const char* name, const char* commands, double* value, const CommandRecord* table) {
  trace_driver_fn(name);
  if (value) *value = 0.0;
  // A null text runs as an empty one: it has no commands, so the result is 0.
  return interpret(commands ? commands : "", table);
}

}  // namespace

int16_t Dm(const char* commands, double* value) {
  // Handlers receive only the words of their command, so the caller's pointer must be stored
  // before run for SEND to find it.
  g_dm_value = value;
  return run("Dm()", commands, value, kDmTable);
}

int16_t Dc(const char* commands, double* value) {
  g_dc_value = value;
  return run("Dc()", commands, value, kDcTable);
}

// The generator has no SEND, so value is set to 0 and not kept for a handler.
int16_t Sg(const char* commands, double* value) { return run("Sg()", commands, value, kSgTable); }

int16_t init_instr_drivers() {
  trace_driver_fn("init_instr()");
  double ignored = 0.0;
  (void)Dc("RESET", &ignored);
  (void)Dm("RESET", &ignored);
  (void)Sg("RESET", &ignored);
  return 0;
}
