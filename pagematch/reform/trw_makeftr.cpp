// The feature pass and trw_makeftr (see ftrpass.h).
//
//   record         ftr_init, ftr_free, ftr_alloc_grid
//   classes        cell_measures, cell_classify, halftone_cleanup and its
//                  steps, halftone_drop_small_groups
//   candidates     ftr_mark_candidates, ftr_clean_image
//   edges          ftr_edge_passes, ftr_index_patches
//   the pass       ftr_cellmap
//   the block      ftr_pack, ftr_block_record, trw_makeftr
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pagematch/reform/bitops.h"
#include "pagematch/reform/bitrow.h"
#include "pagematch/reform/ftrpass.h"
#include "pagematch/reform/imgfilter.h"
#include "pagematch/reform/iml.h"
#include "pagematch/reform/mkstage.h"
#include "pagematch/reform/trwlog.h"
#include "platform/memory.h"

namespace trw {

namespace {

// Zero-filled array of n elements; at least one element is asked for, so a zero count still yields
// a pointer and callers can read nullptr as a failed allocation only.
template <class T>
T* heap_array(size_t n) {
  return static_cast<T*>(std::calloc(std::max<size_t>(n, 1), sizeof(T)));
}

// Number of 8x8-pixel cells; each factor is widened to size_t before multiplying.
size_t cell_count(const FTR_WORK* w) { return static_cast<size_t>(w->cols) * static_cast<size_t>(w->rows); }

bool is_halftone(uint8_t c) { return c == CELL_HALFTONE_TEXTURE || c == CELL_HALFTONE_SPECKS; }
bool is_solid(uint8_t c) { return c == CELL_SOLID || c == CELL_NEARLY_SOLID; }

// Bit changes between neighbouring pixels inside one byte (7 pairs).
const std::array<uint8_t, 256>& byte_changes() {
  // Built once on first use. v ^ (v >> 1) sets a bit wherever two adjacent bits differ, and the
  // 0x7F mask drops the top position, which would only compare against a shifted-in zero. Example:
  // 0xAA gives 0xFF, masked 0x7F, so 7 changes; 0xF0 gives 0x88, masked 0x08, so 1.
  static const std::array<uint8_t, 256> t = [] {
    std::array<uint8_t, 256> a{};
    for (int v = 0; v < 256; ++v) a[static_cast<size_t>(v)] = static_cast<uint8_t>(std::popcount(
                                      static_cast<unsigned>((v ^ (v >> 1)) & 0x7F)));
    return a;
  }();
  return t;
}

// A cell is 8x8 pixels, one byte of eight rows, and each half-column and half-row step covers two
// cells; pixels past the last whole cell are left out, so a 2550-pixel width gives 318 columns and
// 159 half columns. image_a is a private copy that later steps classify, clean and edge-filter,
// leaving the caller's image untouched. On a failure the fields already filled stay in w for
// ftr_free.
uint32_t ftr_alloc_grid(FTR_WORK* w, const TRW_IMAGE* image) {
  w->cols = static_cast<int16_t>(image->width / 8);
  w->rows = static_cast<int16_t>(image->height / 8);
  w->half_cols = static_cast<int16_t>(w->cols / 2);
  w->half_rows = static_cast<int16_t>(w->rows / 2);
  w->cells = heap_array<FTR_CELL>(cell_count(w));
  w->classes = heap_array<CELL_CLASS>(cell_count(w));
  if (w->cells == nullptr || w->classes == nullptr) return TRW_ERR_NOMEMORY;
  if (image_alloc_like(&w->image_a, image) != 0) return TRW_ERR_NOMEMORY;
  image_copy(&w->image_a, image);
  return TRW_OK;
}

// The neighbour count grid of the halftone clean-up: four 4-bit fields per
// cell, solid and halftone 4-neighbours, solid and halftone diagonals.
struct CountGrid {
  FTR_WORK* w;
  // Packed neighbour counts, one 16-bit word per cell; a cell has four 4-neighbours and four
  // diagonals, so no 4-bit field can carry into the next.
  std::vector<uint16_t> n;

  bool interior(int c, int r) const { return c >= 1 && r >= 1 && c < w->cols - 1 && r < w->rows - 1; }
  uint8_t& cls(int c, int r) const { return w->classes[static_cast<size_t>(r) * w->cols + c].cls; }
  uint8_t black(int c, int r) const { return w->classes[static_cast<size_t>(r) * w->cols + c].black; }
  uint16_t at(int c, int r) const { return n[static_cast<size_t>(r) * w->cols + c]; }
  // Field layout: bits 0-3 solid 4-neighbours, 4-7 halftone 4-neighbours, 8-11 solid diagonals,
  // 12-15 halftone diagonals.
  int solid4(int c, int r) const { return at(c, r) & 15; }
  int half4(int c, int r) const { return (at(c, r) >> 4) & 15; }
  int solidd(int c, int r) const { return (at(c, r) >> 8) & 15; }
  int halfd(int c, int r) const { return (at(c, r) >> 12) & 15; }

