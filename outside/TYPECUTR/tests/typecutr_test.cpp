// The TYPECUTR stand-in on generated printed fields: cells at the pitch,
// ink boxes around the characters, blanks where no character stands.
#include "outside/TYPECUTR/typecutr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/typeanks_ctx.h"
#include "platform/bytes.h"
#include "platform/module.h"
#include "testkit/bitdraw.h"
#include "testkit/printfield.h"

namespace {

struct Cut {
  testkit::PrintedField f;
  testkit::PackedImage packed;
  IMGDESC desc{};
  std::vector<int16_t> skew;
  std::unique_ptr<CCB[]> ccbs;
  glyphcore::TYPEANKS_CTX ctx{};
  int count = 0;
};

std::unique_ptr<Cut> make_cut(const std::u32string& text, int first_cell, const testkit::PrintStyle& s) {
  auto c = std::make_unique<Cut>();
  c->f = testkit::draw_printed_field(text, first_cell, s);
  c->packed = c->f.image.to_word_order();
  c->desc.bits = reinterpret_cast<uint16_t*>(c->packed.bits.data());
  c->desc.width = static_cast<uint16_t>(c->packed.width);
  c->desc.height = static_cast<uint16_t>(c->packed.height);
  c->desc.row_bytes = static_cast<uint16_t>(c->packed.stride);
  c->desc.x_resolution = c->desc.y_resolution = static_cast<uint16_t>(s.dpi);
  c->skew = c->f.skew_table();
  c->count = s.cells;
  c->ccbs = std::make_unique<CCB[]>(static_cast<size_t>(s.cells));
  std::memset(c->ccbs.get(), 0, sizeof(CCB) * static_cast<size_t>(s.cells));
  for (int i = 0; i < s.cells; ++i) {
    c->ccbs[i].position = static_cast<uint16_t>(i + 1);
    c->ccbs[i].state = glyphcore::kCcbNotClassified;  // undone by the cut
  }
  glyphcore::TYPEANKS_CTX& x = c->ctx;
  x.image = &c->desc;
  x.ccbs = c->ccbs.get();
  x.count = static_cast<uint16_t>(s.cells);
  x.x_start = c->f.x_start;
  x.x_end = c->f.x_end;
  x.centre_row = c->f.centre_row;
  x.skew = c->skew.data();
  x.skew_entries = static_cast<uint32_t>(c->skew.size());
  x.nominal_pitch = static_cast<uint16_t>(c->f.pitch);
  return c;
}

std::string png_path(const std::string& name) {
  std::filesystem::create_directories(TYPECUTR_PNG_DIR);
  return std::string(TYPECUTR_PNG_DIR) + "/" + name + ".png";
}

// The field with each cell (blue) and ink box (red) drawn around the ink.
void write_png(const Cut& c, const std::string& name) {
  const testkit::Bitmap& b = c.f.image;
  testkit::RgbImage out(b.width(), b.height());
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (b.get(x, y)) out.set(x, y, 0, 0, 0);
  auto frame = [&](const uint16_t (&r)[4], uint8_t red, uint8_t blue) {
    const int x0 = r[0], y0 = r[1], x1 = r[0] + r[2] - 1, y1 = r[1] + r[3] - 1;
    out.line(x0, y0, x1, y0, 0, red, 0, blue);
    out.line(x0, y1, x1, y1, 0, red, 0, blue);
    out.line(x0, y0, x0, y1, 0, red, 0, blue);
    out.line(x1, y0, x1, y1, 0, red, 0, blue);
  };
  for (int i = 0; i < c.count; ++i) {
    frame(c.ccbs[i].cell, 0, 255);
    if ((c.ccbs[i].image_state & glyphcore::kPosBlank) == 0) frame(c.ccbs[i].ink, 255, 0);
  }
  out.write_png(png_path(name));
}

bool inside(const uint16_t (&outer)[4], const testkit::InkBox& inner, int slack) {
  return inner.x >= outer[0] - slack && inner.y >= outer[1] - slack &&
         inner.x + inner.width <= outer[0] + outer[2] + slack && inner.y + inner.height <= outer[1] + outer[3] + slack;
}

struct FieldCase {
  const char* name;
  std::u32string text;
  int first_cell;
  testkit::Font font;
  int dpi;
  double skew;
  double jitter;
  int specks;
};

// Every character lands in its own position in reading order (blanks
// before the first one are not positions of the field), with an ink box
// that holds its ink and a cell at the pitch; the other positions are blank
// and every position is left undecided.
TEST(TypeCutr, CutsPrintedFieldsByInkColumnsAtThePitch) {
  const FieldCase cases[] = {
      {"ocrb-300", U"0123456789", 0, testkit::Font::OcrB, 300, 0.0, 0.0, 0},
      {"ocrb-300-skew", U"31415926", 1, testkit::Font::OcrB, 300, 0.5, 0.06, 30},
      {"sans-300-skew-up", U"27182818", 0, testkit::Font::LiberationSans, 300, -0.5, 0.06, 30},
      {"ocrb-240-gaps", U"12 45  8", 2, testkit::Font::OcrB, 240, 0.3, 0.0, 0},
      {"sans-240-one", U"7", 3, testkit::Font::LiberationSans, 240, 0.0, 0.0, 10},
  };
  for (const FieldCase& fc : cases) {
    SCOPED_TRACE(fc.name);
    testkit::PrintStyle s;
    s.ank = fc.font;
    s.dpi = fc.dpi;
    s.points = fc.dpi == 300 ? 9.0 : 7.5;
    s.cells = 12;
    s.skew_degrees = fc.skew;
    s.size_jitter = fc.jitter;
    s.specks = fc.specks;
    s.seed = 7;
    auto c = make_cut(fc.text, fc.first_cell, s);
    ASSERT_EQ(kTcOk, WinTypeAnk_Main(&c->ctx));
    write_png(*c, fc.name);
    // The field's positions start at its first character.
    const int first = c->f.chars.front().cell;
    std::vector<int> expected(static_cast<size_t>(c->count), -1);
    for (size_t k = 0; k < c->f.chars.size(); ++k) {
      const int pos = c->f.chars[k].cell - first;
      if (pos >= 0 && pos < c->count) expected[static_cast<size_t>(pos)] = static_cast<int>(k);
    }
    for (int i = 0; i < c->count; ++i) {
      SCOPED_TRACE(i);
      const CCB& ccb = c->ccbs[i];
      EXPECT_EQ(0, ccb.state & (glyphcore::kCcbDecided | glyphcore::kCcbNotClassified));
      EXPECT_EQ(0, ccb.decided_count);
      // Cells past the image's edge are clipped to it.
      if (ccb.cell[0] + c->f.pitch <= c->f.image.width()) {
        EXPECT_NEAR(c->f.pitch, ccb.cell[2], 1);
      }
      const int k = expected[static_cast<size_t>(i)];
      if (k < 0) {
        EXPECT_NE(0, ccb.image_state & glyphcore::kPosBlank);
        continue;
      }
      ASSERT_EQ(0, ccb.image_state & glyphcore::kPosBlank);
      const testkit::InkBox& truth = c->f.chars[static_cast<size_t>(k)].ink;
      EXPECT_TRUE(inside(ccb.ink, truth, 0)) << ccb.ink[0] << "," << ccb.ink[1] << " " << ccb.ink[2] << "x"
                                             << ccb.ink[3] << " truth " << truth.x << "," << truth.y << " "
                                             << truth.width << "x" << truth.height;
      // Not much more than the character: a speck may join it, no neighbour.
      EXPECT_LE(ccb.ink[2], truth.width + 3);
      EXPECT_TRUE(inside(ccb.cell, truth, 1));
    }
  }
}

// A context the stand-in cannot use is answered, never read.
TEST(TypeCutr, RefusesContextsItCannotUse) {
  testkit::PrintStyle s;
  s.cells = 4;
  auto c = make_cut(U"12", 0, s);
  EXPECT_EQ(kTcBadContext, WinTypeAnk_Main(nullptr));
  struct Bad {
    const char* name;
    void (*spoil)(glyphcore::TYPEANKS_CTX&, IMGDESC&);
    int32_t answer;
  };
  const Bad bad[] = {
      {"no image", [](glyphcore::TYPEANKS_CTX& x, IMGDESC&) { x.image = nullptr; }, kTcBadContext},
      {"no bits", [](glyphcore::TYPEANKS_CTX&, IMGDESC& d) { d.bits = nullptr; }, kTcBadContext},
      {"short rows", [](glyphcore::TYPEANKS_CTX&, IMGDESC& d) { d.row_bytes = 2; }, kTcBadContext},
      {"no CCBs", [](glyphcore::TYPEANKS_CTX& x, IMGDESC&) { x.ccbs = nullptr; }, kTcBadContext},
      {"no positions", [](glyphcore::TYPEANKS_CTX& x, IMGDESC&) { x.count = 0; }, kTcBadContext},
      {"span reversed", [](glyphcore::TYPEANKS_CTX& x, IMGDESC&) { x.x_end = x.x_start - 1; }, kTcBadContext},
      {"span right of the image", [](glyphcore::TYPEANKS_CTX& x, IMGDESC& d) { x.x_start = d.width; },
       kTcBadContext},
      {"centre below the image", [](glyphcore::TYPEANKS_CTX& x, IMGDESC& d) { x.centre_row = d.height; },
       kTcBadContext},
      {"single without its CCB", [](glyphcore::TYPEANKS_CTX& x, IMGDESC&) { x.mode = 4; }, kTcBadContext},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    auto d = make_cut(U"12", 0, s);
    b.spoil(d->ctx, d->desc);
    EXPECT_EQ(b.answer, WinTypeAnk_Main(&d->ctx));
  }
  // Without a pitch the span is shared out among the positions.
  c->ctx.nominal_pitch = 0;
  EXPECT_EQ(kTcOk, WinTypeAnk_Main(&c->ctx));
  EXPECT_EQ((c->f.x_end - c->f.x_start + 1) / 4, c->ccbs[0].cell[2]);
}

// Values at the ends of their ranges are answered within the image: a
// pitch wider than the field, a reach of the whole block's range, a skew
// that moves the line off the image.
TEST(TypeCutr, KeepsToTheImageWithExtremeValues) {
  testkit::PrintStyle s;
  s.cells = 6;
  uint8_t saved[kTcParaSize];
  std::memcpy(saved, wf_KK_WinTaCut_RegPara, sizeof saved);
  struct Case {
    const char* name;
    uint16_t pitch, scale, reach;
    int16_t skew;
    bool blank;  // every position blank
  };
  const Case cases[] = {
      {"widest pitch", 65535, 65535, kTcDefaultReach, 0, false},
      {"widest reach", 0, 0, 65535, 0, false},
      {"line off the image", 0, 0, kTcDefaultReach, 32767, true},
      {"line above the image", 0, 0, kTcDefaultReach, -32768, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto c = make_cut(U"123456", 0, s);
    if (k.pitch != 0) c->ctx.nominal_pitch = k.pitch;
    c->ctx.pitch_scale = k.scale;
    plat::put_le16(wf_KK_WinTaCut_RegPara + 4, k.reach);
    if (k.skew != 0)
      for (int16_t& v : c->skew) v = k.skew;
    ASSERT_EQ(kTcOk, WinTypeAnk_Main(&c->ctx));
    bool all_blank = true;
    for (int i = 0; i < c->count; ++i) {
      const CCB& ccb = c->ccbs[i];
      all_blank = all_blank && (ccb.image_state & glyphcore::kPosBlank) != 0;
      for (const uint16_t* b : {ccb.cell, ccb.ink}) {
        EXPECT_LE(b[0] + b[2], c->f.image.width());
        EXPECT_LE(b[1] + b[3], c->f.image.height());
      }
    }
    EXPECT_EQ(k.blank, all_blank);
  }
  std::memcpy(wf_KK_WinTaCut_RegPara, saved, sizeof saved);
}

// In single-character mode the one CCB's cell is trimmed to its ink; an
// empty cell becomes blank.
TEST(TypeCutr, TrimsOneCellInSingleMode) {
  testkit::PrintStyle s;
  s.cells = 4;
  auto c = make_cut(U"5 ", 0, s);
  for (int k : {0, 1}) {
    SCOPED_TRACE(k);
    CCB one{};
    const int x0 = c->f.x_start + k * c->f.pitch;
    one.cell[0] = static_cast<uint16_t>(x0);
    one.cell[1] = static_cast<uint16_t>(c->f.centre_row - c->f.pitch);
    one.cell[2] = static_cast<uint16_t>(c->f.pitch);
    one.cell[3] = static_cast<uint16_t>(2 * c->f.pitch);
    c->ctx.mode = 4;
    c->ctx.single = &one;
    ASSERT_EQ(kTcOk, WinTypeAnk_Main(&c->ctx));
    if (k == 1) {
      EXPECT_NE(0, one.image_state & glyphcore::kPosBlank);
      continue;
    }
    EXPECT_EQ(0, one.image_state & glyphcore::kPosBlank);
    const testkit::InkBox& truth = c->f.chars[0].ink;
    EXPECT_EQ(truth.x, one.ink[0]);
    EXPECT_EQ(truth.y, one.ink[1]);
    EXPECT_EQ(truth.width, one.ink[2]);
    EXPECT_EQ(truth.height, one.ink[3]);
  }
}

// The parameter block carries its size mark; the speck limit is read from
// it at each call, and a block without our mark keeps the defaults.
TEST(TypeCutr, ParameterBlockSetsTheSpeckLimit) {
  EXPECT_EQ(kTcParaSize, wf_KK_WinTaCut_SizeRegPara());
  EXPECT_EQ(kTcParaSize, plat::get_le16(wf_KK_WinTaCut_RegPara));
  EXPECT_EQ(kTcDefaultSpeck, plat::get_le16(wf_KK_WinTaCut_RegPara + 2));
  uint8_t saved[kTcParaSize];
  std::memcpy(saved, wf_KK_WinTaCut_RegPara, sizeof saved);
  testkit::PrintStyle s;
  s.cells = 4;
  for (bool marked : {true, false}) {
    SCOPED_TRACE(marked);
    auto c = make_cut(U"-", 0, s);  // a hyphen: a few dozen dots
    plat::put_le16(wf_KK_WinTaCut_RegPara, marked ? kTcParaSize : 0);
    plat::put_le16(wf_KK_WinTaCut_RegPara + 2, 5000);
    ASSERT_EQ(kTcOk, WinTypeAnk_Main(&c->ctx));
    EXPECT_EQ(marked, (c->ccbs[0].image_state & glyphcore::kPosBlank) != 0);
  }
  std::memcpy(wf_KK_WinTaCut_RegPara, saved, sizeof saved);
}

// Loaded by name, the stand-in reports its version through the platform
// layer: above 3.1.10.2, so its callers hand it the field's own category.
TEST(TypeCutr, ReportsItsVersion) {
  ::setenv("QUORREL_LIB_DIR", TYPECUTR_DIR, 1);
  plat::Module m = plat::load_library("TYPECUTR.dll");
  ::unsetenv("QUORREL_LIB_DIR");
  ASSERT_NE(nullptr, m);
  EXPECT_NE(nullptr, plat::get_proc(m, "WinTypeAnk_Main"));
  EXPECT_EQ(plat::file_version(kTcVersion[0], kTcVersion[1], kTcVersion[2], kTcVersion[3]),
            plat::module_version(m));
  EXPECT_GT(plat::module_version(m), plat::file_version(3, 1, 10, 2));
  plat::free_library(m);
}

}  // namespace
