// Pages of generated fields: the records the page API would build for
// them, the fields' places on the page, and the reading of results.
#include "Moji_Recog/src/tests/fieldpage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

using gctest::FieldRecordSpec;

// Kind byte, cutting flags and output count by attribute, rectangle type,
// categories and output code.
TEST(FieldPage, RecordsCarryTheKindAndCuttingFlagsOfTheDefinition) {
  struct Case {
    const char* attribute;
    const char* type;
    uint16_t category;
    char out;
    int columns;
    uint8_t kind;
    uint16_t cut_flags;
    uint16_t outputs;
  };
  const Case cases[] = {
      {"PRINT_ANK_O", "FREE_PRINT_ANK", 0x04, 'A', 12, 0x60, 0x9D, 24},
      {"PRINT_ANK_W", "FREE_TRUE_ANK", 0x04, 'A', 12, 0x60, 0x11C, 24},
      {"PRINT_ANK_B", "FIX_PRINT_ANK", 0x04, 'S', 10, 0x60, 0x03, 10},
      {"PRINT_ANK_M", "FIX_PRINT_ANK", 0x0C, 'E', 10, 0x60, 0x07, 10},
      {"PRINT_ANK_B", "FIX_PRINT_ANK", 0x10, 'A', 8, 0x60, 0x0B, 16},  // katakana
      {"HAND_ANK", "FIX_HAND_ANK", 0x04, 'A', 10, 0xA0, 0x00, 20},
      {"HAND_ANK", "FREE_HAND_ANK", 0x00, 'A', 100, 0xA0, 0x0C, 136},  // every kind; capped
      {"HAND_JPN", "FREE_HAND_JPN", 0x800, 'S', 10, 0x90, 0x04, 13},
      {"HAND_JPN", "FIX_HAND_JPN", 0x400, 'J', 10, 0x90, 0x00, 11},
      {"PRINT_JPN", "DCV_PRINT_JPN", 0x00, 'S', 10, 0x50, 0x8000, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.attribute) + " " + c.type);
    FieldRecordSpec s;
    s.attribute = c.attribute;
    s.rect_type = c.type;
    s.category = c.category;
    s.out_code = c.out;
    s.columns = c.columns;
    FLDFMT f;
    std::string why;
    ASSERT_TRUE(gctest::make_field_record(s, 3, f, why)) << why;
    EXPECT_EQ(f.field_no, 3);
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.cut_flags, c.cut_flags);
    EXPECT_EQ(f.positions, c.columns);
    EXPECT_EQ(f.outputs, c.outputs);
    EXPECT_EQ(f.out_code, static_cast<uint8_t>(c.out));
    EXPECT_EQ(gctest::result_size(f), c.outputs * 52u + 8u);
  }
  // Categories: none reads every ANK kind, or every kanji for two-byte kinds.
  FieldRecordSpec s;
  s.category = 0;
  FLDFMT f;
  std::string why;
  ASSERT_TRUE(gctest::make_field_record(s, 1, f, why));
  EXPECT_EQ(f.category, 31);
  s.attribute = "PRINT_JPN";
  s.rect_type = "DCV_PRINT_JPN";
  ASSERT_TRUE(gctest::make_field_record(s, 1, f, why));
  EXPECT_EQ(f.category, 0x8000);
  // The threshold: 0 never rejects.
  for (uint16_t t : {0, 7}) {
    s.threshold = t;
    ASSERT_TRUE(gctest::make_field_record(s, 1, f, why));
    EXPECT_EQ(f.strictness, t == 0 ? 1 : t);
    EXPECT_EQ(f.rcg_flags & 1, t == 0 ? 1 : 0);
  }
}

