// pagerun-sample-filled: draws the filled-in order form of the recognition
// sample (data/forms/order.def) and writes it as a G4 TIFF: an A4 sheet at
// 240 dpi with its frames, the printed sheet ID 0001, printed amounts and a
// total, a printed katakana reading and a ticked check box, lying on a dark
// scanner backing, turned a little and shifted, as a scanner delivers it.
//
//   pagerun-sample-filled OUT.tif [--blank] [--rects]
//
// --blank draws the form unfilled, squarely in the middle of its backing:
// the scan that the definition's coordinates and extraction record come
// from. --rects prints each field's reading rectangle in those coordinates
// (what the definition holds), one line per field.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "outside/HARBORLIB/imfile.h"
#include "platform/files.h"
#include "testkit/bitdraw.h"
#include "testkit/fielddraw.h"
#include "testkit/printfield.h"

namespace {

constexpr int kDpi = 240;
constexpr int kWidth = 1984, kHeight = 2806;  // A4 at 240 dpi
constexpr int kMargin = 60;                   // the backing around the sheet
constexpr double kAngle = 0.5;                // degrees clockwise
constexpr double kShiftX = 11, kShiftY = -8;

struct Rect {
  int left, top, right, bottom;
};

void paste(testkit::Bitmap& page, const testkit::Bitmap& b, int x0, int y0) {
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (b.get(x, y) && page.in(x0 + x, y0 + y)) page.set(x0 + x, y0 + y);
}

void frame(testkit::Bitmap& page, int l, int t, int r, int b) {
  page.fill_rect(l, t, r, t + 1);
  page.fill_rect(l, b - 1, r, b);
  page.fill_rect(l, t, l + 1, b);
  page.fill_rect(r - 1, t, r, b);
}

// A printed row of `cells` positions at (x, y), framed; its reading
// rectangle is the row's cells, a little higher and lower than the digits.
Rect printed_row(testkit::Bitmap& page, const std::u32string& text, int cells, int x, int y, bool fill) {
  testkit::PrintStyle s;
  s.dpi = kDpi;
  s.points = 9;
  s.kana_points = 9;
  s.cells = cells;
  s.seed = static_cast<uint32_t>(x * 7 + y);
  const testkit::PrintedField p = testkit::draw_printed_field(fill ? text : U"", 0, s);
  if (fill) paste(page, p.image, x, y);
  frame(page, x - 4, y - 4, x + p.image.width() + 3, y + p.image.height() + 3);
  const double half = s.points * kDpi / 72.0 * 0.75 * 0.8;
  return {x + p.x_start, y + static_cast<int>(std::lround(p.centre_row - half)), x + p.x_end,
          y + static_cast<int>(std::lround(p.centre_row + half))};
}

// A row of katakana glyphs in cells at (x, y), framed; its reading rectangle
// is the cells of `columns` positions.
Rect kana_row(testkit::Bitmap& page, const std::u32string& text, size_t columns, int x, int y, bool fill) {
  testkit::FieldStyle s;
  s.font = testkit::Font::IpaGothic;
  s.points = 10;
  s.dpi = kDpi;
  s.seed = 5;
  std::u32string padded = text;
  padded.resize(columns, U' ');
  const testkit::DrawnField g = testkit::draw_field(padded, s);
  if (fill) paste(page, g.image, x, y);
  int x0 = g.image.width(), x1 = 0, y0 = g.image.height(), y1 = 0;
  for (const testkit::InkBox& c : g.cells) {
    x0 = std::min(x0, c.x);
    y0 = std::min(y0, c.y);
    x1 = std::max(x1, c.x + c.width - 1);
    y1 = std::max(y1, c.y + c.height - 1);
  }
  // The frame keeps well clear of the cells: a line the segmenter met would
  // take the positions of the characters.
  frame(page, x - 16, y - 16, x + g.image.width() + 15, y + g.image.height() + 15);
  return {x + x0, y + y0, x + x1, y + y1};
}

// A check box whose inside is the reading rectangle; a tick is two strokes.
Rect check_box(testkit::Bitmap& page, int x, int y, bool ticked) {
  constexpr int kSide = 40;
  frame(page, x - 6, y - 6, x + kSide + 5, y + kSide + 5);
  if (ticked)
    for (int t = 0; t < 24; ++t) {
      const int ax = x + 6 + t / 2, ay = y + 20 + t / 2;     // the short stroke, down to the right
      page.fill_rect(ax, ay, ax + 3, ay + 3);
      const int bx = x + 18 + t, by = y + 32 - t * 26 / 24;  // the long one, up to the right
      page.fill_rect(bx, by, bx + 3, by + 3);
    }
  return {x, y, x + kSide - 1, y + kSide - 1};
}

// The sheet on a black backing, turned `angle` degrees clockwise about its
// centre and shifted: each dot takes the sheet dot under its centre.
testkit::Bitmap over_backing(const testkit::Bitmap& sheet, double angle, double dx, double dy) {
  testkit::Bitmap out(sheet.width() + 2 * kMargin, sheet.height() + 2 * kMargin);
  const double a = angle * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
  const double cx = out.width() / 2.0 + dx, cy = out.height() / 2.0 + dy;
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      const double px = x + 0.5 - cx, py = y + 0.5 - cy;
      const double u = c * px + s * py + sheet.width() / 2.0, v = -s * px + c * py + sheet.height() / 2.0;
      const int iu = static_cast<int>(std::floor(u)), iv = static_cast<int>(std::floor(v));
      out.set(x, y, !sheet.in(iu, iv) || sheet.get(iu, iv));
    }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  bool blank = false, rects = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--blank") == 0)
      blank = true;
    else if (std::strcmp(argv[i], "--rects") == 0)
      rects = true;
    else
      argc = 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: pagerun-sample-filled OUT.tif [--blank] [--rects]\n");
    return 2;
  }
  const bool fill = !blank;
  testkit::Bitmap sheet(kWidth, kHeight);
  testkit::FieldStyle title;
  title.font = testkit::Font::IpaGothic;
  title.points = 14;
  title.dpi = kDpi;
  paste(sheet, testkit::draw_field(U"注文書", title).image, 240, 60);
  sheet.fill_rect(48, 48, 144, 66);  // an L at the top left: the page's upright
  sheet.fill_rect(48, 48, 66, 192);

  // The form's fields in the definition's order; the sheet ID is printed on
  // the blank form too.
  struct Field {
    const char* name;
    Rect rect;
  };
  std::vector<Field> fields;
  fields.push_back({"ID", printed_row(sheet, U"0001", 4, 1600, 80, true)});
  fields.push_back({"amount1", printed_row(sheet, U"12500", 8, 480, 400, fill)});
  fields.push_back({"amount2", printed_row(sheet, U"3480", 8, 480, 520, fill)});
  fields.push_back({"total", printed_row(sheet, U"15980", 8, 480, 640, fill)});
  fields.push_back({"reading", kana_row(sheet, U"ﾔﾏﾀﾞﾀﾛｳ", 10, 480, 780, fill)});
  for (int k = 0; k < 4; ++k)
    fields.push_back({"box", check_box(sheet, 480 + 160 * k, 960, fill && k == 1)});
  if (rects)
    for (const Field& f : fields)
      std::printf("%-8s U=%d D=%d L=%d R=%d\n", f.name, f.rect.top + kMargin, f.rect.bottom + kMargin,
                  f.rect.left + kMargin, f.rect.right + kMargin);

  const testkit::Bitmap page = blank ? over_backing(sheet, 0, 0, 0) : over_backing(sheet, kAngle, kShiftX, kShiftY);
  harbor::DibPage dib;
  const size_t stride = harbor::dib_stride(static_cast<uint32_t>(page.width()));
  dib.bits.assign(stride * static_cast<size_t>(page.height()), 0);
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (page.get(x, y))
        dib.bits[static_cast<size_t>(page.height() - 1 - y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  dib.info.bmiHeader = harbor::dib_page_header(static_cast<uint32_t>(page.width()), static_cast<uint32_t>(page.height()),
                                               static_cast<int32_t>(harbor::ppm_from_dpi(kDpi)),
                                               static_cast<int32_t>(harbor::ppm_from_dpi(kDpi)));
  dib.info.bmiColors[0] = {255, 255, 255, 0};
  dib.info.bmiColors[1] = {0, 0, 0, 0};
  dib.x_dpi = dib.y_dpi = kDpi;
  std::vector<uint8_t> bytes;
  if (harbor::write_tiff_g4(dib, {}, bytes) != harbor::kImOk ||
      plat::write_file_atomic(argv[1], bytes.data(), bytes.size(), false) != 0) {
    std::fprintf(stderr, "pagerun-sample-filled: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
