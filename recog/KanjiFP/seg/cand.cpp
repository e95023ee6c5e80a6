// Candidate characters: runs of primitive units narrow enough to be one
// character, recognised with the handwritten-kanji classifier, scored by
// single, pair and triple costs, and the best paths across the line found
// by an exhaustive search; or, for address rests, the lattice of them all.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/bitimage.h"
#include "recog/KanjiFP/seg/seg.h"
#include "recog/KanjiFP/seg/segutil.h"

using namespace loosehand;

namespace {

// Distance a unit keeps when it has no reading; clear_reading also fills every candidate slot with
// it.
constexpr float kNoDistance = 600.0f;
// Default gap between the first and second candidate distances when fewer than two candidates were
// read.
constexpr float kNoGap = 200.0f;
// Side of the square image units are normalised to; its 1-bit bitmap takes 64 * 64 / 8 = 512 bytes
// of the recognition area.
constexpr int kSide = 64;
constexpr int kRawFeatures = 392;
constexpr int kFeatures = 120;
constexpr uint16_t kFeatureMode = 8;

// Default classifier table; recognise calls its regulate, features and compare members in that
// order for every unit.
const SegClassifier kGlyphcore{regulate, get_ftr_hkanji, Vesk_MjRcg_HKanji_Compare, Vesk_MjRcg_HFreeKanji_Compare};
// Table used by recognise; set_seg_classifier replaces it, and a null argument restores the
// default.
const SegClassifier* g_classifier = &kGlyphcore;

// Joins unit b into unit a (neighbours).
void join(SEG_UNIT& a, const SEG_UNIT& b) {
  // The gap keeps the widest space met while joining: with a.x1 = 40, b.x0 = 47 and a.gap = 3 it
  // becomes 7, while an overlap (negative difference) leaves a.gap as it was.
  a.gap = static_cast<uint16_t>(std::max<int>(a.gap, b.x0 - a.x1));
  set_box(a, std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1));
  a.first_piece = std::min(a.first_piece, b.first_piece);
  a.piece_count = static_cast<uint16_t>(a.piece_count + b.piece_count);
  a.start = std::min(a.start, b.start);
  a.end = std::max(a.end, b.end);
  // The flag is sticky: any joined unit that carries it marks the result.
  if (b.flag != 0) a.flag = 1;
}

// Resets a unit to "no reading": code 0, the high default distances and zero confidence, so
// single_cost sees neutral values rather than stale ones.
void clear_reading(SEG_UNIT& u) {
  u.code = 0;
  u.distance = kNoDistance;
  u.gap_distance = kNoGap;
  for (int i = 0; i < kSegCandidates; ++i) u.codes[i] = 0, u.distances[i] = kNoDistance;
  u.confidence = 0;
}

int centre_x(const SEG_UNIT& u) { return (u.x0 + u.x1) / 2; }
int centre_y(const SEG_UNIT& u) { return (u.y0 + u.y1) / 2; }
// Geometric mean of width and height: a 16 x 36 unit has size 24.
int unit_size(const SEG_UNIT& u) { return static_cast<int>(std::sqrt(static_cast<double>(u.width) * u.height)); }
// A zero denominator gives 0, which makes the cost terms below drop out instead of dividing by
// zero.
float ratio(float a, float b) { return b == 0 ? 0.0f : a / b; }
int distance(const SEG_UNIT& a, const SEG_UNIT& b) {
  const double dx = centre_x(a) - centre_x(b), dy = centre_y(a) - centre_y(b);
  return static_cast<int>(std::sqrt(dx * dx + dy * dy));
}
// Vertical distance between the lower and upper guide lines at column cx.
int guide_height(const SEG_LINECTX& c, int cx) {
  return static_cast<int>((c.lower_slope * cx + c.lower_intercept) - (c.upper_slope * cx + c.upper_intercept));
}

}  // namespace

