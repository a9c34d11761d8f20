// The DUT's A/D converter read on one channel.
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"

namespace {

constexpr const char* kSelect = "factoryatod %d";
constexpr const char* kResultQuery = "atodresult?";
constexpr const char* kResultReply = "ATODRESULT %d";
// A reply to "atodresult?" that does not give a number.
constexpr const char* kParseError = "ERROR WHILE PARSING DUT ATODRESULT";

}  // namespace

int16_t read_atod(int channel, int* result) {
  VELK_TRY(dut_writef(kSelect, channel * 256 + 10));
  return dut_query(kParseError, kResultQuery, kResultReply, result);
}
