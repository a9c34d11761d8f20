// The serial-line trace: line format, the splitting of the byte streams into pieces,
// the non-blocking file writer and the link wrapper that feeds it.
#include "platform/serial_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/host.h"
#include "platform/paths.h"

namespace plat {

// Turns the traffic of the DUT line into trace lines and appends them to a file or a borrowed
// descriptor. A wrapper around the link passes each call on and reports the bytes and line changes
// it sees. Bytes gather in one splitter per direction until a piece is complete; then they are
// escaped, formatted and written in a single write. Data in one direction, an event or a marker
// first forces out what is held, which keeps the lines in the order of the line itself. A failed
// write closes the trace, after which reports to it do nothing.
std::string trace_escape(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    // Unsigned, because a negative char would be widened with its sign: byte 0x9B must come out as
    // \x9B, which fills the five-byte buffer below with its terminating null.
    const auto b = static_cast<unsigned char>(ch);
    switch (b) {
      case '\\':
        out += "\\\\";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (b >= 0x20 && b < 0x7F) {
          out += ch;
        } else {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02X", b);
          out += hex;
        }
    }
  }
  return out;
}

// The text is appended to the string, not formatted into head, so its length has no limit; head
// only holds the time, the kind and two spaces. For ms 1234, kind '>' and text "init" the line is
// six spaces, then "1234 > init" and a newline.
std::string trace_line(int64_t ms, char kind, std::string_view text) {
  char head[32];
  std::snprintf(head, sizeof head, "%10" PRId64 " %c ", ms, kind);
  std::string line(head);
  line.append(text);
  line += '\n';
  return line;
}

// The unforced flush comes first, while last_ms_ still tells of the previous bytes: a piece that
// was followed by a long enough pause ends here and does not run together with the new bytes. For
// "OK\r\nA" this emits "OK\r\n" and keeps "A" held.
void TracePieces::add(const uint8_t* bytes, int n, int64_t ms, const Emit& emit) {
  flush(ms, false, emit);
  for (int i = 0; i < n; ++i) {
    const auto b = static_cast<char>(bytes[i]);
    // A CR stays held until the next byte shows whether it belongs to a CR LF pair, even when that
    // byte arrives in a later call.
    if (!held_.empty() && held_.back() == '\r' && b != '\n') flush(ms, true, emit);
    if (held_.empty()) first_ms_ = ms;
    held_ += b;
    if (b == '\n') flush(ms, true, emit);
  }
  last_ms_ = ms;
}

// A piece carries the time of its first byte, not of the flush. With the last bytes at 100 ms, an
// unforced flush at 149 still holds the piece and one at 150 emits it. The swap empties held_, so
// the next byte starts a new piece with its own time.
void TracePieces::flush(int64_t ms, bool force, const Emit& emit) {
  if (held_.empty()) return;
  if (!force && ms - last_ms_ < kTracePauseMs) return;
  std::string piece;
  piece.swap(held_);
  emit(first_ms_, piece);
}

SerialTrace::~SerialTrace() {
  close();
}

bool SerialTrace::open(const std::string& path, std::string_view program, int64_t now_ms) {
  close();
  // Set before opening, since fail() names the path in its message.
  path_ = path;
  // Non-blocking, so that a file on a stalled device cannot hold the line.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    fail(std::strerror(errno));
    return false;
  }
  session_line(program, now_ms);
  // Not simply true: writing the session line may already have failed and turned the trace off.
  return on();
}

void SerialTrace::attach(int fd, std::string_view program, int64_t now_ms) {
  close();
  path_ = "descriptor " + std::to_string(fd);
  fd_ = fd;
  // Must follow close(), which sets owned_ back to true; otherwise the next close would shut a
  // descriptor that belongs to the caller.
  owned_ = false;
  session_line(program, now_ms);
}

