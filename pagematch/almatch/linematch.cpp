// Line matching: the driver and its pair steps.
//
//   linedic_check         a dictionary's labels and lines hold together
//   prevlines_save/turn   the page lines kept between orientation tries
//   make_eit              point pairs from matched lines, fitted and checked
//   pair_thin             at most 50 well-spread pairs
//   TRW_linematch         page lines -> deskew -> connect -> labels ->
//                         label match -> row match -> pairs
//   TRW_linematch_kjnmrk  the same, with three mark pairs merged
#include "pagematch/almatch/linematch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "pagematch/almatch/alline.h"
#include "pagematch/reform/satconv.h"
#include "pagematch/reform/trwlog.h"
#include "pagematch/reform/trwparam.h"

namespace trw {

// Finds the form's dictionary lines on a filled page and turns the matched lines' end points into
// form/page point pairs. TRW_linematch clears the result and runs match_lines under a bad_alloc
// guard. match_lines extracts page lines, or reuses those saved in PREV_LINES turned by
// prev->turn, then deskews, connects, caps and labels them. It then matches labels and lines
// against the dictionary, and make_eit fits and thins the pairs. A PREV_LINES record is filled on
// the first call and read on later ones, so extraction runs only once across orientation tries.
int linedic_check(const LINE_DIC& dic) {
  if (dic.line_count < 0 || dic.label_count < 0) return al::kBounds;
  if ((dic.line_count > 0 && dic.lines == nullptr) || (dic.label_count > 0 && dic.labels == nullptr))
    return al::kBounds;
  for (int32_t i = 0; i < dic.line_count; ++i)
    if (dic.lines[i].kind != 0 && dic.lines[i].kind != 1) return al::kBounds;
  for (int32_t k = 0; k < dic.label_count; ++k) {
    const AL_LABEL& b = dic.labels[k];
    // The sum is taken in 64 bits so it cannot overflow. After this check each label's range lies
    // inside the line array, which later steps index without checking.
    if (b.count < 1 || b.first < 0 || int64_t{b.first} + b.count > dic.line_count) return al::kBounds;
    if (b.kind != 0 && b.kind != 1) return al::kBounds;
    if (b.avg_length < 1 || b.avg_length > 32767) return al::kBounds;
    for (int32_t i = b.first; i < b.first + b.count; ++i)
      if (dic.lines[i].kind != b.kind) return al::kBounds;
  }
  return 0;
}

namespace al {

int prevlines_save(PREV_LINES* prev, const Lines& lines) {
  // At least one element is allocated even when there are no lines.
  std::unique_ptr<PREV_LINE[]> kept(new (std::nothrow) PREV_LINE[std::max<size_t>(lines.size(), 1)]);
  if (!kept) return kNoMemory;
  for (size_t i = 0; i < lines.size(); ++i) {
    const AL_LINE& l = lines[i];
    kept[i] = PREV_LINE{l.x1, l.y1, l.x2, l.y2, l.kind};
  }
  prev->lines = std::move(kept);
  prev->count = static_cast<uint32_t>(lines.size());
  return 0;
}

int prevlines_turn(const PREV_LINES& prev, Lines* out, int32_t half_width, int32_t half_height) {
  try {
    out->clear();
    out->reserve(prev.count);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  const int32_t w = half_width - 1, h = half_height - 1;
  for (uint32_t i = 0; i < prev.count; ++i) {
    const PREV_LINE& k = prev.lines[i];
    int32_t x1 = k.x1, y1 = k.y1, x2 = k.x2, y2 = k.y2, kind = k.kind;
    // Turn 1 maps (x, y) to (w - y, x), turn 2 to (w - x, h - y) and turn 3 to (y, h - x). Each
    // case chooses which end comes first, so horizontals still run left to right and verticals top
    // to bottom. With w = 99 and h = 199, turn 2 takes (10, 50)-(90, 50) to (9, 149)-(89, 149).
    // Any other turn value leaves the lines as saved.
    switch (prev.turn) {
      case 1:
        if (k.kind == 0) {
          x1 = w - k.y2, y1 = k.x2, x2 = w - k.y1, y2 = k.x1;
        } else {
          x1 = w - k.y1, y1 = k.x1, x2 = w - k.y2, y2 = k.x2;
        }
        kind = 1 - (k.kind & 1);
        break;
      case 2:
        x1 = w - k.x2, y1 = h - k.y2, x2 = w - k.x1, y2 = h - k.y1;
        break;
      case 3:
        if (k.kind == 0) {
          x1 = k.y1, y1 = h - k.x1, x2 = k.y2, y2 = h - k.x2;
        } else {
          x1 = k.y2, y1 = h - k.x2, x2 = k.y1, y2 = h - k.x1;
        }
        kind = 1 - (k.kind & 1);
        break;
      default:
        break;
    }
    AL_LINE l = make_line(wrap16(x1), wrap16(y1), wrap16(x2), wrap16(y2), kind);
    out->push_back(l);
  }
  return 0;
}

void pair_thin(PT_REC* page, int count) {
  // Each pass widens the radius r by 10. Of two surviving pairs closer together than r, the one
  // with the larger score is marked; on equal scores, the pair j is marked.
  for (int r = 10; r < 8192; r += 10) {
    for (int i = 0; i < count; ++i) page[i].work = page[i].score;
    for (int i = 0; i < count; ++i) {
      if (page[i].work == -1) continue;
      for (int j = 0; j < count && page[i].work != -1; ++j) {
        if (j == i || page[j].work == -1) continue;
        const int64_t dx = int64_t{page[j].x} - page[i].x, dy = int64_t{page[j].y} - page[i].y;
        if (std::abs(dx) > r || std::abs(dy) > r) continue;
        if (static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy))) >= r) continue;
        if (page[j].score < page[i].score)
          page[i].work = -1;
        else
          page[j].work = -1;
      }
    }
    int unmarked = 0;
    for (int i = 0; i < count; ++i)
      if (page[i].work != -1) ++unmarked;
    // Passes stop once 50 or fewer pairs remain unmarked, and that pass's marks are not applied.
    // The pairs left alive before it can therefore number more than 50, and the sort below trims
    // them.
    if (unmarked < 51) break;
    for (int i = 0; i < count; ++i)
      if (page[i].work == -1) page[i].score = -1;
  }
  // The 50 smallest residuals stay; the sort is on (residual, index).
  std::vector<std::pair<int32_t, int>> order;
  for (int i = 0; i < count; ++i)
    if (page[i].score >= 0) order.emplace_back(page[i].score, i);
  std::sort(order.begin(), order.end());
  for (size_t k = kLineMatchPairs; k < order.size(); ++k) page[order[k].second].score = -1;
}