TEST(FieldPage, RefusesWhatTheDefinitionCannotHold) {
  struct Case {
    const char* what;
    FieldRecordSpec spec;
  };
  FieldRecordSpec base;
  Case cases[] = {{"attribute", base}, {"type", base}, {"INVALID rectangle", base}, {"no columns", base},
                  {"137 columns", base}, {"output code", base}};
  cases[0].spec.attribute = "PRINT_ANK_X";
  cases[1].spec.rect_type = "FREE_PRINT";
  cases[2].spec.rect_type = "INVALID";
  cases[3].spec.columns = 0;
  cases[4].spec.columns = 137;
  cases[5].spec.out_code = 'X';
  for (const Case& c : cases) {
    FLDFMT f;
    std::string why;
    EXPECT_FALSE(gctest::make_field_record(c.spec, 1, f, why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

// Every writer's field lies inside its rectangle on the page, the page
// holds exactly the fields' ink, and the CCB area and result buffer are
// sized for the fields.
TEST(FieldPage, FieldsLieInsideTheirRectangles) {
  std::vector<gctest::PageField> fields(4);
  fields[0].text = U"31415926";
  fields[0].skew_degrees = 0.5;
  fields[1].text = U"2718";
  fields[1].record.attribute = "PRINT_ANK_W";
  fields[1].record.rect_type = "FREE_TRUE_ANK";
  fields[1].font = testkit::Font::LiberationSans;
  fields[1].columns = 8;
  fields[1].first_cell = 2;
  fields[1].skew_degrees = -0.4;
  fields[2].writer = gctest::Writer::Handwritten;
  fields[2].text = U"0123456789";
  fields[2].record.attribute = "HAND_ANK";
  fields[2].record.rect_type = "FIX_HAND_ANK";
  fields[3].writer = gctest::Writer::Glyphs;
  fields[3].text = U"4 7";
  for (int dpi : {240, 300}) {
    SCOPED_TRACE(dpi);
    auto page = gctest::make_page(fields, dpi);
    ASSERT_EQ(page->records.size(), 4u);
    ASSERT_EQ(page->list.size(), 5u);
    EXPECT_EQ(page->list.back(), nullptr);
    EXPECT_EQ(page->expected[1], U"2718");
    EXPECT_EQ(page->expected[3], U"47");
    EXPECT_EQ(page->ccb_count, 8u + 8u + 10u + 3u + 4u);
    EXPECT_EQ(page->result_bytes, (16u + 16u + 20u + 6u) * 52u + 4u * 8u);
    EXPECT_EQ(page->desc.x_resolution, dpi);
    EXPECT_EQ(page->desc.page_bits, page->packed.bits.data());
    for (size_t i = 0; i < page->records.size(); ++i) {
      SCOPED_TRACE(i);
      const FLDFMT& f = *page->records[i];
      EXPECT_EQ(f.image, &page->desc);
      EXPECT_LT(f.corners[0].x, f.corners[2].x);
      EXPECT_EQ(f.corners[0].x, f.corners[1].x);
      EXPECT_LT(f.corners[0].y, f.corners[1].y);
      EXPECT_LT(f.corners[2].y, f.corners[3].y);
      // The skew shows in the corners: down to the right for a positive angle.
      if (i == 0) {
        EXPECT_GT(f.corners[2].y, f.corners[0].y);
      }
      if (i == 1) {
        EXPECT_LT(f.corners[2].y, f.corners[0].y);
      }
      // The ink between the field's left and right edges lies between its
      // top and bottom edges (a row of slack for the rounding).
      const int x0 = f.corners[0].x, x1 = f.corners[2].x;
      const testkit::InkBox& area = page->areas[i];
      size_t ink = 0, outside = 0;
      for (int y = area.y - area.height / 4; y < area.y + area.height * 5 / 4; ++y)
        for (int x = x0; x <= x1; ++x) {
          if (!page->image.in(x, y) || !page->image.get(x, y)) continue;
          ++ink;
          const double t = double(x - x0) / (x1 - x0);
          const double top = f.corners[0].y + t * (f.corners[2].y - f.corners[0].y);
          const double bottom = f.corners[1].y + t * (f.corners[3].y - f.corners[1].y);
          if (y < top - 1 || y > bottom + 1) ++outside;
        }
      EXPECT_GT(ink, 100u);
      EXPECT_EQ(outside, 0u);
    }
    std::filesystem::create_directories(FIELDPAGE_PNG_DIR);
    ASSERT_TRUE(page->write_png(std::string(FIELDPAGE_PNG_DIR) + "/page-" + std::to_string(dpi) + ".png"));
  }
}

// Results read back from a buffer: text in UTF-8 without blanks, '?' for
// a rejected position, the second half of a split kana appended, and
// nothing read past the buffer's end.
TEST(FieldPage, ReadsResultsFromTheBuffer) {
  std::vector<FLDRSLT_REC> recs(5);
  std::memset(recs.data(), 0, recs.size() * sizeof(FLDRSLT_REC));
  recs[0].cand[0] = {0x31, 10};
  recs[0].cand[1] = {0x37, 40};
  recs[0].left = 10;
  recs[0].bottom = 40;
  recs[1].flags = 1;  // blank
  recs[2].flags = 2;  // rejected
  recs[3].cand[0] = {0xB6, 5};  // half-width ka
  recs[4].continued = 0x80;
  recs[4].cand[0] = {0xDE, 5};  // its voiced mark
  std::vector<uint8_t> buffer(8 + 52 * recs.size() + 16, 0xEE);
  const FLDRSLT_HDR h{static_cast<uint32_t>(8 + 52 * recs.size()), static_cast<uint32_t>(recs.size())};
  std::memcpy(buffer.data(), &h, sizeof h);
  std::memcpy(buffer.data() + 8, recs.data(), 52 * recs.size());
  FLDFMT f{};
  f.out_code = 'A';
  f.result = reinterpret_cast<FLDRSLT_HDR*>(buffer.data());
  gctest::FieldReading r = gctest::read_result(f, buffer.data() + buffer.size());
  ASSERT_TRUE(r.written);
  ASSERT_EQ(r.positions.size(), 5u);
  EXPECT_EQ(r.text, "1?ｶﾞ");
  EXPECT_EQ(r.positions[0].candidates.size(), 2u);
  EXPECT_EQ(r.positions[0].box[0], 10);
  EXPECT_EQ(r.positions[0].box[3], 40);
  EXPECT_TRUE(r.positions[1].blank);
  EXPECT_TRUE(r.positions[2].rejected);
  EXPECT_TRUE(r.positions[4].continued);
  // A buffer that ends inside the third record yields the first two.
  r = gctest::read_result(f, buffer.data() + 8 + 52 * 2 + 10);
  EXPECT_EQ(r.positions.size(), 2u);
  // No result yet.
  f.result = nullptr;
  EXPECT_FALSE(gctest::read_result(f, buffer.data() + buffer.size()).written);
}

}  // namespace
