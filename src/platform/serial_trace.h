// The serial-line trace for the engineer (VELKSERTRACE=FILE): one line per event of the
// DUT line, appended to a file. A line is "MS KIND TEXT": MS the monotonic station time
// in milliseconds, KIND '>' for bytes the station sent, '<' for bytes it received, '*'
// for a line event (BREAK, RTS, CTS, SRQ, overrun, link lost or opened) and '#' for the
// station's own markers (session start with the wall-clock time, test started and
// ended, F1). velkdut -v prints what it saw in the same form, so the two sides of one
// session lie side by side.
//
// Writing never blocks the line: the file is opened non-blocking and a write that fails
// is reported once; the trace is then off for the rest of the run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/serial_link.h"

namespace plat {

// The kinds of trace line.
inline constexpr char kTraceSent = '>';
inline constexpr char kTraceReceived = '<';
inline constexpr char kTraceEvent = '*';
inline constexpr char kTraceMarker = '#';
// A received or sent piece not ended by CR/LF is written when the line stays this long
// quiet in that direction.
inline constexpr int64_t kTracePauseMs = 50;

// Bytes as trace text: printing ASCII as is, backslash as "\\", CR, LF and TAB as
// "\r", "\n", "\t", every other byte as "\xHH".
std::string trace_escape(std::string_view bytes);
// One trace line, ended by '\n': MS right-aligned in 10 columns, the kind, the text.
std::string trace_line(int64_t ms, char kind, std::string_view text);

// Splits one direction's byte stream into trace pieces: a piece ends after LF, before a
// byte that follows a lone CR, or at a pause. Pure; the caller writes the pieces.
class TracePieces {
 public:
  using Emit = std::function<void(int64_t first_ms, const std::string& bytes)>;
  // Adds bytes arriving at ms; completed pieces go to emit.
  void add(const uint8_t* bytes, int n, int64_t ms, const Emit& emit);
  // Writes the held piece if the line was quiet for kTracePauseMs by ms (force: always).
  void flush(int64_t ms, bool force, const Emit& emit);

 private:
  std::string held_;
  int64_t first_ms_ = 0;
  int64_t last_ms_ = 0;
};

class SerialTrace {
 public:
  using Report = std::function<void(const std::string& message)>;
  ~SerialTrace();
  // Opens path for appending and writes the session line (program and wall-clock time).
  // false (reported once) when it cannot be opened.
  bool open(const std::string& path, std::string_view program, int64_t now_ms);
  // Writes to fd (not closed here, writes as the descriptor does them), e.g. stdout.
  void attach(int fd, std::string_view program, int64_t now_ms);
  bool on() const { return fd_ >= 0; }
  void set_report(Report report) { report_ = std::move(report); }

  void sent(const uint8_t* bytes, int n, int64_t ms);
  void received(const uint8_t* bytes, int n, int64_t ms);
  // A line event ('*') or a station marker ('#'); held data pieces are written first.
  void event(int64_t ms, std::string_view text);
  void marker(int64_t ms, std::string_view text);
  // Writes pieces held longer than the pause.
  void tick(int64_t ms);
  void close();

 private:
  void put(int64_t ms, char kind, std::string_view text);
  void flush_all(int64_t ms, bool force);
  void session_line(std::string_view program, int64_t now_ms);
  void fail(const std::string& why);

  int fd_ = -1;
  bool owned_ = true;
  bool reported_ = false;
  std::string path_;
  Report report_;
  TracePieces sent_, received_;
};

// The station's trace: opened on first use from VELKSERTRACE (off when unset), times
// from the host clock.
SerialTrace& serial_trace();
// A station marker ('#') at the host clock's time; nothing when the trace is off.
void serial_trace_marker(std::string_view text);
// A line event ('*') at the host clock's time; nothing when the trace is off.
void serial_trace_event(std::string_view text);
// The link, or the link wrapped so that what passes is traced (when the trace is on).
std::unique_ptr<SerialLink> serial_trace_wrap(std::unique_ptr<SerialLink> link,
                                              std::string_view port);

}  // namespace plat
