// exs_extstr: the labels of a field become its ordered line set.
//
// Steps (one method each, run in this order by `run`)
//    1 drop_noise           labels at or under the noise size
//    2 drop_outside         labels in no writing area
//    3 drop_excluded        labels centred in an excluded or mark area
//    4 choose_mode          normal or dense
//    5 link_labels          labels linked into lines (union-find over the link test)
//    6 line_boxes
//    7 merge_bands          lines of one band
//    8 estimate_height      the character height H
//    9 merge_near           near lines of character height
//   10 drop_thin            lines too low or too narrow
//   11 order_rows           lines of one row left to right
//   12 place_groups         mark groups: rows, reading order, tied lines, positions
//   13 prefecture_first     a line before 都道府県 goes first
//   14 assign_regions       each line's writing region
//   15 build_set            the line set
//
// A byte map gives every label its line number (0 none). Lines are numbered
// from 1 and at most 255 exist; merges and removals renumber the map.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "Moji_Recog/src/dicfile.h"
#include "recog/KanjiFP/exs/exs.h"
#include "recog/KanjiFP/exs/geom.h"

namespace loosehand {
namespace {

// Line numbers live in a byte map with 0 meaning no line, so 255 lines is the most it can name.
constexpr int kMaxLines = 255;
// prefecture_first searches the first four codes of the field's first mark group for this value.
constexpr uint16_t kPrefectureTo = 0xC5D4;  // 都

Box box_of(const HKANJI_LABEL& l) { return Box{l.x0, l.y0, l.x1, l.y1}; }

// The edges of a region at x: truncating integer division, as stored
// corners give it.
int64_t edge_at(int64_t x, int64_t ax, int64_t ay, int64_t bx, int64_t by) {
  // This interpolates straight between two corners. For example, corners (0, 10) and (100, 20)
  // give at x = 55: 10 + 55 × 10 / 100 = 15. Callers skip degenerate regions first, so bx − ax is
  // never 0 here.
  return ay + (x - ax) * (by - ay) / (bx - ax);
}
int64_t top_at(const HKANJI_REGION& r, int64_t x) { return edge_at(x, r.tl_x, r.tl_y, r.tr_x, r.tr_y); }
int64_t bottom_at(const HKANJI_REGION& r, int64_t x) { return edge_at(x, r.bl_x, r.bl_y, r.br_x, r.br_y); }
// A region whose left and right x meet has no edges to follow: passed over.
bool degenerate(const HKANJI_REGION& r) { return r.tr_x == r.tl_x || r.br_x == r.bl_x; }

struct Pair {
  uint16_t a, b;  // line numbers, a < b
  int64_t key;
  uint32_t seq;   // collection order, for a stable sort
  bool used;
};

// Holds one request's working state. `run` calls the steps in order; each step reads and rewrites
// the label-to-line byte map and the 1-based arrays of line boxes and regions.
class Extractor {
 public:
  // The field and the parameters are bound by reference; exs_extstr has already checked both for
  // null.
  explicit Extractor(EXS_REQUEST& r)
      : req_(r), f_(*r.field), p_(*r.param), n_(r.field->label_count), labels_(r.field->labels) {}
  int run();

 private:
  // Steps.
  void drop_noise();
  void drop_outside();
  void drop_excluded();
  void choose_mode();
  int link_labels();
  void line_boxes();
  int merge_bands();
  void estimate_height();
  int merge_near();
  void drop_thin();
  void order_rows();
  int place_groups();
  void prefecture_first();
  void assign_regions();
  int build_set();

  // Bookkeeping of the line numbers.
  void merge_lines(int j, int k);
  void remove_line(int k);
  void move_line(int p, int q);
  template <class E, class K, class T>
  int pair_passes(E e_of, K key_of, T merges, uint32_t code);
  // Line boxes are relative to the field origin; adding the origin lets them be compared with
  // regions and mark groups, which are in page coordinates.
  Box page_box(int k) const {
    const Box& b = lines_[k];
    return Box{b.x0 + f_.origin_x, b.y0 + f_.origin_y, b.x1 + f_.origin_x, b.y1 + f_.origin_y};
  }
  // Records a shortage of memory: the step's result -1.
  int fail(uint32_t code) {
    freeknj_log(req_.ring, code);
    return -1;
  }

