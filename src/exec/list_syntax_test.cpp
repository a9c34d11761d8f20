// List texts, test-list building and the looping specification.
#include "exec/list_syntax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the list and looping text functions over tables that pair an input with the value expected.
// Built lists are flattened to vectors for comparison and then released by the test, since the
// caller owns the nodes. Parsing cases run on a copy because the parser writes into its argument.
struct CheckCase {
  const char* text;
  int count;
  int16_t expected;
};

TEST(ListCheck, AcceptsAndRefusesTexts) {
  // Texts ending in a comma or dash pass, as do descending ranges and duplicates. 99999999 must
  // fail by range, not wrap round to a legal number.
  const CheckCase cases[] = {
      {"", 45, 0},          {"1,4-6,8-", 45, 0}, {"1,", 45, 0},      {"4-", 45, 0},
      {"6-4", 45, 0},       {"45", 45, 0},       {"46", 45, -1},     {"0", 45, -1},
      {",", 45, -1},        {",1", 45, -1},      {"4--6", 45, -1},   {"4-6-", 45, -1},
      {"1,,2", 45, -1},     {"4-6-8", 45, -1},   {"4-46", 45, -1},   {"a", 45, -1},
      {"1 ,2", 45, -1},     {"3,3,1", 3, 0},     {"12", 11, -1},     {"99999999", 45, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list_check(c.text, c.count), c.expected) << "text '" << c.text << "'";
  }
}

std::vector<int> numbers_of(TestNode* head) {
  std::vector<int> out;
  for (TestNode* n = head; n; n = n->next) out.push_back(n->number);
  return out;
}

struct BuildCase {
  const char* text;
  int count;
  std::vector<int> expected;
};

TEST(TestListBuild, ExpandsRangesInOrderWritten) {
  // An open range runs to count, so 8- with 10 ends at 10, while 6-4 counts down and 3,3,1 keeps
  // its repeat.
  const BuildCase cases[] = {
      {"1-5", 5, {1, 2, 3, 4, 5}},
      {"8-", 10, {8, 9, 10}},
      {"6-4", 10, {6, 5, 4}},
      {"3,3,1", 3, {3, 3, 1}},
      {"1,4-6,8-", 9, {1, 4, 5, 6, 8, 9}},
      {"2,", 5, {2}},
      {"41", 41, {41}},
      {"", 5, {}},
  };
  for (const auto& c : cases) {
    TestNode* head = test_list_build(c.text, c.count);
    EXPECT_EQ(numbers_of(head), c.expected) << "text '" << c.text << "'";
    test_list_release(head);
  }
}

TEST(TestListBuild, StopsAtInvalidTextInsteadOfLooping) {
  // The 2 is built before the x ends parsing, so a partial list comes back and needs releasing.
  TestNode* head = test_list_build("2x5", 9);
  EXPECT_EQ(numbers_of(head), std::vector<int>{2});
  test_list_release(head);
  EXPECT_EQ(test_list_build(",3", 9), nullptr);
}

struct SpecCase {
  const char* text;
  int16_t policy;
  LoopSpec expected;
};

TEST(LoopSpecParse, LettersAndNumbersOverrideEarlierOnes) {
  // Where letters of one kind compete, the last wins: xc? ends as ASK (0) and 3p9f as count 9,
  // result -1. Without an action letter the policy stays.
  const SpecCase cases[] = {
      {"", 0, {-1, -1, 0}},    {"", 1, {-1, -1, 1}},   {"5X", 0, {5, -1, 2}},
      {"P?", 2, {-1, 0, 0}},   {"c5", 0, {5, -1, 1}},  {"5c", 0, {5, -1, 1}},
      {"1F", 2, {1, -1, 2}},   {"3p9f", 0, {9, -1, 0}}, {"xc?", 1, {-1, -1, 0}},
  };
  for (const auto& c : cases) {
    char text[35];
    std::snprintf(text, sizeof text, "%s", c.text);
    // Values no case expects, so a field the parser failed to set would show.
    LoopSpec spec{7, 7, 7};
    loop_spec_parse(text, &spec, c.policy);
    EXPECT_EQ(spec, c.expected) << "spec '" << c.text << "'";
  }
}

TEST(LoopSpecParse, UpperCasesTextInPlace) {
  char text[] = "5px";
  LoopSpec spec;
  loop_spec_parse(text, &spec, 0);
  EXPECT_STREQ(text, "5PX");
}

struct StatusCase {
  LoopSpec spec;
  int16_t policy;
  const char* expected;
};

TEST(LoopingStatus, TextForEachSpecification) {
  // The text is empty only when the action equals the policy too: {1, -1, 0} is the default under
  // policy 0 but not under 2.
  const StatusCase cases[] = {
      {{5, -1, 2}, 0, "5, ABORT ON FAIL"},
      {{-1, 0, 0}, 0, "INFINITE, ASK ON PASS"},
      {{-1, -1, 0}, 0, "INFINITE, ASK ON FAIL"},
      {{3, -1, 1}, 0, "3"},
      {{5, 0, 1}, 2, "5"},
      {{1, -1, 2}, 2, ""},
      {{1, -1, 0}, 0, ""},
      {{1, -1, 0}, 2, "1, ASK ON FAIL"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(looping_status_text(c.spec, c.policy), c.expected);
  }
}

TEST(LoopSpecKeys, RefusesOtherKeysAndLeadingZero) {
  EXPECT_TRUE(loop_spec_key_ok("", 0, '5'));
  EXPECT_TRUE(loop_spec_key_ok("", 0, '?'));
  EXPECT_TRUE(loop_spec_key_ok("1", 1, '0'));
  EXPECT_FALSE(loop_spec_key_ok("", 0, '0'));
  EXPECT_FALSE(loop_spec_key_ok("X", 1, '0'));
  // Key 0 equals the terminator of the accepted-key string, so the scan has to stop before
  // comparing it.
  for (int key : {int{'a'}, int{'Z'}, int{' '}, int{'*'}, int{','}, 3, 0}) {
    EXPECT_FALSE(loop_spec_key_ok("", 0, key)) << key;
  }
  for (char key : std::string("PpFfXxCc?123456789")) {
    EXPECT_TRUE(loop_spec_key_ok("", 0, key)) << key;
  }
}

}  // namespace
