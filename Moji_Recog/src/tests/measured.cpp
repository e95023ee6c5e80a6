/*
 * Builds mark-sheet and NW-7 bar-code field pages for the field driver, and predicts what the mark
 * reader should decide for each drawn cell and column. A mark page is drawn with geometry from the
 * library's own layout table and wrapped in a one-record page. Each cell bitmap is then scored
 * against the library's dpi-scaled thresholds, and expected_column turns those cell classes into
 * the CCB value for each mark code. The bar side patches a page's record to kind 0x08 and builds a
 * dictionary table from testkit's NW-7 patterns.
 */
#include "Moji_Recog/src/tests/measured.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/dicwrite.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/omr/omr.h"

namespace gctest {
namespace {

// Works on a copy because init_paratbl scales the table in place for the given x and y resolution.
// It then takes the 16-bit little-endian word at byte 18 of each of the 18 rows. expected_cell
// uses p[9] to widen the cell, p[10] for the band, and p[12] to p[15] for counts and limits.
std::array<int, 18> omr_rows(int dpi) {
  std::array<uint8_t, 432> t = glyphcore::omr_paratbl_data;
  init_paratbl(t.data(), static_cast<uint32_t>(t.size()), static_cast<uint32_t>(dpi),
               static_cast<uint32_t>(dpi));
  std::array<int, 18> r{};
  for (int i = 0; i < 18; ++i) r[static_cast<size_t>(i)] = glyphcore::le16(t.data() + i * glyphcore::kParamRowSize + 18);
  return r;
}

// Writes the stored record and its made copy alike, so both copies of record i carry the same
// kind, cutting flags, category and definition.
void patch(FieldPage& page, size_t i, uint8_t kind, uint16_t cut_flags, uint16_t category, void* def) {
  for (FLDFMT* f : {page.records[i].get(), &page.made[i]}) {
    f->kind = kind;
    f->cut_flags = cut_flags;
    f->category = category;
    f->kind_def = def;
  }
}

}  // namespace

testkit::MarkSheetGeometry mark_geometry(const MARKDEF& def, int dpi) {
  const int layout = def.layout >> 4;
  const glyphcore::OMR_GEOMETRY g = glyphcore::omr_geometry(layout);
  testkit::MarkSheetGeometry s;
  s.timing_height = g.timing_height;
  s.timing_width = g.timing_width;
  s.cell_width = g.cell_width;
  s.first_row = g.first_row;
  s.column_pitch = g.column_pitch;
  s.row_pitch = g.row_pitch;
  // The definition's offset is in pixels: 3 at 300 dpi is 3 × 25.4 / 300 ≈ 0.254 mm. Layouts 0 and
  // 1 shift cells by it, 2 and 3 the other way, and any other layout not at all.
  const double offset_mm = def.offset * 25.4 / dpi;
  s.cell_offset = layout <= 1 ? offset_mm : layout <= 3 ? -offset_mm : 0.0;
  s.rows_down = layout == 4;
  return s;
}

std::unique_ptr<MarkPage> make_mark_page(testkit::MarkSheetSpec spec, const MARKDEF& def) {
  auto m = std::make_unique<MarkPage>();
  m->def = def;
  spec.geometry = mark_geometry(def, spec.dpi);
  m->sheet = testkit::draw_mark_sheet(spec);
  FieldRecordSpec r;
  r.columns = spec.columns;
  r.category = 0;
  for (int k = 0; k < 4; ++k)
    r.corners[k] = {static_cast<uint16_t>(m->sheet.corners[k].x), static_cast<uint16_t>(m->sheet.corners[k].y)};
  std::string why;
  if (!page_from_image(m->sheet.page, spec.dpi, {r}, m->page, why)) throw std::runtime_error(why);
  // kind_def points into the heap-held MarkPage, so it stays valid for as long as the returned
  // object lives.
  patch(*m->page, 0, 0x04, 0, 0, &m->def);
  m->page->reset();
  return m;
}

int expected_cell(const testkit::Bitmap& w, const MARKDEF& def, int dpi) {
  const std::array<int, 18> p = omr_rows(dpi);
  const glyphcore::OMR_GEOMETRY g = glyphcore::omr_geometry(def.layout >> 4);
  // Bit 0 of options halves the band of rows scanned about the centre. central is the geometry's
  // half band converted from mm to pixels, and half_width is half of the cell's pixel width plus
  // p[9].
  const double band = (def.options & 1) != 0 ? p[10] / 2.0 : p[10];
  const double central = g.band_half * dpi / 25.4;
  const double half_width = (g.cell_width * dpi / 25.4 + p[9]) / 2.0;
  const int full = static_cast<int>(std::lround(2 * half_width)) + 1;
  const double cx = (w.width() - 1) / 2.0, cy = (w.height() - 1) / 2.0;
  // 0.2 mm in pixels: about 1.57 at 200 dpi and 2.36 at 300 dpi.
  const double tolerance = 0.2 * dpi / 25.4;
  std::set<int> outcomes;
  // Nine trials: the centre moved one pixel either way or not at all, and the row threshold one
  // below, at or one above p[12]. The cell is callable only when all nine give one class.
  for (int shift = -1; shift <= 1; ++shift) {
    for (int need = p[12] - 1; need <= p[12] + 1; ++need) {
      int inked = 0, in_central = 0;
      const double yc = cy + shift;
      for (int y = static_cast<int>(std::ceil(yc - band)); y <= static_cast<int>(std::floor(yc + band)); ++y) {
        const int x0 = static_cast<int>(std::lround(cx - half_width));
        int count = 0;
        for (int x = x0; x < x0 + full; ++x) count += w.in(x, y) && w.get(x, y) ? 1 : 0;
        // A row counts only with at least need ink pixels and not inked across the full scanned
        // width; pixels outside the bitmap count as blank.
        if (count < need || count >= full) continue;
        ++inked;
        if (std::fabs(y - yc) <= central) ++in_central;
      }
      // At the nominal trial, a count within the tolerance of p[13], p[14] or p[15] makes the cell
      // too close to call.
      if (shift == 0 && need == p[12]) {
        for (const auto& [value, limit] : {std::pair{inked, p[13]}, {in_central, p[14]}, {in_central, p[15]}})
          if (std::fabs(value - limit) < tolerance) return -1;
      }
      int v = glyphcore::kCellEmpty;
      if (inked >= p[13] || in_central > p[14]) v = glyphcore::kCellMarked;
      else if (in_central > p[15]) v = glyphcore::kCellDoubtful;
      outcomes.insert(v);
    }
  }
  return outcomes.size() == 1 ? *outcomes.begin() : -1;
}

bool expected_column(const std::vector<int>& cells, const MARKDEF& def, uint16_t& value, bool& rejected) {
  const int rows = static_cast<int>(cells.size());
  for (int c : cells)
    if (c < 0) return false;
  value = 0;
  rejected = false;
  uint16_t mask = 0;
  for (int j = 0; j < rows; ++j)
    if (cells[j] == glyphcore::kCellMarked) mask = static_cast<uint16_t>(mask | (1u << j));
  // Mark code 0x40 sets bit j for each marked row. A doubtful row adds 0x40 when there are at most
  // 6 rows; with more rows, a doubtful row 0 to 7 rejects and a later one adds 0x4000.
  if (def.mark_code == 0x40) {
    value = mask;
    for (int j = 0; j < rows; ++j) {
      if (cells[j] != glyphcore::kCellDoubtful) continue;
      if (rows <= 6) value |= 0x40;
      else if (j <= 7) rejected = true;
      else value |= 0x4000;
    }
  } else if (def.mark_code == 0x80) {
    // Mark code 0x80 puts rows 0 to 5 in the low byte and later rows in the high byte, at bit j %
    // 6. A doubtful row adds 0x40 and an empty byte becomes 0x80, so 4 rows with row 1 marked give
    // 0x8002.
    uint8_t b[2] = {0, 0};
    for (int j = 0; j < rows; ++j) {
      uint8_t& x = b[j < 6 ? 0 : 1];
      if (cells[j] == glyphcore::kCellMarked) x = static_cast<uint8_t>(x | (1u << (j % 6)));
      else if (cells[j] == glyphcore::kCellDoubtful) x |= 0x40;
    }
    for (uint8_t& x : b) x = x == 0 ? 0x80 : x;
    value = static_cast<uint16_t>(b[0] | b[1] << 8);
  } else {
    // Other codes read one digit, and a doubtful row or a second mark rejects. With 10 rows a mark
    // in row 0 reads 0xF0 | 9 = 0xF9, and no mark reads 0x40.
    int marks = 0, first = -1;
    for (int j = 0; j < rows; ++j) {
      if (cells[j] == glyphcore::kCellDoubtful) rejected = true;
      if (cells[j] == glyphcore::kCellMarked && marks++ == 0) first = j;
    }
    if (marks > 1) rejected = true;
    value = first < 0 ? 0x40 : static_cast<uint16_t>(0xF0 | (rows - first - 1));
  }
  if (rejected) value = def.mark_code == 0x80 ? 0x4040 : 0;
  return true;
}

std::unique_ptr<FieldPage> make_bar_page(const testkit::Nw7Symbol& symbol, int dpi, int positions,
                                         uint16_t category) {
  FieldRecordSpec r;
  r.columns = positions;
  for (int k = 0; k < 4; ++k)
    r.corners[k] = {static_cast<uint16_t>(symbol.corners[k].x), static_cast<uint16_t>(symbol.corners[k].y)};
  std::unique_ptr<FieldPage> page;
  std::string why;
  if (!page_from_image(symbol.page, dpi, {r}, page, why)) throw std::runtime_error(why);
  patch(*page, 0, 0x08, glyphcore::kBarTypeNw7, category, nullptr);
  // The internal codes: a context without class tables converts none.
  page->records[0]->out_code = page->made[0].out_code = 'E';
  page->reset();
  return page;
}

std::vector<uint8_t> bar_table(uint16_t type, bool start_stop_data) {
  // The symbology's patterns as the dictionary builder writes them.
  std::array<uint8_t, 128> patterns{};
  // The table is indexed by each character's pattern byte. The first 16 characters take kBarCodes
  // entries 4 to 19, and the rest take entries from 0 upward.
  for (size_t i = 0; testkit::kNw7Characters[i] != '\0'; ++i) {
    uint8_t pattern = 0;
    testkit::nw7_pattern(testkit::kNw7Characters[i], pattern);
    patterns[pattern] = glyphcore::kBarCodes[i < 16 ? i + 4 : i - 16];
  }
  // The built-in code table is copied into the fixed-size array bar_code_bytes takes; the type
  // word is written over the result afterwards.
  const uint8_t* table = glyphcore::moji_code_table(nullptr);
  std::array<uint8_t, glyphcore::kCodeTableSize> t{};
  std::memcpy(t.data(), table, t.size());
  std::vector<uint8_t> out = dicw::bar_code_bytes(patterns, t, start_stop_data ? 1 : 0);
  glyphcore::put16(&out[glyphcore::kBarType], type);
  return out;
}

}  // namespace gctest
