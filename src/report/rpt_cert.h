// The calibration certificate of one unit run: what it says, built from the data log's run
// and its as-found records, and its HTML form. Pure: the run and the lab's particulars go
// in, the certificate's content and text come out (the PDF form is rpt_cert_pdf.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/rpt_afl.h"
#include "report/rpt_runs.h"

// The lab on the certificate (VELKLAB_NAME, VELKLAB_ADDRESS split at '|', VELKLAB_LOGO).
struct LabInfo {
  std::string name;
  std::vector<std::string> address;
  std::string logo_path;  // a PNG file, or empty
  std::string logo_png;   // its bytes once read (empty: no logo)
};

// A measurement as the certificate shows it: "1.060e+00 div", "PASS".
struct CertReading {
  std::string value, verdict;  // verdict "PASS" or "FAIL"
};

struct CertRow {
  std::string step, name, low, high;
  CertReading found, left;
  bool found_recorded = true;  // false: an as-left without its as-found record
  bool left_recorded = true;   // false: "not left" (the test ended first)
  bool adjusted = false;
};

struct CertTest {
  std::string name, verdict, status, started, ended;  // verdict "PASS", "FAIL", "STOPPED"
  std::vector<CertRow> rows;
  bool adjusted = false;  // one of its rows was
};

struct Certificate {
  std::string number;  // <serial>-<YYYYMMDD>-<hhmmss> of the run's start
  std::string issued;  // YYYY-MM-DD
  LabInfo lab;
  std::string station, software;  // from the run's RH; "not recorded" without one
  std::string model, serial, sequence, sequence_rev, spec_type, limits_rev, technician;
  std::string started, ended, verdict, status;
  bool has_asfound = false;  // the run has its as-found records
  std::vector<AflStandard> standards;
  std::vector<CertTest> tests;
  std::vector<std::string> statements;  // what was adjusted, and how to read the results
};

// The certificate of a run (afl: its as-found records, or nullptr). issued: the date of
// issue, YYYY-MM-DD.
Certificate make_certificate(const DlfRun& run, const AflRun* afl, const LabInfo& lab,
                             const std::string& issued);

// A name for the certificate's files: its number with every character but letters,
// digits, '-', '_' and '.' as '_' (never empty, never starting with '.').
std::string cert_file_name(const Certificate& cert);

enum class Paper { kA4, kLetter };
// The paper a locale name prints on ("en_US.UTF-8" Letter, "de_DE" A4): Letter for the
// territories that use it, A4 for everything else and for none.
Paper paper_for_locale(std::string_view locale);

// The certificate as one HTML page (UTF-8; the log's bytes past ASCII taken as Latin-1),
// every text escaped, the logo embedded, printing on `paper`.
std::string cert_html(const Certificate& cert, Paper paper);

// The log's text (8-bit, bytes past ASCII taken as Latin-1) as UTF-8, control characters
// as blanks.
std::string cert_utf8(std::string_view text);