int make_eit(const LINE_DIC& dic, const Lines& page, const std::vector<int32_t>& line_corr, PTPAIR_LIST* result,
             int32_t factor) {
  const TRW_STRATEGY& s = strategy();
  int matched = 0;
  for (int32_t i = 0; i < dic.line_count; ++i)
    if (line_corr[static_cast<size_t>(i)] >= 0) ++matched;
  // Each matched line gives two points, capped at 1024 points, so at most 512 lines contribute.
  const int room = std::min(2 * matched, 1024);
  std::vector<PT_REC> form, pagep;
  try {
    form.assign(static_cast<size_t>(room), PT_REC{});
    pagep.assign(static_cast<size_t>(room), PT_REC{});
  } catch (const std::bad_alloc&) {
    TRW_LOGMSG(static_cast<uint32_t>(kNoMemory), "make_eit()");
    return kNoMemory;
  }
  int n = 0;
  // The n + 2 <= room test stops before a line's two points would overflow the arrays. Page
  // indices that are out of range are skipped.
  for (int32_t i = 0; i < dic.line_count && n + 2 <= room; ++i) {
    const int32_t j = line_corr[static_cast<size_t>(i)];
    if (j < 0 || static_cast<size_t>(j) >= page.size()) continue;
    const AL_LINE& d = dic.lines[i];
    const AL_LINE& p = page[static_cast<size_t>(j)];
    // The points come from px/py, the undeskewed end points at half resolution. They are scaled by
    // factor only at output.
    form[static_cast<size_t>(n)] = PT_REC{d.px1, d.py1, 0, 0, 0};
    pagep[static_cast<size_t>(n++)] = PT_REC{p.px1, p.py1, 0, 0, 0};
    form[static_cast<size_t>(n)] = PT_REC{d.px2, d.py2, 0, 0, 0};
    pagep[static_cast<size_t>(n++)] = PT_REC{p.px2, p.py2, 0, 0, 0};
  }
  if (n > 0) {
    double a = 1, d = 1;
    TRI_ESTIMATE est{};
    int32_t ox = 0, oy = 0;
    int r = GetParam_Triangle(form.data(), pagep.data(), n, &a, &d, &est, &ox, &oy);
    if (r == 0) {
      // Both scales must lie within 1 ± is_mag_range, for example 0.95 to 1.05 when it is 0.05.
      // Otherwise every page point gets score -1, the result stays empty, and TRW_linematch
      // reports the form as unusable.
      if (a >= 1 - s.is_mag_range && a <= 1 + s.is_mag_range && d >= 1 - s.is_mag_range && d <= 1 + s.is_mag_range) {
        r = Stat_Check(form.data(), pagep.data(), n, a, d, est, ox, oy);
      } else {
        for (int k = 0; k < n; ++k) pagep[static_cast<size_t>(k)].score = -1;
      }
    }
    // A failing fit or check is only logged. The pairs go on to thinning as they stand.
    if (r != 0) TRW_LOGMSG(static_cast<uint32_t>(r), "stat_checking()");
  }
  pair_thin(pagep.data(), n);
  std::memset(result, 0, sizeof(int32_t) + sizeof(PTPAIR) * kLineMatchPairs);
  for (int k = 0; k < n && result->count < kLineMatchPairs; ++k) {
    const PT_REC& f = form[static_cast<size_t>(k)];
    const PT_REC& p = pagep[static_cast<size_t>(k)];
    if (p.score < 0) continue;
    result->pairs[result->count++] = PTPAIR{f.x * factor, f.y * factor, p.x * factor, p.y * factor, {0, 0, 0}};
  }
  return 0;
}

