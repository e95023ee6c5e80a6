// The matching strategy: dictionary making through both methods and the
// dispatch of a match (see aldicmk.h).
#include "pagematch/almatch/aldicmk.h"

#include <cstdlib>
#include <cstring>

#include "pagematch/isrch/src/isplace.h"
#include "pagematch/reform/bitrow.h"
#include "pagematch/reform/iml.h"
#include "pagematch/reform/trwlog.h"
#include "pagematch/reform/trwparam.h"

namespace trw {

namespace {

constexpr uint32_t kModuleMask = 0xF000FFFFu;
constexpr uint32_t kMethodIsearch = 0x2000000u;
constexpr uint32_t kMethodLines = 0x2030000u;

// An empty placeholder image of the stated size, zeroed; 0 or -1.
int32_t placeholder(TRW_IMAGE* img, int32_t width, int32_t height, uint32_t dpi) {
  if (image_create32(img, width, height, dpi, dpi) != 0) return -1;
  image_clear(img);
  return 0;
}

}  // namespace

// Records a method in the first free slot, kind1 and then kind2, when its masked status is 0 or
// TRW_WARN_FEWANCHOR. Two other masked statuses skip the method without stopping the making; any
// other status makes the caller return it.
int32_t aldic_set_kind(uint32_t status, int32_t kind, TRW_ALDIC* al) {
  const uint32_t s = status & kModuleMask;
  if (s == 0 || s == TRW_WARN_FEWANCHOR) {
    if (al->kind1 == ALDIC_NONE)
      al->kind1 = kind;
    else
      al->kind2 = kind;
    return 0;
  }
  if (s == TRW_ERR_NOPOSITION || s == 0xE0002421u) return 0;
  return -1;
}

void aldic_order_kinds(const TRW_IMAGE*, TRW_ALDIC* al, const TRW_ISDIC* is, const TRW_LINEDIC*, bool warning) {
  if (al->kind2 == ALDIC_NONE) return;
  int ambiguous = 0, marks = 0, thin = 0;
  // A null anchor array leaves all counts at 0.
  for (int32_t i = 0; i < is->anchor_count && is->anchors; ++i) {
    const int32_t f = is->anchors[i].flags;
    ambiguous += (f & 1) != 0;
    marks += (f & 8) != 0;
    thin += (f & 0x20) != 0;
  }
  if (marks >= 3) return;
  bool vote = warning || is->tri_count < 2;
  if (is->anchor_count > 0) {
    vote = vote || static_cast<double>(thin) / is->anchor_count > 0.5 ||
           static_cast<double>(ambiguous) / is->anchor_count > 0.5;
  }
  if (vote) {
    al->kind1 = ALDIC_LINES;
    al->kind2 = ALDIC_ISEARCH;
  }
}

void cell_black_ratios(const TRW_IMAGE* image, const CELL_CLASS* classes, int32_t cols, int32_t rows, float* a,
                       float* b) {
  *a = 0;
  *b = 0;
  // The bounds are in byte columns (width / 8) and in rows; bits past the last whole byte are not
  // looked at. 8192 stands above any bound, so an image with no ink leaves min above max.
  int32_t minc = 8192, minr = 8192, maxc = 0, maxr = 0;
  const int32_t bcols = image->width / 8;
  for (int32_t y = 0; y < image->height; ++y) {
    const uint8_t* row = row_of(image, y);
    for (int32_t c = 0; c < bcols; ++c)
      if (row[c]) {
        minc = std::min(minc, c);
        maxc = std::max(maxc, c);
        minr = std::min(minr, y);
        maxr = std::max(maxr, y);
      }
  }
  if (minc > maxc || minr > maxr) return;
  // The box is counted in 8-by-8 blocks. Example: byte columns 10..19 and rows 0..79 give 10 * 10
  // = 100. Ink less than 8 rows high gives 0, and the shares stay 0.
  const int64_t box = int64_t{maxc - minc + 1} * ((maxr - minr + 1) / 8);
  if (box <= 0) return;
  int64_t half = 0, solid = 0;
  // Cells are counted over the whole cols by rows grid, not only inside the ink's box.
  for (int64_t i = 0; i < int64_t{cols} * rows; ++i) {
    const uint8_t k = classes[i].cls;
    half += k == CELL_HALFTONE_TEXTURE || k == CELL_HALFTONE_SPECKS;
    solid += k == CELL_SOLID || k == CELL_NEARLY_SOLID;
  }
  *a = static_cast<float>(static_cast<double>(half) / static_cast<double>(box));
  *b = static_cast<float>(static_cast<double>(solid) / static_cast<double>(box));
}

void aldic_free(TRW_ALDIC* al) {
  isdic_free(&al->isdic);
  linedic_free(&al->linedic);
}

TRW_STATUS TRW_mkdic_ALdic(TRW_IMAGE* image, TRW_ALDIC* al, const CELL_CLASS* classes, int32_t cols, int32_t rows,
                           const TRW_WINLIST* windows, const TRW_PARAM* param) {
  *al = TRW_ALDIC{};
  TRW_ISDIC& is = al->isdic;
  const TRW_STATUS is_st = TRW_mkisdic(image, &is, classes, cols, rows, windows, param);
  // Fewer than three anchors count as none, which also empties both anchor loops below.
  if (is.anchor_count < 3) is.anchor_count = 0;
  if (aldic_set_kind(is_st, ALDIC_ISEARCH, al) != 0) {
    TRW_LOGMSG(is_st, "TRW_mkdic_ALdic()");
    return is_st;
  }
  // A dictionary always carries both reduced images, empty ones when the
  // image search made none.
  if (is.coarse.bits == nullptr &&
      placeholder(&is.coarse, image->width / 64, image->height / 64, image->xdpi / 64) != 0) {
    TRW_LOGMSG(0xC2040008u, "TRW_mkdic_ALdic()");
    return 0xC2040008u;
  }
  if (is.quarter.bits == nullptr &&
      placeholder(&is.quarter, image->width / 4, image->height / 4, image->xdpi * 4) != 0) {
    TRW_LOGMSG(0xC2040008u, "TRW_mkdic_ALdic()");
    return 0xC2040008u;
  }
  // Only the image search's status can raise the warning; the line maker's warning is just
  // recorded as a kind.
  const bool warning = (is_st & kModuleMask) == TRW_WARN_FEWANCHOR;
  float ra = 0, rb = 0;
  cell_black_ratios(image, classes, cols, rows, &ra, &rb);
  const TRW_STATUS ld_st =
      TRW_mk_linedic(image, &al->linedic, 2, static_cast<int32_t>(image->xdpi), ra, rb, param);
  if (aldic_set_kind(ld_st, ALDIC_LINES, al) != 0) {
    TRW_LOGMSG(ld_st, "TRW_mkdic_ALdic()");
    return ld_st;
  }
  int marks = 0;
  // Here an anchor counts only when its flags equal exactly 8. If image search is first and three
  // such anchors exist, it is the only method kept.
  for (int32_t i = 0; i < is.anchor_count && is.anchors; ++i) marks += is.anchors[i].flags == 8;
  if (al->kind1 == ALDIC_ISEARCH && marks >= 3) al->kind2 = ALDIC_NONE;
  // Mode 2 orders by the anchor test. Mode 1 always puts lines first when both were made. Other
  // modes keep image search first.
  const int32_t mode = strategy().is_mkdic_mode;
  if (mode == 2) {
    aldic_order_kinds(image, al, &is, &al->linedic, warning);
  } else if (mode == 1 && al->kind2 == ALDIC_LINES) {
    al->kind1 = ALDIC_LINES;
    al->kind2 = ALDIC_ISEARCH;
  }
  if (al->kind1 == ALDIC_NONE) {
    TRW_LOGMSG(0xE2042420u, "TRW_mkdic_ALdic()");
    return 0xE2042420u;
  }
  // The dictionary is complete here, yet a nonzero code is returned, so the caller still has to
  // free it.
  if (warning) {
    TRW_LOGMSG(0xA2042582u, "TRW_mkdic_ALdic()");
    return 0xA2042582u;
  }
  return TRW_OK;
}

void mark_points_copy(const int32_t a[8], const int32_t b[8], const int32_t c[8], int32_t p1[2], int32_t p2[2],
                      int32_t p3[2]) {
  p1[0] = a[0];
  p1[1] = a[1];
  p2[0] = b[6];
  p2[1] = b[7];
  p3[0] = c[2];
  p3[1] = c[3];
}

TRW_STATUS TRW_ALmatch(TRW_IMAGE* image, TRW_DICT* dict, PTPAIR_LIST* result, const TRW_PARAM* param,
                       uint32_t* method, PREV_LINES* prev, const REFMARK_REC* stored, REFMARK_REC* page_marks) {
  TrwDictView v(dict);
  const int32_t k1 = v.kind1(), k2 = v.kind2();
  int32_t kinds[2] = {0, 0};
  int nk = 0;
  // Case 2 or 3 keeps a single method only if the dictionary has it. Case 4 puts lines first only
  // when lines were second; otherwise it takes the default stored order. An ALDIC_NONE kind is
  // skipped in the loop below.
  switch (strategy().is_match_mode) {
    case 1:
      kinds[nk++] = k1;
      break;
    case 2:
      if (k1 == ALDIC_ISEARCH || k2 == ALDIC_ISEARCH) kinds[nk++] = ALDIC_ISEARCH;
      break;
    case 3:
      if (k1 == ALDIC_LINES || k2 == ALDIC_LINES) kinds[nk++] = ALDIC_LINES;
      break;
    case 4:
      if (k2 == ALDIC_LINES) {
        kinds[nk++] = ALDIC_LINES;
        kinds[nk++] = ALDIC_ISEARCH;
        break;
      }
      [[fallthrough]];
    default:
      kinds[nk++] = k1;
      kinds[nk++] = k2;
      break;
  }
  // Reference marks: the form's three points and, when the page's marks are
  // found, the page's.
  bool marks = false;
  MARK_PAIR pairs[3]{};
  // Forms whose stored record holds no marks, or calls without a page record, go straight to the
  // methods.
  if (stored != nullptr && page_marks != nullptr && stored->count != 0) {
    int32_t f[3][2], p[3][2];
    mark_points_copy(stored->slots[0], stored->slots[2], stored->slots[1], f[0], f[1], f[2]);
    TRW_REFMARKS rm;
    static_assert(sizeof rm == sizeof page_marks->marks);
    std::memcpy(&rm, page_marks->marks, sizeof rm);
    const uint32_t st = mkdic_refmark_setup(image, &rm, page_marks);
    // Not finding marks on the page is no failure: matching goes on without mark pairs.
    if (st != 0 && (st & kModuleMask) != TRW_ERR_MARKS) {
      TRW_LOGMSG(st, "TRW_ALmatch()");
      return st;
    }
    if (st == 0) {
      mark_points_copy(page_marks->slots[0], page_marks->slots[2], page_marks->slots[1], p[0], p[1], p[2]);
      for (int i = 0; i < 3; ++i) pairs[i] = MARK_PAIR{f[i][0], f[i][1], p[i][0], p[i][1]};
      marks = true;
      // With turbo bit 4, a mapped fourth corner ends the try with four pairs, and no matching
      // method runs. The corner takes its x from form point 2 and its y from form point 3.
      if (param->turbo_mode & 4) {
        // The fourth corner comes from the three mark pairs; a flat mark
        // triangle cannot place it, and matching goes on by the kinds.
        const int32_t q[2] = {f[1][0], f[2][1]};
        int32_t x, y;
        if (tri_map_point(f[0], f[1], f[2], p[0], p[1], p[2], q, &x, &y) == 0) {
          result->count = 4;
          for (int i = 0; i < 3; ++i) result->pairs[i] = PTPAIR{f[i][0], f[i][1], p[i][0], p[i][1], {0, 0, 0}};
          result->pairs[3] = PTPAIR{q[0], q[1], x, y, {0, 0, 0}};
          return TRW_OK;
        }
      }
    }
  }
  // This value is returned when no kind is tried.
  TRW_STATUS st = 0xE2052401u;
  for (int i = 0; i < nk; ++i) {
    if (kinds[i] == ALDIC_ISEARCH) {
      *method = kMethodIsearch;
      st = marks ? TRW_isearch_kjnmrk(image, dict, result, param, pairs) : TRW_isearch(image, dict, result, param);
    } else if (kinds[i] == ALDIC_LINES) {
      *method = kMethodLines;
      const LINE_DIC ld = line_dic_of(dict);
      st = marks ? TRW_linematch_kjnmrk(image, ld, result, 2, static_cast<int32_t>(image->xdpi), prev, param, pairs)
                 : TRW_linematch(image, ld, result, 2, static_cast<int32_t>(image->xdpi), prev, param);
    } else {
      continue;
    }
    // Only a masked TRW_ERR_REJECT moves on to the next kind. Success or any other failure ends
    // the tries, and the last status is the answer.
    if ((st & kModuleMask) != TRW_ERR_REJECT) break;
  }
  if (st != 0) TRW_LOGMSG(st, "TRW_ALmatch()");
  return st;
}

}  // namespace trw
