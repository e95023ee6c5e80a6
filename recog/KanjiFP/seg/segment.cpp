// The segmentation entries and their road: the stretch of lines chosen from
// the start and end positions, one context per line that takes part, the
// stages in order, and the per-line result lists.
#include <algorithm>
#include <cstring>

#include "Moji_Recog/src/dicfile.h"
#include "recog/KanjiFP/seg/seg.h"
#include "recog/KanjiFP/seg/segutil.h"

using namespace loosehand;

// Splits the selected lines at the start and end x positions, builds one context per line that has
// pieces, runs the segmentation stages over those contexts and hands back one result list per
// requested line. SEG_WORK is the state the stages share: the native parameter copy, the line and
// piece bounds from Seg_initial_divide, the first context and the hyphen position.
// Seg_initial_divide must run before contexts are built, because it sets the bounds they are built
// from. The stored entry holds kSegParamSets sets of kSegParamSize bytes back to back, so a set is
// found at set * kSegParamSize and the assert ties that size to the glyphcore one.
static_assert(glyphcore::kF4SegSize == kSegParamSets * kSegParamSize);

namespace {

// Uses the integer midpoint of the piece. For x0 = 10 and x1 = 13 the centre is 11, so at x = 11
// the piece counts as right.
bool centre_at_or_right(const HKANJI_PIECE& p, int x) { return (p.x0 + p.x1) / 2 >= x; }

// Splits the pieces of a line that straddle x and sorts them: the pieces
// whose centre lies left of x first, each group by x0 + x1. Answers the
// number of pieces left of x, or a negative code.
int split_at(HKANJI_STR& line, int x, SEG_WORK* work) {
  // i moves on by `made`, so the loop never visits again a piece that the call produced at i.
  for (int i = 0; i < line.piece_count;) {
    int made = 1;
    const int r = Seg_divide_label(i, &x, 1, &line, &made, work);
    // A nonzero code from the divide is passed on unchanged, and the caller reads it as a failure
    // because it is not a count.
    if (r != 0) return r;
    i += made;
  }
  // The sort is stable, so pieces with an equal x0 + x1 keep their earlier order.
  std::stable_sort(line.pieces, line.pieces + line.piece_count, [x](const HKANJI_PIECE& a, const HKANJI_PIECE& b) {
    const bool ma = centre_at_or_right(a, x), mb = centre_at_or_right(b, x);
    // A left piece (ma false) sorts before a right one.
    if (ma != mb) return !ma;
    return a.x0 + a.x1 < b.x0 + b.x1;
  });
  int left = 0;
  // After the sort the left pieces are pieces[0 .. left-1]. The count equals piece_count when
  // every piece lies left of x.
  for (int i = 0; i < line.piece_count; ++i) left += !centre_at_or_right(line.pieces[i], x);
  return left;
}

// The cells a line holds at width w, for the last-line trim.
long cells(const SEG_LINECTX& c) {
  // Joins consecutive units until their span reaches w, then counts ceil(span / w). For w = 10 and
  // units 0..3, 5..12, 20..24 this gives 0..12, (13 + 9) / 10 = 2, then 20..24, (5 + 9) / 10 = 1,
  // so 3 in all.
  const int w = c.width;
  // A width of zero or less counts no cells and never divides by it.
  if (w <= 0) return 0;
  long n = 0;
  for (int i = 0; i < c.unit_count;) {
    int x0 = c.units[i].x0, x1 = c.units[i].x1;
    int j = i + 1;
    while (x1 - x0 + 1 < w && j < c.unit_count) {
      x0 = std::min<int>(x0, c.units[j].x0), x1 = std::max<int>(x1, c.units[j].x1);
      ++j;
    }
    n += (x1 - x0 + 1 + w - 1) / w;
    i = j;
  }
  return n;
}

// Drops the units of a context from `keep` on, with their pieces.
void keep_units(SEG_LINECTX& c, int keep) {
  if (keep >= c.unit_count) return;
  // The first piece of the first dropped unit is where the pieces that are kept end. When keep is
  // 0 every piece goes.
  c.piece_count = keep > 0 ? c.units[keep].first_piece : 0;
  c.unit_count = keep;
}

// Drops the first `drop` units of a context, with their pieces.
void drop_units(SEG_LINECTX& c, int drop) {
  if (drop <= 0) return;
  drop = std::min(drop, c.unit_count);
  // When every unit is dropped, all pieces go with them.
  const int pieces = drop < c.unit_count ? c.units[drop].first_piece : c.piece_count;
  // The kept units are moved down within the same array, so the regions overlap and memmove is
  // needed.
  std::memmove(c.units, c.units + drop, static_cast<size_t>(c.unit_count - drop) * sizeof(SEG_UNIT));
  c.unit_count -= drop;
  // The piece pointer moves forward instead of the pieces being copied, so each unit's first_piece
  // is rebased by the same amount below.
  c.pieces += pieces;
  c.piece_count -= pieces;
  for (int i = 0; i < c.unit_count; ++i) c.units[i].first_piece -= pieces;
}

template <class List>
List* empty_list() {
  // Allocated with freeknj_malloc, so Seg_free_result and the failure path release it the same way
  // as a stage's list.
  return static_cast<List*>(freeknj_malloc(sizeof(List)));
}

void free_best(SEG_NBEST* list) {
  if (list == nullptr) return;
  // Releases the block at list[0].characters[0], then that characters array, then the list itself.
  // A null list is ignored.
  if (list[0].characters != nullptr) {
    freeknj_free(list[0].characters[0]);
    freeknj_free(list[0].characters);
  }
  freeknj_free(list);
}

void free_lattice(SEG_LATTICE* list) {
  if (list == nullptr) return;
  if (list[0].pieces != nullptr) freeknj_free(list[0].pieces);
  freeknj_free(list);
}

// Whatever a context still holds of its results (all of it after a
// failure; nothing once its list was handed over).
void free_context_results(SEG_LINECTX& c) {
  freeknj_free(c.best);
  freeknj_free(c.lattice);
  freeknj_free(c.pointers);
  freeknj_free(c.numbers);
  // The pointers are cleared so that the context no longer refers to blocks that were released.
  c.best = nullptr;
  c.lattice = nullptr;
  c.pointers = nullptr;
  c.numbers = nullptr;
}

// The whole call for both entries.
template <class List>
List** segment(HKANJI_STAGE* stage, bool lattice) {
  const auto* sp = static_cast<const HKANJI_SEGPARAM*>(stage->param);
  HKANJI_STRHEAD* head = stage->lines;
  const int set = seg_param_set(sp->kind);
  // seg_param_set answers -1 for a kind without a set, and then no work is done.
  if (head == nullptr || stage->entry == nullptr || set < 0) return nullptr;
  SEG_WORK work{};
  work.segparam = sp;
  // The chosen set is decoded into param_copy, and every stage reads the native record through
  // work.param.
  seg_param_read(stage->entry + static_cast<size_t>(set) * kSegParamSize, &work.param_copy);
  work.param = &work.param_copy;
  work.body = stage->body;
  work.context = stage->context;
  work.ring = stage->ring;
  work.lines = head;

  const int count = head->line_count;
  // Lines are numbered from 1. A stretch that starts at 0, runs past line_count or is reversed
  // runs no stage.
  if (sp->first_line == 0 || sp->last_line > count || sp->first_line > sp->last_line) {
    auto** out = static_cast<List**>(freeknj_malloc(sizeof(List*)));
    return out;
  }
  HKANJI_STR* lines = head->lines;
  // Pieces dropped by line extraction leave the lines.
  for (int l = 0; l < sp->last_line; ++l) {
    HKANJI_STR& line = lines[l];
    int n = 0;
    for (int i = 0; i < line.piece_count; ++i)
      if (line.pieces[i].number != 0) line.pieces[n++] = line.pieces[i];
    line.piece_count = static_cast<uint16_t>(n);
  }
  const int requested = sp->last_line - sp->first_line + 1;
  auto** out = static_cast<List**>(freeknj_malloc(static_cast<size_t>(requested + 1) * sizeof(List*)));
  Buffer<SEG_LINECTX> contexts;
  Buffer<int> of_line;  // context index of each line, -1 when it takes no part
  // Both buffers hold count + 1 entries, so of_line can be indexed by a 1-based line number.
  bool ok = out != nullptr && contexts.get(static_cast<size_t>(count) + 1) && of_line.get(static_cast<size_t>(count) + 1);
  int n = 0;
  if (ok) ok = Seg_initial_divide(lines, count, &work) == 0;
  // The stretch is empty when it ends before it starts, or when both ends lie on one line with
  // last_count below first_piece. For example first_piece 4 and last_count 3 leave nothing, and so
  // do the 1 and 0 that Seg_initial_divide sets for a start at or after the end.
  const bool empty = ok && (work.last_line < work.first_line ||
                            (work.last_line == work.first_line && work.last_count < work.first_piece));
  if (ok && !empty) {
    for (int l = 1; l <= work.last_line; ++l) {
      HKANJI_STR& line = lines[l - 1];
      // Only the first last_count pieces of the last line take part, which are those left of end_x
      // after split_at.
      const int pieces = l == work.last_line ? work.last_count : line.piece_count;
      of_line[static_cast<size_t>(l)] = -1;
      if (pieces == 0) continue;
      if (l == work.first_line) work.first_context = n;
      SEG_LINECTX& c = contexts[static_cast<size_t>(n)];
      c = SEG_LINECTX{};
      c.line = &line;
      c.pieces = line.pieces;
      c.piece_count = pieces;
      of_line[static_cast<size_t>(l)] = n++;
    }
    ok = Seg_segment_main(contexts.data(), n, &work) == 0;
  }
  if (ok) {
    // Each requested line takes its context's list, and that list then belongs to out.
    for (int k = 0; k < requested; ++k) {
      const int l = sp->first_line + k;
      // A line past last_line, or any line of an empty stretch, has no context.
      const int ci = empty || l > work.last_line ? -1 : of_line[static_cast<size_t>(l)];
      List* list = nullptr;
      if (ci >= 0) {
        SEG_LINECTX& c = contexts[static_cast<size_t>(ci)];
        if constexpr (std::is_same_v<List, SEG_NBEST>) list = c.best, c.best = nullptr;
        else list = c.lattice, c.lattice = nullptr;
        if (list != nullptr) c.numbers = nullptr, c.pointers = nullptr, c.best = nullptr, c.lattice = nullptr;
      }
      // A line without a result still gets its own empty list.
      if (list == nullptr) list = empty_list<List>();
      out[k] = list;
      if (list == nullptr) ok = false;
    }
  }
  // Every built context's units are released, whether the call succeeded or failed.
  for (int i = 0; i < n; ++i) {
    free_context_results(contexts[static_cast<size_t>(i)]);
    freeknj_free(contexts[static_cast<size_t>(i)].units);
  }
  // On failure the per-line lists and the array are released, and the call answers null.
  if (!ok && out != nullptr) {
    for (int k = 0; k < requested; ++k)
      if constexpr (std::is_same_v<List, SEG_NBEST>) free_best(out[k]);
      else free_lattice(out[k]);
    freeknj_free(out);
    out = nullptr;
  }
  (void)lattice;
  // Piece numbers follow the pieces' order again.
  for (int l = 0; l < std::min(std::max(work.last_line, static_cast<int>(sp->last_line)), count); ++l)
    for (int i = 0; i < lines[l].piece_count; ++i) lines[l].pieces[i].number = static_cast<uint16_t>(i + 1);
  // The caller releases the array with Seg_free_result.
  return out;
}

}  // namespace

