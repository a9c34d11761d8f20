#include "labdb/labdb_text.h"

#include <gtest/gtest.h>

namespace labdb {
namespace {

TEST(StationTime, TheStationsDateTextAsATimeStamp) {
  const std::pair<const char*, const char*> cases[] = {
      {"11/04/88 132514", "1988-11-04 13:25:14"},
      {"12/25/26 090000", "2026-12-25 09:00:00"},
      {"01/01/69 000000", "2069-01-01 00:00:00"},
      {"01/01/70 000000", "1970-01-01 00:00:00"},
      {"12/25/126 090000", "2026-12-25 09:00:00"},  // year counted from 1900
      {"02/29/24 120000", "2024-02-29 12:00:00"},
      {"02/29/25 120000", nullptr},
      {"13/01/26 000000", nullptr},
      {"12/25/26 250000", nullptr},
      {"12/25/26 0900", nullptr},
      {"12-25-26 090000", nullptr},
      {"", nullptr},
      {"1/5/88 090000", nullptr},
  };
  for (const auto& [text, want] : cases) {
    const std::optional<std::string> got = station_time(text);
    if (want)
      EXPECT_EQ(got, std::optional<std::string>(want)) << text;
    else
      EXPECT_FALSE(got) << text;
  }
}

TEST(CopyField, EscapesWhatCopysTextFormatReads) {
  std::string out;
  copy_field(out, "a\\b\tc\rd\ne;f");
  EXPECT_EQ(out, "a\\\\b\\tc\\rd\\ne;f");
  // A log's bytes as database text in a field: escaped as text first, then for COPY.
  out.clear();
  copy_text(out, "D;P;1;\\;V\t\xff");
  EXPECT_EQ(out, "D;P;1;\\\\;V\\t\\\\xff");
}

TEST(MaskPassword, NoPasswordSurvives) {
  const std::pair<const char*, const char*> cases[] = {
      {"postgresql://lab:s3cret@db.example/velk", "postgresql://lab:***@db.example/velk"},
      {"postgres://lab@db/velk", "postgres://lab@db/velk"},
      {"postgresql://db/velk?user=lab&password=s3cret&sslmode=require",
       "postgresql://db/velk?user=lab&password=***&sslmode=require"},
      {"host=db user=lab password=s3cret dbname=velk", "host=db user=lab password=*** dbname=velk"},
      {"host=db password='s 3\\'cret' dbname=velk", "host=db password=*** dbname=velk"},
      {"service=lab", "service=lab"},
      {"host=/tmp/x dbname=velk_password=no", "host=/tmp/x dbname=velk_password=no"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(mask_password(in), want) << in;
}

TEST(MaskMessage, APasswordQuotedByLibpqInAnyFormIsMasked) {
  struct Case {
    const char* conninfo;
    const char* message;
    const char* want;
  };
  const Case cases[] = {
      // A malformed URI quoted whole.
      {"postgresql://lab:s3cr3t-PW@[::1]x/velk",
       "unexpected character \"x\" at position 32 in URI (expected \":\" or \"/\"): "
       "\"postgresql://lab:s3cr3t-PW@[::1]x/velk\"",
       "unexpected character \"x\" at position 32 in URI (expected \":\" or \"/\"): "
       "\"postgresql://lab:***@[::1]x/velk\""},
      // Only the bad percent-encoded token.
      {"postgresql://lab:pa%zzss@db/velk", "invalid percent-encoded token: \"pa%zzss\"",
       "invalid percent-encoded token: \"***\""},
      // The decoded form.
      {"postgresql://lab:p%40ss@db/velk", "password authentication failed for p@ss",
       "password authentication failed for ***"},
      {"host=db password='se cret' dbname=x", "bad value \"se cret\"", "bad value \"***\""},
      {"host=db password=s3 dbname=x", "no password here", "no password here"},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_message(c.message, c.conninfo), c.want) << c.conninfo;
}

TEST(DbText, ValidUtf8StaysAndEveryOtherByteIsEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"B012345", "B012345"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},                      // valid UTF-8 kept
      {"B0\xff" "1", "B0\\xff1"},                          // a lone byte
      {std::string("VERT\0GAIN", 9), "VERT\\x00GAIN"},       // NUL
      {"\xc3", "\\xc3"},                                     // a sequence cut short
      {"\xc0\xaf", "\\xc0\\xaf"},                           // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                 // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},       // past U+10FFFF
      {"\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!"},            // four bytes, valid
      // Past the first eight bytes (read eight at a time while they are plain ASCII).
      {"58604;B012345;\xff", "58604;B012345;\\xff"},
      {std::string("58604;B012345;\0", 15), "58604;B012345;\\x00"},
      {"ABCDEFG\xc3\xa9XYZ12345678", "ABCDEFG\xc3\xa9XYZ12345678"},  // straddles a word
      {"ABCDEFG\xc3XYZ12345678", "ABCDEFG\\xc3XYZ12345678"},
      {"ABCDEFGHIJKLMNOP\x80", "ABCDEFGHIJKLMNOP\\x80"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(db_text(in), want) << in;
    EXPECT_EQ(needs_escape(in), in != want) << in;
  }
}

TEST(StepNumber, OnlyWhatIsPlainlyANumber) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"-9.9930", -9.993}, {"412", 412.0},     {" 5.01 ", 5.01}, {"1.5E+07", 1.5e7},
      {".5", 0.5},         {"5.", 5.0},        {"+3e-3", 3e-3},  {"", std::nullopt},
      {" ", std::nullopt}, {"5V", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
      {"0x10", std::nullopt}, {"1e", std::nullopt}, {"1e400", std::nullopt},
      {"-", std::nullopt}, {"1.2.3", std::nullopt}, {"PASS", std::nullopt},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(step_number(in), want) << in;
}

TEST(TestOutcome, WhatTheAttemptsInOneRunCameTo) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"1:PASS"}, "first_pass"},
      {{"0:DUT ERROR-> FAILED TEST", "1:PASS"}, "passed_after"},
      {{"2:OPERATOR INTERRUPT", "0:X", "1:PASS"}, "passed_after"},
      {{"1:PASS", "0:X"}, "first_pass"},
      {{"0:X", "2:OPERATOR INTERRUPT"}, "stopped"},
      {{"2:OPERATOR INTERRUPT", "0:X"}, "failed"},
      {{"0:SYSTEM INTERRUPT"}, "failed"},
      {{""}, "failed"},  // no footer: the run was cut off
  };
  for (const auto& [statuses, want] : cases) EXPECT_EQ(test_outcome(statuses), want) << statuses.front();
}

TEST(Fingerprint, ContinuesChunkByChunkAndSeesAOneByteChange) {
  const std::string a = "SH;58604;B1;x\nD;P;1;5;V;;;;;;\nSF;1:PASS;12/24/26 080003\n";
  std::string b = a;
  b[b.find('P')] = 'F';
  const std::uint64_t whole = fingerprint_add(kFingerprintStart, a);
  EXPECT_EQ(fingerprint_add(fingerprint_add(kFingerprintStart, a.substr(0, 7)), a.substr(7)), whole);
  EXPECT_NE(fingerprint_add(kFingerprintStart, b), whole);
  EXPECT_EQ(fingerprint_text(0x1234), "0000000000001234");
}

}  // namespace
}  // namespace labdb
