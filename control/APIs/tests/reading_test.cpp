// Real reading through the character part and through Q4vaRecRect: printed
// digit and katakana fields drawn at 240 dpi, a form whose rectangles are
// theirs, the real field driver over the built dictionaries installed in a
// sandbox.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/fieldrcg.h"
#include "Moji_Recog/src/tests/fieldpage.h"
#include "Moji_Recog/src/tests/setcontext.h"
#include "control/APIs/pgrect.h"
#include "control/APIs/tests/fieldform.h"
#include "control/image/pgframe.h"
#include "control/moji/fldmojrslt.h"
#include "platform/memory.h"
#include "testkit/framefield.h"

namespace {

constexpr int kDpi = 240;

std::u32string digits(uint32_t& s, int n) {
  std::u32string t;
  for (int i = 0; i < n; ++i) {
    s = s * 1103515245u + 12345u;
    t += static_cast<char32_t>(U'0' + (s >> 16) % 10);
  }
  return t;
}

std::vector<gctest::PageField> fields() {
  std::vector<gctest::PageField> out;
  uint32_t s = 7;
  for (int i = 0; i < 8; ++i) {
    gctest::PageField f;
    f.text = digits(s, 6 + i % 5);
    f.columns = 12;
    f.font = testkit::Font::OcrB;
    f.points = 9;
    f.record.attribute = "PRINT_ANK_O";
    f.record.rect_type = "FREE_PRINT_ANK";
    f.record.category = 0x04;
    f.seed = 40 + static_cast<uint32_t>(i);
    out.push_back(f);
  }
  // Half-width katakana with voiced and semi-voiced marks, each mark in a
  // cell of its own as the one-byte code has it.
  const std::u32string kana[] = {U"ｶﾞｲｼｬ", U"ﾔﾏﾀﾞﾀﾛｳ", U"ﾎﾟｲﾝﾄ", U"ｻﾄｳｷﾞﾝｺｳ"};
  for (size_t i = 0; i < std::size(kana); ++i) {
    gctest::PageField f;
    f.writer = gctest::Writer::Glyphs;
    f.text = kana[i];
    f.font = testkit::Font::IpaGothic;
    f.points = 10;
    f.record.attribute = "PRINT_ANK_O";
    f.record.rect_type = "FREE_PRINT_ANK";
    f.record.category = 0x10;
    f.seed = 60 + static_cast<uint32_t>(i);
    out.push_back(f);
  }
  return out;
}

// The code points of a UTF-8 text.
std::u32string code_points(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t v = n == 1 ? c : c & (0xFF >> (n + 1));
    for (int k = 1; k < n && i + k < s.size(); ++k) v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += v;
    i += static_cast<size_t>(n);
  }
  return out;
}

std::unique_ptr<CImage> page_image(const testkit::Bitmap& drawing) {
  const testkit::PackedImage b = drawing.to_byte_order((drawing.width() + 31) / 32 * 4);
  auto* bits = static_cast<uint8_t*>(vm_alloc(b.bits.size()));
  std::memcpy(bits, b.bits.data(), b.bits.size());
  return std::make_unique<CImage>(bits, drawing.width(), static_cast<uint32_t>(b.stride), drawing.height(), kDpi,
                                  kDpi, 0, 0, 0, 1);
}

