// A whole unit's runs certified by velkrpt from the files the station wrote (the data log
// and the as-found log beside it), read back: the PDF through pdftotext, the HTML by its
// table cells. What each certificate must hold is taken from the as-found log and the
// data log's SH lines (asfound::read), never written out here.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e_wholeunit/asfound_check.h"
#include "harness/pg_server.h"
#include "report/run_velkrpt.h"

namespace certificate {

namespace fs = std::filesystem;

// The run's particulars from its SH line: model, serial, technician.
struct Header {
  std::string model, serial, technician;
};

// The SH lines of the data log, in order.
inline std::vector<Header> headers_of(const fs::path& dlf) {
  std::vector<Header> out;
  std::istringstream lines(asfound::text_of(dlf));
  for (std::string l; std::getline(lines, l);)
    if (l.rfind("SH;", 0) == 0) {
      const std::vector<std::string> f = asfound::split(l, ';');
      out.push_back({f.size() > 1 ? f[1] : "", f.size() > 2 ? f[2] : "", f.size() > 9 ? f[9] : ""});
    }
  return out;
}

// A measurement as the certificate shows it: the value and its unit ("-0.004000 V")
// without the log's padding blanks, none for a blank value; a limit the same way.
inline std::string with_unit(const std::string& value, const std::string& unit) {
  const auto trimmed = [](const std::string& s) {
    const size_t from = s.find_first_not_of(' ');
    return from == std::string::npos ? std::string()
                                     : s.substr(from, s.find_last_not_of(' ') - from + 1);
  };
  if (trimmed(value).empty()) return "";
  return trimmed(unit).empty() ? trimmed(value) : trimmed(value) + " " + trimmed(unit);
}
inline std::string verdict(const std::string& body) {
  return asfound::field(body, 0) == "P" ? "PASS" : "FAIL";
}

// One quantity of a test as its row must show it: the AF's step, name and limits, its
// value and verdict as found, the AL's as left, and whether it was adjusted.
struct Row {
  std::string step, name, low, high, found, found_verdict, left, left_verdict, adjusted;
};
inline std::vector<Row> rows_of(const asfound::TestRecords& t) {
  std::vector<Row> out;
  for (size_t i = 0; i < t.found.size() && i < t.left.size(); ++i) {
    const std::string& f = t.found[i];
    const std::string& l = t.left[i];
    using asfound::field;
    out.push_back({field(f, 1), field(f, 8), with_unit(field(f, 4), field(f, 5)),
                   with_unit(field(f, 6), field(f, 7)), with_unit(field(f, 2), field(f, 3)),
                   verdict(f), with_unit(field(l, 2), field(l, 3)), verdict(l),
                   t.left_flags[i] == "A" ? "ADJUSTED" : "no"});
  }
  return out;
}

inline std::string quoted(const std::string& s) {
  return std::regex_replace(s, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The part of the text from the heading of each test (its name and verdict at the start
// of a line, in the run's order) to the next test's.
inline std::map<std::string, std::string> sections(const std::string& text,
                                                   const std::vector<asfound::TestRecords>& tests,
                                                   const std::string& before,
                                                   const std::string& after) {
  std::map<std::string, std::string> out;
  std::vector<size_t> at;
  size_t from = 0;
  for (const asfound::TestRecords& t : tests) {
    std::smatch m;
    const std::regex heading(before + quoted(t.name) + after);
    const std::string rest = text.substr(from);
    if (!std::regex_search(rest, m, heading)) {
      ADD_FAILURE() << "no heading of " << t.name;
      at.push_back(std::string::npos);
      continue;
    }
    from += static_cast<size_t>(m.position(0)) + 1;
    at.push_back(from - 1);
  }
  for (size_t i = 0; i < tests.size(); ++i) {
    if (at[i] == std::string::npos) continue;
    size_t end = text.size();
    for (size_t j = i + 1; j < tests.size(); ++j)
      if (at[j] != std::string::npos) {
        end = at[j];
        break;
      }
    out[tests[i].name] = text.substr(at[i], end - at[i]);
  }
  return out;
}

// pdftotext -layout puts a row on one line, its cells in order, a wrapped description's
// later words on lines of their own; the step number begins it.
inline bool pdf_has_row(const std::string& section, const Row& r) {
  std::string pattern = "(^|\n) *" + quoted(r.step) + " (.* )?";
  for (const std::string* cell :
       {&r.low, &r.high, &r.found, &r.found_verdict, &r.left, &r.left_verdict, &r.adjusted})
    if (!cell->empty()) pattern += " *" + quoted(*cell) + " ";
  pattern += "*(\n|$)";
  return std::regex_search(section, std::regex(pattern));
}

// The text cells of every row of the HTML's tables, entities back to their characters.
inline std::vector<std::vector<std::string>> html_rows(const std::string& html) {
  std::vector<std::vector<std::string>> out;
  static const std::regex kRow("<tr>([\\s\\S]*?)</tr>");
  static const std::regex kCell("<t[dh][^>]*>([\\s\\S]*?)</t[dh]>");
  for (std::sregex_iterator r(html.begin(), html.end(), kRow), end; r != end; ++r) {
    const std::string row = (*r)[1];
    std::vector<std::string> cells;
    for (std::sregex_iterator c(row.begin(), row.end(), kCell); c != end; ++c) {
      std::string text = std::regex_replace(std::string((*c)[1]), std::regex("<[^>]*>"), "");
      for (const auto& [entity, ch] : std::vector<std::pair<std::string, std::string>>{
               {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}})
        text = std::regex_replace(text, std::regex(entity), ch);
      cells.push_back(text);
    }
    out.push_back(cells);
  }
  return out;
}

// The files velkrpt named: "certificate NUMBER: PDF HTML", one line per run.
struct Files {
  std::string number;
  fs::path pdf, html;
};
inline std::vector<Files> files_of(const std::string& out) {
  std::vector<Files> files;
  static const std::regex kLine("certificate ([^:]+): (\\S+\\.pdf) (\\S+\\.html)");
  std::istringstream lines(out);
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (std::regex_match(l, m, kLine)) {
      files.push_back({m[1], std::string(m[2]), std::string(m[3])});
    } else {
      ADD_FAILURE() << "not a certificate's line: " << l;
    }
  }
  return files;
}

inline std::string flat(const std::string& text) {
  return std::regex_replace(text, std::regex("\\s+"), " ");
}

// The adjusted statement's paragraph of a certificate's flattened text.
inline std::string adjusted_statement(const std::string& flat_text) {
  const size_t from = flat_text.find("Adjusted results (as found: before the first adjustment;");
  if (from == std::string::npos) return "";
  const size_t to = flat_text.find("Every other result was not adjusted", from);
  return flat_text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Checks the certificate of one run, as its PDF's text and its HTML, against what the run
// wrote: every adjusting test's found and left quantities in that test's rows, the
// adjusted statement naming exactly the tests adjusted, the standards with their due
// dates and states, the unit and the technician.
inline void expect_certifies(const std::string& pdf_text, const std::string& html,
                             const asfound::Run& run, const std::vector<std::string>& standards,
                             const Header& h) {
  const std::string text = flat(pdf_text);
  // The HTML's text, its tags as blanks (the statements are compared in both).
  const std::string html_text = flat(std::regex_replace(
      std::regex_replace(html, std::regex("<[^>]*>"), " "), std::regex("&gt;"), ">"));
  for (const std::string& want :
       {"Model " + h.model, "Serial number " + h.serial, "Technician " + h.technician,
        "Calibrated by: " + h.technician, "Certificate number " + h.serial + "-"}) {
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << pdf_text;
    EXPECT_NE(html_text.find(want), std::string::npos) << "HTML: " << want;
  }

  // The standards: a row each (its first words on one line, the cells wrap), and the
  // past-due one said so.
  for (const std::string& s : standards) {
    const std::vector<std::string> f = asfound::split(s, ';');
    ASSERT_EQ(f.size(), 7u) << s;
    std::string pattern = "(^|\n)";
    for (size_t i = 0; i < f.size(); ++i) {
      const std::string cell = i == 5 && f[i].empty() ? "not read" : f[i];
      pattern += (i ? " +(.* +)?" : "") + quoted(cell.substr(0, cell.find(' ')));
    }
    EXPECT_TRUE(std::regex_search(pdf_text, std::regex(pattern))) << s << "\n" << pdf_text;
    if (f[6] == "DUE-WARNED") {
      const std::string said = "The " + f[0] + " " + f[1] + " " + f[2] + " serial " + f[3] +
                               " was used past its calibration due date (" + f[4] + ").";
      EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << pdf_text;
      EXPECT_NE(html_text.find(said), std::string::npos) << "HTML: " << said;
    }
  }
  const std::vector<std::vector<std::string>> cells = html_rows(html);
  for (const std::string& s : standards) {
    std::vector<std::string> f = asfound::split(s, ';');
    if (f.size() == 7 && f[5].empty()) f[5] = "not read";
    EXPECT_NE(std::find(cells.begin(), cells.end(), f), cells.end()) << "HTML: " << s;
  }

  // Every adjusting test's quantities in its own rows.
  const std::map<std::string, std::string> pdf_sections =
      sections(pdf_text, run.tests, "(^|\n)", " (PASS|FAIL|STOPPED)\n");
  const std::map<std::string, std::string> html_sections =
      sections(html, run.tests, "<h3>", " &mdash; ");
  const std::string statement = adjusted_statement(text);
  // The PDF's lines may break after a hyphen ("M-" ">D"): compared without blanks.
  const auto unblanked = [](const std::string& t) {
    return std::regex_replace(t, std::regex(" "), "");
  };
  EXPECT_EQ(unblanked(adjusted_statement(html_text)), unblanked(statement));
  bool any_adjusted = false;
  for (const asfound::TestRecords& t : run.tests) {
    SCOPED_TRACE(t.name);
    const bool adjusted =
        std::find(t.left_flags.begin(), t.left_flags.end(), "A") != t.left_flags.end();
    any_adjusted = any_adjusted || adjusted;
    EXPECT_EQ(std::regex_search(statement, std::regex("[:,] " + quoted(t.name) + " \\(")), adjusted)
        << statement;
    if (t.found.empty()) continue;
    const auto p = pdf_sections.find(t.name);
    const auto w = html_sections.find(t.name);
    ASSERT_NE(p, pdf_sections.end());
    ASSERT_NE(w, html_sections.end());
    const std::vector<std::vector<std::string>> test_cells = html_rows(w->second);
    for (const Row& r : rows_of(t)) {
      SCOPED_TRACE(r.step + " " + r.name);
      EXPECT_TRUE(pdf_has_row(p->second, r)) << p->second;
      const std::vector<std::string> want = {r.step, r.name,         r.low,
                                             r.high, r.found,        r.found_verdict,
                                             r.left, r.left_verdict, r.adjusted};
      EXPECT_NE(std::find(test_cells.begin(), test_cells.end(), want), test_cells.end())
          << w->second;
    }
  }
  if (any_adjusted) {
    EXPECT_FALSE(statement.empty()) << pdf_text;
  } else {
    for (const std::string* t : {&text, &html_text})
      EXPECT_NE(t->find("No result was adjusted: as found = as left for every result."),
                std::string::npos)
          << *t;
  }
}

}  // namespace certificate
