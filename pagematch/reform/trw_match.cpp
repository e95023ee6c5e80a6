// The match driver (trw_match2 and its twins): which orientations of the
// page to try, one try per orientation (prefilter, strategy, mesh), the
// position grid and the turned page.
//
//   match_plan          the try plan against the form's size
//   match_one           one orientation: pairs, mesh, grid
//   write_point_file    "pts.xyz" in the state folder
//   make_grid           TRW_POSGRID from the dictionary's mesh
//   trw_match2          the driver
#include "pagematch/reform/trwmatch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "pagematch/almatch/aldicmk.h"
#include "pagematch/reform/bitrow.h"
#include "pagematch/reform/ftrpass.h"
#include "pagematch/reform/imgrotate.h"
#include "pagematch/reform/iml.h"
#include "pagematch/reform/posmesh.h"
#include "pagematch/reform/prefilter.h"
#include "pagematch/reform/trwlog.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace trw {

namespace {

// Scores how a page of sides a by b fits a form of w by h: -1 when either page side is below least
// times the form's, otherwise 10000 less 500 per whole form side of difference on each axis, in
// integer steps. Example: page 2400x3300 against form 2480x3508 loses 80*500/2480 = 16 and
// 208*500/3508 = 29, scoring 9955.
int32_t plan_fit(int64_t a, int64_t b, int64_t w, int64_t h, double least) {
  if (w <= 0 || h <= 0) return -1;
  if (static_cast<double>(a) / static_cast<double>(w) < least || static_cast<double>(b) / static_cast<double>(h) < least)
    return -1;
  const int64_t da = a > w ? a - w : w - a, db = b > h ? b - h : h - b;
  return static_cast<int32_t>(10000 - (da * 500 / w + db * 500 / h));
}

}  // namespace

// upright scores the page as given, turned the page with its sides swapped. With fullrot_on the
// order starts from the higher score, ties going to the turned order, and all four orientations
// are tried only when both shapes fit, otherwise the first two. Without it only orientation 0 is
// tried, and only if upright fits; a count of 0 still returns 0 and the driver rejects it.
uint32_t match_plan(int32_t page_w, int32_t page_h, int32_t form_w, int32_t form_h, const TRW_PARAM* param,
                    MATCH_PLAN* plan) {
  plan->count = 0;
  if (form_w <= 0 || form_h <= 0) return TRW_ERR_INTERNAL;
  const int32_t upright = plan_fit(page_w, page_h, form_w, form_h, param->fullrot_hi);
  const int32_t turned = plan_fit(page_h, page_w, form_w, form_h, param->fullrot_hi);
  if (upright < 0 && turned < 0) return TRW_ERR_REJECT;
  static constexpr int32_t kUprightFirst[4] = {0, 2, 3, 1}, kTurnedFirst[4] = {3, 1, 0, 2};
  if (param->fullrot_on) {
    const int32_t* order = upright > turned ? kUprightFirst : kTurnedFirst;
    for (int i = 0; i < 4; ++i) plan->order[i] = order[i];
    plan->count = upright >= 0 && turned >= 0 ? 4 : 2;
  } else {
    for (int i = 0; i < 4; ++i) plan->order[i] = kUprightFirst[i];
    plan->count = upright >= 0 ? 1 : 0;
  }
  return 0;
}

// Any exception while building the path, or a failed open, writes nothing. The first line is the
// list's count even when fewer pairs are written, since at most kPtPairRoom lines follow.
void write_point_file(const PTPAIR_LIST& list) {
  std::string path;
  try {
    path = plat::state_folder() + "/pts.xyz";
  } catch (...) {
    return;
  }
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return;
  std::fprintf(f, "%d\n", list.count);
  for (int32_t i = 0; i < list.count && i < kPtPairRoom; ++i) {
    const PTPAIR& p = list.pairs[i];
    std::fprintf(f, "%d %d %d %d 0 0\n", p.form_x, p.form_y, p.page_x, p.page_y);
  }
  std::fclose(f);
}

