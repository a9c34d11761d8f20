// Parsing of instrument addresses.
#include "instruments/address.h"

#include <cctype>
#include <cstdlib>

namespace instr {
namespace {

// Splits an address at "://", lower-cases the scheme and reads the rest by that scheme's own rules
// into a local Address. The host of a tcp or vxi11 address then passes the character check, while
// usbtmc carries a device path instead. The caller's Address is written only after every check has
// passed, so a refusal leaves it as it was and sets just the error text.
bool host_chars_ok(const std::string& h) {
  if (h.empty()) return false;
  if (h.front() == '[') {
    if (h.size() < 3 || h.back() != ']') return false;
    for (size_t i = 1; i + 1 < h.size(); ++i)
      if (!std::isxdigit(static_cast<unsigned char>(h[i])) && h[i] != ':' && h[i] != '.')
        return false;
    return true;
  }
  for (char c : h)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_')
      return false;
  return true;
}

}  // namespace

bool parse_address(const std::string& text, Address* out, std::string* error) {
  Address a;
  a.text = text;
  const size_t sep = text.find("://");
  if (sep == std::string::npos) {
    *error = "\"" + text + "\" is not an instrument address (tcp://HOST:PORT)";
    return false;
  }
  std::string scheme = text.substr(0, sep);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string rest = text.substr(sep + 3);
  if (scheme == "tcp") {
    a.scheme = Scheme::kTcp;
    const size_t colon = rest.rfind(':');
    // In "[::1]" the last colon, at 2, lies before the bracket at 4, so it belongs to the IPv6
    // address and no port was given.
    if (colon == std::string::npos ||
        (rest.find(']') != std::string::npos && colon < rest.find(']'))) {
      *error = "no port in \"" + text + "\" (tcp://HOST:PORT)";
      return false;
    }
    a.host = rest.substr(0, colon);
    const std::string port = rest.substr(colon + 1);
    char* end = nullptr;
    const long p = std::strtol(port.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "50x" leaves end on the x and is
    // refused.
    if (port.empty() || *end != '\0' || p < 1 || p > 65535) {
      *error = "bad port in \"" + text + "\" (1 to 65535)";
      return false;
    }
    a.port = static_cast<int>(p);
  } else if (scheme == "vxi11") {
    a.scheme = Scheme::kVxi11;
    // Without a slash find gives npos and substr keeps the whole rest.
    a.host = rest.substr(0, rest.find('/'));
  } else if (scheme == "usbtmc") {
    a.scheme = Scheme::kUsbtmc;
    a.device = rest;
    if (a.device.rfind("/dev/", 0) != 0 || a.device.size() <= 5) {
      *error = "no device in \"" + text + "\" (usbtmc:///dev/usbtmcN)";
      return false;
    }
  } else {
    *error = "unknown scheme in \"" + text + "\" (tcp, vxi11 or usbtmc)";
    return false;
  }
  if (a.scheme != Scheme::kUsbtmc && !host_chars_ok(a.host)) {
    *error = "bad host in \"" + text + "\"";
    return false;
  }
  *out = a;
  return true;
}

bool scheme_supported(Scheme s) {
  return s == Scheme::kTcp;
}

}  // namespace instr