  // Adds (sign 1) or removes (-1) an interior cell's part in its
  // neighbours' counts.
  void contribute(int c, int r, int sign) {
    // The class picks the field: solid and nearly solid add at shift 0, either halftone class at
    // shift 4, and every other class adds nothing.
    const uint8_t k = cls(c, r);
    int shift;
    if (is_solid(k))
      shift = 0;
    else if (is_halftone(k))
      shift = 4;
    else
      return;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        if ((dx | dy) == 0) continue;
        const int x = c + dx, y = r + dy;
        // Neighbours may lie on the outer ring; they receive counts even though halftone_cleanup
        // never reads or changes those cells.
        if (x < 0 || y < 0 || x >= w->cols || y >= w->rows) continue;
        // Diagonal neighbours use the upper byte. Example: a halftone cell at (5,5) adds 1<<12 to
        // (6,6) and 1<<4 to (5,6).
        const int s = shift + ((dx != 0 && dy != 0) ? 8 : 0);
        uint16_t& v = n[static_cast<size_t>(y) * w->cols + x];
        // With sign -1 this subtracts the same amounts, which matches the earlier addition only
        // while the cell's class is unchanged; set_class keeps that order.
        v = static_cast<uint16_t>(v + sign * (1 << s));
      }
  }
  // Keeps n in step with the classes: the old class's part is taken out before the class changes
  // and the new one put in after, so a cell later in the same scan already sees the change.
  void set_class(int c, int r, uint8_t k) {
    if (cls(c, r) == k) return;
    contribute(c, r, -1);
    cls(c, r) = k;
    contribute(c, r, 1);
  }
};

}  // namespace

// Demotes a cell by its black-pixel count out of 64, with the thresholds cell_classify uses; it
// never returns CELL_BLANK, so a demoted cell with 3 black pixels becomes CELL_PRINT.
uint8_t class_by_black(uint8_t black) {
  if (black >= 60) return CELL_SOLID;
  if (black >= 50) return CELL_NEARLY_SOLID;
  return CELL_PRINT;
}

// Zeroes every field, so all pointers and counts start at zero before ftr_alloc_grid and the
// passes fill them; returns 0 in all cases.
int32_t ftr_init(FTR_WORK* w) {
  *w = FTR_WORK{};
  return 0;
}

// Pointers are set null after freeing, so a second call passes only null pointers to std::free.
void ftr_free(FTR_WORK* w) {
  std::free(w->cells);
  std::free(w->classes);
  std::free(w->patch_table);
  std::free(w->kind_masks);
  std::free(w->patch_area);
  image_free(&w->image_a);
  image_free(&w->image_b);
  w->cells = nullptr;
  w->classes = nullptr;
  w->patch_table = nullptr;
  w->kind_masks = nullptr;
  w->patch_area = nullptr;
  w->patch_bytes = 0;
}

// Classes each cell from four counts over its 64 pixels, then hands the grid to halftone_cleanup
// and halftone_drop_small_groups in that order, so the group cut sees the cleaned classes. An
// empty grid leaves everything as it is.
uint32_t cell_classify(FTR_WORK* w, const TRW_IMAGE* image) {
  const int cols = w->cols, rows = w->rows;
  if (cols <= 0 || rows <= 0) return TRW_OK;
  // The pixels two size-5 noise cuts change: small black specks and small
  // white holes, the marks of halftone printed as dots.
  TRW_IMAGE specks;
  if (image_alloc_like(&specks, image) != 0) return TRW_ERR_NOMEMORY;
  image_copy(&specks, image);
  // The cuts see whole rows, padding bits included, since the width passed is the row length in
  // bytes times 8.
  const int32_t wpx = image->bytes * 8;
  // Cutting black specks, then inverting, cutting and inverting back removes small white holes as
  // well; the XOR with the page then leaves set only the pixels either cut changed. On a failure
  // specks is freed and the status returned.
  uint32_t st = noisecut_plain(specks.bits, wpx, image->height, image->bytes, 5);
  if (st == TRW_OK) {
    image_invert(&specks);
    st = noisecut_plain(specks.bits, wpx, image->height, image->bytes, 5);
    image_invert(&specks);
    image_xor(&specks, image);
  }
  if (st != TRW_OK) {
    image_free(&specks);
    return st;
  }
  const auto& changes = byte_changes();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      int black = 0, spk = 0, htr = 0, vtr = 0;
      uint8_t prev = 0;
      // Cells are one byte wide, so byte c of each of the cell's eight rows holds its pixels. htr
      // sums changes inside each byte, at most 7 per row and 56 per cell; vtr counts pixels that
      // differ from the row above over 7 row pairs, also at most 56.
      for (int k = 0; k < 8; ++k) {
        const uint8_t b = row_of(image, 8 * r + k)[c];
        black += std::popcount(static_cast<unsigned>(b));
        spk += std::popcount(static_cast<unsigned>(row_of(&specks, 8 * r + k)[c]));
        htr += changes[b];
        if (k > 0) vtr += std::popcount(static_cast<unsigned>(b ^ prev));
        prev = b;
      }
      CELL_CLASS& cc = w->classes[static_cast<size_t>(r) * cols + c];
      cc.black = static_cast<uint8_t>(black);
      // The first test that holds wins: two or more changed speck pixels, then at least 16 changes
      // both across and down, then black counts of 60, 50 and at most 4 out of 64. Example: a cell
      // alternating rows 0xAA and 0x55 has htr 56 and vtr 56, so it is texture unless the speck
      // test took it first.
      if (spk >= 2)
        cc.cls = CELL_HALFTONE_SPECKS;
      else if (htr >= 16 && vtr >= 16)
        cc.cls = CELL_HALFTONE_TEXTURE;
      else if (black >= 60)
        cc.cls = CELL_SOLID;
      else if (black >= 50)
        cc.cls = CELL_NEARLY_SOLID;
      else if (black <= 4)
        cc.cls = CELL_BLANK;
      else
        cc.cls = CELL_PRINT;
    }
  image_free(&specks);
  halftone_cleanup(w);
  return halftone_drop_small_groups(w);
}

