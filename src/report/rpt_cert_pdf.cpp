/*
 * Lays the certificate out on pages and draws them into a PDF with cairo and pango. blocks_of
 * turns the content into a flat list of paragraphs and table rows; cert_pdf measures every block,
 * assigns the blocks to pages, and draws only then, because each foot names the total number of
 * pages. measure and draw both get their text from layout(), and have to give it the same width,
 * or the drawn text would not fit the measured height.
 */
#include "report/rpt_cert_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr double kMargin = 42;             // points, left and right
constexpr double kTop = 62, kBottom = 48;  // room for the running header and the foot
constexpr const char* kFont = "DejaVu Sans";

// The text is still in the log's 8-bit form; layout() converts it.
struct Cell {
  std::string text;
  double width = 1;  // a fraction of the text width
  bool bold = false;
};

// One thing laid out on a page: a paragraph (one cell) or a table row.
struct Block {
  std::vector<Cell> cells;
  double size = 9;           // font size, points
  double before = 0;         // space above it
  bool row = false;          // a table row: cells framed
  bool heading_row = false;  // a table's heading row, repeated where the table goes on
  bool keep_with_next = false;
  bool sign = false;  // a line to sign on above each cell
  int table = -1;     // the table a row belongs to
  double height = 0;  // measured
};

// A block's place on a page. The position is kept here and not in Block because a heading row can
// be placed on several pages.
struct Placed {
  std::size_t block;
  double y;
};

// Builds the text of one cell, wrapped to `width` points. The deleter releases the pango object,
// so callers can use it as a temporary.
std::unique_ptr<PangoLayout, decltype(&g_object_unref)> layout(cairo_t* cr, const Cell& cell,
                                                               double size, double width) {
  std::unique_ptr<PangoLayout, decltype(&g_object_unref)> l(pango_cairo_create_layout(cr),
                                                            g_object_unref);
  PangoFontDescription* fd = pango_font_description_from_string(kFont);
  // In points of the page (pango's own sizes assume a 96 dpi screen).
  pango_font_description_set_absolute_size(fd, size * PANGO_SCALE);
  if (cell.bold) pango_font_description_set_weight(fd, PANGO_WEIGHT_BOLD);
  pango_layout_set_font_description(l.get(), fd);
  // The layout keeps its own copy of the description.
  pango_font_description_free(fd);
  pango_layout_set_width(l.get(), static_cast<int>(width * PANGO_SCALE));
  // Breaks between words where possible and inside a word where it must, so a long identity
  // without blanks still stays in its narrow cell.
  pango_layout_set_wrap(l.get(), PANGO_WRAP_WORD_CHAR);
  const std::string text = cert_utf8(cell.text);
  pango_layout_set_text(l.get(), text.c_str(), static_cast<int>(text.size()));
  return l;
}

// Space between a table cell's frame and its text, in points, on all four sides.
constexpr double kPad = 2.5;

// The height of a block is that of its tallest cell, plus the padding for a table row. On A4 the
// text width is 511.276 points, so a cell of width .14 has 71.58 and its text wraps at 66.58.
double measure(cairo_t* cr, const Block& b, double text_width) {
  double h = 0;
  for (const Cell& c : b.cells) {
    const double inner = c.width * text_width - (b.row ? 2 * kPad : 0);
    int w = 0, ht = 0;
    pango_layout_get_size(layout(cr, c, b.size, inner).get(), &w, &ht);
    h = std::max(h, static_cast<double>(ht) / PANGO_SCALE);
  }
  return h + (b.row ? 2 * kPad : 0);
}

