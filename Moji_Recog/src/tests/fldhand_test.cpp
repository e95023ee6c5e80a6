// Generated handwriting-style digit fields read through field_rcg_cntl
// against the dictionary builder's set, installed in a sandbox: the share
// read right, the same page read by two threads with two contexts, and a
// mixed field of printed digits read both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/glyphcore.h"
#include "testkit/handfield.h"
#include "testkit/printfield.h"
#include "testkit/sandbox.h"
#include "tools/dicbuild/train/setio.h"

namespace {

using namespace glyphcore;

// A page holding one generated field and the field's record, as the page
// API builds a HAND_ANK field of digits.
struct HandPage {
  testkit::HandField hand;
  testkit::PackedImage packed;
  IMGDESC desc{};
  FLDFMT field{};
  // `speck`: a 4 x 4 speck beside each glyph, inside its cell.
  HandPage(const std::u32string& text, uint32_t seed, double skew, bool speck = false) {
    testkit::HandPlan plan;
    plan.text = text;
    plan.seed = seed;
    plan.skew_deg = skew;
    hand = testkit::draw_hand_field(plan);
    if (speck) {
      for (const testkit::HandGlyph& g : hand.glyphs) {
        const int cell_right = hand.x + (g.cell + 1) * hand.cell_width - 3;
        const int x = std::min(g.box.x + g.box.width + 2, cell_right - 4), y = g.box.y + 1;
        for (int dy = 0; dy < 4; ++dy)
          for (int dx = 0; dx < 4; ++dx)
            if (hand.image.in(x + dx, y + dy)) hand.image.set(x + dx, y + dy);
      }
    }
    packed = hand.image.to_word_order();
    desc.x_resolution = desc.y_resolution = 240;
    desc.page_width = static_cast<uint16_t>(hand.image.width());
    desc.page_height = static_cast<uint16_t>(hand.image.height());
    desc.page_row_bytes = static_cast<uint16_t>(packed.stride);
    desc.page_bits = packed.bits.data();
    field.field_no = 3;
    field.kind = 0xA0;
    field.positions = field.outputs = static_cast<uint16_t>(text.size());
    field.category = 0x04;
    field.out_code = 'A';
    field.strictness = 5;
    const int x0 = hand.x, x1 = hand.x + hand.width - 1;
    const int top = hand.centre - hand.height / 2, bottom = top + hand.height - 1;
    const auto col = [&](int x) {
      const size_t k = static_cast<size_t>(x / 16);
      return k < hand.skew.size() ? hand.skew[k] : 0;
    };
    auto pt = [](int x, int y) { return FLDFMT_POINT{static_cast<uint16_t>(x), static_cast<uint16_t>(y)}; };
    field.corners[0] = pt(x0, top + col(x0));
    field.corners[1] = pt(x0, bottom + col(x0));
    field.corners[2] = pt(x1, top + col(x1));
    field.corners[3] = pt(x1, bottom + col(x1));
    field.image = &desc;
  }
};

std::u32string digits(testkit::XorShift& g, int n) {
  std::u32string s;
  for (int i = 0; i < n; ++i) s += static_cast<char32_t>(U'0' + g.below(10));
  return s;
}

// The field's text from its result records ('A': the ANK code; '?' for a
// rejected position).
std::string read_text(const uint8_t* result) {
  FLDRSLT_HDR h;
  std::memcpy(&h, result, sizeof h);
  std::string s;
  for (uint32_t i = 0; i < h.records; ++i) {
    FLDRSLT_REC r;
    std::memcpy(&r, result + 8 + 52 * i, sizeof r);
    s += (r.flags & 2) != 0 ? '?' : static_cast<char>(r.cand[0].code);
  }
  return s;
}

TEST(FieldDriverHand, DigitFieldsAreReadThroughTheDriver) {
  testkit::Sandbox sb;
  dicbuild::OpenSet set(QUORREL_DICT_DIR, sb.make_dir("installed"));
  ASSERT_EQ(set.status(), 0u);
  testkit::XorShift g{77};
  int chars = 0, right = 0, wrong = 0;
  for (int k = 0; k < 30; ++k) {
    const std::u32string text = digits(g, 4 + g.below(7));
    HandPage page(text, g.next(), (g.below(101) - 50) / 100.0);
    FLDFMT* list[2] = {&page.field, nullptr};
    std::vector<uint8_t> buffer(8 + 52 * 2 * text.size());
    ASSERT_EQ(field_rcg_cntl(list, set.context(), nullptr, buffer.data(), static_cast<uint32_t>(buffer.size()),
                             nullptr),
              0u);
    const std::string got = read_text(reinterpret_cast<const uint8_t*>(page.field.result));
    ASSERT_EQ(got.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      ++chars;
      if (got[i] == '?') continue;
      if (got[i] == static_cast<char>(text[i])) ++right;
      else ++wrong;
    }
  }
  std::printf("handwriting-style digits at 240 dpi through the driver: %d characters, right %.1f %%, "
              "wrong %.1f %%\n",
              chars, 100.0 * right / chars, 100.0 * wrong / chars);
  EXPECT_GE(right * 100, chars * 80);
  EXPECT_LE(wrong * 100, chars * 5);
}

TEST(FieldDriverHand, TwoThreadsWithTwoContextsWriteTheSameResults) {
  testkit::Sandbox sb;
  dicbuild::OpenSet one(QUORREL_DICT_DIR, sb.make_dir("one"));
  dicbuild::OpenSet two(QUORREL_DICT_DIR, sb.make_dir("two"));
  ASSERT_EQ(one.status(), 0u);
  ASSERT_EQ(two.status(), 0u);
  const std::u32string text = U"40721";
  HandPage a(text, 5, 0.2), b(text, 5, 0.2);
  std::vector<uint8_t> out_a(4096, 0), out_b(4096, 0xFF);
  uint32_t rc_a = 1, rc_b = 1;
  std::thread t1([&] {
    FLDFMT* list[2] = {&a.field, nullptr};
    rc_a = field_rcg_cntl(list, one.context(), nullptr, out_a.data(), 4096, nullptr);
  });
  std::thread t2([&] {
    FLDFMT* list[2] = {&b.field, nullptr};
    rc_b = field_rcg_cntl(list, two.context(), nullptr, out_b.data(), 4096, nullptr);
  });
  t1.join();
  t2.join();
  EXPECT_EQ(rc_a, 0u);
  EXPECT_EQ(rc_b, 0u);
  FLDRSLT_HDR h;
  std::memcpy(&h, out_a.data(), sizeof h);
  ASSERT_GT(h.total_bytes, 8u);
  EXPECT_EQ(std::memcmp(out_a.data(), out_b.data(), h.total_bytes), 0);
}

// A handwritten-ANK field that may hold printed characters (cutting flags
// bit 5, bit 0 clear), filled with printed OCR-B digits: every position
// within the size limits is read both ways, its printed reading beside the
// handwritten one.
TEST(FieldDriverHand, MixedFieldsReadEveryPositionBothWays) {
  testkit::Sandbox sb;
  dicbuild::OpenSet set(QUORREL_DICT_DIR, sb.make_dir("installed"));
  ASSERT_EQ(set.status(), 0u);
  testkit::PrintStyle style;
  style.points = 7.5;
  style.cells = 8;
  const testkit::PrintedField f = testkit::draw_printed_field(U"40731952", 0, style);
  testkit::PackedImage packed = f.image.to_word_order();
  IMGDESC desc{};
  desc.x_resolution = desc.y_resolution = 240;
  desc.page_width = static_cast<uint16_t>(f.image.width());
  desc.page_height = static_cast<uint16_t>(f.image.height());
  desc.page_row_bytes = static_cast<uint16_t>(packed.stride);
  desc.page_bits = packed.bits.data();
  FLDFMT field{};
  field.field_no = 5;
  field.kind = 0xA0;
  field.positions = field.outputs = 8;
  field.category = 0x04;
  field.cut_flags = 0x20;
  field.out_code = 'A';
  field.strictness = 5;
  const int half = f.pitch;
  auto pt = [](int x, int y) { return FLDFMT_POINT{static_cast<uint16_t>(x), static_cast<uint16_t>(y)}; };
  field.corners[0] = pt(f.x_start, f.centre_row - half);
  field.corners[1] = pt(f.x_start, f.centre_row + half);
  field.corners[2] = pt(f.x_end, f.centre_row - half);
  field.corners[3] = pt(f.x_end, f.centre_row + half);
  field.image = &desc;
  FLDFMT* list[2] = {&field, nullptr};
  std::vector<CCB> area(12);
  std::vector<uint8_t> buffer(4096);
  ASSERT_EQ(field_rcg_cntl(list, set.context(), area.data(), buffer.data(), 4096, nullptr), 0u);
  int both = 0, printed_right = 0;
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const CCB& c = area[static_cast<size_t>(i)];
    if ((c.image_state & kPosBlank) != 0) continue;
    ASSERT_LE(c.ink[2], 20);
    ASSERT_LE(c.ink[3], 30);
    EXPECT_NE(c.cut_work1 & 0x0004, 0);
    EXPECT_GE(c.alt_count, 1);
    EXPECT_LE(c.alt_count, 4);
    ++both;
    if ((c.alternatives[0].code & 0xFF) == 0xF0 + (U"40731952"[i] - U'0')) ++printed_right;
  }
  EXPECT_EQ(both, 8);
  EXPECT_GE(printed_right, 7);
}