void SerialTrace::session_line(std::string_view program, int64_t now_ms) {
  char wall[40] = "";
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  // If the time cannot be converted, wall stays empty and the session line is written without it.
  if (gmtime_r(&t, &tm)) std::strftime(wall, sizeof wall, "%Y-%m-%d %H:%M:%S UTC", &tm);
  put(now_ms, kTraceMarker, std::string(program) + " session " + wall);
}

void SerialTrace::close() {
  if (fd_ >= 0 && owned_) ::close(fd_);
  fd_ = -1;
  owned_ = true;
}

// Closes first, so that the trace already counts as off while the report callback runs. reported_
// is not reset by a later open, so one trace object reports at most one failure.
void SerialTrace::fail(const std::string& why) {
  close();
  if (reported_) return;
  reported_ = true;
  const std::string message =
      "serial trace " + path_ + ": " + why + "; the trace is off for this run";
  if (report_) {
    report_(message);
  } else if (!isatty(STDERR_FILENO)) {
    // On a terminal the station's screen is there; a message would only scribble on it.
    std::fprintf(stderr, "%s\n", message.c_str());
  }
}

void SerialTrace::put(int64_t ms, char kind, std::string_view text) {
  if (fd_ < 0) return;
  // A descriptor shared with stdio (stdout) gets stdio's lines first, in their order.
  if (!owned_) std::fflush(nullptr);
  const std::string line = trace_line(ms, kind, text);
  // The whole line goes out in one write. A short count is treated as a failure and not continued,
  // since the rest might block.
  const ssize_t n = ::write(fd_, line.data(), line.size());
  if (n == static_cast<ssize_t>(line.size())) return;
  if (n < 0 && errno == EAGAIN) {
    fail("the file would block");
  } else if (n < 0) {
    fail(std::strerror(errno));
  } else {
    fail("a line was cut short (file system full?)");
  }
}

// sent() and received() each force out the other direction before adding their own bytes, so at
// most one of the two splitters holds a piece here and the fixed order cannot swap pieces.
void SerialTrace::flush_all(int64_t ms, bool force) {
  if (fd_ < 0) return;
  sent_.flush(ms, force,
              [&](int64_t at, const std::string& p) { put(at, kTraceSent, trace_escape(p)); });
  received_.flush(ms, force, [&](int64_t at, const std::string& p) {
    put(at, kTraceReceived, trace_escape(p));
  });
}

void SerialTrace::sent(const uint8_t* bytes, int n, int64_t ms) {
  if (fd_ < 0 || n <= 0) return;
  // What came in before this is written first, so the trace keeps the line's order.
  received_.flush(ms, true, [&](int64_t at, const std::string& p) {
    put(at, kTraceReceived, trace_escape(p));
  });
  sent_.add(bytes, n, ms,
            [&](int64_t at, const std::string& p) { put(at, kTraceSent, trace_escape(p)); });
}

void SerialTrace::received(const uint8_t* bytes, int n, int64_t ms) {
  if (fd_ < 0 || n <= 0) return;
  sent_.flush(ms, true,
              [&](int64_t at, const std::string& p) { put(at, kTraceSent, trace_escape(p)); });
  received_.add(bytes, n, ms, [&](int64_t at, const std::string& p) {
    put(at, kTraceReceived, trace_escape(p));
  });
}

void SerialTrace::event(int64_t ms, std::string_view text) {
  if (fd_ < 0) return;
  flush_all(ms, true);
  put(ms, kTraceEvent, text);
}

void SerialTrace::marker(int64_t ms, std::string_view text) {
  if (fd_ < 0) return;
  flush_all(ms, true);
  put(ms, kTraceMarker, text);
}

// There is no timer behind the pause rule. A quiet tail, such as a prompt without LF, is written
// only when someone calls this or when later traffic pushes it out.
void SerialTrace::tick(int64_t ms) {
  flush_all(ms, false);
}

namespace {

int64_t host_ms() {
  return host().clock().now_ms();
}

// What passes through the link, traced; everything else is the link's own.
class TracedLink final : public SerialLink {
 public:
  TracedLink(std::unique_ptr<SerialLink> link, SerialTrace& trace)
      : link_(std::move(link)), trace_(trace) {}

