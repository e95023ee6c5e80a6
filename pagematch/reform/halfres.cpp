// The last dropout pass: the blank form's printing inside the reading fields
// that is not a rule line (guide characters, marks, dotted guides) is mapped
// onto the page at half resolution, grown to the page's own ink, erased from
// a half-size copy of the dropout image and taken back to full resolution.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pagematch/reform/bitops.h"
#include "pagematch/reform/dropout.h"
#include "pagematch/reform/edgewin.h"
#include "pagematch/reform/imgreduce.h"
#include "pagematch/reform/iml.h"

namespace trw {

namespace {

// Erases the blank form's non-rule printing from a half-size copy of the dropout image and carries
// the erasure back to full size. erase_halfres_pass reduces the dropout image. halfres_erase
// gathers an erase mask for every reading area into one page-sized image and cuts it from the half
// page. halfres_write_back ANDs the result into the full image through the doubling table. For
// each area, halfres_erase_area maps each row run of the form content onto the page through the
// mesh, draws it into a local mask, and grows that mask first along columns and then along rows to
// the page's own ink.
constexpr uint16_t double_nibble(uint32_t n) {
  uint16_t v = 0;
  for (int i = 0; i < 4; ++i)
    if (n & (1u << i)) v = static_cast<uint16_t>(v | (3u << (2 * i)));
  return v;
}

// Entry b is byte b with every pixel doubled. The high nibble's four pixels fill the low byte and
// the low nibble's fill the high byte, so the low byte is the first output byte of an MSB-first
// row. Example: 0xA0 (pixels 0 and 2) gives 0x00CC, whose first byte 11001100 sets pixels 0, 1, 4
// and 5.
constexpr std::array<uint16_t, 256> make_double_table() {
  std::array<uint16_t, 256> t{};
  for (uint32_t b = 0; b < 256; ++b)
    t[b] = static_cast<uint16_t>(double_nibble(b >> 4) | (double_nibble(b & 15) << 8));
  return t;
}

constexpr std::array<uint16_t, 256> kTable = make_double_table();

// Owns img.bits and frees it when the scope ends, so every early return releases the image;
// copying is disabled so it is freed once.
struct HeapImage {
  TRW_IMAGE img{};
  HeapImage() = default;
  HeapImage(const HeapImage&) = delete;
  HeapImage& operator=(const HeapImage&) = delete;
  ~HeapImage() { std::free(img.bits); }
};

// Growable run list: p is the array, n the runs in use and cap its capacity. All three are passed
// by address to the run builders, which may enlarge the array. Callers reset n to 0 to reuse the
// storage for the next row or column.
struct RunBuf {
  RUN* p = nullptr;
  int32_t n = 0;
  int32_t cap = 0;
  RunBuf() = default;
  RunBuf(const RunBuf&) = delete;
  RunBuf& operator=(const RunBuf&) = delete;
  ~RunBuf() { std::free(p); }
};

// Rounded blend of a and b at position f out of size, computed in 64 bits. Example: a = 0, b = 32,
// f = 8, size = 32, half = 16 gives (256 + 16) / 32 = 8.
int32_t lerp32(int32_t a, int32_t b, int32_t f, int32_t size, int32_t half) {
  return static_cast<int32_t>((int64_t{a} * (size - f) + int64_t{b} * f + half) / size);
}

}  // namespace

const uint16_t kBitDouble[256] = {
#define R(i) kTable[i]
#define R8(i) R(i), R(i + 1), R(i + 2), R(i + 3), R(i + 4), R(i + 5), R(i + 6), R(i + 7)
    R8(0),   R8(8),   R8(16),  R8(24),  R8(32),  R8(40),  R8(48),  R8(56),  R8(64),  R8(72),  R8(80),
    R8(88),  R8(96),  R8(104), R8(112), R8(120), R8(128), R8(136), R8(144), R8(152), R8(160), R8(168),
    R8(176), R8(184), R8(192), R8(200), R8(208), R8(216), R8(224), R8(232), R8(240), R8(248)
#undef R8
#undef R
};

// Maps the ends of run x1..x2 on row y through the 8-pixel mesh. span counts the cells the run
// covers. The left and right node pairs are blended down by fy, kept scaled by 8, and each end is
// then blended across 8 * span pixels, with both scales divided out once and rounded. Example: x1
// = 10, x2 = 20 give c0 = 1, span = 2, c1 = 3, size = 16, fx = 2 for x1. Returns false for a
// negative start or row, or when a far corner node is outside the mesh.
bool map_run_piece_fine(const TRW_MESH& mesh, int32_t x1, int32_t x2, int32_t y, TRW_POINT out[2]) {
  if (x1 < 0 || y < 0) return false;
  const int32_t span = std::max(1, (x2 + 7) / 8 - x1 / 8);
  const int32_t c0 = x1 / 8, r0 = y / 8, c1 = c0 + span, r1 = r0 + 1;
  if (c1 >= mesh.cols || r1 >= mesh.rows) return false;
  const MESH_NODE &n = mesh.at(c0, r0), &rt = mesh.at(c1, r0), &d = mesh.at(c0, r1), &q = mesh.at(c1, r1);
  const int32_t fy = y - 8 * r0, size = 8 * span;
  const int64_t lx = int64_t{n.x} * (8 - fy) + int64_t{d.x} * fy, rx = int64_t{rt.x} * (8 - fy) + int64_t{q.x} * fy;
  const int64_t ly = int64_t{n.y} * (8 - fy) + int64_t{d.y} * fy, ry = int64_t{rt.y} * (8 - fy) + int64_t{q.y} * fy;
  const int32_t xs[2] = {x1, x2};
  for (int i = 0; i < 2; ++i) {
    const int64_t fx = xs[i] - 8 * c0;
    const int64_t div = 8 * int64_t{size};
    out[i].x = static_cast<int32_t>((lx * (size - fx) + rx * fx + div / 2) / div);
    out[i].y = static_cast<int32_t>((ly * (size - fx) + ry * fx + div / 2) / div);
  }
  return true;
}

// Maps a piece lying in one 32-pixel block through the block's corner nodes, which sit at every
// fourth mesh column and row; it blends down by fy, then across by fx. Example: x1 = 40, x2 = 63,
// y = 70 use nodes (4, 8) to (8, 12), fy = 6, and fx = 8 and 31. A block whose far corner is
// outside the mesh falls back to the 8-pixel mapping.
bool map_run_piece(const TRW_MESH& mesh, int32_t x1, int32_t x2, int32_t y, TRW_POINT out[2]) {
  if (x1 < 0 || y < 0) return false;
  const int32_t bx = x1 / 32, by = y / 32;
  const int32_t c0 = 4 * bx, r0 = 4 * by, c1 = c0 + 4, r1 = r0 + 4;
  if (c1 >= mesh.cols || r1 >= mesh.rows) return map_run_piece_fine(mesh, x1, x2, y, out);
  const MESH_NODE &n = mesh.at(c0, r0), &rt = mesh.at(c1, r0), &d = mesh.at(c0, r1), &q = mesh.at(c1, r1);
  const int32_t fy = y - 32 * by;
  const int32_t lx = lerp32(n.x, d.x, fy, 32, 16), rx = lerp32(rt.x, q.x, fy, 32, 16);
  const int32_t ly = lerp32(n.y, d.y, fy, 32, 16), ry = lerp32(rt.y, q.y, fy, 32, 16);
  const int32_t xs[2] = {x1, x2};
  for (int i = 0; i < 2; ++i) {
    const int32_t fx = xs[i] - 32 * bx;
    out[i].x = lerp32(lx, rx, fx, 32, 16);
    out[i].y = lerp32(ly, ry, fx, 32, 16);
  }
  return true;
}

// Grows the mask vertically, one 32-pixel strip at a time, against the page strip offset by ox and
// oy. For each bit column, the mask's vertical runs are joined with gap 2, widened against the
// page's runs within lim.attack and lim.extend, merged and clamped to rows 0..h-1. The runs are
// then written back into that column of the new edge words. A strip is stored only when some
// column was rewritten. Returns TRW_ERR_NOMEMORY when a run list cannot grow.
uint32_t grow_mask_columns(TRW_IMAGE* mask, const TRW_IMAGE* page, int32_t ox, int32_t oy, const LIMIT_BLOCK& lim) {
  const int32_t h = mask->height;
  if (h < 1) return TRW_OK;
  std::vector<uint32_t> mt(h), mu(h), pt(h), pu(h), nt(h), nu(h);
  RunBuf mr, pr;
  for (int32_t bx = 0; bx < mask->width; bx += 32) {
    // Both strips are read as whole words of their rows.
    if (bx + 32 > mask->bytes * 8 || ox + bx + 32 > page->bytes * 8) break;
    const int32_t me = strip_edges(mask, bx, 0, h, mt.data(), mu.data());
    const int32_t pe = strip_edges(page, ox + bx, oy, h, pt.data(), pu.data());
    if (!me || !pe) continue;
    // The new edge words start as copies, so columns skipped below keep their edges.
    nt = mt;
    nu = mu;
    bool gained = false;
    for (int32_t k = 0; k < 32; ++k) {
      mr.n = pr.n = 0;
      if (edges_to_runs(mt.data(), mu.data(), h, k, 0, 0, &mr.p, &mr.n, &mr.cap) != 0 ||
          edges_to_runs(pt.data(), pu.data(), h, k, 0, 0, &pr.p, &pr.n, &pr.cap) != 0)
        return TRW_ERR_NOMEMORY;
      if (mr.n == 0 || pr.n == 0) continue;
      runs_close_gaps(mr.p, &mr.n, 2);
      runs_close_gaps(pr.p, &pr.n, 1);
      runs_widen(mr.p, mr.n, pr.p, pr.n, lim.attack, lim.extend);
      runs_apply_widen(mr.p, &mr.n);
      std::stable_sort(mr.p, mr.p + mr.n, [](const RUN& l, const RUN& r) { return l.a < r.a; });
      runs_union(mr.p, &mr.n);
      for (int32_t i = 0; i < mr.n; ++i) {
        mr.p[i].a = static_cast<int16_t>(std::clamp<int32_t>(mr.p[i].a, 0, h - 1));
        mr.p[i].b = static_cast<int16_t>(std::clamp<int32_t>(mr.p[i].b, 0, h - 1));
      }
      // Bit k, counted from the most significant bit, is column bx + k.
      const uint32_t bit = 0x80000000u >> k;
      for (int32_t i = 0; i < h; ++i) {
        nt[i] &= ~bit;
        nu[i] &= ~bit;
      }
      runs_to_edges(nt.data(), nu.data(), h, k, mr.p, mr.n);
      gained = true;
    }
    if (gained) strip_from_edges(mask, bx, 0, h, nt.data(), nu.data());
  }
  return TRW_OK;
}

// Erases one area, given in the half image's coordinates. The mesh nodes at the area's four
// corners give a page box. The content's row runs are drawn into a mask of that box, grown against
// the page's ink, and written into acc at the box's place. acc must have the page's size.
uint32_t halfres_erase_area(const TRW_IMAGE* content, const TRW_IMAGE* page, const TRW_MESH& mesh,
                            const TRW_RECT& area, const LIMIT_BLOCK& lim, TRW_IMAGE* acc) {
  auto node_of = [&](int32_t x, int32_t y) -> const MESH_NODE& {
    return mesh.at(std::clamp(x / 8, 0, mesh.cols - 1), std::clamp(y / 8, 0, mesh.rows - 1));
  };
  const MESH_NODE* c[4] = {&node_of(area.x1, area.y1), &node_of(area.x2, area.y1), &node_of(area.x1, area.y2),
                           &node_of(area.x2, area.y2)};
  int32_t bx1 = c[0]->x, by1 = c[0]->y, bx2 = c[0]->x, by2 = c[0]->y;
  for (const MESH_NODE* n : c) {
    bx1 = std::min<int32_t>(bx1, n->x);
    by1 = std::min<int32_t>(by1, n->y);
    bx2 = std::max<int32_t>(bx2, n->x);
    by2 = std::max<int32_t>(by2, n->y);
  }
  // The box's left edge is floored to a multiple of 32, also when negative (-5 becomes -32), so
  // mask strips line up with page words in grow_mask_columns.
  bx1 = bx1 >= 0 ? bx1 & ~31 : -((-bx1 + 31) & ~31);
  if (bx1 >= page->width || by1 >= page->height || bx2 < 0 || by2 < 0) return TRW_OK;
  bx1 = std::max(bx1, 0);
  by1 = std::max(by1, 0);
  bx2 = std::min(bx2, page->width - 1);
  by2 = std::min(by2, page->height - 1);
  HeapImage mask;
  if (image_create32(&mask.img, bx2 - bx1 + 1, by2 - by1 + 1, page->xdpi, page->ydpi) != 0) return TRW_ERR_NOMEMORY;
  image_clear(&mask.img);
  RunBuf runs, pruns;
  for (int32_t y = area.y1; y <= area.y2; ++y) {
    runs.n = 0;
    if (span_runs(content->bits + static_cast<size_t>(y) * content->bytes, area.x1, area.x2, y, &runs.p, &runs.n,
                  &runs.cap) != 0)
      return TRW_ERR_NOMEMORY;
    runs_close_gaps(runs.p, &runs.n, 2);
    for (int32_t i = 0; i < runs.n; ++i) {
      // Each run is cut at 32-pixel block ends (a | 31) so every piece maps through one coarse
      // block. Example: run 20..70 becomes 20..31, 32..63 and 64..70. A piece that cannot be
      // mapped ends that run's drawing.
      for (int32_t a = runs.p[i].a; a <= runs.p[i].b;) {
        const int32_t b = std::min<int32_t>(runs.p[i].b, (a | 31));
        TRW_POINT p[2];
        if (!map_run_piece(mesh, a, b, y, p)) break;
        draw_line(&mask.img, p[0].x - bx1, p[0].y - by1, p[1].x - bx1, p[1].y - by1);
        a = b + 1;
      }
    }
  }
  if (const uint32_t st = grow_mask_columns(&mask.img, page, bx1, by1, lim)) return st;
  for (int32_t y = 0; y < mask.img.height; ++y) {
    runs.n = pruns.n = 0;
    if (span_runs(mask.img.bits + static_cast<size_t>(y) * mask.img.bytes, 0, mask.img.width - 1, y, &runs.p, &runs.n,
                  &runs.cap) != 0 ||
        span_runs(page->bits + static_cast<size_t>(by1 + y) * page->bytes, bx1, bx2, y, &pruns.p, &pruns.n,
                  &pruns.cap) != 0)
      return TRW_ERR_NOMEMORY;
    if (runs.n == 0) continue;
    for (int32_t i = 0; i < pruns.n; ++i) {
      // Page runs are shifted from page columns to mask columns so both lists share one origin
      // before widening.
      pruns.p[i].a = static_cast<int16_t>(pruns.p[i].a - bx1);
      pruns.p[i].b = static_cast<int16_t>(pruns.p[i].b - bx1);
    }
    runs_close_gaps(runs.p, &runs.n, 2);
    runs_close_gaps(pruns.p, &pruns.n, 1);
    runs_widen(runs.p, runs.n, pruns.p, pruns.n, lim.attack, lim.extend);
    runs_apply_widen(runs.p, &runs.n);
    uint8_t* row = acc->bits + static_cast<size_t>(by1 + y) * acc->bytes;
    for (int32_t i = 0; i < runs.n; ++i) {
      RUN r = runs.p[i];
      r.a = static_cast<int16_t>(r.a + bx1);
      r.b = static_cast<int16_t>(r.b + bx1);
      run_to_bits(row, acc->width, r);
    }
  }
  return TRW_OK;
}

// Gathers the erase mask of all areas in acc, then cuts it from page. Each area is halved to this
// image's scale and widened to whole 8-pixel blocks, then clamped to wmax and hmax; an area left
// empty is skipped. Example: x1 = 100, x2 = 300 become 48..151. A failing area's status is
// returned before page is touched.
uint32_t halfres_erase(const TRW_IMAGE* content, TRW_IMAGE* page, const TRW_MESH& mesh, const TRW_RECT* areas,
                       int32_t count, const TRW_PARAM* param) {
  LIMIT_BLOCK lim{};
  // Example: xdpi 200 and ers_hokan_size 100 give 7.87 + 0.5, stored as 8.
  lim.repair = static_cast<int32_t>(content->xdpi * static_cast<double>(param->ers_hokan_size) *
                                        0.00039370078740157485 + 0.5);
  lim.attack = param->ers_attack_size;
  lim.extend = param->ers_extend_max;
  HeapImage acc;
  if (image_alloc_like(&acc.img, page) != 0) return TRW_ERR_NOMEMORY;
  image_clear(&acc.img);
  // The rows and columns both images have, in whole bytes.
  const int32_t wmax = (std::min(page->width, content->width) & ~7) - 1;
  const int32_t hmax = (std::min(page->height, content->height) & ~7) - 1;
  for (int32_t i = 0; i < count; ++i) {
    const TRW_RECT& a = areas[i];
    TRW_RECT h{(a.x1 / 2) & ~7, (a.y1 / 2) & ~7, ((a.x2 / 2) & ~7) + 7, ((a.y2 / 2) & ~7) + 7};
    h.x1 = std::max(h.x1, 0);
    h.y1 = std::max(h.y1, 0);
    h.x2 = std::min(h.x2, wmax);
    h.y2 = std::min(h.y2, hmax);
    if (h.x1 > h.x2 || h.y1 > h.y2) continue;
    if (const uint32_t st = halfres_erase_area(content, page, mesh, h, lim, &acc.img)) return st;
  }
  // acc is thickened by 1 before the cut, and the remaining page is thickened by 1 after it.
  // ANDing the page with that result gives back erased pixels that touch surviving ink.
  thicken(acc.img.bits, acc.img.width, acc.img.height, acc.img.bytes, 1);
  HeapImage keep;
  if (image_alloc_like(&keep.img, page) != 0) return TRW_ERR_NOMEMORY;
  image_mask_out(&keep.img, page, &acc.img);
  thicken(keep.img.bits, keep.img.width, keep.img.height, keep.img.bytes, 1);
  image_and(page, &keep.img);
  return TRW_OK;
}

// ANDs each half pixel into its 2 x 2 block of full. A set half pixel leaves its block as it is
// and a clear one clears it, so write-back only removes ink. Columns and rows beyond half of
// full's size are ignored, and bytes past full's row are not written.
void halfres_write_back(TRW_IMAGE* full, const TRW_IMAGE* half) {
  const int32_t hw = std::min(half->width, full->width / 2), hh = std::min(half->height, full->height / 2);
  if (hw < 1 || hh < 1) return;
  const int32_t nbytes = (hw + 7) / 8;
  for (int32_t r = 0; r < hh; ++r) {
    const uint8_t* src = half->bits + static_cast<size_t>(r) * half->bytes;
    for (int32_t i = 0; i < nbytes; ++i) {
      uint8_t b = src[i];
      // Pixels past the half width leave their full-size pixels alone.
      const int32_t valid = std::min(8, hw - 8 * i);
      // Example: hw = 13 leaves byte 1 with 5 valid pixels, so 0xFF >> 5 = 0x07 sets its last
      // three.
      if (valid < 8) b = static_cast<uint8_t>(b | (0xFFu >> valid));
      const uint16_t d = kBitDouble[b];
      for (int32_t k = 0; k < 2; ++k) {
        uint8_t* row = full->bits + static_cast<size_t>(2 * r + k) * full->bytes;
        if (2 * i < full->bytes) row[2 * i] &= static_cast<uint8_t>(d & 0xFF);
        if (2 * i + 1 < full->bytes) row[2 * i + 1] &= static_cast<uint8_t>(d >> 8);
      }
    }
  }
}

// Does nothing without a content image. If the half-size reduction or the erase fails, that status
// is returned and dropout is left unchanged.
uint32_t erase_halfres_pass(TRW_IMAGE* dropout, const TRW_MESH& mesh, const TRW_RECT* areas, int32_t count,
                            const TRW_PARAM* param) {
  if (mesh.content.bits == nullptr || mesh.content.width < 1 || mesh.content.height < 1) return TRW_OK;
  HeapImage half;
  if (const uint32_t st = image_redor2(&half.img, dropout)) return st;
  if (const uint32_t st = halfres_erase(&mesh.content, &half.img, mesh, areas, count, param)) return st;
  halfres_write_back(dropout, &half.img);
  return TRW_OK;
}

}  // namespace trw