// Draws the cells from left to right with their top at y. A table row needs its measured height by
// now, as its frame is drawn from it.
void draw(cairo_t* cr, const Block& b, double y, double text_width) {
  double x = kMargin;
  for (const Cell& c : b.cells) {
    const double w = c.width * text_width;
    if (b.sign) {
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_set_line_width(cr, 0.6);
      cairo_move_to(cr, x, y - 2);
      // Ends 24 points short of the cell, which leaves a gap between two lines to sign on.
      cairo_line_to(cr, x + w - 24, y - 2);
      cairo_stroke(cr);
    }
    if (b.row) {
      // The fill comes before the frame and the text, which it would otherwise cover.
      if (b.heading_row) {
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        cairo_rectangle(cr, x, y, w, b.height);
        cairo_fill(cr);
      }
      cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
      cairo_set_line_width(cr, 0.5);
      cairo_rectangle(cr, x, y, w, b.height);
      cairo_stroke(cr);
    }
    // Back to black, as the frame leaves its grey behind.
    cairo_set_source_rgb(cr, 0, 0, 0);
    const double inset = b.row ? kPad : 0;
    cairo_move_to(cr, x + inset, y + inset);
    pango_cairo_show_layout(cr, layout(cr, c, b.size, w - 2 * inset).get());
    x += w;
  }
}

// A reading position in PNG bytes owned by someone else; they must outlive the decoding.
struct PngBytes {
  std::string_view data;
  std::size_t at = 0;
};

// The read callback cairo decodes from: it must deliver exactly `length` bytes or fail. `at` never
// passes the end, so the subtraction cannot wrap.
cairo_status_t read_png(void* closure, unsigned char* out, unsigned int length) {
  auto* p = static_cast<PngBytes*>(closure);
  if (p->data.size() - p->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, p->data.data() + p->at, length);
  p->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// The certificate's content as blocks, in reading order.
std::vector<Block> blocks_of(const Certificate& c) {
  std::vector<Block> out;
  // The pointer returned is good only until the next block is added, since the vector may move its
  // contents; use it at once, as the calls below do.
  auto para = [&](std::string text, double size = 10, bool bold = false, double before = 3) {
    Block b;
    b.cells.push_back({std::move(text), 1, bold});
    b.size = size;
    b.before = before;
    out.push_back(std::move(b));
    return &out.back();
  };
  int tables = 0;
  // A row belongs to the table counted last, so `tables` has to go up before a table's first row.
  // A heading is kept with the row after it and cannot end a page alone.
  auto row = [&](std::vector<Cell> cells, bool heading, double size = 8) {
    Block b;
    b.cells = std::move(cells);
    b.row = true;
    b.heading_row = heading;
    b.keep_with_next = heading;
    b.size = size;
    b.table = tables;
    out.push_back(std::move(b));
  };
  // The lab's lines leave the right of the page to the logo.
  para(c.lab.name, 14, true, 0)->cells[0].width = .65;
  for (const std::string& line : c.lab.address) para(line, 10, false, 0)->cells[0].width = .65;
  para("Calibration Certificate", 21, true, 16);
  para("Certificate number " + c.number + "    Issued " + c.issued, 11, false, 3);
  para("Item and calibration", 13, true, 14)->keep_with_next = true;
  ++tables;
  const std::pair<const char*, std::string> id[] = {
      {"Model", c.model},
      {"Serial number", c.serial},
      {"Calibrated", c.started + (c.ended.empty() ? "" : " to " + c.ended)},
      {"Technician", c.technician},
      {"Station", c.station},
      {"Station software", c.software},
      {"Procedure", c.sequence + " revision " + c.sequence_rev + " (" + c.spec_type +
                        "), limits revision " + c.limits_rev},
      {"Result", c.verdict + " (" + c.status + ")"},
  };
  for (const auto& [label, value] : id) row({{label, 0.25, true}, {value, 0.75, false}}, false, 10);
  para("Reference standards used", 13, true, 14)->keep_with_next = true;
  if (!c.has_asfound) {
    para("The standards used were not recorded for this run.");
  } else if (c.standards.empty()) {
    para("No reference standard was listed for this run.");
  } else {
    ++tables;
    row({{"Kind", .17, true},
         {"Make", .11, true},
         {"Model", .11, true},
         {"Serial", .09, true},
         {"Calibration due", .12, true},
         {"Identity", .22, true},
         {"State", .18, true}},
        true, 8.5);
    // Every state but "OK" is set in bold.
    for (const AflStandard& s : c.standards)
      row({{s.kind, .17},
           {s.make, .11},
           {s.model, .11},
           {s.serial, .09},
           {s.due, .12},
           {s.identity.empty() ? "not read" : s.identity, .22},
           {s.state, .18, s.state != "OK"}},
          false, 8.5);
  }
  para("Results", 13, true, 14)->keep_with_next = true;
  for (const std::string& s : c.statements) para(s, 9.5, false, 3);
  for (const CertTest& t : c.tests) {
    para(t.name + "  " + t.verdict, 11.5, true, 12)->keep_with_next = true;
    para(t.started + (t.ended.empty() ? "" : " to " + t.ended) + "; exit status " + t.status, 9,
         false, 1)
        ->keep_with_next = true;
    if (t.rows.empty()) {
      para("No measurement recorded.", 9.5);
      continue;
    }
    ++tables;
    // The nine widths add up to 1; a change to one has to be made up in another, and repeated in
    // the data rows below.
    row({{"#", .04, true},
         {"Description", .17, true},
         {"Low limit", .14, true},
         {"High limit", .14, true},
         {"As found", .14, true},
         {"", .055, true},
         {"As left", .14, true},
         {"", .055, true},
         {"Adjusted", .12, true}},
        true, 8);
    // An unrecorded reading has an empty verdict, so its cell stays blank and is not bold.
    for (const CertRow& r : t.rows) {
      const std::string adjusted = r.adjusted ? "ADJUSTED" : c.has_asfound ? "no" : "not recorded";
      row({{r.step, .04},
           {r.name, .17},
           {r.low, .14},
           {r.high, .14},
           {r.found_recorded ? r.found.value : "not recorded", .14},
           {r.found_recorded ? r.found.verdict : "", .055, r.found.verdict == "FAIL"},
           {r.left_recorded ? r.left.value : "not left", .14},
           {r.left_recorded ? r.left.verdict : "", .055, r.left.verdict == "FAIL"},
           {adjusted, .12, r.adjusted}},
          false, 8);
    }
  }
  Block sign;
  sign.cells = {{"Calibrated by: " + c.technician, .5},
                {"Approved by (name, signature, date)", .5}};
  // Leaves room above the line for the signatures.
  sign.before = 48;
  sign.sign = true;
  out.push_back(std::move(sign));
  return out;
}

}  // namespace

