// Form-to-page coordinate conversion.
//
//   edge_map          one mapping through the edge library ('l' or 'p')
//   convert_corner    grid, else edge record, else the form point
//   cnvimgadr_*       the exported steps of the page library's inside
#include "control/common/cnvimgadr.h"

#include <algorithm>
#include <cstring>

#include "Edge_Extract/src/rimfind.h"
#include "control/APIs/pgctx.h"
#include "control/image/pgframe.h"

namespace pgctl {
namespace {

constexpr uint32_t kRectModule = 0x1A4;
constexpr uint32_t kPointModule = 0x1A5;
constexpr uint32_t kEdgeRefused = 0xE1A42441u;

// Maps `point` in place with one reference set; false when the edge library
// refuses, with its status word through `status`.
bool edge_map(uint8_t mode, const EDGE_REFSET& set, EDGE_POINT* point, uint32_t* status) {
  EDGE_REQ req;
  std::memset(&req, 0, sizeof req);
  EDGE_POINT* list[2] = {point, nullptr};
  req.mode = mode;
  req.factor_x = set.x_scale;
  req.factor_y = set.y_scale;
  req.sx = static_cast<uint16_t>(set.origin_x);
  req.sy = static_cast<uint16_t>(set.origin_y);
  req.skew = set.skew;
  req.points = list;
  const int ok = engines().EdgeExtract(&req);
  *status = req.status;
  return ok != 0;
}

// The page point of one form corner; 0 or the failure code, with the edge
// library's status word.
uint32_t convert_corner(const TRW_POINT& in, TRW_POINT* out, const TRW_POSGRID* grid, const EDGE_POSREC* edge,
                        const CImage* page, uint32_t* status) {
  *status = 0;
  TRW_POINT p = in;
  if (grid != nullptr) {
    TRW_POINT r{};
    const TRW_STATUS s = engines().GetPos(grid, &in, &r);
    if (TRW_FAILED(s)) return s;
    p = r;
  } else if (edge != nullptr) {
    EDGE_POINT e{in.x, in.y};
    if (!edge_map('l', edge->form, &e, status) || !edge_map('p', edge->page, &e, status)) return kEdgeRefused;
    p = TRW_POINT{e.x, e.y};
  }
  // With neither, the form coordinates stand: only the empty template
  // converts so, and a four-point field of all zeros would be refused.
  cnvimgadr_clamp(&p, page);
  *out = p;
  return 0;
}

}  // namespace

void cnvimgadr_clamp(TRW_POINT* point, const CImage* page) {
  if (point->x < 0) point->x = 0;
  if (point->y < 0) point->y = 0;
  if (page == nullptr) return;
  const int64_t w = page->GetWidth();
  const int64_t h = page->GetHeight();
  if (point->x >= w) point->x = static_cast<int32_t>(w - 1);
  if (point->y >= h) point->y = static_cast<int32_t>(h - 1);
}

int cnvimgadr_point(const TRW_POINT& in, TRW_POINT* out, const TRW_POSGRID* grid, const EDGE_POSREC* edge,
                    const CImage* page) {
  uint32_t status = 0;
  const uint32_t code = convert_corner(in, out, grid, edge, page, &status);
  if (code == 0) return 1;
  set_code(code);
  trace2(kPointModule, code, status);
  return 0;
}

int cnvimgadr_rect(const CNV_RECT& in, CNV_RECT* out, const TRW_POSGRID* grid, const EDGE_POSREC* edge,
                   const CImage* page) {
  const TRW_POINT corners[4] = {{in.left, in.top}, {in.left, in.bottom}, {in.right, in.top}, {in.right, in.bottom}};
  TRW_POINT got[4] = {};
  for (int i = 0; i < 4; ++i) {
    uint32_t status = 0;
    const uint32_t code = convert_corner(corners[i], &got[i], grid, edge, page, &status);
    if (code != 0) {
      set_code(code);
      trace2(kRectModule, code, status);
      return 0;
    }
  }
  // got: 0 left-top, 1 left-bottom, 2 right-top, 3 right-bottom.
  CNV_RECT r{std::min(got[0].x, got[1].x), std::min(got[0].y, got[2].y), std::max(got[2].x, got[3].x),
             std::max(got[1].y, got[3].y)};
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
  *out = r;
  return 1;
}

}  // namespace pgctl
