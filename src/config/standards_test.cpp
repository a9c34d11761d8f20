// The reference standards of the station file: each line's form, the due-date rule, the
// identity rule, and the settings read through the file under the environment.
#include "config/standards.h"

#include <gtest/gtest.h>

#include "platform/paths.h"

namespace {

// role is compared only for values that parse, so the rows with a problem leave it nullptr.
struct StandardCase {
  const char* value;
  const char* problem;  // part of the problem, nullptr when it parses
  const char* role;
};

TEST(ParseStandard, EachLineForm) {
  const StandardCase cases[] = {
      {"DMM;Maker;Model 34;SN123;2027-06-30;dmm", nullptr, "dmm"},
      {"VOLTAGE REFERENCE;Maker;VR-10;44;2027-02-01", nullptr, ""},
      {" COUNTER ; Maker ; C 5 ; 9 ; 2028-02-29 ; Counter ", nullptr, "counter"},
      {"DMM;Maker;Model 34;SN123", "4 fields, not 5 or 6", nullptr},
      {"DMM;Maker;M;S;2027-01-01;dmm;extra", "7 fields", nullptr},
      {"DMM;;M;S;2027-01-01", "no make", nullptr},
      {";Maker;M;S;2027-01-01", "no kind", nullptr},
      {"DMM;Maker;M; ;2027-01-01", "no serial", nullptr},
      {"DMM;Maker;M;S;2027-02-29", "is no day", nullptr},
      {"DMM;Maker;M;S;2027-13-01", "is no day", nullptr},
      {"DMM;Maker;M;S;30/06/2027", "is no day", nullptr},
      {"DMM;Maker;M;S;2027-06-30;scope", "role 'scope' not dmm/counter/synth/tmg", nullptr},
  };
  // The rows that parse cover five fields, six fields, and blanks and capitals in a role; the
  // others each break one rule, and 2028-02-29 stands against 2027-02-29 for the leap day.
  for (const StandardCase& c : cases) {
    SCOPED_TRACE(c.value);
    std::string problem;
    const auto s = parse_standard(c.value, &problem);
    if (c.problem == nullptr) {
      ASSERT_TRUE(s.has_value()) << problem;
      EXPECT_EQ(s->role, c.role);
      EXPECT_EQ(s->state, "OK");
    } else {
      EXPECT_FALSE(s.has_value());
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
      // Measured with the longest setting name, whose prefix takes 34 of the 76 characters. The
      // 'scope' problem is 38 long, so that line comes to 72 and is shown uncut.
      EXPECT_LE(("SETTINGS ERROR-> VELKSTANDARD_20: " + problem).size(), 76u) << problem;
    }
  }
  std::string problem;
  // Blanks around a field go, the one inside "C 5" stays. With five fields and no role the value
  // still parses.
  const auto s = parse_standard(" COUNTER ; Maker ; C 5 ; 9 ; 2028-02-29 ", &problem);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->kind + "|" + s->make + "|" + s->model + "|" + s->serial + "|" + s->due,
            "COUNTER|Maker|C 5|9|2028-02-29");
}

// The dates are picked so that comparing day or month alone would go wrong: 2026-12-31 has the
// higher day and month but is earlier (20261231 against 20270103), and 2028-01-01 has the lower
// day but is later.
TEST(Standard, PastDueTheDayAfterItsDueDate) {
  std::string problem;
  const Standard s = *parse_standard("DMM;M;X;1;2027-01-03", &problem);
  EXPECT_FALSE(standard_past_due(s, 2026, 12, 31));
  EXPECT_FALSE(standard_past_due(s, 2027, 1, 3));
  EXPECT_TRUE(standard_past_due(s, 2027, 1, 4));
  EXPECT_TRUE(standard_past_due(s, 2028, 1, 1));
}

TEST(Standard, IdentityHoldsMakeModelAndSerial) {
  std::string problem;
  const Standard s = *parse_standard("DMM;Velk Instruments;VD-34;SN123;2027-01-03", &problem);
  // Letter case differs and the answer has a further field, ",1.2", which plays no part. The next
  // three answers each change one of serial, model and make, and one miss is enough to fail.
  EXPECT_TRUE(identity_matches(s, "VELK INSTRUMENTS,VD-34,SN123,1.2"));
  EXPECT_FALSE(identity_matches(s, "Velk Instruments,VD-34,SN124,1.2"));
  EXPECT_FALSE(identity_matches(s, "Velk Instruments,VD-35,SN123,1.2"));
  EXPECT_FALSE(identity_matches(s, "Other,VD-34,SN123,1.2"));
  EXPECT_FALSE(identity_matches(s, ""));
}

