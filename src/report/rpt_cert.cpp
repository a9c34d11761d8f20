/*
 * Turns one run of the data log, with its as-found records when there are any, into a Certificate,
 * and renders that as an HTML page. make_certificate copies the run's particulars, has
 * certify_test merge each test's steps and as-found measures into rows, and then words the
 * statements from those rows and the standards. Inside the Certificate the log's texts keep their
 * 8-bit form; escaping or conversion to UTF-8 belongs to the output and must happen once.
 * cert_html judges no result: it shows the verdicts, flags and statements already settled.
 */
#include "report/rpt_cert.h"

#include <algorithm>
#include <set>

#include "report/rpt_rows.h"

namespace {

// A value and its unit as the certificate shows them: without the blanks the log pads
// its fields with (" 4.999999990e+07" is how the data log writes a positive number; a
// leading blank would open the narrow cell with an empty line), none for a blank value.
std::string with_unit(const std::string& value, const std::string& unit) {
  // Strips blanks only, not tabs. A string of nothing but blanks has to be caught first, as there
  // is no first character to cut from.
  const auto trimmed = [](const std::string& s) {
    const std::size_t from = s.find_first_not_of(' ');
    if (from == std::string::npos) return std::string();
    return s.substr(from, s.find_last_not_of(' ') - from + 1);
  };
  const std::string v = trimmed(value), u = trimmed(unit);
  // A unit without a value would read like a measurement, so a blank value gives an empty text
  // whatever its unit: "" with "V" is "", while " 1.5" with "V" is "1.5 V".
  if (v.empty()) return "";
  return u.empty() ? v : v + " " + u;
}

// Exactly "P" passes; a blank or unknown mark counts as FAIL, so a damaged field cannot turn into
// a pass.
std::string verdict_of(const std::string& field) {
  return field == "P" ? "PASS" : "FAIL";
}

// Takes the value from field 2, its unit from field 3 and the pass mark from field 0 of the step.
CertReading reading(const AflStepFields& f) {
  return {with_unit(f[2], f[3]), verdict_of(f[0])};
}

// The limits and names of a row, from the as-found record or else the as-left one.
void describe(CertRow& row, const AflStepFields& f) {
  // Each limit is a value followed by its unit: fields 4 and 5 for the low one, 6 and 7 for the
  // high one.
  row.step = f[1];
  row.name = f[8];
  row.low = with_unit(f[4], f[5]);
  row.high = with_unit(f[6], f[7]);
}

// Replaces the separator between date and time, at index 10 of the ISO form, with a blank:
// "2024-03-05T14:07:09" becomes "2024-03-05 14:07:09". A time that cannot be converted is shown
// just as the station wrote it.
std::string when(const std::string& station_time) {
  std::optional<std::string> iso = dlf_iso_time(station_time);
  if (!iso) return station_time;
  (*iso)[10] = ' ';
  return *iso;
}

// Compares the step number and the name, both needed for a match; the values play no part.
bool same_step(const AflStepFields& a, const std::array<std::string, 10>& d) {
  return a[1] == d[1] && a[8] == d[8];
}

// Builds the rows in the order of the data log's steps. A step that matches a measure's as-left
// record gives way to that measure's row, which carries both readings; the other steps become rows
// of their own, and measures matched by no step follow at the end.
CertTest certify_test(const DlfTest& t, const AflRun* afl) {
  CertTest out;
  out.name = t.name;
  out.status = t.has_footer ? t.status : "no test footer";
  // The order matters: passed() wins, then a stopped status, and whatever is left is FAIL. The
  // verdict is taken from the test itself, not from the "no test footer" text put into out.status.
  out.verdict = t.passed() ? "PASS" : status_stopped(t.status) ? "STOPPED" : "FAIL";
  out.started = when(t.start);
  out.ended = when(t.end);
  const std::vector<const AflMeasure*> measures = afl_measures(afl, t);
  // Parallel to `measures`: marks those that already have a row, so that none is shown twice.
  std::vector<bool> shown(measures.size(), false);
  auto measure_row = [&](std::size_t k) {
    const AflMeasure& m = *measures[k];
    CertRow row;
    // The as-found record is preferred for the step, name and limits. With neither record present
    // this would describe the row from m.left, so a measure is expected to have at least one.
    describe(row, m.has_found ? m.found : m.left);
    row.found_recorded = m.has_found;
    if (m.has_found) row.found = reading(m.found);
    row.left_recorded = m.has_left;
    if (m.has_left) row.left = reading(m.left);
    row.adjusted = m.has_left && m.adjusted;
    out.adjusted = out.adjusted || row.adjusted;
    shown[k] = true;
    out.rows.push_back(std::move(row));
  };
  for (const DlfStep& s : t.steps) {
    // A step the test left after its as-found measurement is that measurement's row.
    bool folded = false;
    // Stops at the first unused match. When a test repeats a step with the same number and name,
    // the first occurrence takes the first such measure and the second takes the next one, which
    // keeps the pairs in order.
    for (std::size_t k = 0; k < measures.size() && !folded; ++k) {
      // has_left is checked before the fields of `left` are compared; a measure that was never
      // left cannot stand for a data log step and waits for the last loop.
      if (!shown[k] && measures[k]->has_left && same_step(measures[k]->left, s.f)) {
        measure_row(k);
        folded = true;
      }
    }
    if (folded) continue;
    // A step without a measure has a single reading, which serves as both found and left; the
    // recorded flags keep their default of true and adjusted stays false.
    CertRow row;
    AflStepFields f;
    for (std::size_t i = 0; i < 10; ++i) f[i] = s.f[i];
    describe(row, f);
    row.found = row.left = reading(f);
    out.rows.push_back(std::move(row));
  }
  // What remains are measures that were never left or whose as-left record matched no step.
  // Without this loop they would vanish from the certificate.
  for (std::size_t k = 0; k < measures.size(); ++k)
    if (!shown[k]) measure_row(k);
  return out;
}

// Escapes for element text and for quoted attribute values alike, hence both kinds of quote. The
// loop variable is unsigned so that bytes past ASCII compare and print as 128 to 255 instead of
// negative numbers.
void html_text(std::string& out, std::string_view text) {
  for (unsigned char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        // A Latin-1 byte has the same number as its Unicode character, so a numeric reference is
        // enough: 0xB0, the degree sign, becomes "&#176;".
        if (c >= 0x80) {
          out += "&#" + std::to_string(c) + ";";
        } else {
          // Line breaks and tabs are control characters too and end up as blanks.
          out += (c < 0x20 || c == 0x7f) ? ' ' : static_cast<char>(c);
        }
    }
  }
}