// Edits classes in place in four raster scans, each change updating the count grid at once, so the
// results depend on scan order.
void halftone_cleanup(FTR_WORK* w) {
  CountGrid g{w, std::vector<uint16_t>(cell_count(w), 0)};
  const int cols = w->cols, rows = w->rows;
  // The outermost ring neither counts nor changes.
  for (int r = 1; r < rows - 1; ++r)
    for (int c = 1; c < cols - 1; ++c) g.contribute(c, r, 1);
  // A halftone cell alone is a stray pattern in print.
  for (int r = 1; r < rows - 1; ++r)
    for (int c = 1; c < cols - 1; ++c)
      if (is_halftone(g.cls(c, r)) && g.half4(c, r) == 0) g.set_class(c, r, class_by_black(g.black(c, r)));
  // Grow shading into the print and blank cells it surrounds.
  static const int kRing[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
  // Up to three growth passes, each scan seeing cells grown earlier in it or in a previous pass. A
  // print or blank cell grows only if at least three of its 4-neighbours are solid or halftone, at
  // least three of its neighbours in all are halftone, and at least five of its eight neighbours
  // count as solid or halftone.
  for (int pass = 0; pass < 3; ++pass)
    for (int r = 1; r < rows - 1; ++r)
      for (int c = 1; c < cols - 1; ++c) {
        const uint8_t k = g.cls(c, r);
        if (k != CELL_PRINT && k != CELL_BLANK) continue;
        const int h4 = g.half4(c, r), s4 = g.solid4(c, r), hd = g.halfd(c, r), sd = g.solidd(c, r);
        if (h4 + s4 < 3 || h4 + hd < 3 || h4 + s4 + hd + sd < 5) continue;
        // bits marks the ring positions holding neither print nor blank, bit 7 for the left
        // neighbour and on round the ring; ones counts texture neighbours.
        int bits = 0, ones = 0;
        for (int i = 0; i < 8; ++i) {
          const uint8_t nk = g.cls(c + kRing[i][0], r + kRing[i][1]);
          if (nk != CELL_PRINT && nk != CELL_BLANK) bits |= 128 >> i;
          if (nk == CELL_HALFTONE_TEXTURE) ++ones;
        }
        if (bits == 0) continue;
        // turns counts changes between consecutive ring positions without wrapping from the last
        // to the first, so at most two means the marked neighbours form one unbroken arc. Example:
        // left, up-left and up marked gives 11100000, one turn; left and up alone gives 10100000,
        // three turns, and the cell stays.
        int turns = 0;
        for (int i = 0; i < 7; ++i)
          if (((bits >> (7 - i)) & 1) != ((bits >> (6 - i)) & 1)) ++turns;
        if (turns > 2) continue;
        // The grown cell becomes texture when texture neighbours outnumber the other counted
        // halftone neighbours, otherwise specks: 3 texture to 2 speck gives texture, 2 to 2 gives
        // specks.
        g.set_class(c, r, ones > (h4 + hd - ones) ? CELL_HALFTONE_TEXTURE : CELL_HALFTONE_SPECKS);
      }
  // Thin out speck halftone that is only a line of cells.
  for (int r = 1; r < rows - 1; ++r)
    for (int c = 1; c < cols - 1; ++c) {
      // A speck cell with fewer than two halftone 4-neighbours, or exactly two and no halftone
      // diagonal, is demoted. In a one-cell-wide horizontal run each cell has two 4-neighbours and
      // no diagonal, and each demotion lowers the next cell's count, so the whole run goes.
      if (g.cls(c, r) != CELL_HALFTONE_SPECKS) continue;
      const int h4 = g.half4(c, r);
      if (h4 < 2 || (h4 == 2 && g.halfd(c, r) == 0)) g.set_class(c, r, class_by_black(g.black(c, r)));
    }
}

// Finds small halftone groups on a one-pixel-per-cell bitmap: the square cut and two axis cuts
// with swapped size arguments run in turn, and the XOR with the uncut map leaves the cells they
// changed, which are demoted by black count. If any cut fails no class changes and its status is
// returned.
uint32_t halftone_drop_small_groups(FTR_WORK* w) {
  const int cols = w->cols, rows = w->rows;
  if (cols <= 0 || rows <= 0) return TRW_OK;
  TRW_IMAGE map, cut;
  // One pixel per cell; rows of whole words for the word-wise noise cut.
  if (image_create32(&map, cols, rows, 100, 100) != 0) return TRW_ERR_NOMEMORY;
  image_clear(&map);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      if (is_halftone(w->classes[static_cast<size_t>(r) * cols + c].cls))
        plat::bits::set_b(map.bits, static_cast<size_t>(map.bytes), c, r, true);
  if (image_alloc_like(&cut, &map) != 0) {
    image_free(&map);
    return TRW_ERR_NOMEMORY;
  }
  image_copy(&cut, &map);
  uint32_t st = noisecut_sq(&cut, nullptr, 4);
  if (st == TRW_OK) st = noisecut_xy(&cut, nullptr, 2, 32);
  if (st == TRW_OK) st = noisecut_xy(&cut, nullptr, 32, 2);
  if (st == TRW_OK) {
    image_xor(&cut, &map);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        if (plat::bits::get_b(cut.bits, static_cast<size_t>(cut.bytes), c, r)) {
          CELL_CLASS& cc = w->classes[static_cast<size_t>(r) * cols + c];
          cc.cls = class_by_black(cc.black);
        }
  }
  image_free(&cut);
  image_free(&map);
  return st;
}

// All cells start excluded; a cell with column from 2 to cols-2 and row from 2 to rows-2 becomes a
// candidate when the 4x4 window of columns c-2..c+1 and rows r-2..r+1 holds no halftone cell, at
// most 12 blank cells and at most 12 solid ones, nearly solid not counted. Example: 13 blank cells
// out of 16 keep it excluded. Rows and columns 0, 1 and the last stay excluded.
uint32_t ftr_mark_candidates(FTR_WORK* w, const TRW_IMAGE* image) {
  if (const uint32_t st = cell_classify(w, image)) return st;
  const int cols = w->cols, rows = w->rows;
  for (size_t i = 0; i < cell_count(w); ++i) w->cells[i].flags = FTR_EXCLUDED;
  for (int r = 2; r <= rows - 2; ++r)
    for (int c = 2; c <= cols - 2; ++c) {
      int blank = 0, solid = 0;
      bool half = false;
      // The first halftone cell ends both loops, since the outer condition checks half; the
      // partial blank and solid counts are then never used.
      for (int y = r - 2; y <= r + 1 && !half; ++y)
        for (int x = c - 2; x <= c + 1; ++x) {
          const uint8_t k = w->classes[static_cast<size_t>(y) * cols + x].cls;
          if (is_halftone(k)) {
            half = true;
            break;
          }
          blank += k == CELL_BLANK;
          solid += k == CELL_SOLID;
        }
      if (!half && blank <= 12 && solid <= 12) w->cells[static_cast<size_t>(r) * cols + c].flags = 0;
    }
  return TRW_OK;
}

uint32_t ftr_clean_image(TRW_IMAGE* image, const TRW_PARAM* param) {
  // The larger resolution picks a band: below 220 dpi 0, below 270 1, below 350 2, else 3. Each
  // band owns two gomi_size entries, the even one for the speck cut and the odd one for the hole
  // cut; at 300 dpi band 2 uses entries 4 and 5. The first failing step's status is returned.
  const uint32_t dpi = std::max(image->xdpi, image->ydpi);
  const int band = dpi < 220 ? 0 : dpi < 270 ? 1 : dpi < 350 ? 2 : 3;
  if (const uint32_t st = noisecut_sq(image, nullptr, param->gomi_size[2 * band])) return st;
  if (const uint32_t st = noisecut_holes(image->bits, image->width, image->height, image->bytes,
                                         param->gomi_size[2 * band + 1]))
    return st;
  return smooth_filter(image, nullptr);
}

namespace {

// One edge pass's half-cell patches, in half-cell row order.
struct PassPatches {
  std::vector<uint8_t> marked;      // half cols x half rows
  std::vector<EDGE_PATCH> patches;  // one per marked half-cell
};

// A half-cell patch is 16 pixel rows of two bytes, bytes 2*hc and 2*hc+1; bytes past the row's
// length read as 0. Each row is stored second byte first, so rows[2k] holds row[b+1] and
// rows[2k+1] holds row[b].
EDGE_PATCH cut_patch(const TRW_IMAGE* edge, int hr, int hc) {
  EDGE_PATCH p{};
  for (int k = 0; k < 16; ++k) {
    const int y = 16 * hr + k;
    const uint8_t* row = row_of(edge, y);
    const int b = 2 * hc;
    const uint16_t v = static_cast<uint16_t>((b < edge->bytes ? row[b] << 8 : 0) | (b + 1 < edge->bytes ? row[b + 1] : 0));
    p.rows[2 * k] = static_cast<uint8_t>(v);
    p.rows[2 * k + 1] = static_cast<uint8_t>(v >> 8);
  }
  return p;
}

// Packs the four passes' patches into one area in half-cell order and, within a half-cell, in pass
// order; kind_masks keeps which passes marked each half-cell, bit k for pass k, and patch_table
// its first patch. This works because each pass pushed its patches in the same half-cell order, so
// next[k] walks them in step. Example: mask 0101 puts the pass-0 patch and then the pass-2 patch
// in two consecutive slots; unmarked half-cells keep a null entry.
uint32_t ftr_index_patches(FTR_WORK* w, const PassPatches pass[4]) {
  const size_t halves = static_cast<size_t>(w->half_cols) * static_cast<size_t>(w->half_rows);
  size_t total = 0;
  for (int k = 0; k < 4; ++k) total += pass[k].patches.size();
  w->patch_table = heap_array<EDGE_PATCH*>(halves);
  w->kind_masks = heap_array<uint8_t>(halves);
  w->patch_area = heap_array<EDGE_PATCH>(total);
  if (w->patch_table == nullptr || w->kind_masks == nullptr || w->patch_area == nullptr) return TRW_ERR_NOMEMORY;
  size_t next[4] = {};
  size_t slot = 0;
  for (size_t i = 0; i < halves; ++i) {
    uint8_t mask = 0;
    for (int k = 0; k < 4; ++k)
      if (pass[k].marked[i]) mask = static_cast<uint8_t>(mask | (1 << k));
    w->kind_masks[i] = mask;
    if (mask == 0) continue;
    w->patch_table[i] = w->patch_area + slot;
    for (int k = 0; k < 4; ++k)
      if (mask & (1 << k)) w->patch_area[slot++] = pass[k].patches[next[k]++];
  }
  // patch_bytes counts only the patches made, not the single element heap_array allocates when
  // there are none.
  w->patch_bytes = static_cast<uint32_t>(total * sizeof(EDGE_PATCH));
  return TRW_OK;
}

}  // namespace

// Runs four edge filters, horizontal with directions 0 and 1 and vertical with 0 and 1, each on a
// fresh copy of the cleaned image_a, and gives candidate cells that pass's edge flag. edge_count
// is rewritten by every pass, so after the loop it holds the fourth pass's counts.
uint32_t ftr_edge_passes(FTR_WORK* w) {
  const int cols = w->cols, rows = w->rows, hcols = w->half_cols, hrows = w->half_rows;
  static const uint16_t kFlag[4] = {FTR_EDGE_LEFT, FTR_EDGE_RIGHT, FTR_EDGE_TOP, FTR_EDGE_BOTTOM};
  PassPatches pass[4];
  std::vector<int> counts(cell_count(w));
  auto count = [&](int c, int r) { return counts[static_cast<size_t>(r) * cols + c]; };
  for (int k = 0; k < 4; ++k) {
    TRW_IMAGE edge;
    if (image_alloc_like(&edge, &w->image_a) != 0) return TRW_ERR_NOMEMORY;
    image_copy(&edge, &w->image_a);
    uint32_t st = k < 2 ? edge_horz(&edge, k) : edge_vert(&edge, k - 2);
    if (st == TRW_OK) st = erase_specks(&edge, 1, 1);
    if (st != TRW_OK) {
      image_free(&edge);
      return st;
    }
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        int n = 0;
        for (int y = 0; y < 8; ++y) n += std::popcount(static_cast<unsigned>(row_of(&edge, 8 * r + y)[c]));
        counts[static_cast<size_t>(r) * cols + c] = n;
        w->cells[static_cast<size_t>(r) * cols + c].edge_count = static_cast<uint8_t>(n);
      }
    for (int r = 2; r <= rows - 2; ++r)
      for (int c = 2; c <= cols - 2; ++c) {
        FTR_CELL& cell = w->cells[static_cast<size_t>(r) * cols + c];
        if (cell.flags & FTR_EXCLUDED) continue;
        // near sums the 2x2 cells ending at (c, r) and wide the same 4x4 window
        // ftr_mark_candidates tested; the flag needs more than 5 and more than 12 edge pixels.
        // Example: near 6 and wide 13 set it, near 5 does not.
        const int near = count(c - 1, r - 1) + count(c, r - 1) + count(c - 1, r) + count(c, r);
        int wide = 0;
        for (int y = r - 2; y <= r + 1; ++y)
          for (int x = c - 2; x <= c + 1; ++x) wide += count(x, y);
        if (near > 5 && wide > 12) cell.flags = static_cast<uint16_t>(cell.flags | kFlag[k]);
      }
    PassPatches& p = pass[k];
    p.marked.assign(static_cast<size_t>(hcols) * static_cast<size_t>(hrows), 0);
    // A flagged cell (2hc, 2hr) is where four half-cells meet, and those four cover exactly its
    // 4x4 window; each of them holding any edge pixel is marked. Starting at 1 keeps hc-1 and hr-1
    // in range.
    for (int hr = 1; hr < hrows; ++hr)
      for (int hc = 1; hc < hcols; ++hc) {
        if (!(w->cells[static_cast<size_t>(2 * hr) * cols + 2 * hc].flags & kFlag[k])) continue;
        for (int rr = hr - 1; rr <= hr; ++rr)
          for (int cc = hc - 1; cc <= hc; ++cc) {
            if (2 * rr + 1 >= rows || 2 * cc + 1 >= cols) continue;
            const int n = count(2 * cc, 2 * rr) + count(2 * cc + 1, 2 * rr) + count(2 * cc, 2 * rr + 1) +
                          count(2 * cc + 1, 2 * rr + 1);
            if (n > 0) p.marked[static_cast<size_t>(rr) * hcols + cc] = 1;
          }
      }
    // Patches are cut in half-cell row order, the order ftr_index_patches relies on, and the edge
    // image is freed before the next pass.
    for (int hr = 0; hr < hrows; ++hr)
      for (int hc = 0; hc < hcols; ++hc)
        if (p.marked[static_cast<size_t>(hr) * hcols + hc]) p.patches.push_back(cut_patch(&edge, hr, hc));
    image_free(&edge);
  }
  return ftr_index_patches(w, pass);
}

