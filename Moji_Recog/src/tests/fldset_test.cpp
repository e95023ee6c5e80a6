// Generated printed fields read through field_rcg_cntl with the printed
// pattern set: each field record is built as the page API builds a
// FIX_PRINT_ANK field with PRINT_ANK_B, the page is the generated image,
// and every character must land in the position its justification gives,
// read right or rejected. Also the set's resolution rule and the single
// character reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Moji_Recog/src/dicwrite.h"
#include "Moji_Recog/src/dtedit/dtedit.h"
#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/glyphcore.h"
#include "tafield.h"
#include "testkit/sandbox.h"
#include "tools/dicbuild/train/patterns.h"

namespace {

using namespace glyphcore;

uint8_t code_of(char32_t c) {
  if (c == U' ') return 0x40;
  for (int e = 0x41; e < 0x100; ++e)
    if (dicbuild::pattern_char(static_cast<uint8_t>(e)) == c) return static_cast<uint8_t>(e);
  return 0;
}

// A context holding only the printed pattern set (slot of LEXDICTB.dic).
struct TbContext {
  std::vector<uint8_t> member;
  DIC_LIST dic{};
  explicit TbContext(int dpi) {
    member = dicw::member_bytes("LEXDICTB.dic", gctest::tb_payload(dpi));
    dic.map[7].view = member.data();
    dic.map[7].size = static_cast<uint32_t>(member.size());
    dic.tb = member.data() + 32;
  }
};

// A page holding one generated field, with the field's record.
struct PrintedPage {
  testkit::PackedImage packed;
  IMGDESC desc{};
  FLDFMT field{};
  explicit PrintedPage(const testkit::PrintedField& f, int positions, uint16_t justification, int dpi) {
    packed = f.image.to_word_order(static_cast<size_t>((f.image.width() + 31) / 32 * 4));
    desc.x_resolution = desc.y_resolution = static_cast<uint16_t>(dpi);
    desc.page_width = static_cast<uint16_t>(f.image.width());
    desc.page_height = static_cast<uint16_t>(f.image.height());
    desc.page_row_bytes = static_cast<uint16_t>(packed.stride);
    desc.page_bits = packed.bits.data();
    field.field_no = 1;
    field.kind = 0x60;
    field.positions = field.outputs = static_cast<uint16_t>(positions);
    field.category = 0x1F;
    field.cut_flags = justification;
    field.strictness = 5;
    field.out_code = 'E';
    const int half = f.pitch * 3 / 4;
    const int right_centre = f.centre_row + static_cast<int>(std::lround(f.slope * (f.x_end - f.x_start)));
    auto pt = [](int x, int y) { return FLDFMT_POINT{static_cast<uint16_t>(x), static_cast<uint16_t>(y)}; };
    field.corners[0] = pt(f.x_start, f.centre_row - half);
    field.corners[1] = pt(f.x_start, f.centre_row + half);
    field.corners[2] = pt(f.x_end, right_centre - half);
    field.corners[3] = pt(f.x_end, right_centre + half);
    field.image = &desc;
  }
};

testkit::PrintedField draw(const std::u32string& text, int first, int cells, int dpi, double skew, uint32_t seed) {
  testkit::PrintStyle s = gctest::tb_style(dpi);
  s.cells = cells;
  s.skew_degrees = skew;
  s.size_jitter = 0.02;
  s.seed = seed;
  return testkit::draw_printed_field(text, first, s);
}

// The body position (0-based) a character of `cell` takes by the
// justification.
int expected_position(int justification, int cell, int first, int last, int positions) {
  switch (justification) {
    case 1: return cell - first;
    case 2: return positions - 1 - (last - cell);
    default: return cell;
  }
}

struct Tally {
  int chars = 0, right = 0, wrong = 0, misplaced = 0;
};

// Fields of `alphabet` read through the driver in fields of `category`;
// `flags` are the cutting flags above the justification.
Tally read_fields(TbContext& ctx, uint32_t seed, const std::u32string& alphabet, uint16_t flags, int count,
                  uint16_t category = 0x1F) {
  testkit::XorShift g{seed};
  Tally t;
  for (int k = 0; k < count; ++k) {
    const uint16_t justification = static_cast<uint16_t>(k % 4);
    const int length = 4 + g.below(9);
    const int lead = g.below(3), trail = g.below(3);
    const int positions = length + lead + trail;
    std::u32string text;
    for (int i = 0; i < length; ++i) text += alphabet[static_cast<size_t>(g.below(static_cast<int>(alphabet.size())))];
    const testkit::PrintedField f = draw(text, lead, positions, 240, (g.below(101) - 50) / 100.0, g.next());
    PrintedPage page(f, positions, static_cast<uint16_t>(flags | justification), 240);
    page.field.category = category;
    FLDFMT* list[2] = {&page.field, nullptr};
    std::vector<CCB> area(static_cast<size_t>(positions) + 4);
    std::vector<uint8_t> buffer(8 + 52 * 2 * static_cast<size_t>(positions));
    SCOPED_TRACE(k);
    EXPECT_EQ(field_rcg_cntl(list, &ctx.dic, area.data(), buffer.data(), static_cast<uint32_t>(buffer.size()),
                             nullptr),
              0u);
    int first = 1 << 30, last = -1;
    for (const auto& pc : f.chars) {
      first = std::min(first, pc.cell);
      last = std::max(last, pc.cell);
    }
    for (const auto& pc : f.chars) {
      ++t.chars;
      const int at = expected_position(justification, pc.cell, first, last, positions);
      const CCB& c = area[static_cast<size_t>(at)];
      if ((c.image_state & kPosBlank) != 0) ++t.misplaced;
      else if ((c.state & kCcbRejected) != 0) continue;
      else if ((c.decided[0].code & 0xFF) == code_of(pc.ch)) ++t.right;
      else ++t.wrong;
    }
    EXPECT_NE(area[static_cast<size_t>(positions - 1)].state & kCcbLastOfField, 0);
    // The result in the buffer: one record per position ('E' output).
    FLDRSLT_HDR h;
    std::memcpy(&h, buffer.data(), sizeof h);
    EXPECT_EQ(h.records, static_cast<uint32_t>(positions));
  }
  return t;
}

TEST(FieldDriverPrinted, FixedPitchFieldsLandWhereTheirJustificationPutsThem) {
  testkit::Sandbox sb;
  TbContext ctx(240);
  struct Case {
    const char* what;
    std::u32string alphabet;
    uint16_t flags;
  };
  const Case cases[] = {
      {"OCR-B letters and digits", U"0123456789ABCDEFGHJKLMNPRSTUVWXYZ", 0},
      // The page API's katakana bit (3) keeps font B.
      {"katakana, cutting flags 0x0B", U"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝ", 0x08},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Tally t = read_fields(ctx, 21, c.alphabet, c.flags, 24);
    std::printf("%s through the own cutter at 240 dpi: %d characters, right %d, wrong %d, misplaced %d\n", c.what,
                t.chars, t.right, t.wrong, t.misplaced);
    EXPECT_EQ(t.misplaced, 0);
    EXPECT_LE(t.wrong * 200, t.chars);
    EXPECT_GE(t.right * 100, t.chars * 97);
  }
}

// Katakana printed in a digit field: the reader compares them with the
// digits' patterns alone, and most lie further from every digit than the
// set's base threshold. Those that pass lie within it: the one threshold
// of the set bounds the jittered renderings of every pattern, katakana
// among them, and so stands above the digits' own distances.
TEST(FieldDriverPrinted, KatakanaInAFixedPitchDigitFieldAreMostlyRejected) {
  testkit::Sandbox sb;
  TbContext ctx(240);
  const Tally t = read_fields(ctx, 22, U"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝ", 0x08, 24, 0x04);
  std::printf("katakana in a fixed-pitch digit field: %d characters, passed as digits %d, misplaced %d\n", t.chars,
              t.wrong, t.misplaced);
  EXPECT_EQ(t.misplaced, 0);
  EXPECT_EQ(t.right, 0);
  EXPECT_LT(t.wrong * 4, t.chars) << "most are rejected";
}

TEST(FieldDriverPrinted, ASetMadeAtAnotherResolutionRejectsTheField) {
  testkit::Sandbox sb;
  TbContext ctx(240);
  const testkit::PrintedField f = draw(U"AB12", 1, 6, 300, 0, 3);
  PrintedPage page(f, 6, 3, 300);
  std::vector<CCB> area(10);
  page.field.first_ccb = area.data();
  uint16_t word = 0;
  FLD_CALL_BLOCK block;
  EXPECT_EQ(field_rcg(&page.field, &ctx.dic, &word, &block), 0xB00761AEu);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(area[static_cast<size_t>(i)].state & 0x8010, 0x8010) << i;
    EXPECT_EQ(area[static_cast<size_t>(i)].position, i + 1) << i;
  }
}

