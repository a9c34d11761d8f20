// The calibration certificate as PDF, laid out with pango and drawn by cairo: a running
// header with the certificate's number on every page, "Page n of m" at the foot, tables
// whose heading row is repeated on the page a table continues on.
#pragma once

#include <cstdint>
#include <string>

#include "report/rpt_cert.h"

// Writes the certificate to `path`. Failure contract: -1 with *error saying why (the file
// could not be written, the logo is not a PNG cairo reads).
[[nodiscard]] int16_t cert_pdf(const Certificate& cert, Paper paper, const std::string& path,
                               std::string* error);
