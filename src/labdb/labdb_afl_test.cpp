#include "labdb/labdb_afl.h"

#include <gtest/gtest.h>

namespace labdb {
namespace {

// A data log of three runs at offsets 0, 100 and 200 (the last still open), and as-found
// logs of them: where the next load must start, and which runs get which records.
TEST(TakeAfl, EachRunGetsItsOwnAndThePositionStopsAtTheFirstRunNotGiven) {
  auto run = [](std::uint64_t offset, const char* date) {
    DlfRun r;
    r.offset = offset;
    r.sh[9] = date;
    return r;
  };
  const std::vector<DlfRun> given = {run(0, "12/01/26 080000"), run(100, "12/02/26 080000")};
  struct Case {
    const char* name;
    std::string afl;
    std::uint64_t dlf_to;
    std::vector<bool> has;  // per given run
    std::string position;   // the text the next load starts at ("" for the end)
  };
  const Case cases[] = {
      {"every run, the open one's left",
       "RH;0;12/01/26 080000;S;1\nRH;100;12/02/26 080000;S;1\nRH;200;12/03/26 080000;S;1\n",
       200,
       {true, true},
       "RH;200"},
      {"a run without records, and one of another date",
       "RH;100;12/09/26 080000;S;1\nRH;200;12/03/26 080000;S;1\n",
       200,
       {false, false},
       "RH;200"},
      {"nothing of the open run yet", "RH;0;12/01/26 080000;S;1\n", 200, {true, false}, ""},
      {"records of no run passed by",
       "RH;50;12/01/26 080000;S;1\nRH;0;12/01/26 080000;S;1\n",
       200,
       {true, false},
       ""},
      {"a torn tail waits",
       "RH;0;12/01/26 080000;S;1\nRH;200;12/0",
       200,
       {true, false},
       "RH;200;12/0"},
  };
  for (const Case& c : cases) {
    AflScanner s;
    AflTail tail;
    tail.end = afl_scan_text(s, c.afl, 0);
    tail.runs = s.runs();
    std::vector<std::optional<AflRun>> out;
    const std::uint64_t at = take_afl(tail, given, c.dlf_to, &out);
    ASSERT_EQ(out.size(), given.size()) << c.name;
    for (std::size_t k = 0; k < given.size(); ++k)
      EXPECT_EQ(out[k].has_value(), c.has[k]) << c.name << " " << k;
    EXPECT_EQ(c.afl.substr(at), c.position.empty() ? "" : c.afl.substr(c.afl.find(c.position)))
        << c.name;
  }
}

}  // namespace
}  // namespace labdb