// html_text as an expression, for use inside the concatenations of cert_html.
std::string h(std::string_view text) {
  std::string out;
  html_text(out, text);
  return out;
}

// Packs three bytes into 24 bits and writes them as four 6-bit digits; one or two bytes left over
// are padded with '='. "Man" gives "TWFu", "Ma" gives "TWE=" and "M" gives "TQ=="; empty input
// gives an empty string.
std::string base64(std::string_view bytes) {
  static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // Without the casts a byte such as 0x89 could be sign-extended and spoil the bits of its
    // neighbours.
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    // One byte fills the first digit and two bits of the second. For "M" (77) that is 77 >> 2 =
    // 19, 'T', and (77 & 3) << 4 = 16, 'Q'.
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {k[v >> 18], k[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v =
        static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], '='};
  }
  return out;
}

}  // namespace

Certificate make_certificate(const DlfRun& run, const AflRun* afl, const LabInfo& lab,
                             const std::string& issued) {
  Certificate c;
  const std::optional<std::string> iso = dlf_iso_time(run.sh[9]);
  // Cuts the digits out of fixed positions of the ISO time: "2024-03-05T14:07:09" gives
  // "20240305-140709". If the start time cannot be converted, the run's offset in the log takes
  // its place and still tells apart runs of the same serial.
  std::string stamp = iso ? iso->substr(0, 4) + iso->substr(5, 2) + iso->substr(8, 2) + "-" +
                                iso->substr(11, 2) + iso->substr(14, 2) + iso->substr(17, 2)
                          : "OFFSET" + std::to_string(run.offset);
  // The date of issue is not part of the number, so making the certificate of the same run again
  // gives the same number, and with it the same file names.
  c.number = run.sh[1] + "-" + stamp;
  c.issued = issued;
  c.lab = lab;
  c.station = afl ? afl->station : "not recorded";
  c.software = afl ? afl->software : "not recorded";
  c.model = run.sh[0];
  c.serial = run.sh[1];
  c.sequence = run.sh[2];
  c.sequence_rev = run.sh[3];
  c.spec_type = run.sh[4];
  c.limits_rev = run.sh[5];
  c.technician = run.sh[8];
  c.started = when(run.sh[9]);
  c.ended = when(run.end_time);
  c.status = run.status;
  // Only two outcomes for the whole run: a run that did not pass is FAIL here, even where one of
  // its tests says STOPPED.
  c.verdict = run.passed() ? "PASS" : "FAIL";
  // Kept apart from `standards`, since an empty list alone cannot tell "not recorded" from "none
  // listed".
  c.has_asfound = afl != nullptr;
  if (afl) c.standards = afl->standards;
  std::vector<std::string> adjusted;
  bool not_left = false;
  for (const DlfTest& t : run.tests) {
    // The rows must exist before the statements are worded: this loop gathers the adjusted results
    // and whether a row lacks its as-left reading.
    c.tests.push_back(certify_test(t, afl));
    for (const CertRow& r : c.tests.back().rows) {
      // Named once however many of its results were (each row says ADJUSTED).
      const std::string named = t.name + " (" + r.name + ")";
      // The test's name is part of the key, so equal step names in two tests are both listed. The
      // linear search keeps them in the order of the certificate.
      if (r.adjusted && std::find(adjusted.begin(), adjusted.end(), named) == adjusted.end())
        adjusted.push_back(named);
      not_left = not_left || !r.left_recorded;
    }
  }
  // The missing records are tested first: `adjusted` would be empty then as well, and the next
  // branch would claim that no result was adjusted.
  if (!afl) {
    c.statements.push_back(
        "No as-found record was kept for this run: every result is the one the data log holds, "
        "shown as found and as left alike (as found = as left). Whether a result was adjusted "
        "is not recorded, nor are the standards used.");
  } else if (adjusted.empty()) {
    c.statements.push_back("No result was adjusted: as found = as left for every result.");
  } else {
    std::string s = "Adjusted results (as found: before the first adjustment; as left: after it): ";
    for (std::size_t i = 0; i < adjusted.size(); ++i) s += (i ? ", " : "") + adjusted[i];
    c.statements.push_back(s + ". Every other result was not adjusted (as found = as left).");
  }
  // Only these two states call for a sentence of their own; a standard in another state appears
  // just in the table. Without as-found records the list is empty and nothing is added.
  for (const AflStandard& s : c.standards) {
    if (s.state == "DUE-WARNED")
      c.statements.push_back("The " + s.kind + " " + s.make + " " + s.model + " serial " +
                             s.serial + " was used past its calibration due date (" + s.due + ").");
    else if (s.state == "IDENTITY-MISMATCH")
      c.statements.push_back("The " + s.kind + " " + s.make + " " + s.model + " serial " +
                             s.serial + " did not identify itself as that instrument (" +
                             (s.identity.empty() ? std::string("no answer") : s.identity) + ").");
  }
  // Explains the "not left" cells, once for the certificate and only when there is such a row.
  if (not_left)
    c.statements.push_back(
        "A result \"not left\" was measured as found, but its test ended before it was left.");
  // From here on the statements are the same for every certificate and close the list, which the
  // HTML and PDF forms print in this order.
  c.statements.push_back(
      "Measurement uncertainties and environmental conditions are not recorded by the station "
      "and are not stated here.");
  c.statements.push_back("The results relate only to the item calibrated.");
  c.statements.push_back(
      "This certificate shall not be reproduced except in full without the written approval "
      "of the laboratory.");
  return c;
}

