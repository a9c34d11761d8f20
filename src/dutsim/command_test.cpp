// Reading command lines as the unit does.
#include "dutsim/command.h"

#include <gtest/gtest.h>

namespace dutsim {
namespace {

// One command rendered back as text: header, '?' when a query, then name=value|... .
std::string render(const Command& c) {
  // A bare word has an empty name and shows as "[=on]", which keeps it distinct from a pair.
  std::string s = c.header + (c.query ? "?" : "");
  for (const Arg& a : c.args) s += " [" + a.name + "=" + a.value + "]";
  return s;
}

struct Good {
  const char* line;
  std::vector<std::string> commands;
};

TEST(CommandParse, ReadsHeadersQueriesAndArguments) {
  // Besides plain commands the table covers blanks around '?' and after a colon, numbers kept as
  // the text received, a data block right after its header, and lines with nothing but separators,
  // which read well and give no commands.
  const Good cases[] = {
      {"init", {"init"}},
      {"STBYTE?", {"stbyte?"}},
      {"calstatus?", {"calstatus?"}},
      {"srqmask?opcmpl", {"srqmask? [=opcmpl]"}},
      {"mcalconstant?136", {"mcalconstant? [=136]"}},
      {"srqmask opcmpl:off,user:off", {"srqmask [opcmpl=off] [user=off]"}},
      {"mcalconstant 136: 205,137: 4321.000000", {"mcalconstant [136=205] [137=4321.000000]"}},
      {"rs232 srq:ascii,eol:crlf,hardline:cts; longform on",
       {"rs232 [srq=ascii] [eol=crlf] [hardline=cts]", "longform [=on]"}},
      {"tbmain ? position", {"tbmain? [=position]"}},
      {"ABSTOUCH 5,17; abstouch 0,0", {"abstouch [=5] [=17]", "abstouch [=0] [=0]"}},
      {"trmain mode: norm,sens:high;", {"trmain [mode=norm] [sens=high]"}},
      {"SRQMASK OPCMPL: ON", {"srqmask [opcmpl=on]"}},
      {"wfmpre nr.pt:400;input sto2;curve", {"wfmpre [nr.pt=400]", "input [=sto2]", "curve"}},
      {"input sto1;curve,-300,300", {"input [=sto1]", "curve [=-300] [=300]"}},
      {"", {}},
      {" ; ;", {}},
  };
  for (const Good& g : cases) {
    std::vector<Command> out;
    std::string bad;
    // A line that fails to parse ends the whole test here, since its command list would be only a
    // part.
    ASSERT_TRUE(parse_line(g.line, &out, &bad)) << g.line << " bad: " << bad;
    std::vector<std::string> got;
    for (const Command& c : out) got.push_back(render(c));
    EXPECT_EQ(got, g.commands) << g.line;
  }
}

TEST(CommandParse, RefusesMalformedCommandsAndKeepsThoseBefore) {
  struct Bad {
    const char* line;
    const char* bad;
    size_t before;
  };
  // The last field counts the commands kept ahead of the bad one: "init;abstouch 1," keeps init
  // and reports "abstouch 1,". For "curve,,300" the first comma is taken as the start of the data
  // block, and the empty item after it causes the refusal.
  const Bad cases[] = {
      {"foo-bar", "foo-bar", 0},
      {"1abc", "1abc", 0},
      {"srqmask opcmpl:", "srqmask opcmpl:", 0},
      {"srqmask :on", "srqmask :on", 0},
      {"abstouch 1,,2", "abstouch 1,,2", 0},
      {"init;abstouch 1,", "abstouch 1,", 1},
      {"stbyte?;?event", "?event", 1},
      {"curve,,300", "curve,,300", 0},
      {"curve.300", "curve.300", 0},
  };
  for (const Bad& b : cases) {
    std::vector<Command> out;
    std::string bad;
    EXPECT_FALSE(parse_line(b.line, &out, &bad)) << b.line;
    // The text must be that of the failing command alone, not the whole line.
    EXPECT_EQ(bad, b.bad) << b.line;
    EXPECT_EQ(out.size(), b.before) << b.line;
  }
}

}  // namespace
}  // namespace dutsim
