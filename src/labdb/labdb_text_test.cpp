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

}  // namespace
}  // namespace labdb