// Order matters: the grid copies the page into image_a, candidates are classified on that copy
// before ftr_clean_image changes it, and the edge passes read the cleaned copy. The two warnings
// are returned only after every step succeeded.
uint32_t ftr_cellmap(FTR_WORK* w, const TRW_IMAGE* image, const TRW_PARAM* param) {
  if (const uint32_t st = ftr_alloc_grid(w, image)) return st;
  if (const uint32_t st = ftr_mark_candidates(w, &w->image_a)) return st;
  if (const uint32_t st = ftr_clean_image(&w->image_a, param)) return st;
  if (const uint32_t st = ftr_edge_passes(w)) return st;
  constexpr uint16_t kEdges = FTR_EDGE_LEFT | FTR_EDGE_RIGHT | FTR_EDGE_TOP | FTR_EDGE_BOTTOM;
  int64_t counted = 0, usable = 0, halftone = 0;
  for (size_t i = 0; i < cell_count(w); ++i) {
    FTR_CELL& cell = w->cells[i];
    // A candidate that no pass flagged is excluded here; a flags value below FTR_EXCLUDED is
    // treated as not excluded.
    if (cell.flags < FTR_EXCLUDED && (cell.flags & kEdges) == 0) cell.flags = static_cast<uint16_t>(cell.flags | FTR_EXCLUDED);
    const uint8_t k = w->classes[i].cls;
    // Solid and blank cells are left out of every ratio, nearly solid ones count. A cell is usable
    // when it is not excluded and has a bit in both the 0x0C00 and the 0x0300 masks.
    if (k == CELL_SOLID || k == CELL_BLANK) continue;
    ++counted;
    if (cell.flags < FTR_EXCLUDED && (cell.flags & 0x0C00) && (cell.flags & 0x0300)) ++usable;
    if (is_halftone(k)) ++halftone;
  }
  if (counted == 0) return TRW_WARN_AUTOANCHOR;
  // Example: 1000 counted cells with 150 usable gives 0.15; with mapfull_min 0.2 that returns
  // TRW_WARN_AUTOANCHOR and the halftone ratio is never checked.
  if (static_cast<double>(usable) / static_cast<double>(counted) < param->mapfull_min) return TRW_WARN_AUTOANCHOR;
  if (static_cast<double>(halftone) / static_cast<double>(counted) > param->cbpami_max) return TRW_WARN_HALFTONE;
  return TRW_OK;
}

