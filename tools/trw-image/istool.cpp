// trw-image's image-search views (see istool.h).
#include "tools/trw-image/istool.h"

#include <vector>

#include "pagematch/isrch/src/isrch.h"
#include "platform/bitimage.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "testkit/bitdraw.h"
#include "tools/trw-image/pbm.h"
#include "tools/trw-image/report.h"

namespace trwimage {

namespace {

// The image in grey on white, scaled by `scale`.
testkit::RgbImage backdrop(const TRW_IMAGE& img, int scale) {
  // Each source pixel becomes a scale×scale block found through x/scale and y/scale. At scale 2,
  // pixel 3,5 covers x 6–7 and y 10–11; set pixels are grey 90 and the rest are left as the image
  // starts.
  testkit::RgbImage rgb(img.width * scale, img.height * scale);
  for (int y = 0; y < img.height * scale; ++y)
    for (int x = 0; x < img.width * scale; ++x)
      if (plat::bits::get_b(img.bits, static_cast<size_t>(img.bytes), x / scale, y / scale)) rgb.set(x, y, 90, 90, 90);
  return rgb;
}

// Four lines from corner to corner close the rectangle from x0,y0 to x1,y1 in one colour.
void box(testkit::RgbImage& rgb, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b) {
  rgb.line(x0, y0, x1, y0, 0, r, g, b);
  rgb.line(x1, y0, x1, y1, 0, r, g, b);
  rgb.line(x1, y1, x0, y1, 0, r, g, b);
  rgb.line(x0, y1, x0, y0, 0, r, g, b);
}

}  // namespace

void describe_isearch(const TrwDictView& v, std::string& out) {
  trw::is::IS_VIEW s;
  // A status the search gives for the block becomes one line with its text, and nothing else is
  // described.
  if (const TRW_STATUS st = trw::is::view_of_block(reinterpret_cast<TRW_DICT*>(v.base()), &s)) {
    out += "image search: section refused, " + status_text(st) + "\n";
    return;
  }
  out += format("image search: crop %d,%d size %d x %d (quarter pixels)\n", s.crop_x4, s.crop_y4, s.crop_w4,
                s.crop_h4);
  // Anchors are listed by index, the same index the triangle records name.
  for (size_t i = 0; i < s.anchors.size(); ++i) {
    const IS_ANCHOR& a = s.anchors[i];
    out += format("  anchor %2zu: corner %d,%d blank %d state %d flags 0x%02X\n", i, a.x, a.y, a.blank, a.state,
                  a.flags);
  }
  for (size_t t = 0; t < s.tris.size(); ++t) {
    const IS_TRI& tri = s.tris[t];
    out += format("  triangle %2zu: anchors %d %d %d check %d\n", t, tri.anchor[0], tri.anchor[1], tri.anchor[2],
                  tri.check);
  }
}

bool anchor_overlay(const TrwDictView& v, const std::string& png, std::string& err) {
  trw::is::IS_VIEW s;
  // A refused section has nothing to draw; describe_isearch says why.
  if (trw::is::view_of_block(reinterpret_cast<TRW_DICT*>(v.base()), &s) != 0) return true;
  // The quarter image is drawn at twice its size, so anchor corners (quarter pixels) are doubled.
  // Each box spans 64 overlay pixels: an anchor at 10,20 gets a box from 20,40 to 83,103. Flag bit
  // 8 picks blue, otherwise red.
  testkit::RgbImage rgb = backdrop(s.quarter, 2);
  for (const IS_ANCHOR& a : s.anchors) {
    const bool mark = (a.flags & 8) != 0;
    box(rgb, 2 * a.x, 2 * a.y, 2 * a.x + 63, 2 * a.y + 63, mark ? 0 : 220, 0, mark ? 220 : 0);
  }
  for (const IS_TRI& t : s.tris)
    for (int k = 0; k < 3; ++k) {
      // Each triangle edge joins the centres of two anchor boxes (corner doubled plus 32), taking
      // the anchor indices straight from the triangle record.
      const IS_ANCHOR& p = s.anchors[static_cast<size_t>(t.anchor[k])];
      const IS_ANCHOR& q = s.anchors[static_cast<size_t>(t.anchor[(k + 1) % 3])];
      rgb.line(2 * p.x + 32, 2 * p.y + 32, 2 * q.x + 32, 2 * q.y + 32, 0, 0, 160, 0);
    }
  if (!rgb.write_png(png)) {
    err = "cannot write " + png + "\n";
    return false;
  }
  return true;
}

// Restores the dictionary, reads the page, builds the search view and runs the image search. It
// prints the status and pairs, then draws the pairs and the accepted triangle over the page.
// Returns 2 for file errors and 3 for a refused dictionary or a failed search.
int show_isearch(const std::string& dict, const std::string& page, const std::string& png, int32_t dpi,
                 std::string& out, std::string& err) {
  std::vector<uint8_t> file;
  if (const uint32_t e = plat::read_file(dict, file)) {
    err = "cannot read " + dict + " (error " + std::to_string(e) + ")\n";
    return 2;
  }
  if (file.size() < 16 || file.size() - 16 < plat::get_le32(&file[12])) {
    err = dict + ": shorter than its header says\n";
    return 3;
  }
  TRW_DICT* d = nullptr;
  if (const uint32_t st = trw_restrdict(file.data(), &d)) {
    err = dict + ": " + status_text(st) + "\n";
    return 3;
  }
  // The holder frees the restored dictionary on every return after a successful restore.
  struct Free {
    TRW_DICT* d;
    ~Free() { vm_free(d); }
  } holder{d};
  Pbm p;
  if (!read_pbm(page, p, err)) {
    err += "\n";
    return 2;
  }
  // The page uses `dpi` in both directions; its bits stay owned by `p` for the whole call.
  const TRW_IMAGE rec{p.bits.data(), p.width, p.height, p.bytes, static_cast<uint32_t>(dpi),
                      static_cast<uint32_t>(dpi)};
  TRW_PARAM param{};
  trw_loadparam(&param);
  trw::is::IS_VIEW s;
  TRW_STATUS st = trw::is::view_of_block(d, &s);
  PTPAIR_LIST result{};
  int32_t tri = -1;
  // The search runs only when the view was accepted. `tri` starts at -1, and the triangle is drawn
  // only when it is 0 or more afterwards.
  if (st == 0) st = trw::is::isearch_view(&rec, s, &result, &param, &tri);
  out += "status " + status_text(st) + "\n";
  if (st != 0) {
    err = "image search failed: " + status_text(st) + "\n";
    return 3;
  }
  out += format("pairs %d\n", result.count);
  for (int i = 0; i < result.count; ++i) {
    const PTPAIR& q = result.pairs[i];
    out += format("  form %d,%d page %d,%d\n", q.form_x, q.form_y, q.page_x, q.page_y);
  }
  testkit::RgbImage rgb = backdrop(rec, 1);
  for (int i = 0; i < result.count; ++i) {
    const PTPAIR& q = result.pairs[i];
    // Each pair's page point gets a 128-pixel box, from 64 before it to 63 after it.
    box(rgb, q.page_x - 64, q.page_y - 64, q.page_x + 63, q.page_y + 63, 240, 140, 0);
  }
  if (tri >= 0) {
    // The accepted triangle between the pairs of its three anchors.
    const IS_TRI& t = s.tris[static_cast<size_t>(tri)];
    int pts[3][2] = {};
    int found = 0;
    for (int k = 0; k < 3; ++k) {
      const IS_ANCHOR& a = s.anchors[static_cast<size_t>(t.anchor[k])];
      for (int i = 0; i < result.count; ++i)
        if (result.pairs[i].form_x == a.x * 4 + 64 && result.pairs[i].form_y == a.y * 4 + 64) {
          pts[found][0] = result.pairs[i].page_x;
          pts[found][1] = result.pairs[i].page_y;
          ++found;
        }
    }
    out += format("accepted triangle %d\n", tri);
    if (found == 3)
      for (int k = 0; k < 3; ++k)
        rgb.line(pts[k][0], pts[k][1], pts[(k + 1) % 3][0], pts[(k + 1) % 3][1], 1, 0, 170, 0);
  }
  if (!rgb.write_png(png)) {
    err = "cannot write " + png + "\n";
    return 2;
  }
  return 0;
}

}  // namespace trwimage
