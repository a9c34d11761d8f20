// Instrument addresses as a station file or the environment names them:
// "tcp://HOST:PORT" (SCPI over a raw socket), "vxi11://HOST" and "usbtmc:///dev/usbtmcN".
#pragma once

#include <string>

namespace instr {

enum class Scheme { kTcp, kVxi11, kUsbtmc };

struct Address {
  Scheme scheme = Scheme::kTcp;
  std::string host;    // tcp, vxi11: a name, an IPv4 address or a bracketed IPv6 one
  int port = 0;        // tcp: 1..65535
  std::string device;  // usbtmc: the character device's path
  std::string text;    // as written
};

// Parses text. False with *error saying what is wrong ("no port in ...").
[[nodiscard]] bool parse_address(const std::string& text, Address* out, std::string* error);

// Whether this build can talk to an address of the scheme (raw sockets only); the
// others are refused with "not supported in this build".
bool scheme_supported(Scheme s);

}  // namespace instr