namespace {

// Steps 1 to 8 and make_eit of line matching.
int match_lines(TRW_IMAGE* image, const LINE_DIC& dic, PTPAIR_LIST* result, int32_t factor, int32_t xdpi,
                PREV_LINES* prev, const TRW_PARAM* param) {
  const TRW_STRATEGY& s = strategy();
  if (image == nullptr || result == nullptr || factor <= 0 || xdpi / factor <= 0 || image->bits == nullptr ||
      image->width < 2 ||
      image->height < 2 || image->bytes < (image->width + 7) / 8)
    return -7;
  if (linedic_check(dic) != 0) return kBounds;
  const int32_t half_dpi = xdpi / factor;
  const int32_t half_w = image->width / 2, half_h = image->height / 2;
  Lines lines;
  int r = 0;
  if (prev == nullptr || prev->lines == nullptr) {
    // The caller's page is never changed: halftone is removed from a copy.
    std::vector<uint8_t> copy;
    TRW_IMAGE work = *image;
    if (dic.halftone) {
      // remove_halftone edits bits in place, so it runs on a copy that lives until this block
      // ends.
      copy.assign(image->bits, image->bits + static_cast<size_t>(image->bytes) * static_cast<size_t>(image->height));
      work.bits = copy.data();
      if ((r = remove_halftone(&work, noise_size(param, xdpi))) != 0) return r;
    }
    TRW_IMAGE half{};
    if ((r = line_image_half(&work, &half)) != 0) return r;
    r = get_lines(&half, &lines, half_dpi);
    std::free(half.bits);
    if (r != 0) return r;
    cut_short_lines(&lines, s.is_cut_vec, half_dpi, 1);
    // The lines are saved before deskewing, so later tries turn the raw page lines.
    if (prev != nullptr && (r = prevlines_save(prev, lines)) != 0) return r;
  } else if ((r = prevlines_turn(*prev, &lines, half_w, half_h)) != 0) {
    return r;
  }
  double angle = 0;
  if ((r = get_skew(lines, &angle)) != 0) return r;
  lines_rotate(&lines, angle);
  line_normalize_origin(&lines, half_w, half_h);
  Lines connected;
  if ((r = connect_main(lines, &connected, half_dpi, half_h, 1)) != 0) return r;
  lines.swap(connected);
  // The cap is decided by the dictionary's line count, not the page's.
  if (dic.line_count > s.is_max_okline) limit_lines(&lines, s.is_max_okline);
  line_labels(&lines);
  Labels labels;
  if ((r = make_label(lines, &labels)) != 0) return r;
  std::vector<int32_t> label_corr, line_corr;
  int64_t cost_v = 0, cost_h = 0;
  if ((r = label_match_main(dic.labels, dic.label_count, labels.data(), static_cast<int>(labels.size()), &label_corr,
                            &cost_v, &cost_h)) != 0)
    return r;
  // Line matching needs the label correspondence. line_corr gives each dictionary line either a
  // page line index or a negative value, which means unmatched.
  if ((r = dp_line_main(dic, labels, lines, label_corr, &line_corr, half_dpi)) != 0) return r;
  return make_eit(dic, lines, line_corr, result, factor);
}

uint32_t linematch_status(int r) {
  switch (r) {
    case 0: return TRW_OK;
    case kNoMemory: return 0xC2030008u;
    case kUnusable: return 0xE2032441u;
    case -7: return 0xE2032401u;
    default: return 0xE2032402u;
  }
}

int guarded(TRW_IMAGE* image, const LINE_DIC& dic, PTPAIR_LIST* result, int32_t factor, int32_t xdpi,
            PREV_LINES* prev, const TRW_PARAM* param) {
  try {
    return match_lines(image, dic, result, factor, xdpi, prev, param);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

}  // namespace
}  // namespace al

TRW_STATUS TRW_linematch(TRW_IMAGE* image, const LINE_DIC& dic, PTPAIR_LIST* result, int32_t factor, int32_t xdpi,
                         PREV_LINES* prev, const TRW_PARAM* param) {
  using namespace al;
  // Clearing first means any failure leaves an empty result. A null result makes match_lines
  // return -7, so result->count is never read.
  if (result != nullptr) std::memset(result, 0, sizeof(int32_t) + sizeof(PTPAIR) * kLineMatchPairs);
  int r = guarded(image, dic, result, factor, xdpi, prev, param);
  // Fewer than three pairs is treated as unusable even when every step succeeded.
  if (r == 0 && result->count < 3) r = kUnusable;
  const uint32_t st = linematch_status(r);
  if (st != TRW_OK) TRW_LOGMSG(st, "TRW_linematch()");
  return st;
}

TRW_STATUS TRW_linematch_kjnmrk(TRW_IMAGE* image, const LINE_DIC& dic, PTPAIR_LIST* result, int32_t factor,
                                int32_t xdpi, PREV_LINES* prev, const TRW_PARAM* param, const MARK_PAIR marks[3]) {
  using namespace al;
  if (result != nullptr) std::memset(result, 0, sizeof(int32_t) + sizeof(PTPAIR) * kLineMatchPairs);
  int r = guarded(image, dic, result, factor, xdpi, prev, param);
  if (r == 0 && marks != nullptr) {
    int written = 0;
    // A mark is added only when its form point is not already among the line pairs.
    for (int k = 0; k < 3; ++k) {
      const MARK_PAIR& m = marks[k];
      bool present = false;
      for (int i = 0; i < result->count && !present; ++i)
        present = result->pairs[i].form_x == m.form_x && result->pairs[i].form_y == m.form_y;
      if (present) continue;
      result->pairs[written] = PTPAIR{m.form_x, m.form_y, m.page_x, m.page_y, {0, 0, 0}};
      ++written;
    }
    // With no line pairs and three new marks, count becomes 3, which is enough for the check
    // below.
    result->count = std::max(result->count, written);
  }
  if (r == 0 && result->count < 3) r = kUnusable;
  const uint32_t st = linematch_status(r);
  if (st != TRW_OK) TRW_LOGMSG(st, "TRW_linematch_kjnmrk()");
  return st;
}

}  // namespace trw
