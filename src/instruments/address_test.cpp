// Instrument addresses: what parses, what is refused and why.
#include "instruments/address.h"

#include <gtest/gtest.h>

namespace instr {
namespace {

// Runs a table of addresses through parse_address, with a fresh Address and error string for each
// row. A row that should parse has its fields compared; a row that should fail has only its
// message checked. The scheme checks at the end stand apart, since vxi11 and usbtmc addresses
// parse although scheme_supported turns them down.
TEST(Address, ParsesTheSchemesAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    Scheme scheme;
    const char* host;
    int port;
    const char* device;
    const char* error;  // a part of the message
  };
  const Case cases[] = {
      {"tcp://127.0.0.1:5025", true, Scheme::kTcp, "127.0.0.1", 5025, "", ""},
      {"TCP://dmm-1.lab:5025", true, Scheme::kTcp, "dmm-1.lab", 5025, "", ""},
      {"tcp://[::1]:5025", true, Scheme::kTcp, "[::1]", 5025, "", ""},
      {"vxi11://10.0.0.7", true, Scheme::kVxi11, "10.0.0.7", 0, "", ""},
      {"vxi11://10.0.0.7/inst0", true, Scheme::kVxi11, "10.0.0.7", 0, "", ""},
      {"usbtmc:///dev/usbtmc0", true, Scheme::kUsbtmc, "", 0, "/dev/usbtmc0", ""},
      {"127.0.0.1:5025", false, Scheme::kTcp, "", 0, "", "not an instrument address"},
      {"tcp://127.0.0.1", false, Scheme::kTcp, "", 0, "", "no port"},
      {"tcp://[::1]", false, Scheme::kTcp, "", 0, "", "no port"},
      {"tcp://127.0.0.1:0", false, Scheme::kTcp, "", 0, "", "bad port"},
      {"tcp://127.0.0.1:65536", false, Scheme::kTcp, "", 0, "", "bad port"},
      {"tcp://127.0.0.1:50x", false, Scheme::kTcp, "", 0, "", "bad port"},
      {"tcp://:5025", false, Scheme::kTcp, "", 0, "", "bad host"},
      {"tcp://a b:5025", false, Scheme::kTcp, "", 0, "", "bad host"},
      {"vxi11://", false, Scheme::kTcp, "", 0, "", "bad host"},
      {"usbtmc://usbtmc0", false, Scheme::kTcp, "", 0, "", "no device"},
      {"gpib://3", false, Scheme::kTcp, "", 0, "", "unknown scheme"},
  };
  for (const Case& c : cases) {
    Address a;
    std::string error;
    // ASSERT ends the whole test at the first wrong verdict, since the checks below mean nothing
    // once a row went the other way.
    ASSERT_EQ(parse_address(c.text, &a, &error), c.ok) << c.text << ": " << error;
    if (!c.ok) {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
      EXPECT_NE(error.find(c.text), std::string::npos) << "the message quotes the address";
      // parse_address leaves the Address untouched on refusal, so the scheme, host and port in
      // these rows are fillers that nothing compares.
      continue;
    }
    EXPECT_EQ(a.scheme, c.scheme) << c.text;
    EXPECT_EQ(a.host, c.host) << c.text;
    EXPECT_EQ(a.port, c.port) << c.text;
    EXPECT_EQ(a.device, c.device) << c.text;
    EXPECT_EQ(a.text, c.text);
  }
  EXPECT_TRUE(scheme_supported(Scheme::kTcp));
  EXPECT_FALSE(scheme_supported(Scheme::kVxi11));
  EXPECT_FALSE(scheme_supported(Scheme::kUsbtmc));
}

}  // namespace
}  // namespace instr
