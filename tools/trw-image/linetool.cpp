// trw-image lines / linematch: the line dictionary and the pairs of line
// matching printed and drawn over the image.
#include "tools/trw-image/linetool.h"

#include <cstdio>

#include "pagematch/almatch/linedic.h"
#include "pagematch/almatch/linematch.h"
#include "pagematch/trw.h"
#include "platform/bitimage.h"
#include "platform/text.h"
#include "testkit/bitdraw.h"
#include "tools/trw-image/pbm.h"
#include "tools/trw-image/report.h"

namespace trwimage {

namespace {

// The image in light grey on white.
testkit::RgbImage grey_of(const Pbm& p) {
  // Set pixels become light grey 170 at full size; the rest are left as the image starts.
  testkit::RgbImage img(p.width, p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (plat::bits::get_b(p.bits.data(), static_cast<size_t>(p.bytes), x, y)) img.set(x, y, 170, 170, 170);
  return img;
}

// A dictionary of the form held until the end of the call.
struct FormDict {
  // Holds the form as read, for the overlay. The destructor frees the line dictionary on every
  // return, including after a failed build.
  Pbm pbm;
  TRW_LINEDIC ld{};
  uint32_t status = 0;
  ~FormDict() { trw::linedic_free(&ld); }
};

int make(const std::string& path, int32_t dpi, FormDict& d, std::string& err) {
  if (!read_pbm(path, d.pbm, err)) return 2;
  TRW_PARAM param{};
  trw_loadparam(&param);
  // The working copy: halftone removal would change the image.
  Pbm work = d.pbm;
  TRW_IMAGE img{work.bits.data(), work.width, work.height, work.bytes, static_cast<uint32_t>(dpi),
                static_cast<uint32_t>(dpi)};
  // The status is kept in d.status; a nonzero status gives exit 3 with its code text in `err`.
  d.status = TRW_mk_linedic(&img, &d.ld, 2, dpi, 0.0, 0.0, &param);
  if (d.status != 0) {
    err = "line dictionary of " + path + ": " + status_text(d.status) + "\n";
    return 3;
  }
  return 0;
}

// Label colours: label 11 uses 11 % 8 = 3, i.e. {200,120,0}.
constexpr uint8_t kPalette[8][3] = {{220, 30, 30},  {30, 140, 30},  {30, 60, 220},  {200, 120, 0},
                                    {150, 0, 170},  {0, 150, 160},  {120, 80, 40},  {230, 0, 120}};

}  // namespace

int show_lines(const std::string& form, const std::string& png, int32_t dpi, std::string& out, std::string& err) {
  FormDict d;
  // make's 2 (read error) or 3 (refused dictionary) is passed on unchanged.
  if (const int rc = make(form, dpi, d, err); rc != 0) return rc;
  out += format("lines %d labels %d halftone %d (half resolution)\n", d.ld.line_count, d.ld.label_count,
                d.ld.halftone);
  for (int k = 0; k < d.ld.label_count; ++k) {
    const AL_LABEL& b = d.ld.labels[k];
    out += format("label %d: kind %d lines %d first %d average length %d collinear %d\n", k, b.kind, b.count, b.first,
                  b.avg_length, b.collinear);
  }
  testkit::RgbImage img = grey_of(d.pbm);
  for (int i = 0; i < d.ld.line_count; ++i) {
    const AL_LINE& l = d.ld.lines[i];
    out += format("line %d: kind %d (%d,%d)-(%d,%d) length %d label %d\n", i, l.kind, l.px1, l.py1, l.px2, l.py2,
                  l.length, l.label);
    // A negative label is drawn in colour 0.
    const uint8_t* c = kPalette[(l.label < 0 ? 0 : l.label) % 8];
    // Line coordinates are at half resolution and are doubled to lie on the full-size form:
    // (100,40) is drawn at (200,80).
    img.line(2 * l.px1, 2 * l.py1, 2 * l.px2, 2 * l.py2, 1, c[0], c[1], c[2]);
  }
  if (!img.write_png(png)) {
    err = "cannot write " + png + "\n";
    return 2;
  }
  return 0;
}

int show_linematch(const std::string& form, const std::string& page, const std::string& png, int32_t dpi,
                   std::string& out, std::string& err) {
  FormDict d;
  if (const int rc = make(form, dpi, d, err); rc != 0) return rc;
  Pbm p;
  if (!read_pbm(page, p, err)) return 2;
  TRW_PARAM param{};
  trw_loadparam(&param);
  TRW_IMAGE img{p.bits.data(), p.width, p.height, p.bytes, static_cast<uint32_t>(dpi), static_cast<uint32_t>(dpi)};
  PTPAIR_LIST r{};
  // The status is printed even on failure; the pairs and the overlay are still produced, and only
  // the exit code (3) marks the failure.
  const uint32_t st = trw::TRW_linematch(&img, trw::line_dic_of(d.ld), &r, 2, dpi, nullptr, &param);
  out += "status " + status_text(st) + "\n";
  out += format("pairs %d\n", r.count);
  testkit::RgbImage view = grey_of(p);
  for (int i = 0; i < r.count; ++i) {
    const PTPAIR& q = r.pairs[i];
    out += format("pair %d: form (%d,%d) page (%d,%d)\n", i, q.form_x, q.form_y, q.page_x, q.page_y);
    // The form point is drawn unmoved on the page, so the blue line from it to the red page point
    // shows each pair's displacement.
    view.line(q.form_x, q.form_y, q.page_x, q.page_y, 0, 60, 60, 230);
    view.dot(q.form_x, q.form_y, 3, 60, 60, 230);
    view.dot(q.page_x, q.page_y, 4, 220, 20, 20);
  }
  if (!view.write_png(png)) {
    err = "cannot write " + png + "\n";
    return 2;
  }
  // The overlay written above does not change the result: a nonzero match status still gives 3.
  return st == 0 ? 0 : 3;
}

}  // namespace trwimage
