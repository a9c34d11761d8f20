// Making the certificates: the lab's particulars from the settings file and the
// environment, and each certificate written as PDF and HTML into the output folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/rpt_cert.h"
#include "report/rpt_export.h"

// The settings file's NAME = value lines as the station reads them ('#' comments, blanks
// around '=' dropped, a value in double quotes keeps its blanks); pure.
std::vector<std::pair<std::string, std::string>> parse_settings_text(const std::string& text);

// The lab from VELKLAB_NAME, VELKLAB_ADDRESS and VELKLAB_LOGO: the environment, else the
// settings file ($VELKCONF, or /etc/velk/velk.conf when VELKCONF is not set). A logo that
// cannot be read or is not a PNG is left out, with a warning appended to *warnings.
LabInfo read_lab_info(std::vector<std::string>* warnings);

// The paper: --paper, else the locale's (LC_ALL, LC_PAPER, LANG in that order).
Paper cert_paper(const RptExtra& extra);

// Today as YYYY-MM-DD (local time).
std::string today();

// Writes <name>.pdf and <name>.html of the certificate into extra.out_dir (made when
// missing) and names them on the report's output. Failure contract: -1 with the message
// on standard error.
[[nodiscard]] int16_t write_certificate(const Certificate& cert, const RptExtra& extra);

// The certificates of every complete run of these data logs (with their as-found logs)
// that the -date filter keeps. -1 when a file could not be read or a certificate written
// (the others are still made).
[[nodiscard]] int16_t certificates_files(const std::vector<const char*>& files,
                                         const RptExtra& extra);
