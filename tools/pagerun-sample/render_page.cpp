// pagerun-sample-page: draws the sample page of the page library's sample
// run and writes it as a G4 TIFF: an A4 sheet at 200 dpi with the invoice
// form's frames, Japanese text in them and an asymmetric corner mark.
//
//   pagerun-sample-page OUT.tif [--scan MARGIN ANGLE DX DY]
//
// With --scan the sheet lies on a dark scanner backing MARGIN dots wide on
// each side, turned ANGLE degrees clockwise about its centre and shifted by
// DX, DY dots, as a scanner would deliver it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "outside/HARBORLIB/imfile.h"
#include "platform/files.h"
#include "tools/pagerun-sample/samplepage.h"
#include "testkit/bitdraw.h"
#include "testkit/fielddraw.h"

namespace {

constexpr int kDpi = 200;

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

}  // namespace

int main(int argc, char** argv) {
  const bool scan = argc == 7 && std::strcmp(argv[2], "--scan") == 0;
  if (argc != 2 && !scan) {
    std::fprintf(stderr, "usage: pagerun-sample-page OUT.tif [--scan MARGIN ANGLE DX DY]\n");
    return 2;
  }
  testkit::Bitmap sheet(1654, 2339);  // A4 at 200 dpi
  testkit::Bitmap& page = sheet;
  // The frames of the invoice definition's reading rectangles (dots at 200 dpi).
  const int rects[][4] = {{1400, 40, 1460, 70},   {200, 120, 600, 170},  {200, 200, 380, 250},
                          {400, 200, 640, 250},   {200, 270, 1400, 330}, {200, 350, 900, 410},
                          {900, 450, 1400, 490},  {200, 520, 230, 550},  {400, 520, 430, 550},
                          {600, 520, 630, 550},   {1200, 600, 1400, 760}};
  for (const auto& r : rects) frame(page, r[0] - 4, r[1] - 4, r[2] + 4, r[3] + 4);
  testkit::FieldStyle style;
  style.font = testkit::Font::IpaGothic;
  style.points = 12;
  style.dpi = kDpi;
  paste(page, testkit::draw_field(U"請求書", style).image, 200, 30);
  paste(page, testkit::draw_field(U"東京都千代田区", style).image, 210, 272);
  paste(page, testkit::draw_field(U"山田太郎", style).image, 210, 352);
  style.font = testkit::Font::OcrB;
  paste(page, testkit::draw_field(U"07", style).image, 1402, 36);
  paste(page, testkit::draw_field(U"12345678", style).image, 205, 118);
  page.fill_rect(40, 40, 120, 55);  // an L at the top left: the page's upright
  page.fill_rect(40, 40, 55, 160);

  if (scan)
    page = sample_page::over_backing(sheet, std::atoi(argv[3]), std::atof(argv[4]),
                                     std::atof(argv[5]), std::atof(argv[6]));

  if (!sample_page::write_g4_page(page, kDpi, argv[1])) {
    std::fprintf(stderr, "pagerun-sample-page: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
