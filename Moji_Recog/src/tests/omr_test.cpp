// Mark fields: generated sheets read through the field driver, and the
// reader's own cases.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/fieldrcg.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/omr/omr.h"
#include "Moji_Recog/src/tests/measured.h"

namespace {

using glyphcore::kCcbDecided;
using glyphcore::kCcbRejected;
using testkit::MarkStyle;


// The layout goes into the high nibble, where mark_geometry and expected_cell read it back with >>
// 4.
MARKDEF definition(int layout, uint8_t code, int rows, uint8_t mode = 0) {
  MARKDEF d{};
  d.mark_code = code;
  d.rows = static_cast<uint8_t>(rows);
  d.layout = static_cast<uint8_t>(layout << 4);
  d.mode = mode;
  return d;
}

// The whole call: CCBs, then the result edit (which maps mark code 0x40
// masks through the definition's list in the CCBs themselves).
uint32_t read_page(gctest::FieldPage& page) {
  // The internal codes: no class table to convert them through here.
  for (FLDFMT* f : {page.records[0].get(), &page.made[0]}) f->out_code = 'E';
  page.records[0]->out_code = 'E';
  // The dictionary list stays empty; the mark tests expect answer 0 without one.
  DIC_LIST dic{};
  return field_rcg_cntl(page.list.data(), &dic, page.ccbs.get(), page.results(), page.result_bytes,
                        nullptr);
}
// The field alone, as the driver reads it before the result edit.
uint32_t read_field(gctest::FieldPage& page) {
  DIC_LIST dic{};
  FLDFMT* f = page.records[0].get();
  // Points the record at the page's CCBs so the reader's decisions land where the tests look. No
  // result edit follows, so the CCBs keep the raw values that expected_column predicts.
  f->first_ccb = page.ccbs.get();
  uint16_t word = 0;
  glyphcore::FLD_CALL_BLOCK block;
  return glyphcore::field_rcg(f, &dic, &word, &block);
}

// Columns compared against the prediction, and columns left out because a cell was too close to
// call.
struct Outcome {
  int checked = 0, skipped = 0;
};

// Reads a sheet and holds every column that can be called against what was
// drawn in it.
Outcome check_sheet(const testkit::MarkSheetSpec& spec, const MARKDEF& def, const std::string& what) {
  auto m = gctest::make_mark_page(spec, def);
  EXPECT_EQ(read_field(*m->page), 0u) << what;
  Outcome o;
  for (int i = 0; i < spec.columns; ++i) {
    std::vector<int> cells;
    for (int j = 0; j < def.rows; ++j) cells.push_back(gctest::expected_cell(m->sheet.cells[i][j], def, spec.dpi));
    uint16_t value = 0;
    bool rejected = false;
    // A column with any uncallable cell is counted as skipped and not compared.
    if (!gctest::expected_column(cells, def, value, rejected)) {
      ++o.skipped;
      continue;
    }
    ++o.checked;
    const CCB& c = m->page->ccbs[static_cast<size_t>(i)];
    std::string drawn;
    for (int j = 0; j < def.rows; ++j)
      drawn += std::string(" ") + testkit::mark_style_name(spec.marks[i][j]) + "=" + std::to_string(cells[j]);
    EXPECT_EQ(c.decided[0].code, value) << what << " column " << i << drawn;
    EXPECT_EQ((c.state & kCcbRejected) != 0, rejected) << what << " column " << i << drawn;
    // A rejected column must have no decided candidate; any other column must have exactly one.
    EXPECT_EQ(c.decided_count, rejected ? 0 : 1) << what << " column " << i;
  }
  // HasFailure covers the whole running test, so after the first failing sheet each later sheet
  // also writes the image; the fixed file name keeps only the last one.
  if (::testing::Test::HasFailure()) {
    const std::string png = ::testing::TempDir() + "omr_failed.png";
    m->sheet.page.write_png(png);
    ADD_FAILURE() << what << ": sheet written to " << png;
  }
  return o;
}

TEST(OmrSheets, GeneratedSheetsReadAsDrawnInEveryLayout) {
  // The fixed seed draws the same sheets on every run. 5 layouts × 3 codes × 3 resolutions give 45
  // sheets, each with 4 to 40 columns, 1 to 12 rows and skew within one degree.
  std::mt19937 rng(20261215);
  const uint8_t codes[] = {0x40, 0x80, 0x10};
  const int dpis[] = {200, 240, 300};
  int checked = 0, skipped = 0;
  for (int layout = 0; layout <= 4; ++layout) {
    for (uint8_t code : codes) {
      for (int dpi : dpis) {
        testkit::MarkSheetSpec s;
        s.dpi = dpi;
        s.columns = std::uniform_int_distribution<int>(4, 40)(rng);
        const int rows = std::uniform_int_distribution<int>(1, 12)(rng);
        s.rows = rows;
        s.skew_degrees = std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
        s.seed = rng();
        MARKDEF def = definition(layout, code, rows);
        // Layout 4 keeps offset 0; mark_geometry gives it no cell offset in any case.
        if (layout != 4) def.offset = static_cast<int16_t>(std::uniform_int_distribution<int>(0, 3)(rng));
        s.marks.assign(static_cast<size_t>(s.columns), std::vector<MarkStyle>(static_cast<size_t>(rows), MarkStyle::None));
        for (auto& column : s.marks) {
          if (code == 0x10) {
            // Mostly one mark a column, at times a second or a faint one.
            const int j = std::uniform_int_distribution<int>(-1, rows - 1)(rng);
            if (j >= 0) column[static_cast<size_t>(j)] = testkit::kMarkStyles[std::uniform_int_distribution<int>(1, 7)(rng)];
            if (std::uniform_int_distribution<int>(0, 9)(rng) == 0)
              column[static_cast<size_t>(std::uniform_int_distribution<int>(0, rows - 1)(rng))] = MarkStyle::Solid;
          } else {
            // Codes 0x40 and 0x80 take a random style in every cell, so doubtful cells and several
            // marks in a column are common.
            for (auto& cell : column)
              cell = testkit::kMarkStyles[std::uniform_int_distribution<int>(0, 7)(rng)];
          }
        }
        const std::string what = "layout " + std::to_string(layout) + " code " + std::to_string(code) +
                                 " dpi " + std::to_string(dpi) + " " + std::to_string(s.columns) + "x" +
                                 std::to_string(rows) + " skew " + std::to_string(s.skew_degrees);
        // Counts are summed over all 45 sheets, so the final check sees the share of columns left
        // out across the whole run.
        const Outcome o = check_sheet(s, def, what);
        checked += o.checked;
        skipped += o.skipped;
      }
    }
  }
  // Most columns are clear of every threshold.
  EXPECT_GT(checked, 2 * skipped) << checked << " checked, " << skipped << " left out";
}

TEST(OmrSheets, EveryDensityAndHeightReadsInItsClass) {
  // One column per style, one row: the classes the styles are drawn for.
  const struct {
    MarkStyle style;
    uint8_t want;
  } cases[] = {{MarkStyle::Solid, glyphcore::kCellMarked},    {MarkStyle::Fill60, glyphcore::kCellMarked},
               {MarkStyle::Scribble, glyphcore::kCellMarked}, {MarkStyle::Tick, glyphcore::kCellMarked},
               {MarkStyle::Stroke15, glyphcore::kCellDoubtful}, {MarkStyle::Dot, glyphcore::kCellEmpty},
               {MarkStyle::Smudge, glyphcore::kCellEmpty},    {MarkStyle::None, glyphcore::kCellEmpty}};
  for (int dpi : {200, 240, 300}) {
    testkit::MarkSheetSpec s;
    s.dpi = dpi;
    s.columns = static_cast<int>(std::size(cases));
    s.rows = 1;
    for (const auto& c : cases) s.marks.push_back({c.style});
    MARKDEF def = definition(0, 0x40, 1);
    auto m = gctest::make_mark_page(s, def);
    ASSERT_EQ(read_field(*m->page), 0u);
    for (size_t i = 0; i < std::size(cases); ++i) {
      const CCB& c = m->page->ccbs[i];
      // With one row, a marked cell sets mask bit 0 and reads 1. A doubtful cell adds 0x40, since
      // there are at most 6 rows, and an empty cell reads 0.
      const uint16_t want = cases[i].want == glyphcore::kCellMarked ? 1 : cases[i].want == glyphcore::kCellDoubtful ? 0x40 : 0;
      EXPECT_EQ(c.decided[0].code, want) << testkit::mark_style_name(cases[i].style) << " at " << dpi;
      // The prediction must also give the class each style is drawn for, which checks
      // expected_cell itself as well as the reader.
      EXPECT_EQ(gctest::expected_cell(m->sheet.cells[i][0], def, dpi), cases[i].want)
          << testkit::mark_style_name(cases[i].style) << " at " << dpi;
    }
  }
}

TEST(OmrCases, ThirteenRowsFailTheField) {
  CCB ccbs[4]{};
  MARKDEF def = definition(0, 0x40, 13);
  // The image has a resolution but no bits, so the 13 rows must be refused from the definition
  // alone.
  IMGDESC image{};
  image.x_resolution = image.y_resolution = 240;
  EXPECT_EQ(glyphcore::omr_main(ccbs, def, image, 4, 0, 100, 0, 100), glyphcore::kOmrTooManyRows);
}

TEST(OmrCases, TwoMarksInADigitColumnRejectThatColumnOnly) {
  testkit::MarkSheetSpec s;
  s.columns = 5;
  s.rows = 10;
  s.marks.assign(5, std::vector<MarkStyle>(10, MarkStyle::None));
  // Column i is marked in row i and reads 0xF0 | (10 - i - 1): 0xF9 for column 0 down to 0xF5 for
  // column 4. Row 7 gives column 2 a second mark.
  for (int i = 0; i < 5; ++i) s.marks[static_cast<size_t>(i)][static_cast<size_t>(i)] = MarkStyle::Solid;
  s.marks[2][7] = MarkStyle::Solid;
  const MARKDEF def = definition(0, 0x10, 10);
  auto m = gctest::make_mark_page(s, def);
  ASSERT_EQ(read_page(*m->page), 0u);
  for (int i = 0; i < 5; ++i) {
    const CCB& c = m->page->ccbs[static_cast<size_t>(i)];
    if (i == 2) {
      EXPECT_NE(c.state & kCcbRejected, 0) << i;
      EXPECT_EQ(c.decided_count, 0) << i;
    } else {
      EXPECT_EQ(c.state & kCcbRejected, 0) << i;
      EXPECT_EQ(c.decided[0].code, 0xF0 | (10 - i - 1)) << i;
    }
  }
  // The result edit writes the digits, the rejected column as the reject code.
  m->page->reset();
  // After reset, the page is read again with the result edit, which must write four digits and
  // flag column 2 as rejected.
  ASSERT_EQ(read_page(*m->page), 0u);
  const gctest::FieldReading r = m->page->read(0);
  ASSERT_EQ(r.positions.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    const gctest::ReadPosition& p = r.positions[static_cast<size_t>(i)];
    EXPECT_EQ(p.rejected, i == 2) << i;
    if (i != 2) {
      ASSERT_FALSE(p.candidates.empty()) << i;
      EXPECT_EQ(p.candidates[0].code, 0xF0 | (10 - i - 1)) << i;
    }
  }
}

TEST(OmrCases, CancelMarksEmptyTheColumnsAfterThem) {
  const struct {
    uint8_t code;
    uint16_t empty;  // +160 of a cancelled column
    bool blank;
  } cases[] = {{0x40, 0, true}, {0x80, 0x8080, false}, {0x10, 0x40, false}};
  for (const auto& k : cases) {
    testkit::MarkSheetSpec s;
    s.columns = 7;
    s.rows = 4;
    s.marks.assign(7, std::vector<MarkStyle>(4, MarkStyle::None));
    // Column 0 and columns 3 to 6 each carry a mark in row 3. Only the columns after column 2's
    // cancel mark should lose theirs.
    s.marks[2][0] = s.marks[2][1] = MarkStyle::Solid;  // the cancel mark of column 3
    for (int i = 3; i < 7; ++i) s.marks[static_cast<size_t>(i)][3] = MarkStyle::Solid;
    s.marks[0][3] = MarkStyle::Solid;
    const MARKDEF def = definition(0, k.code, 4, 2);
    auto m = gctest::make_mark_page(s, def);
    ASSERT_EQ(read_field(*m->page), 0u);
    const CCB* c = m->page->ccbs.get();
    EXPECT_EQ(c[0].state & (kCcbDecided | kCcbRejected), kCcbDecided) << int{k.code};
    for (int i = 3; i < 7; ++i) {
      EXPECT_EQ(c[i].state & (kCcbDecided | kCcbRejected), kCcbDecided) << int{k.code} << " " << i;
      // A cancelled column is decided with its code's empty value. For 0x40 that is 0 with the
      // blank flag, for 0x80 both bytes at 0x80 as expected_column builds an empty column, and for
      // digits 0x40.
      EXPECT_EQ(c[i].decided[0].code, k.empty) << int{k.code} << " " << i;
      EXPECT_EQ((c[i].image_state & glyphcore::kPosBlank) != 0, k.blank) << int{k.code} << " " << i;
    }
    // Without the cancel mode the same sheet reads every column.
    const MARKDEF plain = definition(0, 0x40, 4, 0);
    auto p = gctest::make_mark_page(s, plain);
    ASSERT_EQ(read_field(*p->page), 0u);
    // Column 4's row 3 mark gives mask bit 3, value 8. The plain definition always uses code 0x40,
    // so this check is the same for every case.
    EXPECT_EQ(p->page->ccbs[4].decided[0].code, 8);
  }
}

TEST(OmrCases, WithoutTimingMarksEveryColumnIsRejected) {
  for (const uint8_t code : {uint8_t{0x40}, uint8_t{0x80}, uint8_t{0x10}}) {
    testkit::MarkSheetSpec s;
    s.columns = 6;
    s.rows = 3;
    // Layout 1 sheets drawn without timing marks, with every cell solid.
    s.timing = false;
    s.marks.assign(6, std::vector<MarkStyle>(3, MarkStyle::Solid));
    const MARKDEF def = definition(1, code, 3);
    auto m = gctest::make_mark_page(s, def);
    glyphcore::OMR_TRACE trace;
    const auto& f = *m->page->records[0];
    // Points the descriptor at the whole packed page, since omr_main is given page coordinates
    // taken from the record's corners.
    m->page->desc.bits = reinterpret_cast<uint16_t*>(m->page->packed.bits.data());
    m->page->desc.width = m->page->desc.page_width;
    m->page->desc.height = m->page->desc.page_height;
    m->page->desc.row_bytes = m->page->desc.page_row_bytes;
    EXPECT_EQ(glyphcore::omr_main(m->page->ccbs.get(), def, m->page->desc, 6, f.corners[0].y, f.corners[1].y,
                                  f.corners[0].x, f.corners[2].x, &trace),
              0u);
    // The call itself answers 0; the trace's timing word must be set, and every column must carry
    // the code's reject value.
    EXPECT_NE(trace.timing, 0u);
    for (int i = 0; i < 6; ++i) {
      EXPECT_NE(m->page->ccbs[static_cast<size_t>(i)].state & kCcbRejected, 0) << i;
      EXPECT_EQ(m->page->ccbs[static_cast<size_t>(i)].decided[0].code, code == 0x80 ? 0x4040 : 0) << i;
    }
    // Through the driver: the field is read (answer 0), every position rejected.
    m->page->reset();
    EXPECT_EQ(read_page(*m->page), 0u);
    // The result edit may show a rejected position either as a flag or as one of two reject codes,
    // and both forms are accepted.
    const gctest::FieldReading r = m->page->read(0);
    ASSERT_EQ(r.positions.size(), 6u);
    // Written as rejected: flagged without a code, or the reject code itself.
    for (const auto& pos : r.positions)
      EXPECT_TRUE(pos.rejected || (!pos.candidates.empty() && (pos.candidates[0].code == 0x6F ||
                                                               pos.candidates[0].code == 0xA1A9)))
          << int{code} << " " << (pos.candidates.empty() ? 0 : pos.candidates[0].code);
  }
}

TEST(OmrCases, MarkedRowsReachTheFieldResult) {
  // Mark code 0x40 maps each column's mask through the definition's list.
  testkit::MarkSheetSpec s;
  s.columns = 4;
  s.rows = 3;
  // Column masks: 4, 2, 3 and 0.
  s.marks = {{MarkStyle::None, MarkStyle::None, MarkStyle::Solid},
             {MarkStyle::None, MarkStyle::Solid, MarkStyle::None},
             {MarkStyle::Solid, MarkStyle::Solid, MarkStyle::None},
             {MarkStyle::None, MarkStyle::None, MarkStyle::None}};
  MARKDEF def = definition(2, 0x40, 3);
  // Values by mask: row 2 alone, row 1 alone, rows 0 and 1.
  def.codes[0] = 0;
  def.codes[1] = 4;
  def.codes[2] = 2;
  def.codes[3] = 3;
  def.rows = 3;
  auto m = gctest::make_mark_page(s, def);
  ASSERT_EQ(read_page(*m->page), 0u);
  const gctest::FieldReading r = m->page->read(0);
  ASSERT_TRUE(r.written);
  ASSERT_EQ(r.positions.size(), 4u);
  // Masks 4 and 2 are in the list; 3 lies past the rows' part of it and an
  // empty column's 0 is its first value.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(r.positions[static_cast<size_t>(i)].candidates.size(), 1u) << i;
    EXPECT_EQ(r.positions[static_cast<size_t>(i)].candidates[0].code, i + 1) << i;
  }
  // Mask 3 sits at index 3, beyond the three entries that 3 rows allow, so column 2 is rejected.
  // Column 3's mask 0 matches index 0.
  EXPECT_TRUE(r.positions[2].rejected);
  EXPECT_FALSE(r.positions[3].rejected);
}

}  // namespace
