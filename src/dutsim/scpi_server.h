// What every SCPI instrument of the rack shares: the header patterns, a line cut into its
// commands, the error queue with the commands every instrument answers alike, and the one
// server that listens for them on 127.0.0.1 and frames their clients' lines.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace dutsim {

// True when header (case-insensitive) is pattern's long or short form: each node of
// pattern is written "MEASure" (short form its capitals), an optional node in brackets
// ("[SENSe:]"), a query ending in '?'.
bool scpi_header_matches(const std::string& pattern, const std::string& header);

// One command of a line: its header and the arguments after it, both trimmed.
struct ScpiCommand {
  std::string header;
  std::string args;
};
// The commands of a line, separated by ';' (empty ones left out).
std::vector<ScpiCommand> scpi_commands(const std::string& line);
// Answers of one line's commands joined with ';'; nullopt when none was answered.
std::optional<std::string> scpi_join(const std::vector<std::string>& answers);

// The error queue: 20 deep, the last place left for "Queue overflow".
class ScpiErrorQueue {
 public:
  void push(int code, const char* text);
  size_t size() const { return errors_.size(); }
  // What *IDN?, *CLS, *OPC? and SYST:ERR? do on every instrument. True when header is one
  // of them, with *answer what it answers (nullopt for *CLS).
  bool common(const std::string& header, const char* identity, std::optional<std::string>* answer);

 private:
  std::deque<std::string> errors_;
};

// Serves instruments, each on its own port of 127.0.0.1, to any number of clients at once,
// in one thread of its own. Each client has its own line buffer (lines end with LF, a CR
// before it is dropped); every client of a port shares its instrument.
class ScpiServer {
 public:
  // The answer to one line; nullopt when nothing is answered. Called from the server's
  // thread only.
  using Handler = std::function<std::optional<std::string>(const std::string& line)>;
  ScpiServer() = default;
  ~ScpiServer();
  ScpiServer(const ScpiServer&) = delete;
  ScpiServer& operator=(const ScpiServer&) = delete;

  // Listens on port (0: a free one) for handler's clients; the port had, or -1 with
  // error() set ("cannot listen on 127.0.0.1:PORT: why").
  int listen(int port, Handler handler);
  // Starts serving what listens (once; nothing without a listener).
  void start();
  const std::string& error() const { return error_; }

 private:
  struct Listener {
    int fd;
    Handler handler;
  };
  void run();

  std::vector<Listener> listeners_;
  int stop_pipe_[2] = {-1, -1};
  std::string error_;
  std::thread thread_;
};

}  // namespace dutsim
