// Black-frame fields read through field_rcg_cntl against the dictionary
// builder's set: combs of handwriting-font digits whose strokes cross the
// lines, and OCR-B digits in one frame, each beside the same field drawn
// without its frame; the geometry and displacement the driver keeps from
// a found frame, and the warning of a field whose frame is not usable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <memory>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/tests/fieldpage.h"
#include "Moji_Recog/src/tests/installedset.h"
#include "bfset.h"
#include "testkit/framefield.h"
#include "testkit/printfield.h"
#include "tools/dicbuild/train/patterns.h"

namespace {

using namespace glyphcore;
using testkit::FrameLayout;
using testkit::FramePlan;
using testkit::FrameSlot;

// How the definition describes the field.
struct FieldKind {
  uint8_t kind;          // without the black-frame bit
  uint16_t cut_flags;
};
constexpr FieldKind kHandComb{0xA0, 0x0000};      // handwritten ANK, fixed pitch
constexpr FieldKind kPrintedFrame{0x60, 0x009D};  // printed ANK cut by the handwritten cutter

// One generated field on a page of its own, with the record the page API
// builds for it. The record's rectangle is the frame row where the
// definition expects it, as tall as the frame's line-centre distance plus
// the margins the black-frame reader takes off it; `framed` false draws
// the same contents without the frame and reads the field without the
// black-frame bit.
struct FramePage {
  testkit::FrameField drawn;
  testkit::PackedImage packed;
  IMGDESC desc{};
  FLDFMT field{};
  std::vector<uint8_t> result;
  std::u32string text;

  FramePage(const testkit::FrameField& f, const FieldKind& k, int positions, int dpi, bool framed) : drawn(f) {
    packed = (framed ? f.image : f.bare).to_word_order();
    desc.x_resolution = desc.y_resolution = static_cast<uint16_t>(dpi);
    desc.page_width = static_cast<uint16_t>(f.image.width());
    desc.page_height = static_cast<uint16_t>(f.image.height());
    desc.page_row_bytes = static_cast<uint16_t>(packed.stride);
    desc.page_bits = packed.bits.data();
    field.field_no = 1;
    field.kind = static_cast<uint8_t>(k.kind | (framed ? 0x02 : 0x00));
    field.cut_flags = k.cut_flags;
    field.positions = field.outputs = static_cast<uint16_t>(positions);
    field.category = 0x04;
    field.out_code = 'A';
    field.strictness = 5;
    int height = f.inner_height + f.line_px;
    if ((k.kind & 0x80) != 0) height += gctest::bf_param(0, dpi) + gctest::bf_param(1, dpi) / 2;
    const int top = f.expected_centre - (height - 1) / 2, bottom = top + height - 1;
    auto pt = [](int x, int y) { return FLDFMT_POINT{static_cast<uint16_t>(x), static_cast<uint16_t>(y)}; };
    field.corners[0] = pt(f.expected_left, top);
    field.corners[1] = pt(f.expected_left, bottom);
    field.corners[2] = pt(f.expected_right, top);
    field.corners[3] = pt(f.expected_right, bottom);
    field.image = &desc;
    result.assign(gctest::result_size(field) + 8, 0);
    for (const testkit::FrameGlyph& g : f.glyphs) text += g.code;
  }