namespace loosehand {

const SegClassifier& seg_classifier() { return *g_classifier; }
void set_seg_classifier(const SegClassifier* table) { g_classifier = table != nullptr ? table : &kGlyphcore; }

// Cost of taking one candidate as a character: weighted relative differences from the line's
// expected width, height and size, offsets from the guide lines, the recogniser's reading, shape
// limits and the duplicate adjustment. Lower is better.
float single_cost(const SEG_UNIT& u, const SEG_LINECTX& c, const SEG_PARAM& p) {
  const int w = c.width, h = c.height;
  const int S = static_cast<int>(std::sqrt(static_cast<double>(w) * h));
  const int s = unit_size(u);
  const int cx = centre_x(u), cy = centre_y(u);
  const int top = static_cast<int>(c.upper_slope * cx + c.upper_intercept);
  int bottom = static_cast<int>(c.lower_slope * cx + c.lower_intercept);
  const int mid = (top + bottom) / 2;
  // Forcing bottom at least one row below top keeps D >= 1 for the divisions below; mid is taken
  // before this clamp.
  bottom = std::max(bottom, top + 1);
  const float D = static_cast<float>(bottom - top);
  // Insets: how far the unit's top lies below the upper guide and its bottom above the lower
  // guide, each clamped at 0.
  const int e1 = std::max(u.y0 - top, 0), e2 = std::max(bottom - u.y1, 0);
  float cost = p.single_width * ratio(std::abs(w - u.width), w) + p.single_height * ratio(std::abs(h - u.height), h) +
               p.single_size * ratio(std::abs(S - s), S) + p.single_centre * std::abs(mid - cy) / D +
               p.single_inset_max * std::max(e1, e2) / D + p.single_inset_sum * (e1 + e2) / D;
  const bool several = u.end - u.start > 1;
  if (several && u.flag != 0) cost += p.hyphen_combined;
  // A large best distance raises the cost; a wide margin to the second candidate lowers it.
  cost += p.weight_distance * u.distance - p.weight_gap * u.gap_distance;
  if (!several && u.flag != 0) cost -= p.hyphen_bonus;
  const float r = ratio(u.width, u.height);
  if (r <= p.low_ratio) cost -= p.low_ratio_bonus;
  if (r < p.narrow_limit) cost += p.narrow_weight * (p.narrow_limit - r);
  if (r > p.wide_limit) cost += p.wide_weight * (r - p.wide_limit);
  cost += p.weight_adjust * u.adjust + p.weight_confidence * u.confidence;
  return cost;
}

float pair_cost(const SEG_UNIT& a, const SEG_UNIT& b, const SEG_LINECTX& c, const SEG_PARAM& p) {
  const int d = distance(a, b);
  const float sum = static_cast<float>(a.size + b.size);
  // Centre distance enters negated, relative to the summed sizes. Sizes 20 and 30 with d = 25 give
  // -25/50 = -0.5 for the distance term and 10/50 = 0.2 for the size term.
  float cost = p.pair_distance * ratio(-static_cast<float>(d), sum) + p.pair_size * ratio(std::abs(a.size - b.size), sum);
  const int g = std::max(b.x0 - a.x1, 0);
  const int m = std::max(a.gap, b.gap);
  // Only when either unit has an inner gap: compares the larger inner gap with the space between
  // the two units.
  if (m > 0) cost += p.pair_gap * ratio(static_cast<float>(m - g), sum);
  const int W = c.width;
  cost += p.pair_width * ratio(std::abs(b.width - a.width), std::abs(W - a.width) + std::abs(W - b.width));
  // Each unit's guide height at its centre column, less its centre row; the next line compares the
  // two values.
  const int ha = guide_height(c, centre_x(a)) - centre_y(a), hb = guide_height(c, centre_x(b)) - centre_y(b);
  cost += p.pair_height * ratio(std::abs(ha - hb), std::abs(ha) + std::abs(hb));
  return cost;
}

float triple_cost(const SEG_UNIT& a, const SEG_UNIT& b, const SEG_UNIT& c3, const SEG_LINECTX& c, const SEG_PARAM& p) {
  const int dab = distance(a, b), dbc = distance(b, c3);
  const int cxa = centre_x(a);
  // Centre columns are forced strictly increasing, so the divisors in the next two lines are never
  // zero.
  const int cxb = std::max(centre_x(b), cxa + 1);
  const int cxc = std::max(centre_x(c3), cxb + 1);
  const double alpha = std::atan(static_cast<double>((centre_y(a) - centre_y(b)) / (cxa - cxb)));
  const double beta = std::atan(static_cast<double>((centre_y(b) - centre_y(c3)) / (cxb - cxc)));
  // Gap a-b plus half the gap b-c, integer arithmetic: gaps 6 and 4 give R = 8.
  const int R = (b.x0 - a.x1) + (c3.x0 - b.x1) / 2;
  const int T = (a.width + b.width + c3.width) / 3;
  // Three coinciding centres give 0/0 here: the term is then 0, as in the
  // pair cost's ratios.
  float cost = p.triple_distance * ratio(std::abs(dab - dbc), dab + dbc);
  cost += p.triple_angle * static_cast<float>(std::fabs(alpha - beta));
  // Middle unit's inner gap against the smaller of its two outer gaps, relative to its size.
  cost += p.triple_gap * ratio(b.gap - std::min(std::max(b.x0 - a.x1, 0), std::max(c3.x0 - b.x1, 0)), b.size);
  cost += p.triple_size * ratio(std::abs(a.size - b.size) + std::abs(b.size - c3.size), a.size + b.size + c3.size);
  const int W = c.width;
  if (W > 0) cost += p.triple_width * static_cast<float>((std::abs(a.width - b.width) / W) * (std::abs(b.width - c3.width) / W));
  cost += p.triple_spacing * ratio(-static_cast<float>(R), T);
  // Only a middle candidate spanning several primitives gets this term; positive and negative x
  // use separate weights.
  if (b.end - b.start > 1 && b.width > 0) {
    const float x = static_cast<float>(b.gap - R) / b.width;
    cost += x > 0 ? p.triple_inner_plus * x : p.triple_inner_minus * x;
  }
  return cost;
}

// Returns the index of the character after the widest gap on the path. Ties go to the later gap:
// gaps 5, 9, 9 give 3. A path of fewer than two characters gives 0.
int path_split(const SEG_UNIT* const* path, int n) {
  int split = 0, widest = 0;
  for (int i = 0; i + 1 < n; ++i) {
    const int g = path[i + 1]->x0 - path[i]->x1;
    if (i == 0 || g >= widest) widest = g, split = i + 1;
  }
  return split;
}

}  // namespace loosehand