TEST(Reading, PrintedFieldsReadAsDrawnAndAreFoundByName) {
  gctest::SetContext set(QUORREL_DICT_DIR);
  if (!set.ok()) GTEST_SKIP() << set.error();
  const std::vector<gctest::PageField> fs = fields();
  auto page = gctest::make_page(fs, kDpi);
  std::string why;
  // The katakana fields clean specks up to 0.2 mm: at the default 0.5 mm
  // (5 dots here) the noise clean-up would take the two strokes of a voiced
  // mark and the dots of ｼ for specks.
  std::vector<int> noise;
  for (const gctest::PageField& f : fs) noise.push_back(f.record.category == 0x10 ? 2 : -1);
  auto form = pgtest::form_from_text(pgtest::field_form_text(*page, fs, noise), why);
  ASSERT_NE(form, nullptr) << why;
  auto current = page_image(page->image);
  auto work = page_image(page->image);
  pgtest::ZeroTemplates tpl;
  TRW_PARAM param{};
  pgctl::FldMrkRslt marks(current.get(), work.get(), 0, nullptr, &param, nullptr, form->head_Get_fldcnt());
  pgctl::FldMojRslt part(&marks, current.get(), work.get(), 0, nullptr, nullptr, &param, set.dic(),
                         form->head_Get_fldcnt(), 1, tpl.formats);
  ASSERT_EQ(part.Recognise(*form, 2), 1) << std::hex << pgctl::last_code();
  ASSERT_EQ(part.High() + 1, static_cast<int32_t>(fs.size()));

  // Digit fields first, then katakana: tallied apart.
  size_t tally[2][4] = {};  // characters, right, rejected, wrong
  for (size_t i = 0; i < fs.size(); ++i) {
    SCOPED_TRACE(i);
    const int32_t index = part.FirstResult(("F" + std::to_string(i)).c_str());
    ASSERT_EQ(index, static_cast<int32_t>(i));  // one result per record, in record order
    const FLDFMT& rec = part.Records()[i]->fmt;
    ASSERT_EQ(part.Result(index), rec.result);
    const gctest::FieldReading r = gctest::read_result(rec, part.BufferEnd());
    ASSERT_TRUE(r.written);
    const std::u32string& want = page->expected[i];
    const std::u32string text = code_points(r.text);
    if (std::getenv("QUORREL_TEST_SHOW")) std::printf("%zu: %s\n", i, r.text.c_str());
    // The record the definition gives is the one the driver's own page
    // generator makes for the same field.
    EXPECT_EQ(rec.kind, page->made[i].kind);
    EXPECT_EQ(rec.cut_flags, page->made[i].cut_flags);
    EXPECT_EQ(rec.category, page->made[i].category);
    EXPECT_EQ(rec.positions, page->made[i].positions);
    EXPECT_EQ(rec.outputs, page->made[i].outputs);
    size_t* t = tally[fs[i].record.category == 0x10 ? 1 : 0];
    t[0] += want.size();
    for (size_t k = 0; k < want.size(); ++k) {
      const char32_t got = k < text.size() ? text[k] : U'?';
      if (got == want[k])
        ++t[1];
      else if (got == U'?')
        ++t[2];
      else
        ++t[3];
    }
  }
  const char* names[] = {"OCR-B digits", "IPA Gothic katakana"};
  for (int k = 0; k < 2; ++k) {
    std::printf("reading %s: %zu characters, %zu right, %zu rejected, %zu wrong\n", names[k], tally[k][0],
                tally[k][1], tally[k][2], tally[k][3]);
    ::testing::Test::RecordProperty(std::string(k == 0 ? "digits" : "katakana") + "_right",
                                    std::to_string(tally[k][1]) + "/" + std::to_string(tally[k][0]));
  }
  // At most one character in 50 not read as drawn, and at most one of the
  // whole test read as another. (The small ｬ has no class of its own in
  // the dictionaries and reads as ﾔ.)
  const size_t all = tally[0][0] + tally[1][0], right = tally[0][1] + tally[1][1];
  EXPECT_LE((all - right) * 50, all);
  EXPECT_LE(tally[0][3] + tally[1][3], 1u);
}

}  // namespace