// Keeps the high byte of each cell's flags and clears the low byte.
int32_t cell_flags_clear_low(FTR_WORK* w) {
  for (size_t i = 0; i < cell_count(w); ++i) w->cells[i].flags &= 0xFF00;
  return 0;
}

int32_t image_thicken(TRW_IMAGE* image, int32_t n) {
  thicken(image->bits, image->width, image->height, image->bytes, n);
  return 0;
}

// ---------------------------------------------------------------------------
// The feature block
// ---------------------------------------------------------------------------
namespace {

// Rounds up to a multiple of 16: 17 becomes 32, 16 stays 16, 0 stays 0.
constexpr size_t round16(size_t n) { return (n + 15) & ~size_t{15}; }

// Byte sizes of the seven arrays a block carries, their offsets in the order cells, classes,
// image_a, image_b, patch table, masks, patches, and the block's total size.
struct BlockPlan {
  size_t cells, classes, a, b, table, masks, patches, total;
  size_t at[7];
};

// The layout depends only on fields the record itself holds, which lets ftr_block_record recompute
// it from a stored record. The arrays start at the first 16-byte boundary past the record and each
// takes its size rounded up to 16; an empty array takes no room and shares its offset with the
// next.
BlockPlan plan_of(const FTR_WORK* w) {
  const size_t halves = static_cast<size_t>(std::max<int>(w->half_cols, 0)) * static_cast<size_t>(std::max<int>(w->half_rows, 0));
  BlockPlan p{};
  p.cells = cell_count(w) * sizeof(FTR_CELL);
  p.classes = cell_count(w) * sizeof(CELL_CLASS);
  p.a = w->image_a.bits ? image_size(&w->image_a) : 0;
  p.b = w->image_b.bits ? image_size(&w->image_b) : 0;
  p.table = halves * sizeof(EDGE_PATCH*);
  p.masks = halves;
  p.patches = w->patch_bytes;
  const size_t sizes[7] = {p.cells, p.classes, p.a, p.b, p.table, p.masks, p.patches};
  size_t at = round16(kFtrRecordAt + sizeof(FTR_WORK));
  for (int i = 0; i < 7; ++i) {
    p.at[i] = at;
    at += round16(sizes[i]);
  }
  p.total = at;
  return p;
}

}  // namespace