// The grid is an 8-byte header of four little-endian 16-bit values (columns, rows, scale, 0)
// followed by 4 bytes per node, the first two 16-bit values of each 8-byte dictionary entry. Cell
// entries give scale 1 and the coarse map scale 2. Example: 10 by 12 nodes make a 488-byte grid.
uint32_t make_grid(TRW_DICT* dict, TRW_POSGRID** grid) {
  *grid = nullptr;
  const TrwDictView v(dict);
  int32_t cols = 0, rows = 0, scale = 2;
  const uint8_t* entries = nullptr;
  // The cell entries serve only when the block holds them; a restore keeps
  // the coarse map alone.
  if (v.half_cols() > 0 && v.cells() != 0) {
    cols = v.cell_cols();
    rows = v.cell_rows();
    entries = v.at(v.cells());
    scale = 1;
  } else if (v.coarse_map() != 0) {
    cols = v.coarse_cols();
    rows = v.coarse_rows();
    entries = v.at(v.coarse_entries());
  }
  // Negative sizes, or entries missing for a non-empty grid, give an empty grid that is still
  // allocated with its header.
  if (cols < 0 || rows < 0 || (entries == nullptr && cols * rows > 0)) cols = rows = 0;
  const size_t nodes = static_cast<size_t>(cols) * static_cast<size_t>(rows);
  auto* g = static_cast<uint8_t*>(vm_alloc(nodes * 4 + 8));
  if (g == nullptr) return TRW_RESTAMP(TRW_ERR_NOMEMORY, TRW_FAC_POSGRID);
  plat::put_le16(g, static_cast<uint16_t>(cols));
  plat::put_le16(g + 2, static_cast<uint16_t>(rows));
  plat::put_le16(g + 4, static_cast<uint16_t>(scale));
  plat::put_le16(g + 6, 0);
  for (size_t i = 0; i < nodes; ++i) {
    plat::put_le16(g + 8 + 4 * i, plat::get_le16(entries + 8 * i));
    plat::put_le16(g + 10 + 4 * i, plat::get_le16(entries + 8 * i + 2));
  }
  *grid = reinterpret_cast<TRW_POSGRID*>(g);
  return 0;
}

namespace {

// Frees the filtered copy on every return from match_one, early failures included.
struct HeapImage {
  TRW_IMAGE rec{};
  ~HeapImage() { image_free(&rec); }
};

// The dictionary's mark record with the caller's sixteen words in it.
void stored_marks(const TrwDictView& v, const TRW_REFMARKS* marks, REFMARK_REC* out) {
  out->count = v.mark_count();
  for (int a = 0; a < 8; ++a)
    for (int w = 0; w < 8; ++w) out->slots[a][w] = v.mark_slot(a, w);
  // The caller's marks are written after the dictionary's count and 8x8 slot table are copied.
  std::memcpy(out->marks, marks, sizeof out->marks);
}

}  // namespace

// One try: an optional prefilter when bit 0 of filter_mode[0] is set, the rest of filter_mode
// being its settings, then pair matching, the position mesh and the grid. A non-failing nonzero
// mesh status replaces the match's status, and a failed grid frees the dropout image.
uint32_t match_one(TRW_IMAGE* page, TRW_DICT* dict, const TRW_REFMARKS* marks, const TRW_PARAM* param,
                   TRW_IMAGE** dropout, TRW_POSGRID** grid, PREV_LINES* prev) {
  *dropout = nullptr;
  *grid = nullptr;
  std::unique_ptr<PTPAIR_LIST> list(new (std::nothrow) PTPAIR_LIST{});
  if (!list) return TRW_RESTAMP(TRW_ERR_NOMEMORY, TRW_FAC_MATCH);
  HeapImage filtered;
  TRW_IMAGE* work = page;
  if (param->filter_mode[0] & 1) {
    if (image_alloc_like(&filtered.rec, page) != 0) return TRW_RESTAMP(TRW_ERR_NOMEMORY, TRW_FAC_MATCHONE);
    if (const uint32_t st = image_prefilter(&filtered.rec, page, &param->filter_mode[1]))
      return TRW_RESTAMP(st, TRW_FAC_MATCHONE);
    work = &filtered.rec;
  }
  const TrwDictView v(dict);
  // A zero kind1 in the dictionary is set to ALDIC_ISEARCH before matching.
  if (v.kind1() == 0) v.set_kind1(ALDIC_ISEARCH);
  REFMARK_REC page_marks{}, stored{};
  if (marks) {
    stored_marks(v, marks, &stored);
    std::memcpy(page_marks.marks, marks, sizeof page_marks.marks);
  }
  uint32_t method = 0;
  uint32_t code = TRW_ALmatch(work, dict, list.get(), param, &method, prev, marks ? &stored : nullptr, &page_marks);
  if (TRW_FAILED(code)) return code;
  image_free(&filtered.rec);
  if (param->intpin[3] & 1) write_point_file(*list);
  // Record 0 becomes the header slot; pairs 1..count follow.
  const int32_t count = std::min(std::max(list->count, 0), kPtPairRoom - 1);
  PTPAIR pairs[kPtPairRoom + 1] = {};
  for (int32_t i = 0; i < count; ++i) pairs[i + 1] = list->pairs[i];
  const uint32_t st = make_posmesh(dict, page, dropout, pairs, count, param);
  if (TRW_FAILED(st)) return st;
  if (st) code = st;
  if (const uint32_t g = make_grid(dict, grid)) {
    vm_free(*dropout);
    *dropout = nullptr;
    return g;
  }
  return code;
}

}  // namespace trw