namespace {

// One printed digit row read through the export, without a definition, by
// the real field driver over the built dictionaries.
TEST(Reading, SingleRectangleReadsAPrintedDigitRow) {
  gctest::SetContext set(QUORREL_DICT_DIR);
  if (!set.ok()) GTEST_SKIP() << set.error();
  gctest::PageField f;
  f.text = U"20261215";
  f.columns = 12;
  f.font = testkit::Font::OcrB;
  f.points = 9;
  f.record.attribute = "PRINT_ANK_O";
  f.record.rect_type = "FREE_PRINT_ANK";
  f.seed = 41;
  auto page = gctest::make_page({f}, kDpi);
  PGCTL_LIBRARY* block = Q4vaOpenLibrary(nullptr, 0, nullptr);
  ASSERT_NE(block, nullptr) << std::hex << pgctl::last_code();
  const testkit::PackedImage b = page->image.to_byte_order((page->image.width() + 31) / 32 * 4);
  block->bits = const_cast<uint8_t*>(b.bits.data());
  block->width = static_cast<uint32_t>(page->image.width());
  block->height = static_cast<uint32_t>(page->image.height());
  block->bytes_per_line = static_cast<uint32_t>(b.stride);
  block->rotation = 0;
  block->x_resolution = block->y_resolution = kDpi;
  block->bits_per_pixel = 1;
  ASSERT_EQ(Q4vaSetPage(block), 1) << std::hex << pgctl::last_code();

  const FLDFMT_POINT* c = page->made[0].corners;  // top-left, bottom-left, top-right, bottom-right
  PGCTL_RECRECT rect{c[0].x, c[0].y, c[2].x, c[2].y, c[1].x, c[1].y};
  PGCTL_RECREQ req{};
  req.size = kRecRequestSize;
  req.kind = 1;
  req.variant = 2;
  req.category = 0x04;
  req.count = 12;
  req.candidates = 3;
  constexpr uint32_t kPlaces = 3;
  std::vector<uint32_t> status(12, 9), distances(12 * kPlaces, 0);
  std::vector<uint16_t> codes(12 * kPlaces, 0);
  PGCTL_RECANS ans{};
  ans.size = kRecAnswerSize;
  ans.capacity = 12;
  ans.code_kind = 32;
  ans.filler = 0xFFFF;
  ans.candidates = kPlaces;
  ans.status = status.data();
  ans.codes = codes.data();
  ans.distances = distances.data();
  ASSERT_EQ(Q4vaRecRect(block, &rect, &req, &ans), 1) << std::hex << pgctl::last_code();
  EXPECT_EQ(block->context->page->GetByteOrder(), CImage::kOrderByte);

  // The digits in order, blanks aside, each accepted with its candidates.
  // With no template set (all zero) the driver leaves its codes in its own
  // one-byte form: blanks 0x40, digits 0xF0 to 0xF9.
  std::u32string read;
  for (uint32_t i = 0; i < ans.count; ++i) {
    const uint16_t first = codes[i * kPlaces];
    if (first == 0x40) continue;  // an empty position
    EXPECT_EQ(status[i], 0u) << i;
    read += first >= 0xF0 && first <= 0xF9 ? static_cast<char32_t>(U'0' + (first - 0xF0)) : U'?';
    EXPECT_NE(codes[i * kPlaces + 1], first) << "a second candidate of its own";
    EXPECT_LT(distances[i * kPlaces], distances[i * kPlaces + 1]) << "the best candidate first";
  }
  EXPECT_EQ(read, f.text);
  EXPECT_EQ(ans.flags, 0u);
  EXPECT_EQ(Q4vaCloseLibrary(block), 1);
}

// A printed field in black boxes read through a definition: the field's
// base template carries the black-frame bit, the box cutting and the
// nominal character size, as quorrel-readfield's BLACK gives them, and the
// field reads as drawn; with a plain template the boxes are taken as ink.
TEST(Reading, PrintedFieldsInBlackBoxesReadThroughTheirTemplate) {
  gctest::SetContext set(QUORREL_DICT_DIR);
  if (!set.ok()) GTEST_SKIP() << set.error();
  testkit::FramePlan plan;
  plan.layout = testkit::FrameLayout::SharedComb;
  plan.boxes = 6;
  plan.dpi = kDpi;
  plan.line_mm = 0.2;
  plan.box_mm_w = 2.54;
  plan.box_mm_h = 3.6;
  plan.font = testkit::Font::LiberationSans;
  plan.printed = true;
  plan.glyph_fill = 0.6;
  plan.seed = 3;
  for (char32_t c : std::u32string(U"305728")) plan.slots.push_back({c});
  const testkit::FrameField drawn = testkit::draw_frame_field(plan);
  gctest::FieldRecordSpec spec;
  spec.columns = plan.boxes;
  spec.black_frame = true;
  const int height = drawn.inner_height + drawn.line_px + drawn.inner_height / 2;
  const int top = drawn.expected_centre - height / 2;
  const auto pt = [](int x, int y) { return FLDFMT_POINT{static_cast<uint16_t>(x), static_cast<uint16_t>(y)}; };
  spec.corners[0] = pt(drawn.expected_left, top);
  spec.corners[1] = pt(drawn.expected_left, top + height);
  spec.corners[2] = pt(drawn.expected_right, top);
  spec.corners[3] = pt(drawn.expected_right, top + height);
  std::unique_ptr<gctest::FieldPage> page;
  std::string why;
  ASSERT_TRUE(gctest::page_from_image(drawn.image, kDpi, {spec}, page, why)) << why;
  std::vector<gctest::PageField> fs(1);
  fs[0].record = spec;
  auto form = pgtest::form_from_text(pgtest::field_form_text(*page, fs), why);
  ASSERT_NE(form, nullptr) << why;
  for (const bool framed : {true, false}) {
    SCOPED_TRACE(framed ? "black-frame template" : "plain template");
    pgtest::ZeroTemplates tpl;
    if (framed) {
      // The printed-ANK template: what the tool's BLACK sets in the record.
      FLDFMT t{};
      t.kind = page->made[0].kind & 0x03;
      t.cut_state = page->made[0].cut_state;
      t.mode_flags = page->made[0].mode_flags;
      t.mixed_width = page->made[0].mixed_width;
      t.mixed_height = page->made[0].mixed_height;
      uint8_t bytes[kFldfmtStoredSize];
      fldfmt_write(t, bytes);
      std::memcpy(tpl.area[1].data(), bytes, sizeof bytes);
    }
    auto current = page_image(drawn.image);
    auto work = page_image(drawn.image);
    TRW_PARAM param{};
    pgctl::FldMrkRslt marks(current.get(), work.get(), 0, nullptr, &param, nullptr, form->head_Get_fldcnt());
    pgctl::FldMojRslt part(&marks, current.get(), work.get(), 0, nullptr, nullptr, &param, set.dic(),
                           form->head_Get_fldcnt(), 1, tpl.formats);
    ASSERT_EQ(part.Recognise(*form, 2), 1) << std::hex << pgctl::last_code();
    const FLDFMT& rec = part.Records()[0]->fmt;
    EXPECT_EQ((rec.kind & 0x02) != 0, framed);
    const gctest::FieldReading r = gctest::read_result(rec, part.BufferEnd());
    ASSERT_TRUE(r.written);
    EXPECT_EQ(r.text == "305728", framed) << r.text;
  }
}

}  // namespace