TEST(StandardsRead, FromTheSettingsInOrderWithTheirProblems) {
  // Numbers 1 and 20 are good, 3 is one field short, and 21 lies past kStandardsMax, so it is not
  // looked at and gives no problem either. The gaps between them are passed over.
  plat::set_settings({
      {"VELKSTANDARD_1", {"DMM;Maker;Model 34;SN123;2027-06-30;dmm", "velk.conf:1"}},
      {"VELKSTANDARD_3", {"VOLTAGE REFERENCE;Maker;VR-10;44", "velk.conf:2"}},
      {"VELKSTANDARD_20", {"SYNTHESIZER;Maker;S 1;7;2027-02-01;synth", "velk.conf:3"}},
      {"VELKSTANDARD_21", {"SYNTHESIZER;Maker;S 1;8;2027-02-01", "velk.conf:4"}},
      {"VELKSTANDARD_DUE", {"sometimes", "velk.conf:5"}},
      {"VELKSTATION_NAME", {"BENCH;3", "velk.conf:6"}},
  });
  standards_read();
  const StandardsRecord& r = standards();
  ASSERT_EQ(r.list.size(), 2u);
  EXPECT_EQ(r.list[0].setting, "VELKSTANDARD_1");
  EXPECT_EQ(r.list[1].setting, "VELKSTANDARD_20");
  EXPECT_FALSE(r.warn_when_due);
  ASSERT_EQ(r.problems.size(), 2u);
  EXPECT_EQ(r.problems[0], "VELKSTANDARD_DUE: 'sometimes' is not refuse or warn");
  EXPECT_EQ(r.problems[1].rfind("VELKSTANDARD_3: 4 fields", 0), 0u) << r.problems[1];
  EXPECT_EQ(station_name(), "BENCH?3");

  // set_settings replaces the whole set, so the standards and VELKSTATION_NAME from above are
  // gone, which is why the host name comes back below. The policy is accepted in capitals.
  plat::set_settings({{"VELKSTANDARD_DUE", {"WARN", "velk.conf:1"}}});
  standards_read();
  EXPECT_TRUE(standards().warn_when_due);
  EXPECT_TRUE(standards().problems.empty());
  EXPECT_EQ(station_name(), plat::host_name());
  // Both are needed: the settings and the record read from them are held apart, and each would
  // outlast this test.
  plat::set_settings({});
  standards_reset();
}

}  // namespace

