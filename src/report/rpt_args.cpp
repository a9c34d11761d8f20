// Option parsing and the usage and help texts of velkrpt.
#include "report/rpt_args.h"

#include <string_view>

#include "report/rpt_text.h"

// Turns the command line into report options and a list of files, or into a text and an exit
// status. parse_options makes two passes: the first handles options and marks which arguments are
// dates, the second collects what is left as file names. The usage text ends each error message
// and opens the help.
const char kRptUsage[] =
    "\nLegal arguments: [-date mm/dd/yy] [-f] [-p] [-widefp] files\n"
    "\n\tUse \"-h\" for help\n";

// The closing nullptr ends the loops that print this list, so new lines go before it.
const char* const kRptHelp[] = {
    "",
    "-date mm/dd/yy",
    "\tReport only tests that were run on the specified date",
    "",
    "-f\tReport only tests that failed, and only steps that failed",
    "\twithin them.",
    "",
    "-p\tReport only tests that passed, and only steps that passed",
    "\twithin them.",
    "",
    "-widefp\tUse wide floating point format (at expense of step description).",
    "",
    "files\tList of Data Log (.DLF) files to be processed.",
    "\tSeparate multiple file names with blanks.",
    "\tGive full path if file is not in the current directory.",
    nullptr,
};

int parse_options(int argc, const char* const* argv, RptOptions& options,
                  std::vector<const char*>& files, std::string& err, bool need_files) {
  if (argc < 2) {
    err += kRptUsage;
    return 0;
  }
  std::vector<bool> is_date(argc, false);
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.empty() || arg[0] != '-' || is_date[i]) continue;
    char c = arg.size() > 1 ? arg[1] : '\0';
    switch (c) {
      case 'd': {
        // A following option is not taken as the date: "-date -f a" is a missing date.
        if (i + 1 >= argc || argv[i + 1][0] == '-') {
          err += "Missing date argument";
          err += kRptUsage;
          return 1;
        }
        if (!normalise_date(argv[i + 1], options.date_filter)) {
          err += "Invalid date argument ";
          err += argv[i + 1];
          err += kRptUsage;
          return 1;
        }
        // Without this mark the second pass would take the date for a file name.
        is_date[i + 1] = true;
        break;
      }
      case 'f':
        options.show_passed = false;
        break;
      case 'p':
        options.show_failed = false;
        break;
      case 'w':
        options.wide_fp = true;
        break;
      case 'h':
        err += kRptUsage;
        for (const char* const* h = kRptHelp; *h != nullptr; ++h) {
          err += '\t';
          err += *h;
          err += '\n';
        }
        return 0;
      default:
        err += "Invalid option ";
        err += arg;
        err += kRptUsage;
        return 1;
    }
  }
  // -f and -p together would hide everything, so they cancel out. This waits until all options are
  // read because they come in any order.
  if (!options.show_passed && !options.show_failed) {
    options.show_passed = true;
    options.show_failed = true;
  }
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-' && !is_date[i]) files.push_back(argv[i]);
  }
  if (files.empty() && need_files) {
    err += "Missing filename\n";
    err += kRptUsage;
    return 1;
  }
  return -1;
}