  int fd() const override { return link_->fd(); }
  int64_t input_ready_at_ms() const override { return link_->input_ready_at_ms(); }
  int read(uint8_t* buf, int max) override {
    const int n = link_->read(buf, max);
    const int64_t ms = host_ms();
    if (n > 0) trace_.received(buf, n, ms);
    // An empty read is what drives the pause check, so polling the link also brings out a held
    // piece.
    if (n == 0) trace_.tick(ms);
    if (n < 0) lost();
    return n;
  }
  int write(const uint8_t* buf, int n, int64_t deadline_ms) override {
    // Traced before the call, which may wait until the deadline: the time is that of the request,
    // and the bytes are on record even if the write fails.
    trace_.sent(buf, n, host_ms());
    const int r = link_->write(buf, n, deadline_ms);
    if (r != n) lost();
    return r;
  }
  // The held time is measured around the call and may differ from the one asked, which is given in
  // hundredths of a second: 25 is shown as 250 ms.
  int send_break(int hundredths) override {
    const int64_t on_ms = host_ms();
    trace_.event(on_ms, "BREAK on");
    const int r = link_->send_break(hundredths);
    const int64_t off_ms = host_ms();
    trace_.event(off_ms, "BREAK off, held " + std::to_string(off_ms - on_ms) + " ms (" +
                             std::to_string(hundredths * 10) + " ms asked)");
    if (r < 0) lost();
    return r;
  }
  int set_rts(bool on) override {
    trace_.event(host_ms(), on ? "RTS on" : "RTS off");
    return link_->set_rts(on);
  }
  int cts() override {
    const int c = link_->cts();
    if (c < 0) {
      lost();
    } else if (c != cts_) {
      trace_.event(host_ms(), c ? "CTS on" : "CTS off");
      cts_ = c;
    }
    return c;
  }
  int take_overruns() override {
    const int n = link_->take_overruns();
    if (n > 0) trace_.event(host_ms(), "overrun " + std::to_string(n));
    return n;
  }
  int attend(const ScreenImage* screen, bool key_wait) override {
    return link_->attend(screen, key_wait);
  }
  const std::string& error() const override { return link_->error(); }

 private:
  // A lost link may fail in call after call; the flag keeps that to one line.
  void lost() {
    if (lost_) return;
    lost_ = true;
    trace_.event(host_ms(), "link lost: " + link_->error());
  }

  std::unique_ptr<SerialLink> link_;
  SerialTrace& trace_;
  int cts_ = -1;
  bool lost_ = false;
};

}  // namespace

SerialTrace& serial_trace() {
  // Never destroyed: links closed during the program's exit may still report to it.
  static SerialTrace& trace = *new SerialTrace;
  static bool tried = false;
  if (!tried) {
    // Set before the attempt, so a failed open is not tried again at each use. No caller can have
    // set a report callback yet, so a failure here can only go to stderr.
    tried = true;
    const std::string path = env("VELKSERTRACE").value_or("");
    if (!path.empty()) trace.open(path, "velktest", host_ms());
  }
  return trace;
}

void serial_trace_marker(std::string_view text) {
  SerialTrace& t = serial_trace();
  if (t.on()) t.marker(host_ms(), text);
}

void serial_trace_event(std::string_view text) {
  SerialTrace& t = serial_trace();
  if (t.on()) t.event(host_ms(), text);
}

std::unique_ptr<SerialLink> serial_trace_wrap(std::unique_ptr<SerialLink> link,
                                              std::string_view port) {
  SerialTrace& t = serial_trace();
  // A null link goes back unchanged, so the caller still sees its failure. The choice is made
  // once: a link returned bare stays untraced even if the trace is turned on later.
  if (!link || !t.on()) return link;
  t.event(host_ms(), "link opened " + std::string(port));
  return std::make_unique<TracedLink>(std::move(link), t);
}

}  // namespace plat
