// velkweb: serves the lab database's pages (stations, units and their runs, yield by
// week, control charts, drift warnings) over HTTP, read only.
#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "labweb/web_app.h"
#include "platform/program_info.h"

namespace {

const char kUsage[] =
    "usage: velkweb [--listen HOST:PORT] DBURL\n"
    "Serves read-only pages of the lab database that velksync fills: the stations, a unit's\n"
    "runs by serial number, yield by week, control charts of a step, drift warnings.\n"
    "  --listen HOST:PORT  where to listen (default 127.0.0.1:8080; port 0 picks a free one,\n"
    "                      printed on the first line)\n"
    "  DBURL               a libpq connection text, as for velksync; use a read-only role\n"
    "  --help              print this text and exit\n"
    "  --version           print the version and exit\n";

// Stays null until the port is bound. A signal handler receives only the signal number, so it
// needs a global to reach the server that lives in main.
httplib::Server* g_server = nullptr;

void stop(int) {
  if (g_server) g_server->stop();
}

}  // namespace

int main(int argc, char** argv) {
  if (auto status = plat::standard_options("velkweb", argc, argv, kUsage)) return *status;
  std::string listen = "127.0.0.1:8080", dburl;
  bool have_url = false;
  // Exactly one DBURL is accepted. A --listen that ends the command line fails the i + 1 test and
  // falls through to the unexpected-argument message.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--listen" && i + 1 < argc) {
      listen = argv[++i];
    } else if (a.rfind("--", 0) == 0 || have_url) {
      std::fprintf(stderr, "velkweb: unexpected argument %s\n%s", a.c_str(), kUsage);
      return 1;
    } else {
      dburl = a;
      have_url = true;
    }
  }
  if (!have_url) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  // Splitting at the last colon keeps IPv6 hosts whole: [::1]:8080 gives the host [::1] and port
  // 8080, and the brackets come off before binding.
  const std::size_t colon = listen.rfind(':');
  char* end = nullptr;
  const long port = colon == std::string::npos ? -1 : std::strtol(listen.c_str() + colon + 1, &end, 10);
  // The npos test must stay first: without a colon strtol never ran and end is still null.
  if (colon == std::string::npos || colon == 0 || *end != '\0' || port < 0 || port > 65535) {
    std::fprintf(stderr, "velkweb: --listen takes HOST:PORT, not %s\n", listen.c_str());
    return 1;
  }
  std::string host = listen.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);

  httplib::Server server;
  server.set_payload_max_length(64 * 1024);
  server.set_read_timeout(10, 0);
  server.set_write_timeout(10, 0);
  server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    std::map<std::string, std::string> params;
    // emplace keeps the first value of a repeated parameter, so /units?serial=A&serial=B looks for
    // A.
    for (const auto& [k, v] : req.params) params.emplace(k, v);
    const labweb::Reply r = labweb::handle(req.path, params, dburl);
    res.status = r.status;
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'");
    res.set_content(r.body, r.type.c_str());
  });
  // Binding apart from listening makes the real port known, and printable, before the call that
  // blocks; port 0 depends on this.
  const int bound = port == 0 ? server.bind_to_any_port(host.c_str()) : (server.bind_to_port(host.c_str(), static_cast<int>(port)) ? static_cast<int>(port) : -1);
  if (bound < 0) {
    std::fprintf(stderr, "velkweb: can't listen on %s\n", listen.c_str());
    return 1;
  }
  std::printf("velkweb listening on %s:%d\n", host.c_str(), bound);
  // Stdout is buffered when it goes to a pipe or file, so without the flush a program waiting for
  // the port would see nothing while the server runs.
  std::fflush(stdout);
  g_server = &server;
  std::signal(SIGTERM, stop);
  std::signal(SIGINT, stop);
  // Writing to a connection the client has closed can raise SIGPIPE, whose default action ends the
  // whole process.
  std::signal(SIGPIPE, SIG_IGN);
  server.listen_after_bind();
  return 0;
}
