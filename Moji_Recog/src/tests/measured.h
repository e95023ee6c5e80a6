// Pages of mark and bar-code fields for the field driver: the sheets and
// symbols that testkit draws, with the field records, the mark definition
// and the bar-code table the library reads them through.
//
//   auto m = gctest::make_mark_page(spec, def);        // spec.geometry from mark_geometry
//   field_rcg_cntl(m->page->list.data(), &dic, m->page->ccbs.get(), ...);
//   gctest::expected_cell(m->sheet.cells[i][j], def, dpi);   // -1: too close to call
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/tests/fieldpage.h"
#include "testkit/marksheet.h"
#include "testkit/nw7.h"

namespace gctest {

// The sheet geometry of a layout (its high nibble) and a definition's
// offset, from the library's geometry table.
testkit::MarkSheetGeometry mark_geometry(const MARKDEF& def, int dpi);

struct MarkPage {
  MARKDEF def{};
  testkit::MarkSheet sheet;
  std::unique_ptr<FieldPage> page;  // one kind 0x04 field over the sheet
};
// Draws the sheet (its geometry taken from the definition) and makes its page.
std::unique_ptr<MarkPage> make_mark_page(testkit::MarkSheetSpec spec, const MARKDEF& def);

// The value a cell must read as (1 marked, 8 doubtful, 64 empty) from what
// was drawn in it, or -1 when its ink lies within 0.2 mm of a threshold or
// a pixel either way would change it.
int expected_cell(const testkit::Bitmap& cell, const MARKDEF& def, int dpi);
// A column's expected CCB +160 and whether it is rejected, from its cells;
// false when a cell cannot be called.
bool expected_column(const std::vector<int>& cells, const MARKDEF& def, uint16_t& value,
                     bool& rejected);

// One kind 0x08 field over a drawn symbol, of `positions` positions in
// `category`, with the cutting flags of an NW-7 field and the internal
// codes as its output code.
std::unique_ptr<FieldPage> make_bar_page(const testkit::Nw7Symbol& symbol, int dpi, int positions,
                                         uint16_t category);

// A bar-code table (BR payload) with the standard patterns, of `type`, the
// start/stop flag and the built-in table's category bytes.
std::vector<uint8_t> bar_table(uint16_t type = 32, bool start_stop_data = false);

}  // namespace gctest