// A speck beside a digit, inside its cell, can make the decision reject
// it; the retry reads the digit again without the speck. With the
// parameter bit that turns the retry off, it stays rejected.
TEST(FieldDriverHand, TheRetryReadsDigitsAgainWithoutTheirSpecks) {
  testkit::Sandbox sb;
  dicbuild::OpenSet set(QUORREL_DICT_DIR, sb.make_dir("installed"));
  ASSERT_EQ(set.status(), 0u);
  testkit::XorShift g{91};
  int recovered = 0, stayed = 0;
  const uint32_t saved = Vesk_Moji_Recog_Parameter;
  for (int k = 0; k < 12; ++k) {
    const std::u32string text = digits(g, 6);
    const uint32_t seed = g.next();
    std::string with_retry, without_retry;
    for (const bool retry : {true, false}) {
      Vesk_Moji_Recog_Parameter = retry ? (saved & ~1u) : (saved | 1u);
      HandPage page(text, seed, 0.0, true);
      FLDFMT* list[2] = {&page.field, nullptr};
      std::vector<uint8_t> buffer(4096);
      ASSERT_EQ(field_rcg_cntl(list, set.context(), nullptr, buffer.data(), 4096, nullptr), 0u);
      (retry ? with_retry : without_retry) = read_text(reinterpret_cast<const uint8_t*>(page.field.result));
    }
    for (size_t i = 0; i < text.size(); ++i) {
      if (without_retry[i] != '?') continue;
      if (with_retry[i] == static_cast<char>(text[i])) ++recovered;
      else ++stayed;
    }
  }
  Vesk_Moji_Recog_Parameter = saved;
  std::printf("digits with specks rejected without the retry: %d read right by it, %d not\n", recovered, stayed);
  EXPECT_GT(recovered, 0);
}

}  // namespace