  EXS_REQUEST& req_;
  EXS_FIELD& f_;
  const EXS_PARAM& p_;
  size_t n_;
  HKANJI_LABEL* labels_;
  Buffer<uint8_t> line_of_;
  int lines_count_ = 0;
  // Index 0 is unused. The spare slot at the end matches the `tie` array in place_groups, whose
  // shift reads one past the last line.
  Box lines_[kMaxLines + 2]{};  // 1-based
  int region_of_[kMaxLines + 2]{};
  bool dense_ = false;
  // This stays 0 when no height could be sampled. The steps that scale by it then get limits of 0.
  int height_ = 0;  // H
  int32_t groups_ = 0;
  // Indexed by the group's place in the field's own array, not by reading order.
  Buffer<uint16_t> positions_;
};

// ---------------------------------------------------------------------------
// Line-number bookkeeping
// ---------------------------------------------------------------------------

// Line k goes into line j (j < k).
void Extractor::merge_lines(int j, int k) {
  for (size_t i = 0; i < n_; ++i) {
    uint8_t& l = line_of_[i];
    if (l == k) l = static_cast<uint8_t>(j);
    else if (l > k) --l;
  }
  lines_[j].unite(lines_[k]);
  for (int i = k; i < lines_count_; ++i) {
    lines_[i] = lines_[i + 1];
    region_of_[i] = region_of_[i + 1];
  }
  --lines_count_;
}

// The labels of line k lose their line (map value 0), but their label numbers are left alone.
void Extractor::remove_line(int k) {
  for (size_t i = 0; i < n_; ++i) {
    uint8_t& l = line_of_[i];
    if (l == k) l = 0;
    else if (l > k) --l;
  }
  for (int i = k; i < lines_count_; ++i) {
    lines_[i] = lines_[i + 1];
    region_of_[i] = region_of_[i + 1];
  }
  --lines_count_;
}

// Line p moves to position q (q < p); lines q .. p - 1 move down by one.
void Extractor::move_line(int p, int q) {
  for (size_t i = 0; i < n_; ++i) {
    uint8_t& l = line_of_[i];
    if (l == p) l = static_cast<uint8_t>(q);
    else if (l >= q && l < p) ++l;
  }
  const Box moved = lines_[p];
  const int moved_region = region_of_[p];
  for (int i = p; i > q; --i) {
    lines_[i] = lines_[i - 1];
    region_of_[i] = region_of_[i - 1];
  }
  lines_[q] = moved;
  region_of_[q] = moved_region;
}

// ---------------------------------------------------------------------------
// Steps 1 - 4: cleaning and mode
// ---------------------------------------------------------------------------

void Extractor::drop_noise() {
  const EXS_IMAGE* im = f_.image;
  const int xr = im != nullptr ? im->x_resolution : 0;
  const int yr = im != nullptr ? im->y_resolution : 0;
  // The noise sizes are given at 240 dpi and scaled to the image. For example, 3 at 400 dpi
  // becomes 3 × 400 / 240 = 5. Without an image or a resolution the stored value is used as it
  // stands.
  const int tw = xr != 0 ? p_.noise_width * xr / 240 : p_.noise_width;
  const int th = yr != 0 ? p_.noise_height * yr / 240 : p_.noise_height;
  for (size_t i = 0; i < n_; ++i) {
    HKANJI_LABEL& l = labels_[i];
    // A label is dropped only when both its width span and its height span are at or under the
    // limits.
    if (l.number != 0 && l.x1 - l.x0 <= tw && l.y1 - l.y0 <= th) l.number = 0;
  }
}

// Only writing areas (kinds 0 .. 3) are tested. A label survives when its page box reaches into
// any one of them.
void Extractor::drop_outside() {
  for (size_t i = 0; i < n_; ++i) {
    HKANJI_LABEL& l = labels_[i];
    if (l.number == 0) continue;
    const int64_t L = l.x0 + f_.origin_x, R = l.x1 + f_.origin_x;
    const int64_t T = l.y0 + f_.origin_y, B = l.y1 + f_.origin_y;
    bool inside = false;
    for (uint32_t k = 0; k < f_.region_count && !inside; ++k) {
      const HKANJI_REGION& r = f_.regions[k];
      if (r.kind > 3 || degenerate(r)) continue;
      // The label lies wholly left of both left corners, or wholly right of both right corners.
      if (R < r.tl_x && R < r.bl_x) continue;
      if (L > r.tr_x && L > r.br_x) continue;
      // The label's bottom is above the region's top edge at both of its ends.
      if (B < top_at(r, L) && B < top_at(r, R)) continue;
      // The label stays when the bottom edge at either end is at or below its top.
      inside = bottom_at(r, L) >= T || bottom_at(r, R) >= T;
    }
    if (!inside) l.number = 0;
  }
}

void Extractor::drop_excluded() {
  for (uint32_t k = 0; k < f_.region_count; ++k) {
    const HKANJI_REGION& r = f_.regions[k];
    // Every kind above 3 counts here, including mark areas and excluded rectangles. The label's
    // centre must lie inside the narrower of the region's horizontal spans and between its edges
    // at that x.
    if (r.kind <= 3 || degenerate(r)) continue;
    for (size_t i = 0; i < n_; ++i) {
      HKANJI_LABEL& l = labels_[i];
      if (l.number == 0) continue;
      const int64_t cx = f_.origin_x + (l.x0 + l.x1) / 2;
      const int64_t cy = f_.origin_y + (l.y0 + l.y1) / 2;
      if (cx < r.tl_x || cx < r.bl_x || cx > r.tr_x || cx > r.br_x) continue;
      if (cy >= top_at(r, cx) && cy <= bottom_at(r, cx)) l.number = 0;
    }
  }
}

// Dense mode is chosen by any name area, more than two address areas, or more than two mark
// groups; run has already set groups_.
void Extractor::choose_mode() {
  int address = 0;
  bool name = false;
  for (uint32_t k = 0; k < f_.region_count; ++k) {
    name = name || f_.regions[k].kind == 3;
    address += f_.regions[k].kind == 2;
  }
  dense_ = name || address > 2 || groups_ > 2;
}

// ---------------------------------------------------------------------------
// Step 5: linking. A union-find over the link test gives the same lines as
// a link matrix would, without its n × n bytes.
// ---------------------------------------------------------------------------

int Extractor::link_labels() {
  Buffer<uint32_t> order, parent;
  Buffer<int32_t> number;
  if (!order.get(n_) || !parent.get(n_) || !number.get(n_)) return fail(kExsNoMemoryLink);
  size_t count = 0;
  uint64_t size_sum = 0;
  for (size_t i = 0; i < n_; ++i) {
    parent[i] = static_cast<uint32_t>(i);
    number[i] = -1;
    const HKANJI_LABEL& l = labels_[i];
    if (l.number == 0) continue;
    // Live labels are sorted by left edge, ties by index. This lets the inner loop stop at the
    // first label starting more than `gap` past A's right end, since every later one starts at
    // least as far right.
    order[count++] = static_cast<uint32_t>(i);
    size_sum += static_cast<uint64_t>(std::max(l.x1 - l.x0, l.y1 - l.y0));
  }
  if (count == 0) return 0;
  std::sort(order.data(), order.data() + count, [&](uint32_t a, uint32_t b) {
    return labels_[a].x0 != labels_[b].x0 ? labels_[a].x0 < labels_[b].x0 : a < b;
  });
  // The mean is taken over each live label's larger side.
  const int mean = static_cast<int>(size_sum / count);
  int gap = static_cast<int>(static_cast<float>(mean) * (dense_ ? p_.gap_dense : p_.gap_normal));
  // A gap under 40 is replaced by 60. For example, mean 30 × 1.2 = 36 becomes 60.
  if (gap < 40) gap = 60;

  // This uses path halving; roots below keep the lower index, so the result does not depend on
  // visiting order.
  auto find = [&](uint32_t x) {
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  };
  for (size_t ia = 0; ia < count; ++ia) {
    const HKANJI_LABEL& A = labels_[order[ia]];
    for (size_t ib = ia + 1; ib < count; ++ib) {
      const HKANJI_LABEL& B = labels_[order[ib]];
      if (B.x0 - A.x1 > gap) break;
      if (A.y0 > B.y1 || B.y0 > A.y1) continue;
      // The vertical overlap must reach the given share of the lower label's height. For example,
      // spans 10..40 and 20..60 overlap by 20, the lower height is 30, and a share of 0.5 needs
      // 15, so the two link.
      const int overlap = std::min(A.y1, B.y1) - std::max(A.y0, B.y0);
      const int lower = std::min(A.y1 - A.y0, B.y1 - B.y0);
      if (static_cast<float>(overlap) < p_.link_overlap * static_cast<float>(lower)) continue;
      const uint32_t ra = find(order[ia]), rb = find(order[ib]);
      if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
    }
  }
  // Lines in the order of their lowest-indexed label; a 256th line and those
  // after it hold no labels.
  int lines = 0;
  // Every map entry is reset, so dropped labels end with no line.
  for (size_t i = 0; i < n_; ++i) {
    line_of_[i] = 0;
    if (labels_[i].number == 0) continue;
    const uint32_t r = find(static_cast<uint32_t>(i));
    if (number[r] < 0) number[r] = ++lines;
    if (number[r] <= kMaxLines) line_of_[i] = static_cast<uint8_t>(number[r]);
  }
  lines_count_ = std::min(lines, kMaxLines);
  return 1;
}

void Extractor::line_boxes() {
  bool seen[kMaxLines + 2] = {};
  for (size_t i = 0; i < n_; ++i) {
    const int k = line_of_[i];
    if (k == 0) continue;
    // A line's box is the union of its labels' boxes; the first label seen starts it.
    if (!seen[k]) lines_[k] = box_of(labels_[i]);
    else lines_[k].unite(box_of(labels_[i]));
    seen[k] = true;
  }
}

// ---------------------------------------------------------------------------
// Steps 7 and 9: candidate pairs, sorted, tried in passes
// ---------------------------------------------------------------------------

template <class E, class K, class T>
int Extractor::pair_passes(E e_of, K key_of, T merges, uint32_t code) {
  // At most three pairs per label are collected, and never more than 255 × 254 / 2 = 32385. Pairs
  // past the cap are never tried.
  const uint64_t cap = std::min<uint64_t>(3 * static_cast<uint64_t>(f_.label_count),
                                          static_cast<uint64_t>(kMaxLines) * (kMaxLines - 1) / 2);
  Buffer<Pair> pairs;
  if (cap != 0 && !pairs.get(cap)) return fail(code);
  // P's two x ends must lie within Q's x span widened by e, and either of its y ends within Q's y
  // span widened by e. The test runs both ways round.
  auto near = [](const Box& P, const Box& Q, int e) {
    return within(P.x0, Q.x0 - e, Q.x1 + e) && within(P.x1, Q.x0 - e, Q.x1 + e) &&
           (within(P.y0, Q.y0 - e, Q.y1 + e) || within(P.y1, Q.y0 - e, Q.y1 + e));
  };
  uint64_t count = 0;
  for (int j = 1; j <= lines_count_ && count < cap; ++j)
    for (int k = j + 1; k <= lines_count_ && count < cap; ++k) {
      const int e = e_of(lines_[j], lines_[k]);
      if (!near(lines_[j], lines_[k], e) && !near(lines_[k], lines_[j], e)) continue;
      pairs[count] = Pair{static_cast<uint16_t>(j), static_cast<uint16_t>(k), key_of(lines_[j], lines_[k]),
                          static_cast<uint32_t>(count), false};
      ++count;
    }
  // Pairs are tried in ascending key; equal keys keep the order they were collected in.
  std::sort(pairs.data(), pairs.data() + count,
            [](const Pair& a, const Pair& b) { return a.key != b.key ? a.key < b.key : a.seq < b.seq; });
  bool again = count != 0;
  while (again) {
    bool last_merged = false;
    for (uint64_t i = 0; i < count; ++i) {
      // A pair whose lines already merged is skipped, whether it was used or it collapsed onto one
      // line.
      Pair& pr = pairs[i];
      if (pr.used || pr.a == pr.b) continue;
      last_merged = merges(lines_[pr.a], lines_[pr.b]);
      if (!last_merged) continue;
      const uint16_t j = pr.a, k = pr.b;
      merge_lines(j, k);
      pr.used = true;
      for (uint64_t o = 0; o < count; ++o) {
        Pair& q = pairs[o];
        if (o == i) continue;
        // After merging k into j, the other pairs follow the renumbering. For example, with j = 2
        // and k = 5, pair (5, 7) becomes (2, 6) and pair (3, 5) becomes (2, 3).
        auto renumber = [&](uint16_t v) { return v == k ? j : v > k ? static_cast<uint16_t>(v - 1) : v; };
        const uint16_t a = renumber(q.a), b = renumber(q.b);
        q.a = std::min(a, b);
        q.b = std::max(a, b);
      }
    }
    // Another pass only when the last test of this one merged.
    again = last_merged;
  }
  return 1;
}

int Extractor::merge_bands() {
  const float s = dense_ ? p_.band_dense : p_.band_normal;
  // The widening is each line's height × (s − 1), and the larger one is used. For example, heights
  // 40 and 50 with s = 1.2 give 8 and 10, so 10.
  auto e_of = [&](const Box& a, const Box& b) {
    return std::max(static_cast<int>(static_cast<float>(a.h()) * (s - 1.0f)),
                    static_cast<int>(static_cast<float>(b.h()) * (s - 1.0f)));
  };
  // Lines whose tops or bottoms are closest in y are tried first.
  auto key_of = [](const Box& a, const Box& b) {
    return static_cast<int64_t>(std::min(std::abs(a.y1 - b.y1), std::abs(a.y0 - b.y0)));
  };
  // The union height must fall under the band_normal ratio of either line (this ratio is used in
  // both modes). In dense mode, a union lower than dense_union_height is also enough.
  auto merges = [&](const Box& a, const Box& b) {
    const int u = std::max(a.y1, b.y1) - std::min(a.y0, b.y0) + 1;
    const float fu = static_cast<float>(u);
    return fu < p_.band_normal * static_cast<float>(a.hi()) || fu < p_.band_normal * static_cast<float>(b.hi()) ||
           (dense_ && u < p_.dense_union_height);
  };
  return pair_passes(e_of, key_of, merges, kExsNoMemoryBand);
}

// ---------------------------------------------------------------------------
// Step 8: character height
// ---------------------------------------------------------------------------

void Extractor::estimate_height() {
  int64_t area = 0, width = 0;
  for (int k = 1; k <= lines_count_; ++k) {
    area += int64_t{lines_[k].h()} * lines_[k].w();
    width += lines_[k].w();
  }
  // This is a mean height weighted by width. For example, lines of 100 × 20 and 300 × 40 give
  // 14000 / 400 = 35.
  const int64_t mean_h = width > 0 ? area / width : 0;
  const int cell = static_cast<int>(static_cast<float>(mean_h) * p_.cell_ratio);
  // With hi = 0 every sample counts; otherwise only samples between lo and hi count.
  auto pass = [&](int hi, int lo) {
    int64_t sum = 0, samples = 0;
    auto take = [&](int s) {
      if (hi == 0 || (s <= hi && s >= lo)) {
        sum += s;
        ++samples;
      }
    };
    for (int k = 1; k <= lines_count_; ++k) {
      const Box& b = lines_[k];
      const int w = b.w();
      // A cell width of 0 would divide by zero: every line counts as short.
      if (cell <= 0 || w < 2 * cell) {
        take(b.h());
        continue;
      }
      // Wide lines are sampled in equal columns. For example, w = 250 with a cell of 60 gives 4
      // columns of 62. Each column samples the vertical extent of its line's labels that overlap
      // it.
      const int columns = w / cell;
      const int cw = w / columns;
      for (int c = 0; c < columns; ++c) {
        const int start = b.x0 + c * cw, end = start + cw;
        int top = b.y1, bottom = b.y0;
        for (size_t i = 0; i < n_; ++i) {
          if (line_of_[i] != k) continue;
          const HKANJI_LABEL& l = labels_[i];
          if (l.x0 < end && start < l.x1) {
            top = std::min<int>(top, l.y0);
            bottom = std::max<int>(bottom, l.y1);
          }
        }
        // A column with no overlapping label keeps top = y1 and bottom = y0, and is not sampled.
        if (top < bottom) take(bottom - top + 1);
      }
    }
    return samples != 0 ? static_cast<int>(sum / samples) : 0;
  };
  const int first = pass(0, 0);
  if (first == 0) {
    height_ = 0;
    return;
  }
  // The second pass keeps only samples within the ratio limits around the first estimate; if
  // nothing falls inside, the first estimate stands.
  const int second = pass(static_cast<int>(static_cast<float>(first) * p_.upper_sample),
                          static_cast<int>(static_cast<float>(first) * p_.lower_sample));
  height_ = second != 0 ? second : first;
}

int Extractor::merge_near() {
  const float H = static_cast<float>(height_);
  // The reach is fixed at H × near_factor. The sum of heights as key tries the lowest pairs first.
  const int e = static_cast<int>(H * p_.near_factor);
  auto e_of = [&](const Box&, const Box&) { return e; };
  auto key_of = [](const Box& a, const Box& b) { return static_cast<int64_t>(a.h()) + b.h(); };
  // A merge needs both lines within the line-height limit and their union within the union limit,
  // both scaled by H.
  auto merges = [&](const Box& a, const Box& b) {
    const int u = std::max(a.y1, b.y1) - std::min(a.y0, b.y0) + 1;
    const float line_limit = H * p_.max_line_height;
    return line_limit >= static_cast<float>(a.hi()) && line_limit >= static_cast<float>(b.hi()) &&
           H * p_.max_union_height >= static_cast<float>(u);
  };
  return pair_passes(e_of, key_of, merges, kExsNoMemoryNear);
}

// ---------------------------------------------------------------------------
// Steps 10 and 11
// ---------------------------------------------------------------------------

void Extractor::drop_thin() {
  const int yr = f_.image != nullptr ? f_.image->y_resolution : 0;
  const int by_ratio = static_cast<int>(static_cast<float>(height_) * p_.min_line_height_ratio);
  // The fixed minimum is given at 200 dpi. For example, 10 at 400 dpi becomes 20. The larger of
  // the two minimums applies.
  const int by_size = yr != 0 ? p_.min_line_height * yr / 200 : p_.min_line_height;
  const int minimum = std::max(by_ratio, by_size);
  // The walk goes from the last line down, so removals only renumber lines already visited.
  for (int k = lines_count_; k >= 1; --k)
    if (lines_[k].w() < 1 || lines_[k].h() < minimum) remove_line(k);
}

void Extractor::order_rows() {
  const float tolerance = static_cast<float>(height_) * p_.row_tolerance;
  // Each move puts a line before one it lies wholly left of; the bound only
  // guards against a cycle of such moves between rows.
  for (int moves = 0; moves < lines_count_ * lines_count_ + 1; ++moves) {
    bool moved = false;
    for (int q = 1; q <= lines_count_ && !moved; ++q)
      for (int p = q + 1; p <= lines_count_ && !moved; ++p) {
        const Box& Q = lines_[q];
        const Box& P = lines_[p];
        // This is the distance between the two centres. For example, spans 100..140 and 104..150
        // give |240 − 254| / 2 = 7.
        const int dy = std::abs((Q.y0 + Q.y1) - (P.y0 + P.y1)) / 2;
        // The first pair found whose centres lie within the tolerance and whose later line ends
        // left of the earlier one's start is swapped into place; then the scan restarts.
        if (static_cast<float>(dy) < tolerance && P.x1 < Q.x0) {
          move_line(p, q);
          moved = true;
        }
      }
    if (!moved) break;
  }
}

// ---------------------------------------------------------------------------
// Steps 12 and 13: mark groups
// ---------------------------------------------------------------------------

int Extractor::place_groups() {
  const size_t G = static_cast<size_t>(groups_);
  const HKANJI_MARKGROUP* g = f_.groups;
  Buffer<int32_t> row, reading;
  Buffer<int32_t> prev_right;
  Buffer<uint8_t> done;
  if (!row.get(G) || !reading.get(G) || !prev_right.get(G) || !done.get(G)) return fail(kExsNoMemoryGroups);

  // Rows of groups.
  for (size_t i = 0; i < G; ++i) row[i] = -1;
  // Each group not yet placed starts a row. Later groups join it when their vertical overlap with
  // the starter reaches 45% of its height. For example, a starter 40 high needs an overlap of 18.
  for (size_t i = 0; i < G; ++i) {
    if (row[i] >= 0) continue;
    row[i] = static_cast<int32_t>(i);
    const int starter = g[i].bottom - g[i].top;
    for (size_t j = i + 1; j < G; ++j) {
      if (row[j] >= 0) continue;
      const int common = std::min(g[i].bottom, g[j].bottom) - std::max(g[i].top, g[j].top);
      if (common >= 0 && common >= static_cast<int>(starter * 0.45)) row[j] = static_cast<int32_t>(i);
    }
  }
  // Reading order: the row of the highest remaining group, left to right;
  // ties go to the later group.
  size_t emitted = 0;
  while (emitted < G) {
    size_t top = G;
    for (size_t i = 0; i < G; ++i) {
      if (done[i]) continue;
      if (top == G || (g[i].top + g[i].bottom) / 2 <= (g[top].top + g[top].bottom) / 2) top = i;
    }
    // `prev_right` holds the right edge of the group read just before in the same row, or the
    // field origin for a row's first group. The tie test below uses it as the left limit.
    int previous = f_.origin_x;
    for (;;) {
      size_t next = G;
      for (size_t i = 0; i < G; ++i) {
        if (done[i] || row[i] != row[top]) continue;
        if (next == G || g[i].left <= g[next].left) next = i;
      }
      if (next == G) break;
      done[next] = 1;
      reading[emitted] = static_cast<int32_t>(next);
      prev_right[emitted] = previous;
      previous = g[next].right;
      ++emitted;
    }
  }
  // Lines before each group, a later group overriding an earlier one.
  int tie[kMaxLines + 2] = {};
  for (size_t pos = 1; pos <= G; ++pos) {
    const HKANJI_MARKGROUP& m = g[reading[pos - 1]];
    for (int k = 1; k <= lines_count_; ++k) {
      const Box b = page_box(k);
      // A line is tied to the group at this reading position when it reaches right of the previous
      // group, starts at or left of the group, and overlaps it vertically.
      if (b.x1 >= prev_right[pos - 1] && b.x0 <= m.left && b.y0 <= m.bottom && m.top <= b.y1)
        tie[k] = static_cast<int>(pos);
    }
  }
  // One line per group: tied lines of one group that share a row merge.
  for (bool merged = true; merged;) {
    merged = false;
    for (int i = 1; i <= lines_count_ && !merged; ++i)
      for (int j = i + 1; j <= lines_count_ && !merged; ++j) {
        if (tie[i] == 0 || tie[i] != tie[j]) continue;
        const Box& a = lines_[i];
        const Box& b = lines_[j];
        const int overlap = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
        // Tied lines merge only when they overlap by at least half of either one's height.
        if (overlap <= 0 || (2 * overlap < a.h() && 2 * overlap < b.h())) continue;
        merge_lines(i, j);
        // The ties shift like the lines, reading one past the last line into the spare slot.
        for (int k = j; k <= lines_count_; ++k) tie[k] = tie[k + 1];
        merged = true;
      }
  }
  // Positions: the number of lines before each group.
  for (size_t pos = 1; pos <= G; ++pos) {
    const size_t gi = static_cast<size_t>(reading[pos - 1]);
    const HKANJI_MARKGROUP& m = g[gi];
    int position = -1;
    // A group's position is the number of its first tied line.
    for (int k = 1; k <= lines_count_ && position < 0; ++k)
      if (tie[k] == static_cast<int>(pos)) position = k;
    if (position < 0) {
      const int cx = (m.left + m.right) / 2, cy = (m.top + m.bottom) / 2;
      position = 0;
      for (int k = 1; k <= lines_count_; ++k) {
        const Box b = page_box(k);
        // Without a tied line, the position is the count of lines before the first line that
        // starts below the group's centre, or that spans the centre's height and starts right of
        // it.
        if (b.y0 > cy || (b.y1 >= cy && b.x0 > cx)) {
          position = k - 1;
          break;
        }
      }
    }
    positions_[gi] = static_cast<uint16_t>(position);
  }
  return 1;
}

void Extractor::prefecture_first() {
  if (groups_ < 1) return;
  const HKANJI_MARKGROUP& first = f_.groups[0];
  const int p = positions_[0];
  // Nothing moves when the group already has at most one line before it, or points past the last
  // line.
  if (p < 2 || p > lines_count_) return;
  if (std::find(first.codes, first.codes + 4, kPrefectureTo) == first.codes + 4) return;
  move_line(p, 1);
  positions_[0] = 1;
}

// ---------------------------------------------------------------------------
// Steps 14 and 15
// ---------------------------------------------------------------------------

void Extractor::assign_regions() {
  for (int k = 1; k <= lines_count_; ++k) {
    const Box b = page_box(k);
    int best = 0, overlapping = 0;
    int64_t best_area = 0;
    for (uint32_t r = 0; r < f_.region_count; ++r) {
      if (!is_writing_region(f_.regions[r])) continue;
      // The writing region whose outer box overlaps the line most wins; on equal areas the earlier
      // region is kept. The result is 1-based, with 0 for none.
      const int64_t area = overlap_area(b, outer_box(f_.regions[r]));
      if (area <= 0) continue;
      ++overlapping;
      if (area > best_area) {
        best_area = area;
        best = static_cast<int>(r) + 1;
      }
    }
    // When exactly one region overlaps, the line's centre must also fall inside that region's
    // inner box, or the line gets no region.
    if (overlapping == 1) {
      const Box in = inner_box(f_.regions[best - 1]);
      const int cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
      if (!within(cx, in.x0, in.x1) || !within(cy, in.y0, in.y1)) best = 0;
    }
    region_of_[k] = best;
  }
  for (int k = lines_count_; k >= 1; --k) {
    if (region_of_[k] != 0) continue;
    remove_line(k);
    for (int32_t i = 0; i < groups_; ++i)
      if (positions_[static_cast<size_t>(i)] > k) --positions_[static_cast<size_t>(i)];
  }
}

int Extractor::build_set() {
  const size_t G = static_cast<size_t>(groups_);
  HKANJI_STRSET* set = strset_alloc(static_cast<size_t>(lines_count_), G, f_.groups);
  if (set == nullptr) return fail(kExsNoMemorySet);
  HKANJI_STRHEAD& head = set->head;
  // Positions are copied in the field's group order, the same order as the head's group array.
  for (size_t i = 0; i < G; ++i) head.positions[i] = positions_[i];
  Buffer<uint32_t> members;
  if (!members.get(n_)) {
    exs_free_strset(set);
    return fail(kExsNoMemorySet);
  }
  for (int k = 1; k <= lines_count_; ++k) {
    HKANJI_STR& line = head.lines[k - 1];
    size_t count = 0;
    for (size_t i = 0; i < n_; ++i)
      if (line_of_[i] == k) members[count++] = static_cast<uint32_t>(i);
    // Pieces are put in ascending left edge, ties by label index, as HKANJI_STR requires.
    std::sort(members.data(), members.data() + count, [&](uint32_t a, uint32_t b) {
      return labels_[a].x0 != labels_[b].x0 ? labels_[a].x0 < labels_[b].x0 : a < b;
    });
    line.image = f_.image;
    line.x0 = static_cast<uint16_t>(lines_[k].x0);
    line.y0 = static_cast<uint16_t>(lines_[k].y0);
    line.x1 = static_cast<uint16_t>(lines_[k].x1);
    line.y1 = static_cast<uint16_t>(lines_[k].y1);
    line.order = 0;
    line.region = static_cast<uint16_t>(region_of_[k]);
    if (!line_alloc_pieces(line, count)) {
      exs_free_strset(set);
      return fail(kExsNoMemorySet);
    }
    for (size_t i = 0; i < count; ++i) {
      const HKANJI_LABEL& l = labels_[members[i]];
      // Each piece is numbered 1 .. count in line order and carries the label's own number; both
      // copies of the box start equal.
      line.pieces[i] = HKANJI_PIECE{static_cast<uint16_t>(i + 1), l.x0, l.y0, l.x1, l.y1, l.number,
                                    l.x0, l.y0, l.x1, l.y1};
    }
  }
  // The result is stored only on success; a failed build frees the set first.
  req_.result = set;
  return 1;
}

int Extractor::run() {
  groups_ = f_.groups != nullptr && f_.group_count > 0 ? f_.group_count : 0;
  // A label or region count without its array ends extraction with 0, before anything is
  // allocated.
  if (n_ > 0 && labels_ == nullptr) return 0;
  if (f_.region_count > 0 && f_.regions == nullptr) return 0;
  if (!line_of_.get(n_) || !positions_.get(static_cast<size_t>(groups_)))
    return fail(kExsNoMemoryMain);
  drop_noise();
  drop_outside();
  drop_excluded();
  choose_mode();
  // A field with no live label returns 0 from linking, and extraction ends there.
  if (int r = link_labels(); r <= 0) return r;
  if (lines_count_ == 0) return 0;
  line_boxes();
  if (merge_bands() < 0) return -1;
  estimate_height();
  if (merge_near() < 0) return -1;
  drop_thin();
  if (lines_count_ == 0) return 0;
  order_rows();
  // The mark-group steps run only when the field has groups.
  if (groups_ > 0) {
    if (place_groups() < 0) return -1;
    prefecture_first();
  }
  assign_regions();
  if (lines_count_ == 0) return 0;
  return build_set();
}

}  // namespace

uint16_t piece_capacity(size_t n) {
  // For example, n = 4 gives max(14, 10) = 14, and n = 20 gives max(30, 50) = 50. The result is
  // capped at 0xFFFF.
  const uint64_t by_ten = static_cast<uint64_t>(n) + 10;
  const uint64_t by_ratio = static_cast<uint64_t>(n) * 5 / 2;
  return static_cast<uint16_t>(std::min<uint64_t>(std::max(by_ten, by_ratio), 0xFFFF));
}

bool line_alloc_pieces(HKANJI_STR& line, size_t n) {
  line.piece_count = static_cast<uint16_t>(n);
  line.piece_capacity = n == 0 ? 0 : piece_capacity(n);
  line.pieces = nullptr;
  if (n == 0) return true;
  line.pieces = static_cast<HKANJI_PIECE*>(freeknj_malloc(sizeof(HKANJI_PIECE) * line.piece_capacity));
  // On failure both counts are cleared, so the line reads as empty.
  if (line.pieces == nullptr) line.piece_count = line.piece_capacity = 0;
  return line.pieces != nullptr;
}

HKANJI_STRSET* strset_alloc(size_t lines, size_t groups, HKANJI_MARKGROUP* group_array) {
  // One block holds, in order: the set, the line records, and 2 bytes per group position. The
  // lines start right after the set, and the positions right after the last line.
  const uint64_t bytes = sizeof(HKANJI_STRSET) + uint64_t{sizeof(HKANJI_STR)} * lines + 2 * uint64_t{groups};
  auto* set = static_cast<HKANJI_STRSET*>(freeknj_malloc(static_cast<size_t>(bytes)));
  if (set == nullptr) return nullptr;
  set->heads[0] = &set->head;
  // The header list is ended by null, which is how exs_free_strset finds its end.
  set->heads[1] = nullptr;
  auto* line_array = reinterpret_cast<HKANJI_STR*>(set + 1);
  set->head = HKANJI_STRHEAD{static_cast<int32_t>(lines), line_array, static_cast<int32_t>(groups), group_array,
                             reinterpret_cast<uint16_t*>(line_array + lines)};
  return set;
}

}  // namespace loosehand

