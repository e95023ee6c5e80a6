// Vesk_Edge_Extract: the single working entry for callers. It runs the sheet
// search when the mode asks for it, derives the scale factors, and maps the
// request's point list in place.
//
//   Vesk_Edge_Extract   mode table, search, factors, pre-pass, point loop
//   edge_map_point      one point in mode 'P', 'L' or 'E'
//   edge_skew_point     the skew transform and its inverse
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Tessaly/src/edge/edge_records.h"
#include "Edge_Extract/src/rimfind.h"

namespace rimfind {
namespace {

int32_t trunc32(double v) { return trunc_i32(v); }

// 'L': page (or definition) coordinates to sheet-relative ones, as absolute
// differences. 'P': the inverse, from sheet-relative coordinates to the page.
void edge_skew_point(char form, int16_t A, int16_t B, int16_t c, EDGE_POINT* p) {
  const double x = p->x, y = p->y;
  double xo, yo;
  if (form == 'L') {
    if (c == 0) {
      xo = std::fabs(x - A);
      yo = std::fabs(y - B);
    } else {
      const double s = 1.0 / c;
      xo = std::fabs(x + y * s - A);
      yo = std::fabs(y - x * s - B);
    }
  } else {
    const double U = x + A, V = y + B;
    if (c == 0) {
      xo = U;
      yo = V;
    } else {
      const double s = 1.0 / c;
      const double t = -1.0 / s;
      xo = (t * U + V) / (t - s);
      yo = V + s * xo;
    }
  }
  p->x = trunc32(xo);
  p->y = trunc32(yo);
}

struct Mapping {
  int16_t sx, sy, skew;
  double fx, fy;
};

void edge_map_point(char mode, const Mapping& m, uint32_t* status, EDGE_POINT* p,
                    LREDG_REQ* row) {
  switch (mode) {
    case 'P':
      p->x = trunc32(p->x * m.fx);
      p->y = trunc32(p->y * m.fy);
      edge_skew_point('P', m.sx, m.sy, m.skew, p);
      break;
    case 'L':
      edge_skew_point('L', m.sx, m.sy, m.skew, p);
      p->x = trunc32(p->x * m.fx);
      p->y = trunc32(p->y * m.fy);
      break;
    case 'E': {
      const int32_t x1 = trunc32(p->x * m.fx);
      const int32_t y1 = trunc32(p->y * m.fy);
      row->row = static_cast<uint16_t>(y1);
      int16_t ex, ey;
      const uint32_t c = lredg_ext_cntl(row);
      if (c == 0) {
        ex = row->left_x;
        ey = row->left_y;
      } else {
        // The row search failed: place the point against the global origin.
        *status = c;
        ex = m.sx;
        ey = static_cast<int16_t>(static_cast<int64_t>(y1) + m.sy);
      }
      // A point at the end of the 32-bit range wraps as 32-bit arithmetic.
      p->x = static_cast<int32_t>(static_cast<int64_t>(x1) + ex);
      p->y = (m.skew != 0 ? ex / m.skew : 0) + ey;
      break;
    }
    default:
      break;
  }
}

// A factor from a measured size and the expected one: measured over the
// expected size truncated to a whole number (low 16 bits), if both are there.
bool choose_factor(uint16_t measured_a, double expected_a, uint16_t measured_b, double expected_b,
                   double* factor) {
  uint16_t measured = 0;
  double expected = 0.0;
  if (expected_a != 0.0 && measured_a != 0) {
    measured = measured_a;
    expected = expected_a;
  } else if (expected_b != 0.0 && measured_b != 0) {
    measured = measured_b;
    expected = expected_b;
  } else {
    return false;
  }
  const uint16_t e = static_cast<uint16_t>(trunc_i32(expected));
  if (e == 0) return false;
  *factor = static_cast<double>(measured) / e;
  return true;
}

}  // namespace
}  // namespace rimfind

using namespace rimfind;

extern "C" RIMFIND_API int Vesk_Edge_Extract(EDGE_REQ* req) {
  const EDGE_REQ entry = *req;
  char mapping = 0;
  bool search = true;
  switch (entry.mode) {
    case 0: mapping = 'P'; search = false; break;
    case 'l': mapping = 'L'; search = false; break;
    case 'p': mapping = 'P'; search = false; break;
    case 'L': mapping = 'L'; break;
    case 'P': mapping = 'P'; break;
    case 'E': mapping = 'E'; break;
    default: mapping = 0; break;
  }

  EDGE_WORK work{};
  if (search) {
    const uint32_t c = Vesk_Edge_Main(
        req->image, req->line_bytes, req->dpi_x, req->dpi_y, req->width, req->height, req->markw,
        req->markh, req->lrdist, req->ubdist, req->top_disable, req->bottom_disable,
        req->left_disable, req->right_disable, &req->pos_x, &req->pos_y, &req->found_lrdist,
        &req->found_ubdist, &req->found_swdth, &req->found_shigh, &req->sx, &req->sy,
        &req->skew, &work);
    req->status = c;
    if (c != 0) return 0;
    req->factor_x = 1.0;
    req->factor_y = 1.0;
    choose_factor(req->found_lrdist, req->lrdist, req->found_swdth, req->swdth, &req->factor_x);
    choose_factor(req->found_ubdist, req->ubdist, req->found_shigh, req->shigh, &req->factor_y);
  }
  if (req->points == nullptr) return 1;

  LREDG_REQ row{};
  if (mapping == 'E') {
    if (work.method & kMethodMarkBit) work.saved = EDGE_SRCH{};
    row.sides = 1;
    row.method = work.method;
    row.offset_x = work.offset_x;
    row.offset_y = work.offset_y;
    row.work = &work;
  }
  if (mapping == 'P' && entry.mode != 'p' && entry.skew != 0 && entry.factor_x != 0.0 &&
      entry.factor_y != 0.0 && req->points[0] != nullptr) {
    const Mapping before{static_cast<int16_t>(entry.sx), static_cast<int16_t>(entry.sy),
                         entry.skew, entry.factor_x, entry.factor_y};
    for (EDGE_POINT** p = req->points; *p != nullptr; ++p)
      edge_map_point('L', before, &req->status, *p, nullptr);
  }
  const Mapping now{static_cast<int16_t>(req->sx), static_cast<int16_t>(req->sy), req->skew,
                    req->factor_x, req->factor_y};
  for (EDGE_POINT** p = req->points; *p != nullptr; ++p)
    edge_map_point(mapping, now, &req->status, *p, &row);
  return 1;
}
