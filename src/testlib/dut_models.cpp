// The DUT model table and the "CAL" sequence of each model family, built from the
// constant test tables into one state record whose names the executive may upper-case.
#include <cstddef>
#include <cstring>

#include "testlib/test_table.h"

namespace {

// records has one entry more than this, so a family with all 48 tests still has room for the
// closing null record.
constexpr int kMaxTests = 48;
constexpr int kNameSize = 24;

// The records point into names, and the sequence points to records, in the same object. A copy of
// this struct would still point into the original.
struct FamilyTables {
  char names[kMaxTests][kNameSize];
  TestRecord records[kMaxTests + 1];
  SequenceDescriptor sequence;
};

struct TestLibTables {
  bool built = false;
  FamilyTables f58604;
  FamilyTables f58605;
  DutModel models[5];
};

TestLibTables& tables() {
  static TestLibTables t;
  return t;
}

// Names are copied because the executive may change them, which must not reach the constant table.
// A name longer than 23 characters is cut to fit its terminator.
void build_family(FamilyTables& f, const TestInfo* info, const char* file,
                  const char* revision) {
  int n = 0;
  for (; info[n].name != nullptr && n < kMaxTests; ++n) {
    std::strncpy(f.names[n], info[n].name, kNameSize - 1);
    f.names[n][kNameSize - 1] = '\0';
    f.records[n] = TestRecord{f.names[n], info[n].entry, info[n].revision};
  }
  f.records[n] = TestRecord{nullptr, nullptr, nullptr};
  f.sequence = SequenceDescriptor{0, "CAL", file, revision, f.records};
}

// The A models share the sequence of their base model, so a name changed through 58604A is changed
// for 58604 as well. The entry with the null name ends the table.
void build(TestLibTables& t) {
  build_family(t.f58604, kTests58604, "58604.cal", "$Revision: 2.0 $");
  build_family(t.f58605, kTests58605, "58605.cal", "$Revision: 2.1 $");
  t.models[0] = DutModel{"58604", 1, {&t.f58604.sequence}};
  t.models[1] = DutModel{"58604A", 1, {&t.f58604.sequence}};
  t.models[2] = DutModel{"58605", 1, {&t.f58605.sequence}};
  t.models[3] = DutModel{"58605A", 1, {&t.f58605.sequence}};
  t.models[4] = DutModel{nullptr, 0, {}};
  t.built = true;
}

}  // namespace

DutModel* dut_model_table() {
  TestLibTables& t = tables();
  if (!t.built) build(t);
  return t.models;
}

int dut_model_count() {
  const DutModel* m = dut_model_table();
  int n = 0;
  while (m[n].name != nullptr) ++n;
  return n;
}

// Rebuilds in place even when already built: names changed by the executive return to their first
// form, and pointers handed out earlier stay valid.
void testlib_tables_reset() { build(tables()); }