namespace {

// Records whose rows the match cannot read as whole 32-bit words.
bool page_ok(const TRW_IMAGE* page) {
  return trw::image_usable(page) && page->bits != nullptr && page->width > 0 && page->height > 0 &&
         page->bytes % 4 == 0 && trw::words_cover_width(page);
}

// Outputs are cleared before anything else, and oversized pages are rejected rather than refused
// as bad arguments. Tries the plan's orientations in order and stops at the first result that is
// not a reject message; prev carries line results between tries.
TRW_STATUS match_driver(TRW_IMAGE* page, TRW_DICT* dict, TRW_REFMARKS* marks, TRW_PARAM* param, TRW_IMAGE** dropout,
                        TRW_POSGRID** grid) {
  if (dropout) *dropout = nullptr;
  if (grid) *grid = nullptr;
  if (page == nullptr || dict == nullptr || param == nullptr || dropout == nullptr || grid == nullptr) {
    TRW_LOGMSG(TRW_ERR_BADARG, "NULL ARGUMENT");
    return TRW_RESTAMP(TRW_ERR_BADARG, TRW_FAC_MATCH);
  }
  if (page->width > TRW_MAX_SIDE || page->height > TRW_MAX_SIDE) return TRW_RESTAMP(TRW_ERR_REJECT, TRW_FAC_MATCH);
  if (!page_ok(page)) {
    TRW_LOGMSG(TRW_ERR_INTERNAL, "IMAGE");
    return TRW_RESTAMP(TRW_ERR_INTERNAL, TRW_FAC_MATCH);
  }
  trw::image_fix_resolution(page);
  const TrwDictView v(dict);
  trw::MATCH_PLAN plan{};
  if (const uint32_t st = trw::match_plan(page->width, page->height, v.form_image().width, v.form_image().height,
                                          param, &plan))
    return TRW_RESTAMP(st, TRW_FAC_MATCH);
  if (plan.count == 0) return TRW_RESTAMP(TRW_ERR_REJECT, TRW_FAC_MATCH);
  PREV_LINES prev;
  int32_t kept = -1;
  uint32_t code = TRW_RESTAMP(TRW_ERR_REJECT, TRW_FAC_MATCH);
  int32_t matched = 0;
  TRW_IMAGE turned{};
  for (int32_t i = 0; i < plan.count; ++i) {
    const int32_t o = plan.order[i];
    TRW_IMAGE img = *page;
    if (o != 0) {
      const int32_t r = trw::image_rot90(page, &img, o);
      if (r != 0) {
        code = TRW_RESTAMP(r == -1 ? TRW_ERR_NOMEMORY : TRW_ERR_INTERNAL, TRW_FAC_MATCH);
        break;
      }
    }
    // turn is this orientation's offset from the kept one, mod 4; kept is -1 until a try leaves
    // lines, so until then it is (o + 5) % 4. Example: o=3 after kept 0 gives 3.
    prev.turn = static_cast<uint32_t>((o - kept + 4) % 4);
    code = trw::match_one(&img, dict, marks, param, dropout, grid, &prev);
    // A failed try frees its rotated bits; orientation 0 uses the caller's own bits and is not
    // freed.
    if (TRW_FAILED(code) && o != 0) vm_free(img.bits);
    matched = o;
    turned = img;
    if (TRW_MESSAGE_ID(code) != TRW_MSG_REJECT) break;
    // The first orientation whose try leaves lines becomes the kept one.
    if (kept < 0 && prev.lines) {
      kept = o;
      prev.orientation = static_cast<uint32_t>(o);
    }
  }
  prev.release();
  // The caller's page changes only when a non-zero orientation matched: its record then takes the
  // rotated image, and the status is TRW_INFO_TURNED1 plus the orientation less one, so
  // orientations 1, 2 and 3 give three consecutive codes.
  if (TRW_FAILED(code) || TRW_MESSAGE_ID(code) == TRW_MSG_REJECT || matched == 0) return code;
  *page = turned;
  return TRW_RESTAMP(TRW_INFO_TURNED1 + static_cast<uint32_t>(matched - 1), TRW_FAC_MATCHONE);
}

}  // namespace

// Four entry names share match_driver; the two without marks pass null, so no mark records reach
// the matcher.
extern "C" TRW_STATUS trw_match2(TRW_IMAGE* page, TRW_DICT* dict, TRW_REFMARKS* marks, TRW_PARAM* param,
                                 TRW_IMAGE** dropout, TRW_POSGRID** grid) {
  return match_driver(page, dict, marks, param, dropout, grid);
}
extern "C" TRW_STATUS TRW_match2(TRW_IMAGE* page, TRW_DICT* dict, TRW_REFMARKS* marks, TRW_PARAM* param,
                                 TRW_IMAGE** dropout, TRW_POSGRID** grid) {
  return match_driver(page, dict, marks, param, dropout, grid);
}
extern "C" TRW_STATUS trw_match(TRW_IMAGE* page, TRW_DICT* dict, TRW_PARAM* param, TRW_IMAGE** dropout,
                                TRW_POSGRID** grid) {
  return match_driver(page, dict, nullptr, param, dropout, grid);
}
extern "C" TRW_STATUS TRW_match(TRW_IMAGE* page, TRW_DICT* dict, TRW_PARAM* param, TRW_IMAGE** dropout,
                                TRW_POSGRID** grid) {
  return match_driver(page, dict, nullptr, param, dropout, grid);
}