// The block is a 4-byte size, a copy of w at kFtrRecordAt with every array pointer redirected into
// the block, and the arrays at plan_of's offsets. The size field is 32 bits, so larger plans are
// refused.
uint32_t ftr_pack(const FTR_WORK* w, void** out) {
  *out = nullptr;
  const BlockPlan p = plan_of(w);
  if (p.total > UINT32_MAX) return TRW_ERR_NOMEMORY;
  auto* block = static_cast<uint8_t*>(vm_alloc(p.total));
  if (block == nullptr) return TRW_ERR_NOMEMORY;
  const uint32_t size = static_cast<uint32_t>(p.total);
  std::memcpy(block, &size, 4);
  // Offset 4 stays 0: the block is never moved or shared, so it needs no
  // record of the address it was built at.
  FTR_WORK r = *w;
  auto copy = [&](int i, const void* src, size_t n) -> uint8_t* {
    if (n && src) std::memcpy(block + p.at[i], src, n);
    return n ? block + p.at[i] : nullptr;
  };
  r.cells = reinterpret_cast<FTR_CELL*>(copy(0, w->cells, p.cells));
  r.classes = reinterpret_cast<CELL_CLASS*>(copy(1, w->classes, p.classes));
  r.image_a.bits = copy(2, w->image_a.bits, p.a);
  r.image_b.bits = copy(3, w->image_b.bits, p.b);
  // The old table holds addresses into w's area, so it is not copied but refilled below.
  r.patch_table = reinterpret_cast<EDGE_PATCH**>(p.table ? block + p.at[4] : nullptr);
  r.kind_masks = copy(5, w->kind_masks, p.masks);
  r.patch_area = reinterpret_cast<EDGE_PATCH*>(copy(6, w->patch_area, p.patches));
  // The patch table is rebuilt over the copied area: each half-cell with a
  // mask owns as many consecutive patches as its mask has bits.
  const size_t halves = p.masks;
  uint8_t* cursor = p.patches ? block + p.at[6] : nullptr;
  for (size_t i = 0; i < halves; ++i) {
    if (r.kind_masks[i] == 0) continue;
    r.patch_table[i] = reinterpret_cast<EDGE_PATCH*>(cursor);
    // Each half-cell advances the cursor by 32 bytes per set bit in the low four mask bits,
    // matching the order ftr_index_patches used. Example: mask 1011 moves it 96 bytes.
    cursor += 32 * static_cast<size_t>(std::popcount(static_cast<unsigned>(r.kind_masks[i] & 15)));
  }
  std::memcpy(block + kFtrRecordAt, &r, sizeof r);
  *out = block;
  return TRW_OK;
}

