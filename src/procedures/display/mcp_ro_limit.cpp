// Sets the readout intensity limit, constant 131, to the character intensity the operator
// finds the most desirable on the front-panel knob.
#include <cstdio>

#include "dutlink/dut.h"
#include "logging/datalog.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"
#include "ui/prompts.h"

namespace {

// Opens the limit in constant 131, lets the operator set the knob, then reads the intensity back
// and stores it as the new limit. The order matters, because the reading is only as good as the
// knob's freedom to move while the prompt is up.
constexpr const char* kRevision = rev::mcp_ro_limit;
constexpr int kConstant = 131;
constexpr int kOpenLimit = 110;
constexpr const char* kWrite = "mcalconstant %d:%d";
constexpr const char* kQuery = "Intensity?character";
constexpr const char* kReply = "INTENSITY CHARACTER:%d";
// The constant's number appears first and last, with the value between. A reading of 62 is logged
// as "P;131;62;;0;;100;;Info Only - Calconstant 131;;". The P is fixed text.
constexpr const char* kRecord = "P;%d;%d;;0;;100;;Info Only - Calconstant %d;;";

}  // namespace

int16_t mcp_ro_limit() {
  VELK_TRY(data_header(kRevision));
  // 110 lies above the 100 given in the record, so the old limit does not hold the knob back.
  VELK_TRY(dut_writef(kWrite, kConstant, kOpenLimit));
  VELK_TRY(wait_return_line("Adjust CHAR INTENSITY for maximum desirable intensity."));
  int value = 0;
  VELK_TRY(dut_query(nullptr, kQuery, kReply, &value));
  // Replaces the temporary 110 with the operator's choice.
  VELK_TRY(dut_writef(kWrite, kConstant, value));
  char record[80];
  std::snprintf(record, sizeof record, kRecord, kConstant, value, kConstant);
  VELK_TRY(Logd(record));
  return 0;
}
