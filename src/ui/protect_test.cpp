// Break protection nesting, guarded allocation and the two text helpers.
#include "ui/protect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/errors.h"
#include "ui/ui_state.h"

namespace {

// Checks that the break protection depth returns to its earlier value after nested calls, a throw
// and both successful and failed allocation, and that the text helpers stay inside their strings.
// The depth and the allocator are process-wide state, so the fixture resets both around each test.
// The text helpers touch neither and are tested without it.
class ProtectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_reset();
    break_protect_reset();
  }
  void TearDown() override {
    xmalloc_set_allocator(nullptr);
    break_protect_reset();
  }
};

TEST_F(ProtectTest, NestsAndResets) {
  EXPECT_EQ(break_protect_depth(), 0);
  break_protect_on();
  break_protect_on();
  EXPECT_EQ(break_protect_depth(), 2);
  break_protect_off();
  EXPECT_EQ(break_protect_depth(), 1);
  break_protect_off();
  // This third release has no matching call. If the depth went to -1, the next break_protect_on
  // would give 0 and leave the work open to a break.
  break_protect_off();
  EXPECT_EQ(break_protect_depth(), 0) << "off at depth 0 does nothing";
  break_protect_on();
  EXPECT_EQ(break_protect_depth(), 1);

  for (int i = 0; i < 5; ++i) break_protect_on();
  break_protect_reset();
  EXPECT_EQ(break_protect_depth(), 0);
  break_protect_reset();
  EXPECT_EQ(break_protect_depth(), 0);
}

TEST_F(ProtectTest, ScopeGuardReleasesOnThrow) {
  try {
    BreakProtect outer;
    {
      BreakProtect inner;
      EXPECT_EQ(break_protect_depth(), 2);
    }
    EXPECT_EQ(break_protect_depth(), 1);
    // The outer guard is destroyed while the stack unwinds, before the handler is entered, so the
    // depth is already back to 0 after the try block.
    throw std::runtime_error("unwind");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(break_protect_depth(), 0);
}

TEST_F(ProtectTest, AllocationGivesUsableMemoryAndLeavesProtectionAsItWas) {
  set_error_number(-1);
  // Size 0 still gets a block of one byte, and 65535 is the largest size the uint16_t parameter
  // can carry. Writing the full size lets a memory checker notice a short block.
  for (uint16_t size : {uint16_t{0}, uint16_t{1}, uint16_t{100}, uint16_t{65535}}) {
    void* p = xmalloc(size);
    ASSERT_NE(p, nullptr) << size;
    std::memset(p, 0xA5, size);
    xfree(p);
    EXPECT_EQ(break_protect_depth(), 0);
  }
  // The guard inside xmalloc takes the depth from 1 to 2 and back; it must not end protection that
  // the caller holds.
  break_protect_on();
  void* p = xmalloc(8);
  xfree(p);
  EXPECT_EQ(break_protect_depth(), 1);
  xfree(nullptr);
  EXPECT_EQ(get_error_number(), -1);
}

TEST_F(ProtectTest, FailedAllocationRecordsOutOfMemory) {
  // The allocator is a plain function pointer, so the lambda cannot capture; a static variable
  // carries the depth out.
  static int depth_seen = -1;
  xmalloc_set_allocator([](size_t) -> void* {
    depth_seen = break_protect_depth();
    return nullptr;
  });
  EXPECT_EQ(xmalloc(32), nullptr);
  EXPECT_EQ(get_error_number(), 10);
  EXPECT_STREQ(error_text_of(get_error_number()), "VELK ERROR-> OUT OF MEMORY");
  EXPECT_EQ(depth_seen, 1) << "allocation runs under protection";
  EXPECT_EQ(break_protect_depth(), 0);
}

TEST(StrUpper, LettersOnly) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The characters ` and { stand just before a and just after z in ASCII and catch a range that is
  // one too wide. The byte 0xE9 is outside the range whether char is signed or not.
  for (const Case& c : std::vector<Case>{{"velkfail", "VELKFAIL"}, {"Abc-xyz_09", "ABC-XYZ_09"},
                                         {"", ""}, {"ALREADY", "ALREADY"}, {"a\xe9z", "A\xe9Z"},
                                         {"`a{z", "`A{Z"}}) {
    std::string text = c.in;
    str_upper(text.data());
    EXPECT_EQ(text, c.out) << c.in;
  }
  str_upper(nullptr);
}

TEST(SecondWord, CutsTheWordAfterTheFirstBlank) {
  struct Case {
    const char* in;
    const char* out;
  };
  // One blank is stepped over, not a run of them, so "two  blanks" is cut at its second blank and
  // gives an empty word. Without a blank the result points at the terminator.
  for (const Case& c : std::vector<Case>{{"$Revision: 2.0 $", "2.0"}, {"$Revision: 1.12", "1.12"},
                                         {"norevision", ""}, {"", ""}, {"a b c", "b"},
                                         {"trailing ", ""}, {"two  blanks", ""},
                                         {"tab\t3.1 x", "3.1"}}) {
    std::string text = c.in;
    const char* word = second_word(text.data());
    ASSERT_NE(word, nullptr);
    EXPECT_STREQ(word, c.out) << c.in;
    EXPECT_GE(word, text.data());
    // The string object keeps its old size after the cut, so this bound is still the original
    // terminator.
    EXPECT_LE(word, text.data() + text.size());
  }
  EXPECT_EQ(second_word(nullptr), nullptr);
}

}  // namespace