namespace {

// state and warnings are checked only when the start goes on, so the refused row leaves state at
// nullptr.
struct JudgeCase {
  const char* name;
  bool warn;
  const char* due;       // of the one DMM standard
  const char* identity;  // nullptr: not checked; "" not answering
  const char* refusal;   // part of it, nullptr when none
  const char* state;
  size_t warnings;
};

// All rows are judged on 2027-01-03: a standard due that day is good, one due the day before is
// past due. The last row is both past due and another instrument, giving two warnings and the
// mismatch as its state.
TEST(StandardsJudge, DueDatesAndIdentities) {
  const JudgeCase cases[] = {
      {"good", false, "2027-01-03", "MAKER,MODEL 34,SN123,1.0", nullptr, "OK", 0},
      {"unchecked", false, "2027-01-03", nullptr, nullptr, "OK", 0},
      {"past due refused", false, "2027-01-02", "MAKER,MODEL 34,SN123,1.0",
       "STANDARD PAST DUE-> DMM Maker Model 34 SN SN123 DUE 2027-01-02", nullptr, 0},
      {"past due warned", true, "2027-01-02", "MAKER,MODEL 34,SN123,1.0", nullptr, "DUE-WARNED", 1},
      {"other instrument", false, "2027-06-30", "MAKER,MODEL 34,SN999,1.0", nullptr,
       "IDENTITY-MISMATCH", 1},
      {"not answering", false, "2027-06-30", "", nullptr, "IDENTITY-MISMATCH", 1},
      {"both", true, "2026-06-30", "OTHER,X,1,1", nullptr, "IDENTITY-MISMATCH", 2},
  };
  for (const JudgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    standards_reset();
    std::string problem;
    Standard s =
        *parse_standard(std::string("DMM;Maker;Model 34;SN123;") + c.due + ";dmm", &problem);
    // parse_standard does not know the setting's name; standards_read normally fills it in, and
    // the warnings quote it.
    s.setting = "VELKSTANDARD_1";
    // The list holds copies, so the results are read from standards().list and not from s. The
    // second standard has no role and a far due date, so it must stay "OK" and unasked.
    standards().list = {s,
                        *parse_standard("VOLTAGE REFERENCE;Maker;VR-10;44;2099-01-01", &problem)};
    standards().warn_when_due = c.warn;
    std::vector<std::string> asked;
    const StandardsVerdict v = standards_judge(2027, 1, 3, [&](const std::string& role) {
      asked.push_back(role);
      // nullptr becomes nullopt, instrument not checked, while "" becomes an answer that is
      // present but empty, instrument silent.
      return c.identity ? std::optional<std::string>(c.identity) : std::nullopt;
    });
    if (c.refusal) {
      EXPECT_NE(v.refusal.find(c.refusal), std::string::npos) << v.refusal;
      // A past due standard is refused before its identity is asked for, so asked stays empty and
      // the checks below would not hold.
      continue;
    }
    EXPECT_EQ(v.refusal, "");
    EXPECT_EQ(asked, std::vector<std::string>{"dmm"});  // the reference names no instrument
    EXPECT_EQ(standards().list[0].state, c.state);
    // The stored identity is empty both for an unchecked instrument and for a silent one; only the
    // state tells them apart, "OK" against "IDENTITY-MISMATCH".
    EXPECT_EQ(standards().list[0].identity, c.identity ? c.identity : "");
    EXPECT_EQ(standards().list[1].state, "OK");
    EXPECT_EQ(v.warnings.size(), c.warnings);
    for (const auto& w : v.warnings)
      for (const std::string& line : w) EXPECT_LE(line.size(), 76u) << line;
  }
  standards_reset();
  standards().problems = {"VELKSTANDARD_3: 4 fields, not 5 or 6"};
  // The null identity function does no harm: the settings problem returns before any standard is
  // looked at.
  EXPECT_EQ(standards_judge(2027, 1, 3, nullptr).refusal,
            "SETTINGS ERROR-> VELKSTANDARD_3: 4 fields, not 5 or 6");
  standards_reset();
}

}  // namespace

namespace {

TEST(StandardsReport, EachStandardWithWhetherItIsPastDue) {
  plat::set_settings({
      {"VELKSTANDARD_1", {"DMM;Maker;Model 34;SN123;2027-06-30;dmm", "velk.conf:1"}},
      {"VELKSTANDARD_2", {"VOLTAGE REFERENCE;Maker;VR-10;44;2027-01-02", "velk.conf:2"}},
      {"VELKSTANDARD_3", {"COUNTER;Maker", "velk.conf:3"}},
  });
  standards_read();
  // The standards come first in number order, then the policy, then the problems. VELKSTANDARD_3
  // did not parse, so it appears only as an error. standards_judge has not run here; the report
  // works out past due by itself.
  EXPECT_EQ(standards_report(2027, 1, 3),
            (std::vector<std::string>{
                "VELKSTANDARD_1  DMM;Maker;Model 34;SN123;2027-06-30;dmm  OK (identity checked "
                "at start-up)",
                "VELKSTANDARD_2  VOLTAGE REFERENCE;Maker;VR-10;44;2027-01-02  PAST DUE: velktest "
                "refuses to start",
                "a standard past due: refuse",
                "ERROR VELKSTANDARD_3: 2 fields, not 5 or 6: velktest refuses to start"}));
  // Changes the record directly, with no new read, so only the wording for past due standards may
  // differ.
  standards().warn_when_due = true;
  // On the due day the line says OK under either policy; one day later it says past due.
  EXPECT_EQ(standards_report(2027, 1, 2)[1],
            "VELKSTANDARD_2  VOLTAGE REFERENCE;Maker;VR-10;44;2027-01-02  OK");
  EXPECT_EQ(standards_report(2027, 1, 3)[1],
            "VELKSTANDARD_2  VOLTAGE REFERENCE;Maker;VR-10;44;2027-01-02  PAST DUE: warned, "
            "recorded DUE-WARNED");
  // Leaves neither settings nor record behind for the tests that follow in the same process.
  plat::set_settings({});
  standards_reset();
}

}  // namespace
