/*
 * Takes the -date filtered runs of the data logs through to certificate files on disk.
 * certificates_files reads the lab's particulars and the date once, then goes through the logs run
 * by run, and write_certificate puts each certificate out as PDF and HTML. A log that cannot be
 * read or a certificate that cannot be written is reported on standard error and remembered in the
 * return value, while the loop goes on with the rest.
 */
#include "report/rpt_cert_out.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "report/rpt_cert_pdf.h"
#include "report/rpt_logfile.h"
#include "report/rpt_read.h"
#include "report/rpt_state.h"

namespace {

// Also drops a carriage return, so settings files with CRLF line ends work. A blank line comes out
// empty.
std::string trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// False when the file cannot be opened or holds more than `most` bytes. *out is filled in the
// second case too, so it may be used only after true.
bool read_file(const std::string& path, std::string* out, std::size_t most) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  *out = s.str();
  return out->size() <= most;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_settings_text(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line = trimmed(line);
    // '#' opens a comment only at the start of a line; further on it belongs to the value.
    if (line.empty() || line[0] == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = trimmed(line.substr(eq + 1));
    // The outer blanks are gone by now, so those inside the quotes survive. The size check keeps a
    // lone quote mark from being taken for both ends.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    out.emplace_back(trimmed(line.substr(0, eq)), value);
  }
  return out;
}

LabInfo read_lab_info(std::vector<std::string>* warnings) {
  // VELKCONF set to an empty string means no settings file at all, not the default one. A settings
  // file that cannot be read is passed over without a warning.
  const char* conf = std::getenv("VELKCONF");
  const std::string path = conf ? conf : "/etc/velk/velk.conf";
  std::string text;
  std::vector<std::pair<std::string, std::string>> file;
  if (!path.empty() && read_file(path, &text, 64 * 1024)) file = parse_settings_text(text);
  // A variable present in the environment wins even when it is empty, which allows a setting of
  // the file to be blanked. Within the file the last line of a name counts.
  auto value = [&](const char* name) {
    if (const char* v = std::getenv(name)) return std::string(v);
    std::string found;
    for (const auto& [n, v] : file)
      if (n == name) found = v;
    return found;
  };
  LabInfo lab;
  lab.name = value("VELKLAB_NAME");
  const std::string address = value("VELKLAB_ADDRESS");
  // Steps from one '|' to the next and skips empty pieces: "A||B" gives the lines "A" and "B".
  // Setting b past the end of the text ends the loop.
  for (std::size_t b = 0; !address.empty() && b <= address.size();) {
    std::size_t e = address.find('|', b);
    if (e == std::string::npos) e = address.size();
    if (e > b) lab.address.push_back(trimmed(address.substr(b, e - b)));
    b = e + 1;
  }
  lab.logo_path = value("VELKLAB_LOGO");
  if (!lab.logo_path.empty()) {
    std::string png;
    if (!read_file(lab.logo_path, &png, 8 << 20))
      warnings->push_back("the logo " + lab.logo_path +
                          " cannot be read (or is past 8 MiB): left out");
    else if (png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
      warnings->push_back("the logo " + lab.logo_path + " is not a PNG file: left out");
    else
      lab.logo_png = std::move(png);
  }
  return lab;
}

Paper cert_paper(const RptExtra& extra) {
  if (extra.paper == "a4") return Paper::kA4;
  if (extra.paper == "letter") return Paper::kLetter;
  // The first variable that is set and not empty decides, even if its locale names no territory
  // and so means A4.
  for (const char* name : {"LC_ALL", "LC_PAPER", "LANG"})
    if (const char* v = std::getenv(name); v && *v) return paper_for_locale(v);
  return Paper::kA4;
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char b[16];
  std::strftime(b, sizeof b, "%Y-%m-%d", &tm);
  return b;
}

int16_t write_certificate(const Certificate& cert, const RptExtra& extra) {
  // Makes the last folder of the path only; its parents must exist. A folder that is already there
  // is fine.
  if (::mkdir(extra.out_dir.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "velkrpt: can't make %s: %s\n", extra.out_dir.c_str(),
                 std::strerror(errno));
    return -1;
  }
  const Paper paper = cert_paper(extra);
  const std::string base = extra.out_dir + "/" + cert_file_name(cert);
  std::string error;
  // The PDF comes first, and when it fails no HTML is written for this certificate.
  if (cert_pdf(cert, paper, base + ".pdf", &error) == -1) {
    std::fprintf(stderr, "velkrpt: %s\n", error.c_str());
    return -1;
  }
  std::ofstream html(base + ".html", std::ios::binary | std::ios::trunc);
  html << cert_html(cert, paper);
  // Closed before the check, because an error such as a full disk may show only when the buffer is
  // flushed.
  html.close();
  if (!html) {
    std::fprintf(stderr, "velkrpt: %s.html: can't write it\n", base.c_str());
    return -1;
  }
  rpt_state().out.put("certificate " + cert.number + ": " + base + ".pdf " + base + ".html\n");
  return 0;
}

int16_t certificates_files(const std::vector<const char*>& files, const RptExtra& extra) {
  std::vector<std::string> warnings;
  const LabInfo lab = read_lab_info(&warnings);
  for (const std::string& w : warnings) std::fprintf(stderr, "velkrpt: %s\n", w.c_str());
  const std::string issued = today();
  int16_t rc = 0;
  for (const char* name : files) {
    LogFile log;
    std::string error;
    if (read_log_file(name, &log, &error) == -1) {
      std::fprintf(stderr, "velkrpt: Couldn't read file: %s\n", error.c_str());
      rc = -1;
      continue;
    }
    // Records passed over in the as-found log are reported but do not change the exit value.
    for (const AflProblem& p : log.afl_problems)
      std::fprintf(stderr, "velkrpt: %s: offset %llu: %s (passed over)\n",
                   afl_path_for(name).c_str(), static_cast<unsigned long long>(p.offset),
                   p.what.c_str());
    for (const DlfRun& run : log.runs) {
      // Rebuilds the run's SH line for date_skip: the tag first, then the ten fields moved up by
      // one, so run.sh[9], the start time, is f[10]. The views point into `run`, which outlives
      // them.
      std::string_view f[11] = {"SH"};
      for (int k = 0; k < 10; ++k) f[k + 1] = run.sh[k];
      if (date_skip(f, 11)) continue;
      // A run without its SF line is mentioned and skipped, but is not counted as a failure.
      if (!run.complete) {
        std::fprintf(stderr, "velkrpt: %s: the run at offset %llu has no SF line: no certificate\n",
                     name, static_cast<unsigned long long>(run.offset));
        continue;
      }
      if (write_certificate(make_certificate(run, afl_match(log.afl, run), lab, issued), extra) ==
          -1)
        rc = -1;
    }
  }
  return rc;
}