namespace {

// Piece numbers: 1-based in the line's whole piece array.
void number_pieces(SEG_LINECTX& c) {
  // Offset of this context's pieces in the line's piece array, so the numbers agree across
  // contexts of one line.
  const int offset = static_cast<int>(c.pieces - c.line->pieces);
  for (int i = 0; i < c.piece_count; ++i) c.pieces[i].number = static_cast<uint16_t>(offset + i + 1);
}

// Reads every unit: renders its pixels into a word-order bitmap, normalises it to 64 x 64,
// extracts 120 features and asks the classifier for up to kSegCandidates candidates. Codes come
// from the context's K2 table. Any step that fails ends the whole pass.
int recognise(SEG_LINECTX& c, SEG_WORK& w) {
  const SegClassifier& k = seg_classifier();
  const int kind = w.segparam->kind;
  Buffer<CCB_CAND> results;
  Buffer<uint8_t> area;  // normalised image, then the features
  // The area holds the 512-byte normalised bitmap, then 120 floats, with 64 bytes to spare.
  if (!results.get(kSegCandidates + 2) || !area.get(kSide * kSide / 8 + kFeatures * sizeof(float) + 64))
    return kSegMemory;
  uint8_t* image = area.data();
  float* features = reinterpret_cast<float*>(area.data() + kSide * kSide / 8);
  // Without a context there is no table, so the candidate loop below keeps no codes and every unit
  // stays unread.
  const CMP_CODETBL* table = w.context != nullptr ? reinterpret_cast<const CMP_CODETBL*>(w.context->k2) : nullptr;
  const uint32_t rows = w.context != nullptr ? w.context->k2_count : 0;
  for (int i = 0; i < c.unit_count; ++i) {
    SEG_UNIT& u = c.units[i];
    const size_t stride = plat::bits::word_order_stride(u.width);
    Buffer<uint8_t> bits;
    if (!bits.get(stride * u.height)) return kSegMemory;
    for (int y = 0; y < u.height; ++y)
      for (int x = 0; x < u.width; ++x)
        if (unit_pixel(c, u, u.x0 + x, u.y0 + y)) plat::bits::set_w(bits.data(), stride, x, y, true);
    RGLT_REQ r{};
    r.width = u.width;
    r.height = u.height;
    r.row_bytes = static_cast<int32_t>(stride);
    r.source = bits.data();
    r.side = kSide;
    r.size = kSide;
    r.work = image;
    if (k.regulate(&r) != 0) return kSegRegulate;
    FTR_REQ f{};
    f.x = r.box_x;
    f.y = r.box_y;
    f.width = r.box_width;
    f.height = r.box_height;
    f.image = image;
    f.output = features;
    f.row_bytes = kSide / 8;
    f.request_word = kFeatureMode;
    f.matrix = reinterpret_cast<const float*>(w.body);
    f.raw_dimension = kRawFeatures;
    f.out_dimension = kFeatures;
    if (k.features(&f) != 0) return kSegFeatures;
    // A negative result from compare is passed straight back as the error.
    const int32_t n0 = static_cast<int32_t>(
        k.compare(features, nullptr, w.context, kSegCandidates, results.data(), seg_category_mask(kind)));
    if (n0 < 0) return n0;
    int n = 0;
    clear_reading(u);
    for (int j = 0; j < std::min(n0, kSegCandidates); ++j) {
      const CCB_CAND& cand = results[static_cast<size_t>(j)];
      // Stops at the first candidate with no row or with a row outside the table; only the slots
      // before it are kept.
      if (cand.row == kNoCandidateRow || table == nullptr || cand.row >= rows) break;
      u.codes[n] = table[cand.row].jis;
      u.distances[n] = cand.distance;
      ++n;
    }
    if (n > 0) u.code = u.codes[0], u.distance = u.distances[0];
    u.gap_distance = n >= 2 ? u.distances[1] - u.distances[0] : kNoGap;
    const float d1 = u.distances[0], d2 = u.distances[1];
    // Needs at least three candidates. d1 = 100 and d2 = 300 give 100 * 100 / 400 = 25.
    u.confidence = n >= 3 && d1 + d2 > 0 ? d1 * d1 / (d1 + d2) : 0.0f;
  }
  // Re-estimates the line's character width as the rounded mean width of the units read well,
  // those with a distance up to reestimate_ratio times the mean. Widths 30 and 34 give (64 + 1) /
  // 2 = 32.
  if (w.param->reestimate != 0 && c.unit_count > 0) {
    double mean = 0;
    for (int i = 0; i < c.unit_count; ++i) mean += c.units[i].distance;
    mean /= c.unit_count;
    long sum = 0, count = 0;
    for (int i = 0; i < c.unit_count; ++i)
      if (c.units[i].distance <= w.param->reestimate_ratio * mean) sum += c.units[i].width, ++count;
    if (count > 0) c.width = static_cast<int32_t>((sum + count / 2) / count);
  }
  return 0;
}

}  // namespace