  // The driver's answer for the page's one field.
  uint32_t read(DIC_LIST* dic) {
    FLDFMT* list[2] = {&field, nullptr};
    return field_rcg_cntl(list, dic, nullptr, result.data(), static_cast<uint32_t>(result.size()), nullptr);
  }
  gctest::FieldReading reading() const { return gctest::read_result(field, result.data() + result.size()); }
};

struct Tally {
  int characters = 0, right = 0, wrong = 0;
  double share(int n) const { return characters == 0 ? 0.0 : 100.0 * n / characters; }
  void add(const std::u32string& want, const std::string& got) {
    for (size_t i = 0; i < want.size(); ++i) {
      ++characters;
      const char c = i < got.size() ? got[i] : '?';
      if (c == static_cast<char>(want[i])) ++right;
      else if (c != '?') ++wrong;
    }
  }
};

std::vector<FrameSlot> digit_slots(testkit::XorShift& g, int n) {
  std::vector<FrameSlot> s;
  for (int i = 0; i < n; ++i) s.push_back({static_cast<char32_t>(U'0' + g.below(10))});
  return s;
}

// What the strokes of a comb's digits do at the lines.
enum class Strokes { Inside, Touch, Cross };

// The fields of one kind: combs of handwriting-font digits, a third of
// whose digits reach into or across a chosen side, or OCR-B digits in one
// frame.
std::vector<FramePlan> plans(bool printed, Strokes strokes, int count, uint32_t seed) {
  testkit::XorShift g{seed};
  std::vector<FramePlan> out;
  for (int k = 0; k < count; ++k) {
    FramePlan p;
    p.dpi = k % 2 == 0 ? 240 : 300;
    p.seed = g.next();
    p.skew_deg = (g.below(61) - 30) / 100.0;
    p.offset_mm_y = (g.below(11) - 5) / 10.0;
    p.offset_mm_x = (g.below(21) - 10) / 10.0;
    if (printed) {
      p.layout = FrameLayout::OneFrame;
      p.font = testkit::Font::OcrB;
      p.boxes = 4 + g.below(7);
      p.box_mm_w = 2.6;
      p.box_mm_h = 5.0;
      p.glyph_fill = 0.6;
      p.line_mm = 0.3;
      p.slots = digit_slots(g, p.boxes);
    } else {
      p.font = k % 4 < 2 ? testkit::Font::HumorSans : testkit::Font::Kiloji;
      p.boxes = 4 + g.below(7);
      p.line_mm = std::array<double, 3>{0.25, 0.4, 0.6}[g.below(3)];
      p.slots = digit_slots(g, p.boxes);
      for (FrameSlot& s : p.slots) {
        if (g.below(3) != 0) continue;
        const unsigned side = 1u << g.below(4);
        if (strokes == Strokes::Touch) s.touch = side;
        if (strokes == Strokes::Cross) s.cross = side;
      }
    }
    out.push_back(p);
  }
  return out;
}

// The last record of the error ring (the rings are cleared first).
uint32_t last_error_status() {
  const uint8_t* ring = logging_buffer + 49184;
  const uint32_t end = le32(logging_buffer + 16);
  uint32_t status = 0;
  for (uint32_t at = 0; at < end;) {
    const uint32_t size = le32(ring + at);
    if (size < 32 || at + size > end) break;
    status = le32(ring + at + 8);
    at += size;
  }
  return status;
}

class FrameRead : public gctest::InstalledSetTest {};

TEST_F(FrameRead, FramedFieldsReadAsWellAsTheSameFieldsWithoutFrames) {
  struct Case {
    const char* name;
    bool printed;
    Strokes strokes;
    FieldKind kind;
  };
  // How far the framed share may fall below the bare one, in points.
  constexpr double kBelow = 2.0;
  const Case cases[] = {{"handwriting-font digits in combs", false, Strokes::Inside, kHandComb},
                        {"handwriting-font digits in combs, touching the lines", false, Strokes::Touch, kHandComb},
                        {"handwriting-font digits in combs, crossing the lines", false, Strokes::Cross, kHandComb},
                        {"OCR-B digits in one frame", true, Strokes::Inside, kPrintedFrame}};
  for (const Case& c : cases) {
    Tally framed, bare;
    int k = 0;
    for (const FramePlan& p : plans(c.printed, c.strokes, 40, c.printed ? 11 : 5)) {
      const testkit::FrameField f = testkit::draw_frame_field(p);
      FramePage with(f, c.kind, p.boxes, p.dpi, true), without(f, c.kind, p.boxes, p.dpi, false);
      std::memset(logging_buffer, 0, sizeof logging_buffer);
      EXPECT_EQ(with.read(dic()), 0u) << c.name << " field " << k << ": status " << std::hex << last_error_status();
      EXPECT_EQ(without.read(dic()), 0u) << c.name << " field " << k;
      const gctest::FieldReading r = with.reading(), b = without.reading();
      ASSERT_TRUE(r.written && b.written) << c.name << " field " << k;
      framed.add(with.text, r.text);
      bare.add(without.text, b.text);
      ++k;
    }
    std::printf("%s: %d characters; framed right %.2f %% (wrong %.2f %%), without frames right %.2f %% "
                "(wrong %.2f %%)\n",
                c.name, framed.characters, framed.share(framed.right), framed.share(framed.wrong),
                bare.share(bare.right), bare.share(bare.wrong));
    EXPECT_GE(framed.share(framed.right), bare.share(bare.right) - kBelow) << c.name;
  }
}

// Printed digits in one frame, cut by the black-frame segmenter (FLDFMT +24
// bit 7) and classified along the route of their spacing bits: 0 the TB
// patterns (route 1), 4 the TM patterns (route 2), 0x1C the T1 dictionary
// (route 3); fixed and free pitch, with and without inner boxes.
//
// The TB and TM routes read each character alone against 16 x 26 templates
// made at one resolution and one point size per font, with no scaling: their
// fields are printed in the templates' fonts at that size and resolution
// (at any other resolution every character is rejected, never misread).
// T1 classifies normalised images, so its fields vary font, size and
// resolution.
TEST_F(FrameRead, PrintedTextInOneFrameIsSegmentedAndRead) {
  using testkit::Font;
  // The resolution the builder made its pattern dictionaries for.
  ASSERT_NE(dic()->tb, nullptr);
  const int pattern_dpi = le16(dic()->tb + kPatternXResolution);
  ASSERT_GT(pattern_dpi, 0);
  struct Case {
    const char* name;
    uint16_t spacing;
    bool free_pitch;
    bool inner;
    std::array<Font, 2> fonts;  // taken in turn
    std::array<int, 2> dpi;     // 0: the pattern dictionaries' resolution
    bool template_size;         // printed at the templates' point size
    double floor;               // the share read right, at least
  };
  constexpr std::array<Font, 2> kTb{Font::OcrB, Font::OcrB}, kTm{Font::DejaVuSansMono, Font::LiberationMono},
      kT1{Font::OcrB, Font::DejaVuSans};
  constexpr std::array<int, 2> kPatternDpi{0, 0}, kBoth{240, 200};
  const Case cases[] = {
      {"TB, fixed pitch", 0x00, false, false, kTb, kPatternDpi, true, 99.0},
      {"TM, fixed pitch", 0x04, false, false, kTm, kPatternDpi, true, 99.0},
      {"T1, fixed pitch", 0x1C, false, false, kT1, kBoth, false, 99.0},
      {"T1, free pitch", 0x1C, true, false, kT1, kBoth, false, 99.0},
      {"TB, free pitch", 0x00, true, false, kTb, kPatternDpi, true, 99.0},
      {"TM, free pitch", 0x04, true, false, kTm, kPatternDpi, true, 99.0},
      {"T1, inner boxes", 0x1C, false, true, kT1, kBoth, false, 99.0},
      {"TB, inner boxes", 0x00, false, true, kTb, kPatternDpi, true, 99.0},
      {"TM, inner boxes", 0x04, false, true, kTm, kPatternDpi, true, 99.0},
      // Another resolution than the patterns': rejected, not misread.
      {"TB at 200 dpi", 0x00, false, false, kTb, {200, 200}, true, 0.0},
  };
  for (const Case& c : cases) {
    testkit::XorShift g{71u + c.spacing};
    Tally t;
    int answered = 0, fields = 0;
    for (int k = 0; k < 16; ++k) {
      FramePlan p;
      p.layout = c.inner ? FrameLayout::OuterInner : FrameLayout::OneFrame;
      p.font = c.fonts[static_cast<size_t>(k % 2)];
      p.dpi = c.dpi[static_cast<size_t>(k % 4 / 2)];
      if (p.dpi == 0) p.dpi = pattern_dpi;
      p.seed = g.next();
      p.boxes = 4 + g.below(17);
      p.box_mm_w = c.inner ? 3.2 : 2.6;
      p.box_mm_h = 5.0;
      p.glyph_fill = 0.6;
      if (c.template_size) {
        // The drawing's point size is the fill times the box height in
        // dots, over 0.72 em, at the drawing's resolution.
        const double box_dots = std::lround(p.box_mm_h * p.dpi / 25.4);
        p.glyph_fill = dicbuild::pattern_points(p.font, pattern_dpi) * pattern_dpi * 0.72 / (72.0 * box_dots);
      }
      p.line_mm = 0.3;
      p.slots = digit_slots(g, p.boxes);
      const testkit::FrameField f = testkit::draw_frame_field(p);
      const uint16_t cut_flags = static_cast<uint16_t>(c.spacing | 0x01 | (c.free_pitch ? 0x80 : 0));
      FramePage with(f, FieldKind{0x60, cut_flags}, p.boxes, p.dpi, true);
      with.field.cut_state = static_cast<uint8_t>(c.inner ? 0x82 : 0x80);
      // The definition's character size.
      gctest::set_nominal_size(with.field, f);
      std::memset(logging_buffer, 0, sizeof logging_buffer);
      const uint32_t answer = with.read(dic());
      answered += answer == 0 ? 1 : 0;
      ++fields;
      const gctest::FieldReading r = with.reading();
      EXPECT_TRUE(r.written) << c.name << " field " << k << ": answer " << std::hex << answer << ", status "
                             << last_error_status();
      t.add(with.text, r.text);
      if (std::getenv("FRAME_READ_TRACE") != nullptr) {
        std::string want;
        for (char32_t ch : with.text) want += static_cast<char>(ch);
        std::printf("  %s, font %d at %d dpi: %s -> %s (status %x)\n", c.name, static_cast<int>(p.font), p.dpi,
                    want.c_str(), r.text.c_str(), last_error_status());
      }
    }
    std::printf("framed printed %s: %d characters; right %.2f %% (wrong %.2f %%), driver answered 0 for %d of %d\n",
                c.name, t.characters, t.share(t.right), t.share(t.wrong), answered, fields);
    EXPECT_EQ(answered, fields) << c.name;
    EXPECT_GE(t.share(t.right), c.floor) << c.name;
    EXPECT_EQ(t.wrong, 0) << c.name;
  }
}

TEST_F(FrameRead, AFoundFrameGivesTheGeometryAndTheDisplacement) {
  struct Case {
    FrameLayout layout;
    FieldKind kind;
    double offset_mm_x, offset_mm_y;
  };
  const Case cases[] = {{FrameLayout::SharedComb, kHandComb, 0.0, 0.0},
                        {FrameLayout::SharedComb, kHandComb, 0.8, -1.0},
                        {FrameLayout::DoubleComb, kHandComb, -0.5, 0.7},
                        {FrameLayout::OneFrame, kPrintedFrame, 1.5, 0.6}};
  testkit::XorShift g{31};
  for (const Case& c : cases) {
    FramePlan p;
    p.layout = c.layout;
    p.boxes = 6;
    p.offset_mm_x = c.offset_mm_x;
    p.offset_mm_y = c.offset_mm_y;
    p.slots = digit_slots(g, 6);
    if (c.layout == FrameLayout::OneFrame) {
      p.font = testkit::Font::OcrB;
      p.box_mm_w = 2.6;
      p.box_mm_h = 5.0;
      p.glyph_fill = 0.6;
    }
    const testkit::FrameField f = testkit::draw_frame_field(p);
    FramePage page(f, c.kind, 6, p.dpi, true);
    const std::string what = std::to_string(static_cast<int>(c.layout)) + " offset " +
                             std::to_string(c.offset_mm_x) + ", " + std::to_string(c.offset_mm_y);
    ASSERT_EQ(page.read(dic()), 0u) << what;
    // The displacement of the frame row, kept in the record.
    EXPECT_LE(std::abs(static_cast<int16_t>(page.field.frame_result) - f.displacement), 1) << what;
    // The height is the frame's inner height; the shift is twice the move
    // of the frame's middle from the rectangle's.
    EXPECT_LE(std::abs(page.field.height_used - f.inner_height), 1) << what;
    const int moved = (f.boxes.front().inner[0].x + f.boxes.back().inner[2].x) -
                      (f.expected_left + f.line_px + f.expected_right - f.line_px);
    EXPECT_LE(std::abs(static_cast<int16_t>(page.field.frame_shift) - moved), 2) << what;
    // Combs: the cells are the boxes, read in place.
    if (c.layout != FrameLayout::OneFrame) {
      const gctest::FieldReading r = page.reading();
      ASSERT_EQ(r.positions.size(), 6u) << what;
      for (size_t i = 0; i < 6; ++i) {
        const testkit::FrameBoxTruth& t = f.boxes[i];
        EXPECT_GE(r.positions[i].box[0], t.inner[0].x) << what << " box " << i;
        EXPECT_LE(r.positions[i].box[2], t.inner[2].x) << what << " box " << i;
      }
    }
  }
}

TEST_F(FrameRead, AFrameNotFoundOrNotUsableIsTheFieldsWarning) {
  FramePlan p;
  p.boxes = 5;
  p.box_mm_h = 8.0;
  testkit::XorShift g{3};
  p.slots = digit_slots(g, 5);
  const int s39 = static_cast<int>(2.54 * p.dpi / 25.4);
  struct Case {
    const char* name;
    bool framed_image;
    int offset_px;
  };
  // No frame on the image: the reader answers 3. A frame row farther off
  // than the search looks: 4.
  for (const Case c : {Case{"no frame", false, 0}, Case{"row too far off", true, s39 + 2}}) {
    FramePlan q = p;
    q.offset_px_y = c.offset_px;
    testkit::FrameField f = testkit::draw_frame_field(q);
    if (!c.framed_image) f.image = f.bare;
    FramePage page(f, kHandComb, 5, q.dpi, true);
    std::memset(logging_buffer, 0, sizeof logging_buffer);
    // A call whose every field warns reads nothing; the field's record in
    // the error ring says why.
    EXPECT_EQ(page.read(dic()), kFldNothingRead) << c.name;
    EXPECT_EQ(last_error_status(), kFldNoFrame) << c.name;
  }
}

// A field whose cut reaches the right edge of a page whose width is no
// whole number of words: the cut's rows still hold every column, so the
// field is read instead of failing its geometry check.
TEST(FieldImageCut, RowsHoldTheWholeWidthAtThePagesRightEdge) {
  for (const int width : {865, 869, 871, 873, 880, 1001}) {
    testkit::Bitmap page(width, 60);
    page.fill_rect(width - 1, 10, width - 1, 49);  // the last column
    page.fill_rect(100, 30, 120, 30);
    const testkit::PackedImage packed = page.to_word_order();
    IMGDESC desc{};
    desc.x_resolution = desc.y_resolution = 240;
    desc.page_width = static_cast<uint16_t>(width);
    desc.page_height = 60;
    desc.page_row_bytes = static_cast<uint16_t>(packed.stride);
    desc.page_bits = packed.bits.data();
    FLDFMT f{};
    auto pt = [](int x, int y) { return FLDFMT_POINT{static_cast<uint16_t>(x), static_cast<uint16_t>(y)}; };
    f.corners[0] = pt(20, 10);
    f.corners[1] = pt(20, 49);
    f.corners[2] = pt(width - 20, 10);
    f.corners[3] = pt(width - 20, 49);
    const uint32_t bytes = field_image_cut_size(f, &desc, 32, 4);
    ASSERT_GT(bytes, 0u) << width;
    std::vector<uint16_t> buffer(bytes / 2 + 8, 0xFFFF);
    ASSERT_EQ(field_image_cut(&desc, buffer.data()), 0) << width;
    EXPECT_EQ(desc.cut_right, width - 1) << width;
    EXPECT_GE(desc.row_bytes * 8u, desc.width) << width;
    EXPECT_EQ(desc.row_bytes % 4, 0) << width;
    EXPECT_EQ(uint32_t{desc.row_bytes} * desc.height, bytes) << width;
    const testkit::Bitmap cut =
        testkit::Bitmap::from_word_order(reinterpret_cast<const uint8_t*>(buffer.data()), desc.row_bytes,
                                         desc.width, desc.height);
    for (int y = 0; y < cut.height(); ++y)
      for (int x = 0; x < cut.width(); ++x)
        ASSERT_EQ(cut.get(x, y), page.get(x + desc.cut_left, y + desc.cut_top)) << width << " at " << x << "," << y;
    FLD_GEOMETRY g{20 - desc.cut_left, width - 20 - desc.cut_left, 30 - desc.cut_top, 30 - desc.cut_top};
    EXPECT_TRUE(fld_geometry_check(g, desc, 1)) << width;
  }
}

}  // namespace