// Returns a pointer into the block itself, or null when a check fails: the size field must cover
// the record, must not exceed what vm_size reports unless that is 0, and must equal the total
// plan_of derives from the stored record. Since the stored pointers are absolute, the pointer
// checks pass only for a block still at the address ftr_pack built it at.
const FTR_WORK* ftr_block_record(const void* block) {
  if (block == nullptr) return nullptr;
  const auto* b = static_cast<const uint8_t*>(block);
  uint32_t size;
  std::memcpy(&size, b, 4);
  if (size < round16(kFtrRecordAt + sizeof(FTR_WORK))) return nullptr;
  if (vm_size(block) != 0 && vm_size(block) < size) return nullptr;
  const auto* w = reinterpret_cast<const FTR_WORK*>(b + kFtrRecordAt);
  if (w->cols < 0 || w->rows < 0) return nullptr;
  // Every array the record names must lie where the block's own plan puts
  // it; anything else is not a block this library made.
  const BlockPlan p = plan_of(w);
  if (p.total != size) return nullptr;
  if (w->cells != (p.cells ? reinterpret_cast<const FTR_CELL*>(b + p.at[0]) : nullptr)) return nullptr;
  if (w->classes != (p.classes ? reinterpret_cast<const CELL_CLASS*>(b + p.at[1]) : nullptr)) return nullptr;
  if (w->image_a.bits != (p.a ? b + p.at[2] : nullptr)) return nullptr;
  // The image copy must also match the grid, 8 pixels per cell on both axes.
  if (w->image_a.bits && (w->image_a.width / 8 != w->cols || w->image_a.height / 8 != w->rows)) return nullptr;
  return w;
}

}  // namespace trw

