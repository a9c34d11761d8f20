// velkdut as a process for the end-to-end suites.
#include "tests/harness/velkdut_process.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace harness {

namespace {

std::vector<std::string> velkdut_argv(const VelkdutOptions& o, const std::string& profile) {
  std::vector<std::string> argv{o.program};
  if (o.verbose) argv.push_back("-v");
  argv.insert(argv.end(), {"-l", std::to_string(o.life_seconds)});
  if (!o.scpi_dmm.empty()) argv.insert(argv.end(), {"--scpi-dmm", o.scpi_dmm});
  if (!o.scpi_counter.empty()) argv.insert(argv.end(), {"--scpi-counter", o.scpi_counter});
  if (!o.scpi_synth.empty()) argv.insert(argv.end(), {"--scpi-synth", o.scpi_synth});
  if (!o.scpi_tmg.empty()) argv.insert(argv.end(), {"--scpi-tmg", o.scpi_tmg});
  if (o.pty) {
    argv.push_back("-pty");
  } else {
    if (o.once) argv.push_back("-1");
    argv.insert(argv.end(), {"-p", std::to_string(o.port)});
  }
  if (!profile.empty()) argv.push_back(profile);
  return argv;
}

}  // namespace

namespace detail {

VelkdutProfile::VelkdutProfile(const VelkdutOptions& options) : path(options.profile) {
  if (!path.empty() || options.profile_text.empty()) return;
  char tmpl[] = "/tmp/velkdut-profile-XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd < 0) return;
  close(fd);
  path = tmpl;
  temporary = true;
  std::ofstream(path) << options.profile_text;
}

VelkdutProfile::~VelkdutProfile() {
  if (temporary) unlink(path.c_str());
}

}  // namespace detail

VelkdutProcess::VelkdutProcess(const VelkdutOptions& options)
    : detail::VelkdutProfile(options), ChildProcess(velkdut_argv(options, path)) {
  if (!options.scpi_dmm.empty()) {
    static const std::string kDmm = "velkdut SCPI DMM on 127.0.0.1:";
    const std::string line = wait_for(kDmm, 10000);
    if (!line.empty()) dmm_port_ = std::atoi(line.c_str() + kDmm.size());
  }
  const std::string* rack[] = {&options.scpi_counter, &options.scpi_synth, &options.scpi_tmg};
  const char* names[] = {"counter", "synth", "tmg"};
  for (int i = 0; i < 3; ++i) {
    if (rack[i]->empty()) continue;
    const std::string prefix = std::string("velkdut SCPI ") + names[i] + " on 127.0.0.1:";
    const std::string line = wait_for(prefix, 10000);
    if (!line.empty()) rack_ports_[i] = std::atoi(line.c_str() + prefix.size());
  }
  if (options.pty) return;
  static const std::string kListening = "velkdut listening on 127.0.0.1:";
  const std::string line = wait_for(kListening, 10000);
  if (!line.empty()) port_ = std::atoi(line.c_str() + kListening.size());
}

int VelkdutProcess::rack_port(const std::string& which) const {
  if (which == "counter") return rack_ports_[0];
  if (which == "synth") return rack_ports_[1];
  if (which == "tmg") return rack_ports_[2];
  return 0;
}

}  // namespace harness