TEST(FieldDriverPrinted, SingleCharactersAreReadAloneAndKeepTheirMarks) {
  testkit::Sandbox sb;
  TbContext ctx(240);
  const testkit::PrintedField f = draw(U"7K", 0, 2, 240, 0, 5);
  PrintedPage page(f, 2, 1, 240);
  IMGDESC image = page.desc;
  image.width = image.page_width;
  image.height = image.page_height;
  image.row_bytes = image.page_row_bytes;
  image.bits = const_cast<uint16_t*>(static_cast<const uint16_t*>(image.page_bits));
  std::vector<CCB> ccbs(2);
  for (size_t i = 0; i < 2; ++i) {
    CCB& c = ccbs[i];
    c.kind = 0x60;
    c.engine = 0x30;
    c.category = 0x1F;
    c.strictness = 5;
    const testkit::InkBox& b = f.chars[i].ink;
    c.cell[0] = static_cast<uint16_t>(b.x - 2);
    c.cell[1] = static_cast<uint16_t>(b.y - 2);
    c.cell[2] = static_cast<uint16_t>(b.width + 4);
    c.cell[3] = static_cast<uint16_t>(b.height + 4);
    c.position = static_cast<uint16_t>(i + 1);
  }
  ccbs[0].state = 0x0300;  // bits 8 and 9 come back
  ccbs[1].state = 0x1000;  // bit 12 comes back
  EXPECT_EQ(Moji1_CCB_Recog(ccbs.data(), 2, &ctx.dic, &image), 0u);
  EXPECT_EQ(ccbs[0].state & 0x1B00, 0x0300);
  EXPECT_EQ(ccbs[1].state & 0x1B00, 0x1800);
  const char32_t want[2] = {U'7', U'K'};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ccbs[i].state & 0xA000, 0);
    EXPECT_EQ(ccbs[i].decided[0].code & 0xFF, code_of(want[i]));
    EXPECT_EQ(ccbs[i].alt_count, 0);
  }
  // Without a descriptor a CCB whose image is not cut yet cannot be read.
  std::vector<CCB> none(1);
  none[0].kind = 0xA0;
  none[0].cell[2] = none[0].cell[3] = 20;
  EXPECT_EQ(Moji1_CCB_Recog(none.data(), 1, &ctx.dic, nullptr), 0u);
  EXPECT_EQ(none[0].state & 0xA000, 0xA000);
  EXPECT_NE(none[0].state & kCcbLastOfCall, 0);
}