extern "C" {

void exs_param_read(const uint8_t* entry, EXS_PARAM* out) {
  const glyphcore::DicExsParam v = glyphcore::dic_exs_param_read(entry);
  *out = EXS_PARAM{v.noise_width,  v.noise_height,   v.link_overlap,     v.gap_normal,
                   v.gap_dense,    v.band_normal,    v.band_dense,       v.dense_union_height,
                   v.near_factor,  v.max_line_height, v.max_union_height, v.cell_ratio,
                   v.upper_sample, v.lower_sample,   v.min_line_height_ratio, v.row_tolerance,
                   v.reserved,     v.min_line_height};
}

int exs_extstr(EXS_REQUEST* request) {
  // A missing request, field or parameter block, or a disabled request, returns 0 and leaves the
  // result untouched.
  if (request == nullptr || request->enable == 0 || request->field == nullptr || request->param == nullptr) return 0;
  loosehand::Extractor x(*request);
  return x.run();
}

void exs_free_strset(HKANJI_STRSET* set) {
  if (set == nullptr) return;
  // Each line's piece array is freed separately; then the one block holding headers, lines and
  // positions is freed.
  for (HKANJI_STRHEAD** h = set->heads; *h != nullptr; ++h)
    for (int32_t i = 0; i < (*h)->line_count; ++i) freeknj_free((*h)->lines[i].pieces);
  freeknj_free(set);
}

}  // extern "C"