// ---------------------------------------------------------------------------
// trw_makeftr
// ---------------------------------------------------------------------------
namespace trw {

// Resolutions below 100 dpi are taken as unset: both unset become 300, one
// unset takes the other's value.
void image_fix_resolution(TRW_IMAGE* image) {
  if (image->xdpi < 100 && image->ydpi < 100) {
    image->xdpi = image->ydpi = 300;
  } else if (image->xdpi < 100) {
    image->xdpi = image->ydpi;
  } else if (image->ydpi < 100) {
    image->ydpi = image->xdpi;
  }
}

}  // namespace trw

// Checks arguments in turn, then writes default resolutions into the caller's image, builds the
// feature record and packs it. A status that TRW_FAILED does not treat as failed still yields a
// block in *features and is returned restamped; the working record is freed on every path after
// ftr_init, the block being a separate copy.
extern "C" TRW_STATUS trw_makeftr(TRW_IMAGE* image, void** features, TRW_PARAM* param) {
  if (features == nullptr) return TRW_RESTAMP(TRW_ERR_BADARG, TRW_FAC_MAKEFTR);
  *features = nullptr;
  if (image == nullptr || param == nullptr) {
    TRW_LOGMSG(0, "NULL ARGUMENT");
    return TRW_RESTAMP(TRW_ERR_BADARG, TRW_FAC_MAKEFTR);
  }
  if (image->width > TRW_MAX_SIDE || image->height > TRW_MAX_SIDE) {
    trw::trw_logmsg("trw_makeftr", __LINE__, 0, "SIZE > 8192");
    return TRW_RESTAMP(TRW_ERR_BADARG, TRW_FAC_MAKEFTR);
  }
  // The pass works on whole 32-bit words of each row: a record that cannot
  // be read so is refused before anything is done with it.
  if (!trw::image_usable(image) || image->bits == nullptr || image->bytes % 4 != 0 ||
      !trw::words_cover_width(image)) {
    TRW_LOGMSG(TRW_ERR_INTERNAL, "IMAGE");
    return TRW_RESTAMP(TRW_ERR_INTERNAL, TRW_FAC_MAKEFTR);
  }
  trw::image_fix_resolution(image);
  FTR_WORK w;
  trw::ftr_init(&w);
  uint32_t st = trw::ftr_cellmap(&w, image, param);
  if (!TRW_FAILED(st)) {
    void* block = nullptr;
    if (trw::ftr_pack(&w, &block) != TRW_OK)
      st = TRW_ERR_NOMEMORY;
    else
      *features = block;
  }
  trw::ftr_free(&w);
  return st ? TRW_RESTAMP(st, TRW_FAC_MAKEFTR) : TRW_OK;
}

// Second entry name with the same behaviour.
extern "C" TRW_STATUS TRW_makeftr(TRW_IMAGE* image, void** features, TRW_PARAM* param) {
  return trw_makeftr(image, features, param);
}
