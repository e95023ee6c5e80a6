// Matching fixtures: the application form's dictionary blob (made once by
// the dictionary makers), fresh restores of it, the scans of its filled
// page, and a match's outputs released with the holder.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "pagematch/reform/trwdict.h"
#include "pagematch/tests/mkfixture.h"
#include "pagematch/trw.h"
#include "platform/bitimage.h"
#include "platform/memory.h"
#include "testkit/scangen.h"

namespace pmtest {

// The application form's dictionary blob at 200 dpi.
inline const std::vector<uint8_t>& app_blob() {
  static const std::vector<uint8_t> blob = [] {
    const testkit::AppForm& f = app_form(200);
    MadeDict d(f.canvas, f.fields);
    std::vector<uint8_t> out;
    if (TRW_FAILED(d.make_features()) || TRW_FAILED(d.make_dict()) || d.blob.p == nullptr) return out;
    const auto* b = static_cast<const uint8_t*>(d.blob.p);
    out.assign(b, b + d.blob_size());
    return out;
  }();
  return blob;
}

// A restored block of a blob, freed with the holder.
struct RestoredBlock {
  TRW_DICT* dict = nullptr;
  TRW_STATUS status = 0;
  explicit RestoredBlock(const std::vector<uint8_t>& blob) {
    status = blob.empty() ? TRW_ERR_INTERNAL : trw_restrdict(blob.data(), &dict);
  }
  RestoredBlock(const RestoredBlock&) = delete;
  RestoredBlock& operator=(const RestoredBlock&) = delete;
  ~RestoredBlock() { vm_free(dict); }
  uint32_t size() const { return TrwDictView(dict).total_size(); }
};

// What one match hands out, freed with the holder; a turned page's bits too.
struct MatchOut {
  TRW_IMAGE* dropout = nullptr;
  TRW_POSGRID* grid = nullptr;
  TRW_STATUS status = 0;
  uint8_t* turned_bits = nullptr;
  MatchOut() = default;
  MatchOut(const MatchOut&) = delete;
  MatchOut& operator=(const MatchOut&) = delete;
  ~MatchOut() {
    vm_free(dropout);
    vm_free(grid);
    vm_free(turned_bits);
  }
  // The grid's bytes: 8 + 4 x columns x rows.
  std::vector<uint8_t> grid_bytes() const {
    if (!grid) return {};
    const auto* g = reinterpret_cast<const uint8_t*>(grid);
    const size_t n = 8 + 4 * size_t{plat::get_le16(g)} * plat::get_le16(g + 2);
    return std::vector<uint8_t>(g, g + n);
  }
};

inline void run_match(MatchOut* out, TRW_IMAGE* page, TRW_DICT* dict, TRW_PARAM* param, TRW_REFMARKS* marks = nullptr) {
  uint8_t* before = page->bits;
  out->status = trw_match2(page, dict, marks, param, &out->dropout, &out->grid);
  if (page->bits != before) out->turned_bits = page->bits;
}

inline TRW_POINT grid_point(const TRW_POSGRID* g, int32_t x, int32_t y) {
  const TRW_POINT f{x, y};
  TRW_POINT p{};
  trw_getpos(g, &f, &p);
  return p;
}

// The box of the blank form's ink.
inline testkit::FormBox ink_box(const testkit::FormCanvas& c) {
  testkit::FormBox b{c.width(), c.height(), -1, -1};
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x)
      if (c.get(x, y)) {
        b.x1 = std::min(b.x1, x);
        b.y1 = std::min(b.y1, y);
        b.x2 = std::max(b.x2, x);
        b.y2 = std::max(b.y2, y);
      }
  return b;
}

struct GridErrors {
  double corners = 0;  // worst field corner
  double lattice = 0;  // worst lattice point
  int points = 0;
};

// Every field corner of a form and every point of a 10 mm lattice over its
// printed area that lands on the page, carried through the grid and held
// against the scan's own transform.
inline GridErrors grid_errors(const testkit::AppForm& f, const TRW_POSGRID* g, const testkit::Scan& s) {
  const int w = s.bytes.width, h = s.bytes.height;
  GridErrors e;
  auto err = [&](int x, int y, double* worst) {
    const testkit::PointD t = s.form_pixel_point(x, y);
    if (t.x < 0 || t.y < 0 || t.x >= w || t.y >= h) return;
    const TRW_POINT p = grid_point(g, x, y);
    *worst = std::max(*worst, std::hypot(p.x - t.x, p.y - t.y));
    ++e.points;
  };
  for (const testkit::FormField& fld : f.fields)
    for (const auto& [x, y] : {std::pair{fld.box.x1, fld.box.y1}, std::pair{fld.box.x2, fld.box.y1},
                               std::pair{fld.box.x1, fld.box.y2}, std::pair{fld.box.x2, fld.box.y2}})
      err(x, y, &e.corners);
  const testkit::FormBox ink = ink_box(f.canvas);
  const int step = f.canvas.px(10);
  for (int y = ink.y1; y <= ink.y2; y += step)
    for (int x = ink.x1; x <= ink.x2; x += step) err(x, y, &e.lattice);
  return e;
}

}  // namespace pmtest