// Under an edit header a printed digit field goes through the data editor:
// its item gets its status byte by the check digit, and the header's
// totals count the field.
TEST(FieldDriverPrinted, AnEditHeaderGivesDataItemsAndTotals) {
  testkit::Sandbox sb;
  TbContext ctx(240);
  struct Case {
    std::u32string digits;
    uint8_t status;
  };
  const Case cases[] = {{U"79927398713", 0xF0}, {U"79927398714", 0xF2}};
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.digits.size());
    const testkit::PrintedField f = draw(c.digits, 0, n, 240, 0.2, 9);
    PrintedPage page(f, n, 3, 240);
    // One item over the whole field, its check digit by weights 2, 1.
    const uint8_t param[16] = {0, static_cast<uint8_t>(n), 0, 0, 0, 0, 0x62, 0x20, 0, 0, 0, 0x12, 0, 0, 0, 0};
    std::vector<uint8_t> params(16, 0);
    params.insert(params.end(), param, param + 16);
    DTEDIT_ITEM item{};
    item.length = static_cast<uint8_t>(n);
    item.check_mask = 0xFF;
    item.param_offset = 16;
    page.field.edit_items = &item;
    page.field.edit_count = 1;
    std::vector<uint8_t> registers(kDteditRegisters * kDteditRegisterSize, 0);
    RCGHDR h{};
    h.check_mask = 0xFF;
    h.editor_work = registers.data();
    h.edit_params = params.data();
    h.total_bytes = 999;
    FLDFMT* list[2] = {&page.field, nullptr};
    std::vector<uint8_t> buffer(256, 0xCC);
    SCOPED_TRACE(std::string(c.digits.begin(), c.digits.end()));
    ASSERT_EQ(field_rcg_cntl(list, &ctx.dic, nullptr, buffer.data(), 256, &h), 0u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(page.field.result), buffer.data());
    std::vector<uint8_t> want = {c.status};
    for (char32_t d : c.digits) want.push_back(static_cast<uint8_t>(0xF0 + (d - U'0')));
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<long>(want.size())), want);
    EXPECT_EQ(h.total_bytes, want.size());
    EXPECT_EQ(h.total_positions, n);
    EXPECT_EQ(h.total_outputs, n);
    EXPECT_EQ(h.total_rejected, 0);
    EXPECT_EQ(h.fields_rejected, 0);
  }
}

}  // namespace
