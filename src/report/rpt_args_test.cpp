// The command line: options by their second character, the date, usage and help texts.
#include "report/rpt_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks parse_options through parse(), which adds the program name and gathers status, options,
// files and error text into one Parsed. Tables of cases cover accepted command lines and those
// that end the program, and a last test spells out the help in full. Each parse starts from
// default options, so the cases do not affect one another.
struct Parsed {
  int status;
  RptOptions options;
  std::vector<std::string> files;
  std::string err;
};

// parse_options starts at argument 1, so a program name has to fill place 0. With no arguments
// given, argc is 1, the case that prints the usage and ends with 0.
Parsed parse(std::vector<const char*> args) {
  args.insert(args.begin(), "velkrpt");
  Parsed p;
  std::vector<const char*> files;
  p.status = parse_options(static_cast<int>(args.size()), args.data(), p.options, files, p.err);
  p.files.assign(files.begin(), files.end());
  return p;
}

// Written out again rather than taken from kRptUsage, so an accidental change to that text fails
// the tests.
const std::string kUsage =
    "\nLegal arguments: [-date mm/dd/yy] [-f] [-p] [-widefp] files\n\n\tUse \"-h\" for help\n";

TEST(ParseOptions, OptionsAndFiles) {
  using Files = std::vector<std::string>;
  struct Case {
    std::vector<const char*> args;
    // The expected show_passed, show_failed and wide_fp. "-f" gives false, true, false, since it
    // hides what passed; "-f" with "-p" gives true, true, false.
    bool passed, failed, wide;
    const char* date;
    Files files;
  } cases[] = {
      {{"a.dlf"}, true, true, false, "", {"a.dlf"}},
      {{"-f", "a.dlf", "b.dlf"}, false, true, false, "", {"a.dlf", "b.dlf"}},
      {{"-fail", "a.dlf"}, false, true, false, "", {"a.dlf"}},
      {{"a.dlf", "-p"}, true, false, false, "", {"a.dlf"}},
      {{"-f", "-p", "a.dlf"}, true, true, false, "", {"a.dlf"}},
      {{"-wide", "a.dlf"}, true, true, true, "", {"a.dlf"}},
      {{"a.dlf", "-widefp"}, true, true, true, "", {"a.dlf"}},
      {{"-date", "1/5/88", "a.dlf"}, true, true, false, "01/05/88", {"a.dlf"}},
      {{"a.dlf", "-d", "11/4/88", "b"}, true, true, false, "11/04/88", {"a.dlf", "b"}},
      {{"-date", "1/5/88", "-date", "2/6/89", "a"}, true, true, false, "02/06/89", {"a"}},
  };
  // "-fail" and "-wide" are accepted because only the character after the dash counts. A date is
  // stored with two digits per part, "1/5/88" as "01/05/88", and a second -date replaces the
  // first.
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_EQ(p.status, -1) << c.args[0];
    EXPECT_EQ(p.err, "") << c.args[0];
    EXPECT_EQ(p.options.show_passed, c.passed) << c.args[0];
    EXPECT_EQ(p.options.show_failed, c.failed) << c.args[0];
    EXPECT_EQ(p.options.wide_fp, c.wide) << c.args[0];
    EXPECT_EQ(p.options.date_filter, c.date) << c.args[0];
    EXPECT_EQ(p.files, c.files) << c.args[0];
  }
}

TEST(ParseOptions, ErrorsAndHelp) {
  std::string help = kUsage;
  // Built from kRptHelp itself, so this checks the order and the tabs but not the wording, which
  // HelpTextLines covers.
  for (const char* const* h = kRptHelp; *h != nullptr; ++h) help += std::string("\t") + *h + "\n";
  struct Case {
    std::vector<const char*> args;
    int status;
    std::string err;
  } cases[] = {
      {{}, 0, kUsage},
      {{"-x", "log.dlf"}, 1, "Invalid option -x" + kUsage},
      {{"log.dlf", "-"}, 1, "Invalid option -" + kUsage},
      {{"-h"}, 0, help},
      {{"-help", "-x"}, 0, help},
      {{"-x", "-h"}, 1, "Invalid option -x" + kUsage},
      {{"-date"}, 1, "Missing date argument" + kUsage},
      {{"-date", "-f", "a"}, 1, "Missing date argument" + kUsage},
      {{"-date", "1/5", "a"}, 1, "Invalid date argument 1/5" + kUsage},
      {{"-date", "1/5/88"}, 1, "Missing filename\n" + kUsage},
      {{"-f", "-p"}, 1, "Missing filename\n" + kUsage},
  };
  // The first argument that ends parsing decides: "-help -x" gives the help, "-x -h" the error.
  // "-date 1/5/88" alone lacks a file name, because its one other argument is used up as the date.
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    // The row without arguments has no args[0] to use as a label.
    EXPECT_EQ(p.status, c.status) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(p.err, c.err) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(ParseOptions, HelpTextLines) {
  Parsed p = parse({"-h"});
  // An empty help entry still gets its tab and line end, hence the lines holding a lone tab.
  std::string want = kUsage +
                     "\t\n"
                     "\t-date mm/dd/yy\n"
                     "\t\tReport only tests that were run on the specified date\n"
                     "\t\n"
                     "\t-f\tReport only tests that failed, and only steps that failed\n"
                     "\t\twithin them.\n"
                     "\t\n"
                     "\t-p\tReport only tests that passed, and only steps that passed\n"
                     "\t\twithin them.\n"
                     "\t\n"
                     "\t-widefp\tUse wide floating point format (at expense of step description).\n"
                     "\t\n"
                     "\tfiles\tList of Data Log (.DLF) files to be processed.\n"
                     "\t\tSeparate multiple file names with blanks.\n"
                     "\t\tGive full path if file is not in the current directory.\n";
  EXPECT_EQ(p.err, want);
}

}  // namespace