int16_t cert_pdf(const Certificate& c, Paper paper, const std::string& path, std::string* error) {
  // Page sizes in points, 1/72 inch: A4 is 210 by 297 mm, Letter 8.5 by 11 inches, which is 612 by
  // 792.
  const double width = paper == Paper::kA4 ? 595.276 : 612;
  const double height = paper == Paper::kA4 ? 841.890 : 792;
  const double text_width = width - 2 * kMargin;
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), width, height);
  // On failure cairo returns a surface in an error state, not a null pointer, and it has to be
  // released like a good one.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    *error = path + ": " + cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    return -1;
  }
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE,
                                 cert_utf8("Calibration certificate " + c.number).c_str());
  cairo_t* cr = cairo_create(surface);

  std::vector<Block> blocks = blocks_of(c);
  for (Block& b : blocks) b.height = measure(cr, b, text_width);
  // The pages: a block that does not fit goes to the next page, with the blocks it is kept
  // with; a table row that goes on a new page gets its table's heading row first.
  std::vector<std::vector<Placed>> pages(1);
  const double bottom = height - kBottom;
  double y = kTop;
  // For each data row the index of its table's heading, SIZE_MAX where there is none. Comparing
  // the table numbers keeps a row from borrowing the heading of an earlier table, and a heading
  // row gets no entry, so it is not printed twice.
  std::vector<std::size_t> heading_of(blocks.size(), SIZE_MAX);
  std::size_t heading = SIZE_MAX;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].heading_row) heading = i;
    if (blocks[i].row && heading != SIZE_MAX && blocks[heading].table == blocks[i].table &&
        !blocks[i].heading_row)
      heading_of[i] = heading;
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    double need = blocks[i].before + blocks[i].height;
    // Adds the whole chain of blocks kept together. For a test that is its title, the line with
    // its times, the heading row and the first data row: all four must fit, or the title moves to
    // the next page with them.
    for (std::size_t k = i; blocks[k].keep_with_next && k + 1 < blocks.size(); ++k)
      need += blocks[k + 1].before + blocks[k + 1].height;
    // At the top of a page the block is placed even if it does not fit, since another page would
    // offer no more room and leave this one empty.
    if (y + need > bottom && y > kTop) {
      pages.emplace_back();
      y = kTop;
      // The heading is placed again by its index, and the row goes directly below it.
      if (heading_of[i] != SIZE_MAX) {
        pages.back().push_back({heading_of[i], y});
        y += blocks[heading_of[i]].height;
      }
    } else if (!pages.back().empty()) {
      // The space above a block is dropped where it opens a page.
      y += blocks[i].before;
    }
    pages.back().push_back({i, y});
    y += blocks[i].height;
  }

  const int total = static_cast<int>(pages.size());
  for (int p = 0; p < total; ++p) {
    // The running header: the lab, the certificate's number; the page's number at the foot.
    Block head;
    head.cells = {{c.lab.name, .4, true}, {"Calibration Certificate " + c.number, .6}};
    head.size = 9;
    head.height = measure(cr, head, text_width);
    // The first page starts with the lab and the title itself, so the running header begins on the
    // second.
    if (p > 0) draw(cr, head, 24, text_width);
    Block foot;
    foot.cells = {{"Certificate " + c.number, .75},
                  {"Page " + std::to_string(p + 1) + " of " + std::to_string(total), .25}};
    foot.size = 9;
    foot.height = measure(cr, foot, text_width);
    draw(cr, foot, height - kBottom + 18, text_width);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.8);
    cairo_move_to(cr, kMargin, kTop - 8);
    cairo_line_to(cr, width - kMargin, kTop - 8);
    cairo_stroke(cr);
    if (p == 0 && !c.lab.logo_png.empty()) {
      PngBytes png{c.lab.logo_png};
      cairo_surface_t* logo = cairo_image_surface_create_from_png_stream(read_png, &png);
      if (cairo_surface_status(logo) == CAIRO_STATUS_SUCCESS) {
        const double lw = cairo_image_surface_get_width(logo),
                     lh = cairo_image_surface_get_height(logo);
        // Fits the logo into 150 by 44 points without distorting it: 600 by 200 pixels gives
        // min(0.25, 0.22) = 0.22, so 132 by 44. Even at the full 150 points it starts right of the
        // lab's lines, which take 65% of the text width.
        const double scale = std::min(150 / lw, 44 / lh);
        // Save and restore confine the shift and the scale to the logo.
        cairo_save(cr);
        cairo_translate(cr, width - kMargin - lw * scale, kTop);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, logo, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
      }
      // Also needed when decoding failed; the certificate is then made without the logo.
      cairo_surface_destroy(logo);
    }
    for (const Placed& pl : pages[static_cast<std::size_t>(p)])
      draw(cr, blocks[pl.block], pl.y, text_width);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing writes out the rest of the file, so the status is read after it and before the
  // surface is released; an error in writing would be missed otherwise.
  cairo_surface_finish(surface);
  const cairo_status_t st = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (st != CAIRO_STATUS_SUCCESS) {
    *error = path + ": " + cairo_status_to_string(st);
    return -1;
  }
  return 0;
}