std::string cert_file_name(const Certificate& cert) {
  std::string out;
  for (char c : cert.number) {
    // Plain ASCII ranges, so the locale has no say in what counts as a letter. A '/' in a serial
    // number becomes '_' and cannot point to another folder: "SN/12" gives "SN_12".
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    out += ok ? c : '_';
  }
  if (out.empty() || out[0] == '.') out.insert(out.begin(), '_');
  return out;
}

Paper paper_for_locale(std::string_view locale) {
  const std::size_t us = locale.find('_');
  // Names without a territory, such as "C" or "POSIX", end here.
  if (us == std::string_view::npos) return Paper::kA4;
  std::string_view territory = locale.substr(us + 1);
  // Drops the encoding and the modifier: "en_US.UTF-8" leaves "US.UTF-8" and then "US";
  // "de_DE@euro" leaves "DE". With neither present, npos keeps the whole rest.
  territory = territory.substr(0, territory.find_first_of(".@"));
  static const std::set<std::string_view> kLetter = {"US", "CA", "MX", "CL", "CO", "VE",
                                                     "PH", "PR", "CR", "GT", "SV", "NI"};
  return kLetter.count(territory) ? Paper::kLetter : Paper::kA4;
}

std::string cert_utf8(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      out += ' ';
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Splits the byte into its top two and lower six bits: 0xB0 becomes 0xC2 0xB0, 0xE9 becomes
      // 0xC3 0xA9. Two bytes suffice for values up to 0xFF. Text must pass through here once only,
      // as a second pass would encode these bytes again.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Appends the page from top to bottom to one string. Verdicts and states double as CSS class
// names, so a new or renamed one that should stand out in bold needs its selector in the style
// block as well.
std::string cert_html(const Certificate& c, Paper paper) {
  std::string o;
  o += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Calibration "
       "certificate " +
       h(c.number) + "</title>\n<style>\n";
  // The @page block stays open here: the two margin boxes with the page number and certificate
  // number go inside it, and the brace after the second one closes it.
  o += paper == Paper::kA4 ? "@page { size: A4; margin: 18mm 15mm;"
                           : "@page { size: letter; margin: 0.7in 0.6in;";
  o +=
      " @bottom-right { content: \"Page \" counter(page) \" of \" counter(pages); font: 8pt "
      "sans-serif; }"
      " @bottom-left { content: \"Certificate " +
      h(c.number) +
      "\"; font: 8pt sans-serif; } }\n"
      "body { font: 10pt/1.35 \"DejaVu Sans\", sans-serif; color: #000; max-width: 60em; margin: "
      "1em auto; }\n"
      "header { display: flex; justify-content: space-between; align-items: flex-start;"
      " border-bottom: 2px solid #000; padding-bottom: .5em; }\n"
      "header img { max-height: 4.5em; max-width: 14em; }\n"
      "h1 { font-size: 16pt; margin: .6em 0 .2em; } h2 { font-size: 11pt; margin: 1.2em 0 .3em; }\n"
      "h3 { font-size: 10pt; margin: .9em 0 .2em; }\n"
      "table { border-collapse: collapse; width: 100%; font-size: 8.5pt; }\n"
      "th, td { border: 1px solid #999; padding: 2px 4px; text-align: left; vertical-align: top; "
      "}\n"
      "th { background: #e8e8e8; } td.n { text-align: right; white-space: nowrap; }\n"
      "table.id th { width: 22%; } .FAIL, .STOPPED, .DUE-WARNED, .IDENTITY-MISMATCH { font-weight: "
      "bold; }\n"
      "tr { break-inside: avoid; } h2, h3, p.when { break-after: avoid; } table.results { "
      "break-inside: avoid; }\n"
      ".sign { margin-top: 2.5em; display: flex; gap: 3em; }\n"
      ".sign div { flex: 1; border-top: 1px solid #000; padding-top: .2em; }\n"
      "</style></head>\n<body>\n<header><div class=\"lab\"><strong>" +
      h(c.lab.name) + "</strong>";
  for (const std::string& line : c.lab.address) o += "<br>" + h(line);
  o += "</div>";
  // The logo travels inside the page as a data URI, so the HTML file can be moved without a second
  // file.
  if (!c.lab.logo_png.empty())
    o += "<img alt=\"" + h(c.lab.name) + "\" src=\"data:image/png;base64," +
         base64(c.lab.logo_png) + "\">";
  o += "</header>\n<h1>Calibration Certificate</h1>\n<p>Certificate number <strong id=\"number\">" +
       h(c.number) + "</strong> &middot; issued " + h(c.issued) + "</p>\n";
  // Escapes the value but not the label, which therefore has to be valid HTML already.
  auto row = [&](const char* label, const std::string& value) {
    o += "<tr><th>" + std::string(label) + "</th><td>" + h(value) + "</td></tr>\n";
  };
  o += "<h2>Item and calibration</h2>\n<table class=\"id\">\n";
  row("Model", c.model);
  row("Serial number", c.serial);
  row("Calibrated", c.started + (c.ended.empty() ? "" : " to " + c.ended));
  row("Technician", c.technician);
  row("Station", c.station);
  row("Station software", c.software);
  row("Procedure", c.sequence + " revision " + c.sequence_rev + " (" + c.spec_type +
                       "), limits revision " + c.limits_rev);
  // Written out instead of through row(), because this cell carries the verdict as its class.
  o += "<tr><th>Result</th><td class=\"" + h(c.verdict) + "\">" + h(c.verdict) + " (" +
       h(c.status) + ")</td></tr>\n";
  o += "</table>\n<h2>Reference standards used</h2>\n";
  // Tells two empty lists apart: records that were never kept, and records that name no standard.
  if (!c.has_asfound) {
    o += "<p>The standards used were not recorded for this run.</p>\n";
  } else if (c.standards.empty()) {
    o += "<p>No reference standard was listed for this run.</p>\n";
  } else {
    o += "<table "
         "class=\"standards\"><thead><tr><th>Kind</th><th>Make</th><th>Model</th><th>Serial</th>"
         "<th>Calibration due</th><th>Identity</th><th>State</th></tr></thead>\n";
    for (const AflStandard& s : c.standards)
      o += "<tr><td>" + h(s.kind) + "</td><td>" + h(s.make) + "</td><td>" + h(s.model) +
           "</td><td>" + h(s.serial) + "</td><td>" + h(s.due) + "</td><td>" +
           h(s.identity.empty() ? "not read" : s.identity) + "</td><td class=\"" + h(s.state) +
           "\">" + h(s.state) + "</td></tr>\n";
    o += "</table>\n";
  }
  o += "<h2>Results</h2>\n";
  for (const std::string& s : c.statements) o += "<p>" + h(s) + "</p>\n";
  for (const CertTest& t : c.tests) {
    o += "<h3>" + h(t.name) + " &mdash; <span class=\"" + h(t.verdict) + "\">" + h(t.verdict) +
         "</span></h3>\n";
    o += "<p class=\"when\">" + h(t.started) + (t.ended.empty() ? "" : " to " + h(t.ended)) +
         "; exit status " + h(t.status) + "</p>\n";
    // A test without rows gets a sentence in place of a table with nothing but headings.
    if (t.rows.empty()) {
      o += "<p>No measurement recorded.</p>\n";
      continue;
    }
    o += "<table class=\"results\"><thead><tr><th>Step</th><th>Description</th><th>Low limit</th>"
         "<th>High limit</th><th>As found</th><th></th><th>As "
         "left</th><th></th><th>Adjusted</th></tr></thead>\n";
    for (const CertRow& r : t.rows) {
      o += "<tr><td class=\"n\">" + h(r.step) + "</td><td>" + h(r.name) + "</td><td class=\"n\">" +
           h(r.low) + "</td><td class=\"n\">" + h(r.high) + "</td>";
      // Value and verdict are two columns, so the cell that replaces them spans both and the row
      // keeps to the nine columns of the heading. The verdict goes in unescaped, since verdict_of
      // yields only "PASS" or "FAIL".
      if (r.found_recorded)
        o += "<td class=\"n\">" + h(r.found.value) + "</td><td class=\"" + r.found.verdict + "\">" +
             r.found.verdict + "</td>";
      else
        o += "<td colspan=\"2\">not recorded</td>";
      if (r.left_recorded)
        o += "<td class=\"n\">" + h(r.left.value) + "</td><td class=\"" + r.left.verdict + "\">" +
             r.left.verdict + "</td>";
      else
        o += "<td colspan=\"2\">not left</td>";
      // "no" is claimed only when as-found records exist to support it; otherwise the cell says
      // that nothing was recorded.
      o += std::string("<td>") +
           (r.adjusted      ? "ADJUSTED"
            : c.has_asfound ? "no"
                            : "not recorded") +
           "</td></tr>\n";
    }
    o += "</table>\n";
  }
  o += "<div class=\"sign\"><div>Calibrated by: " + h(c.technician) +
       "</div><div>Approved by (name, signature, date)</div></div>\n</body></html>\n";
  return o;
}