extern "C" {

int Seg_recog_char(SEG_LINECTX* context, SEG_WORK* work) {
  SEG_LINECTX& c = *context;
  // Kind 5 or recognition turned off: no classifier calls, every unit is left unread.
  if (work->segparam->kind == 5 || work->param->recognise == 0) {
    for (int i = 0; i < c.unit_count; ++i) clear_reading(c.units[i]);
    return 0;
  }
  return recognise(c, *work);
}

// Builds the candidate table: merges small units into neighbours, caps the primitive count, lists
// every acceptable run of primitives, links successors, reads them all and penalises overlapping
// duplicates. Seg_select_segment relies on the order built here.
int Seg_make_cand(SEG_LINECTX* context, int* limited, SEG_WORK* work) {
  SEG_LINECTX& c = *context;
  const SEG_PARAM& p = *work->param;
  const int kind = work->segparam->kind;
  *limited = 0;
  for (int i = 0; i < c.unit_count; ++i) {
    c.units[i].start = static_cast<uint16_t>(i);
    c.units[i].end = static_cast<uint16_t>(i + 1);
  }
  if (p.small_merge != 0) {
    const int wl = static_cast<int>(c.width * p.small_merge_width);
    const int hl = static_cast<int>(c.height * p.small_merge_height);
    // Walks right to left, so removing unit i leaves the still unvisited units i - 1 .. 0 where
    // they are.
    for (int i = c.unit_count - 1; i >= 0; --i) {
      if (i >= c.unit_count) continue;
      const SEG_UNIT& u = c.units[i];
      if (!(u.width <= wl && u.height <= hl) || c.unit_count == 1) continue;
      int into;
      // End units join their only neighbour; inner units join the nearer one by gap, the right one
      // on a tie.
      if (i == 0) into = 1;
      else if (i == c.unit_count - 1) into = i - 1;
      else into = u.x0 - c.units[i - 1].x1 < c.units[i + 1].x0 - u.x1 ? i - 1 : i + 1;
      join(c.units[into], u);
      remove_unit(c, i);
    }
  }
  // Primitives past the limit are dropped from the right end, and the caller is told through
  // *limited.
  const int limit = kind == 5 ? 25 : 20;
  if (c.unit_count > limit) {
    c.unit_count = limit;
    *limited = 1;
  }
  c.primitives = c.unit_count;
  c.piece_total = 0;
  for (int i = 0; i < c.unit_count; ++i) {
    SEG_UNIT& u = c.units[i];
    c.piece_total += u.piece_count;
    u.start = static_cast<uint16_t>(i);
    u.end = static_cast<uint16_t>(i + 1);
  }
  // Every primitive followed by its combinations in increasing length.
  const int n = c.primitives;
  // Start i allows at most n - i lengths, so n(n + 1)/2 in all: 20 primitives give 210.
  const int most = n * (n + 1) / 2;
  Buffer<SEG_UNIT> cands;
  if (!cands.get(static_cast<size_t>(std::max(most, 1)))) return kSegMemory;
  int m = 0;
  const int max_w = static_cast<int>(c.height * p.cand_max_width);
  for (int i = 0; i < n; ++i) {
    SEG_UNIT u = c.units[i];
    u.gap = 0;
    cands[static_cast<size_t>(m++)] = u;
    for (int j = i + 1; j < n; ++j) {
      join(u, c.units[j]);
      // Extending from a start stops at the first run that is too wide for the line height or too
      // flat; longer runs from the same start are never listed.
      if (u.width > max_w || ratio(u.width, u.height) > p.cand_max_ratio) break;
      cands[static_cast<size_t>(m++)] = u;
    }
  }
  if (m > kSegMaxTable) return kSegTable;
  if (m > c.unit_capacity && !grow_units(c, m)) return kSegMemory;
  std::memcpy(c.units, cands.data(), static_cast<size_t>(m) * sizeof(SEG_UNIT));
  c.unit_count = m;
  for (int i = 0; i < m; ++i) c.units[i].number = static_cast<uint16_t>(i + 1);
  // Successors: the candidates starting at a candidate's end column.
  c.first_count = 0;
  // Candidates are grouped by start column in increasing order, so those starting at primitive 0
  // come first and are counted here.
  for (int i = 0; i < m && c.units[i].start == 0; ++i) ++c.first_count;
  for (int i = 0; i < m; ++i) {
    SEG_UNIT& u = c.units[i];
    u.next = nullptr;
    u.next_count = 0;
    // Candidates with the same start are contiguous, so next points at the first one and
    // next_count counts the block. The scan ends after the block.
    for (int j = i + 1; j < m; ++j)
      if (c.units[j].start == u.end) {
        if (u.next == nullptr) u.next = &c.units[j];
        ++u.next_count;
      } else if (u.next != nullptr) {
        break;
      }
  }
  if (int r = Seg_recog_char(&c, work); r != 0) return r;
  for (int i = 0; i < m; ++i) c.units[i].adjust = 0;
  // For each confident reading that is the best among the overlapping candidates with the same
  // code (ties go to the lower index), every other overlapping candidate with that code gets the
  // duplicate penalty in adjust, which single_cost weights.
  if (p.recognise != 0 && p.duplicate != 0 && kind != 5) {
    for (int i = 0; i < m; ++i) {
      const SEG_UNIT& u = c.units[i];
      if (u.code == 0 || u.distance > p.duplicate_distance || u.gap_distance < p.duplicate_gap) continue;
      const auto same = [&](const SEG_UNIT& v) { return v.code == u.code && v.start < u.end && u.start < v.end; };
      bool least = true;
      for (int j = 0; j < m && least; ++j)
        if (j != i && same(c.units[j]) && (c.units[j].distance < u.distance || (c.units[j].distance == u.distance && j < i)))
          least = false;
      if (!least) continue;
      for (int j = 0; j < m; ++j)
        if (j != i && same(c.units[j])) c.units[j].adjust += p.duplicate_penalty;
    }
  }
  return 0;
}

// Depth-first search over successor chains from each candidate at column 0. It sums single, pair
// and triple costs along the path and keeps the `best` lowest scores, then copies them into lists
// of piece numbers.
int Seg_select_segment(SEG_LINECTX* context, SEG_WORK* work) {
  SEG_LINECTX& c = *context;
  const SEG_PARAM& p = *work->param;
  const int best = std::max<int>(work->segparam->best, 1);
  const int n = c.primitives;
  for (int i = 0; i < c.unit_count; ++i) c.units[i].size = static_cast<uint16_t>(unit_size(c.units[i]));
  struct Entry {
    const SEG_UNIT* unit;
    int next;  // index of the successor to try next
    float c1, c2, c3;
  };
  Buffer<Entry> stack;
  // Row k holds the units of the k-th best path, up to n of them.
  Buffer<const SEG_UNIT*> paths;  // best × n
  Buffer<float> scores;
  Buffer<int> lengths;
  if (!stack.get(static_cast<size_t>(std::max(n, 1))) || !paths.get(static_cast<size_t>(best) * std::max(n, 1)) ||
      !scores.get(static_cast<size_t>(best)) || !lengths.get(static_cast<size_t>(best)))
    return kSegMemory;
  int kept = 0;
  // Inserts into the score-ascending list. When the list is full, a score no lower than the worst
  // is dropped. An equal score goes after those already kept, and the worst entry falls off when
  // full.
  const auto offer = [&](int depth, float score) {
    if (kept == best && !(score < scores[static_cast<size_t>(kept - 1)])) return;
    int at = kept;
    while (at > 0 && scores[static_cast<size_t>(at - 1)] > score) --at;
    const int last = std::min(kept, best - 1);
    for (int k = last; k > at; --k) {
      scores[static_cast<size_t>(k)] = scores[static_cast<size_t>(k - 1)];
      lengths[static_cast<size_t>(k)] = lengths[static_cast<size_t>(k - 1)];
      std::memcpy(&paths[static_cast<size_t>(k) * n], &paths[static_cast<size_t>(k - 1) * n],
                  static_cast<size_t>(n) * sizeof(const SEG_UNIT*));
    }
    scores[static_cast<size_t>(at)] = score;
    lengths[static_cast<size_t>(at)] = depth;
    for (int k = 0; k < depth; ++k) paths[static_cast<size_t>(at) * n + k] = stack[static_cast<size_t>(k)].unit;
    kept = std::min(kept + 1, best);
  };
  for (int s = 0; s < c.first_count; ++s) {
    const SEG_UNIT* u = &c.units[s];
    stack[0] = Entry{u, 0, single_cost(*u, c, p), 0, 0};
    int depth = 1;
    while (depth > 0) {
      Entry& top = stack[static_cast<size_t>(depth - 1)];
      // Every primitive is itself a candidate, so a candidate has no successor exactly when it
      // ends at the last primitive: the path is complete.
      if (top.unit->next_count == 0) {
        const int k = depth;
        float score;
        // Each sum is averaged over its own count of terms. For k = 4 this is c1/4 + c2/3 + c3/2.
        // Short paths take bonuses in place of the missing terms.
        if (k == 1) score = top.c1 + p.bonus_one + p.bonus_two;
        else if (k == 2) score = top.c1 / 2 + top.c2 + p.bonus_two;
        else score = top.c1 / k + top.c2 / (k - 1) + top.c3 / (k - 2);
        offer(k, score);
        --depth;
        continue;
      }
      // A path holds at most n characters, the size of the stack.
      if (top.next >= top.unit->next_count || depth >= n) {
        --depth;
        continue;
      }
      const SEG_UNIT* v = top.unit->next + top.next++;
      Entry e{v, 0, top.c1 + single_cost(*v, c, p), top.c2 + pair_cost(*top.unit, *v, c, p), top.c3};
      // The triple cost starts with the third character, once a character two back exists.
      if (depth >= 2) e.c3 += triple_cost(*stack[static_cast<size_t>(depth - 2)].unit, *top.unit, *v, c, p);
      stack[static_cast<size_t>(depth++)] = e;
    }
  }
  number_pieces(c);
  // One list record more than the paths kept.
  const size_t records = static_cast<size_t>(kept + 1) * sizeof(SEG_NBEST);
  auto* list = static_cast<SEG_NBEST*>(freeknj_malloc(records));
  if (list == nullptr) return kSegMemory;
  c.best = list;
  // With no path found, only the list is allocated.
  if (kept == 0) return 0;
  // Each path takes up to n character pointers plus a null end; each character takes its piece
  // numbers plus a 0 end, at most n + piece_total per path.
  auto** pointers = static_cast<int16_t**>(freeknj_malloc(static_cast<size_t>(kept) * (n + 1) * sizeof(int16_t*)));
  if (pointers == nullptr) return kSegMemory;
  c.pointers = pointers;
  auto* numbers =
      static_cast<int16_t*>(freeknj_malloc(static_cast<size_t>(kept) * (n + c.piece_total) * sizeof(int16_t)));
  if (numbers == nullptr) return kSegMemory;
  c.numbers = numbers;
  for (int k = 0; k < kept; ++k) {
    const SEG_UNIT* const* path = &paths[static_cast<size_t>(k) * n];
    const int len = lengths[static_cast<size_t>(k)];
    list[k].characters = pointers;
    list[k].score = scores[static_cast<size_t>(k)];
    list[k].split = path_split(path, len);
    for (int j = 0; j < len; ++j) {
      *pointers++ = numbers;
      for (int q = 0; q < path[j]->piece_count; ++q)
        *numbers++ = static_cast<int16_t>(c.pieces[path[j]->first_piece + q].number);
      *numbers++ = 0;
    }
    *pointers++ = nullptr;
  }
  return 0;
}

// Records every candidate as a lattice entry with its 0-terminated piece numbers. Columns are
// shifted by work->columns, the primitives of earlier lines, and that count is advanced
// afterwards, so successive lines share one column scale.
int Seg_make_lattice(SEG_LINECTX* context, SEG_WORK* work) {
  SEG_LINECTX& c = *context;
  number_pieces(c);
  auto* list = static_cast<SEG_LATTICE*>(freeknj_malloc(static_cast<size_t>(c.unit_count + 1) * sizeof(SEG_LATTICE)));
  if (list == nullptr) return kSegMemory;
  c.lattice = list;
  if (c.unit_count > 0) {
    long total = c.unit_count;
    for (int i = 0; i < c.unit_count; ++i) total += c.units[i].piece_count;
    auto* numbers = static_cast<int16_t*>(freeknj_malloc(static_cast<size_t>(total) * sizeof(int16_t)));
    if (numbers == nullptr) return kSegMemory;
    c.numbers = numbers;
    for (int i = 0; i < c.unit_count; ++i) {
      const SEG_UNIT& u = c.units[i];
      list[i].start = static_cast<uint16_t>(u.start + work->columns);
      list[i].end = static_cast<uint16_t>(u.end + work->columns);
      list[i].pieces = numbers;
      for (int q = 0; q < u.piece_count; ++q) *numbers++ = static_cast<int16_t>(c.pieces[u.first_piece + q].number);
      *numbers++ = 0;
    }
  }
  work->columns += c.primitives;
  return 0;
}

}  // extern "C"
