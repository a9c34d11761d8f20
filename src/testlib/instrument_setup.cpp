// The generators a step needs: set on the named instrument, or asked of the operator.
#include "testlib/instrument_setup.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "instruments/instrument.h"
#include "ui/prompts.h"

namespace {

// Each setup call builds an ordered list of words with their arguments, the text for success and a
// substitute text for the operator, and hands them to set_or_ask. From there a step ends in one of
// three ways: the prompt alone when the role has no instrument, a short notice when every word
// went through, or the instrument's error above the prompt when one failed. Only the two ways that
// ask can return anything but 0, because wait_return's result is passed on unchanged.
constexpr size_t kBodyWidth = 76;
// How long the line saying what was set stays before the step goes on (hundredths).
constexpr int32_t kShownHundredths = 100;

std::string number(const char* format, double v) {
  char text[40];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// Sends each word in order; false at the first that fails.
bool send_all(instr::Role role, const std::vector<std::pair<const char*, std::string>>& words) {
  // Words sent before the failing one are not taken back, so the instrument may be left partly set
  // when the operator is asked.
  for (const auto& [word, argument] : words)
    if (instr::send_word(role, word, argument) != 0) return false;
  return true;
}

// Shown and left a moment; the step goes on by itself.
void say(const std::string& text) {
  const char* lines[] = {text.c_str(), nullptr};
  (void)body_show(lines);
  delay_hundredths(kShownHundredths);
}

// The instrument's failure above the words to the operator.
int16_t ask_after_failure(instr::Role role, LineList prompt, const std::string& fallback) {
  const std::vector<std::string> why = instrument_error_lines(role);
  std::vector<const char*> lines;
  // The pointers refer into the strings of why, which therefore has to stay alive and unchanged
  // until wait_return is done.
  for (const std::string& w : why) lines.push_back(w.c_str());
  lines.push_back("");
  if (prompt) {
    for (LineList l = prompt; *l; ++l) lines.push_back(*l);
  } else {
    lines.push_back(fallback.c_str());
  }
  lines.push_back(nullptr);
  return wait_return(lines.data());
}

int16_t set_or_ask(instr::Role role, LineList prompt,
                   const std::vector<std::pair<const char*, std::string>>& words,
                   const std::string& done, const std::string& fallback) {
  // With no instrument and no prompt the step goes on with 0, although nothing was set.
  if (!instr::named(role)) return prompt ? wait_return(prompt) : 0;
  if (!send_all(role, words)) return ask_after_failure(role, prompt, fallback);
  say(done);
  return 0;
}

std::string frequency_text(double hz) {
  if (hz >= 1e9) return number("%.3f GHz", hz / 1e9);
  if (hz >= 1e6) return number("%.3f MHz", hz / 1e6);
  if (hz >= 1e3) return number("%.3f kHz", hz / 1e3);
  return number("%.3f Hz", hz);
}

std::string period_text(double s) {
  // %g drops trailing zeros: 1e-4 s falls in the microsecond range and reads "100 us".
  if (s >= 1) return number("%g s", s);
  if (s >= 1e-3) return number("%g ms", s * 1e3);
  if (s >= 1e-6) return number("%g us", s * 1e6);
  return number("%g ns", s * 1e9);
}

}  // namespace

std::vector<std::string> instrument_error_lines(instr::Role role) {
  std::string rest = instr::error(role);
  std::vector<std::string> out;
  // Text that does not fit in three lines is dropped.
  while (!rest.empty() && out.size() < 3) {
    if (rest.size() <= kBodyWidth) {
      out.push_back(rest);
      break;
    }
    // The search includes index 76, so a word ending exactly at the width keeps its line whole.
    size_t cut = rest.rfind(' ', kBodyWidth);
    // A blank before column 38 would leave a very short line. With blanks only at 20 and 90 the
    // text is cut hard at 76.
    if (cut == std::string::npos || cut < kBodyWidth / 2) cut = kBodyWidth;
    out.push_back(rest.substr(0, cut));
    rest = rest.substr(cut);
    while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  }
  if (out.size() == 3 && out.back().size() > kBodyWidth) out.back().resize(kBodyWidth);
  return out;
}

std::string synth_set_text(double hz, double volts_rms) {
  std::string t = "Synthesizer set to";
  if (hz > 0) t += " " + frequency_text(hz);
  if (volts_rms > 0)
    t += volts_rms < 1 ? number(" %.1f mV RMS", volts_rms * 1e3) : number(" %.3f V RMS", volts_rms);
  return t;
}

std::string markers_set_text(double period_s) {
  return "Time-mark generator set to " + period_text(period_s) + " markers";
}

int16_t synth_setup(LineList prompt, double hz, double volts_rms) {
  std::vector<std::pair<const char*, std::string>> words;
  // Ten significant digits keep 500e6 as "500000000" instead of exponent form.
  if (hz > 0) words.emplace_back("FREQ", number("%.10g", hz));
  if (volts_rms > 0) words.emplace_back("AMPL", number("%.6g", volts_rms));
  // Output goes on last, so a refused frequency or amplitude stops the list before this word.
  words.emplace_back("OUT", "ON");
  const std::string done = synth_set_text(hz, volts_rms);
  std::string fallback = done;
  // Relies on synth_set_text beginning with "Synthesizer set"; the rest, such as " to 50.000 MHz",
  // is kept.
  fallback.replace(0, std::string("Synthesizer set").size(), "Set the RF Synthesizer");
  return set_or_ask(instr::Role::kSynth, prompt, words, done, fallback);
}

int16_t synth_setup_line(const char* prompt, double hz, double volts_rms) {
  const char* lines[] = {prompt, nullptr};
  // A null prompt has to become a null list, since set_or_ask tests the list pointer and not its
  // first entry.
  return synth_setup(prompt ? lines : nullptr, hz, volts_rms);
}

int16_t markers_setup(LineList prompt, double period_s) {
  const std::string done = markers_set_text(period_s);
  return set_or_ask(instr::Role::kTmg, prompt, {{"MARK", number("%.6g", period_s)}, {"OUT", "ON"}},
                    done, "Set the Time Mark Generator for " + period_text(period_s) + " markers");
}

int16_t markers_setup_line(const char* prompt, double period_s) {
  const char* lines[] = {prompt, nullptr};
  return markers_setup(prompt ? lines : nullptr, period_s);
}