extern "C" {

// Finds the first line and piece and the last line and piece count that lie inside start_x ..
// end_x, splitting pieces that straddle either position, and stores them in work. It answers 0, or
// the negative code from a split.
int Seg_initial_divide(HKANJI_STR* lines, int count, SEG_WORK* work) {
  const HKANJI_SEGPARAM& sp = *work->segparam;
  int first = sp.first_line, last = sp.last_line;
  (void)count;
  if (first == last && sp.start_x >= sp.end_x) {
    work->first_line = work->last_line = first;
    work->first_piece = 1;
    work->last_count = 0;
    return 0;
  }
  // Pieces left of start_x are left out, so the stretch starts at the 1-based piece left + 1.
  int left = split_at(lines[first - 1], sp.start_x, work);
  if (left < 0) return left;
  int first_piece = left + 1;
  // When every piece of the first line lies left of start_x, the stretch starts at the first piece
  // of the next line that has pieces.
  if (left == lines[first - 1].piece_count) {
    ++first;
    while (first <= last && lines[first - 1].piece_count == 0) ++first;
    first_piece = 1;
  }
  int last_count = split_at(lines[last - 1], sp.end_x, work);
  if (last_count < 0) return last_count;
  if (lines[last - 1].piece_count == 0 || last_count == 0) {
    --last;
    while (last >= first && last >= 1 && lines[last - 1].piece_count == 0) --last;
    last_count = last >= 1 ? lines[last - 1].piece_count : 0;
  }
  work->first_line = first;
  work->last_line = last;
  work->first_piece = first_piece;
  work->last_count = last_count;
  return 0;
}

// Runs the stages over the contexts in order: table, unit integration, hyphen search, height,
// width and the optional trim, then for each line division, candidates, baseline, and a lattice or
// a selection. It answers 0, or the first nonzero code from a stage.
int Seg_segment_main(SEG_LINECTX* all, int count, SEG_WORK* work) {
  const int kind = work->segparam->kind;
  const bool kind3 = kind == 3;
  SEG_LINECTX* contexts = all;
  int n = count;
  if (!kind3) {
    contexts += work->first_context;
    n -= work->first_context;
    if (n > 0) {
      SEG_LINECTX& c = contexts[0];
      const int skip = std::min(work->first_piece - 1, c.piece_count);
      // The leading pieces are skipped only when the first context really is first_line.
      if (c.line == &work->lines->lines[work->first_line - 1]) {
        c.pieces += skip;
        c.piece_count -= skip;
      }
    }
    // contexts now starts at the first context, so its index becomes 0.
    work->first_context = 0;
  }
  if (n <= 0) return 0;
  // Contexts are marked as taking part by their result lists; a line cut
  // away below keeps none.
  if (int r = Seg_make_table(n, contexts, work); r != 0) return r;
  if (int r = Seg_integrate_label(n, contexts, work); r != 0) return r;
  if (int r = Seg_search_hyphen(n, contexts, work); r != 0) return r;
  // hyphen_line and hyphen_unit are 1-based, and only units before the hyphen are kept. For
  // hyphen_line 3 and hyphen_unit 1, l is 2 and u is 0, so line index 2 keeps no unit and n
  // becomes 2.
  if (kind3 && work->hyphen_line != 0) {
    const int l = work->hyphen_line - 1;
    const int u = work->hyphen_unit - 1;
    keep_units(contexts[l], u);
    n = u == 0 ? l : l + 1;
  }
  if (int r = Seg_calc_height(n, contexts, work); r != 0) return r;
  if (int r = Seg_calc_width(n, contexts, work); r != 0) return r;
  const SEG_PARAM& p = *work->param;
  // The last line is left out when there are at least two lines, the lines before it hold more
  // than trim_before cells, and it holds more than trim_last.
  if (p.trim != 0 && n >= 2) {
    long before = 0;
    for (int l = 0; l + 1 < n; ++l) before += cells(contexts[l]);
    if (before > p.trim_before && cells(contexts[n - 1]) > p.trim_last) --n;
  }
  if (kind3) {
    // The first context may lie past the lines that the hyphen or the trim kept. Units before
    // first_unit are dropped only when that context is still there.
    const int f = std::min(work->first_context, n);
    contexts += f;
    n -= f;
    if (n > 0 && f == work->first_context) drop_units(contexts[0], work->first_unit - 1);
  }
  for (int l = 0; l < n; ++l) {
    SEG_LINECTX& c = contexts[l];
    int limited = 0;
    if (int r = Seg_divide_char(&c, work); r != 0) return r;
    if (int r = Seg_make_cand(&c, &limited, work); r != 0) return r;
    if (int r = Seg_calc_baseline(&c, work); r != 0) return r;
    // Kind 5 builds a lattice, and every other kind selects a segmentation.
    if (int r = kind == 5 ? Seg_make_lattice(&c, work) : Seg_select_segment(&c, work); r != 0) return r;
    // Lines past a line cut to the limit get empty lists.
    if (limited != 0) break;
  }
  return 0;
}

SEG_NBEST** Seg_multi_segment(HKANJI_STAGE* stage) {
  if (stage == nullptr || stage->param == nullptr) return nullptr;
  const auto* sp = static_cast<const HKANJI_SEGPARAM*>(stage->param);
  // Kinds 1 to 4 produce N-best lists. Kind 5 has its own entry.
  if (sp->kind < 1 || sp->kind > 4) return nullptr;
  return segment<SEG_NBEST>(stage, false);
}

SEG_LATTICE** Seg_multi_segment_lattice(HKANJI_STAGE* stage) {
  if (stage == nullptr || stage->param == nullptr) return nullptr;
  const auto* sp = static_cast<const HKANJI_SEGPARAM*>(stage->param);
  if (sp->kind != 5) return nullptr;
  return segment<SEG_LATTICE>(stage, true);
}

// Walks each array up to its first null slot, releasing each list, and then releases the array.
// Either argument may be null.
void Seg_free_result(SEG_NBEST** best, SEG_LATTICE** lattice) {
  if (best != nullptr) {
    for (SEG_NBEST** l = best; *l != nullptr; ++l) free_best(*l);
    freeknj_free(best);
  }
  if (lattice != nullptr) {
    for (SEG_LATTICE** l = lattice; *l != nullptr; ++l) free_lattice(*l);
    freeknj_free(lattice);
  }
}

}  // extern "C"
