// DP alignment of line rows: a row of dictionary lines and a row of page
// lines become sequences of (position, length) along the axis across the
// lines, the page sequence made dense with empty elements every 8 units, and
// are aligned by a least-cost path that follows distances as well as order.
//
//   page_dpmatch   the driver: sequences, tables, one dp_run per kind, DumpPath
//   normal_dat     densifies the page sequence
//   dp_run         one alignment: dp_init, dp_fill, the end column, path_trace
//   DumpPath       index paths into key pairs (DumpPathSub)
//
// The cost table C and the step table T (about 5 MB at their largest) are
// made once per page_dpmatch call and handed to the steps.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "pagematch/almatch/alline.h"
#include "pagematch/reform/satconv.h"
#include "pagematch/reform/trwlog.h"
#include "pagematch/reform/trwparam.h"

namespace trw::al {

namespace {

// Columns cover page elements 0 to 512; page_dpmatch rejects longer sequences, so every page index
// fits.
constexpr int kCols = kDpElems + 1;

struct STEP {
  uint16_t prev_i;
  int16_t prev_j;
  int16_t dic_run;   // dictionary advance without page advance
  int16_t page_run;  // page advance without dictionary advance
  int32_t local;     // local cost + 10
  int32_t path;      // path length
};
static_assert(sizeof(STEP) == 16);

// Both tables are row-major with kCols entries per dictionary element; C holds the best path cost
// to (i, j), and T records how that path arrived.
struct Tables {
  std::vector<int32_t> c;
  std::vector<STEP> t;
  int32_t& C(int i, int j) { return c[static_cast<size_t>(i) * kCols + static_cast<size_t>(j)]; }
  STEP& T(int i, int j) { return t[static_cast<size_t>(i) * kCols + static_cast<size_t>(j)]; }
};

using Seq = std::vector<SEQ_ELEM>;  // element 0 is a copy of element 1

void dp_init(Tables& tb, const Seq& A, int n, const Seq& B, int m) {
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j < kCols; ++j) {
      tb.C(i, j) = 0;
      tb.T(i, j) = STEP{};
    }
  // No dictionary element aligns at page column 0. A path cannot start at page elements within the
  // last 0.8 of the dictionary span: keys 0-500 forbid starts above B[m].key - 400.
  for (int i = 1; i <= n; ++i) tb.C(i, 0) = kInf;
  const int32_t span = A[n].key - A[1].key;
  const int32_t d = static_cast<int32_t>(0.8 * span);
  for (int j = m; j >= 1 && B[j].key > B[m].key - d; --j) tb.C(0, j) = kInf;
  // A band keeps each dictionary element near its relative place: with A[1] 0, A[i] 208 and B[1]
  // 100, lower is 150 and page keys below 242 are closed to row i; upper closes the matching strip
  // at the far end.
  for (int i = 1; i <= n; ++i) {
    const int32_t lower = static_cast<int32_t>(0.75 * (A[i].key - (A[1].key + 8)));
    for (int j = 1; j <= m && B[j].key < B[1].key - 8 + lower; ++j) tb.C(i, j) = kInf;
    const int32_t upper = static_cast<int32_t>(0.75 * ((A[n].key - 8) - A[i].key));
    for (int j = m; j >= 1 && B[j].key > B[m].key - upper + 8; --j) tb.C(i, j) = kInf;
  }
}

// The first index of B[0..m] whose key is at least `lo` (above: whose key
// is above `lo`); m + 1 when none. Keys ascend.
int first_at_least(const Seq& B, int m, int64_t lo) {
  const auto it = std::partition_point(B.begin(), B.begin() + m + 1, [&](const SEQ_ELEM& e) { return e.key < lo; });
  return static_cast<int>(it - B.begin());
}
int first_above(const Seq& B, int m, int64_t lo) {
  const auto it = std::partition_point(B.begin(), B.begin() + m + 1, [&](const SEQ_ELEM& e) { return e.key <= lo; });
  return static_cast<int>(it - B.begin());
}

void dp_fill(Tables& tb, const Seq& A, int n, const Seq& B, int m, int32_t half_dpi) {
  const int32_t min_len = static_cast<int32_t>(half_dpi * strategy().is_min_len / 25.4);
  // The longest run of one-sided advance is 2 when the first dictionary element is longer than
  // twice min_len, and 8 otherwise.
  const int32_t skip = int64_t{min_len} * 2 < A[1].length ? 2 : 8;
  for (int i = 1; i <= n; ++i) {
    // A dictionary step of d may cover 0.75d to 4/3d on the page: d 100 allows page keys B[j]-133
    // to B[j]-75, and d 6 gives low 0 and high 8.
    const int32_t d = A[i].key - A[i - 1].key;
    int32_t low = static_cast<int32_t>(0.75 * d);
    if (low < 8) low = 0;
    int32_t high = static_cast<int32_t>(1.3333333333333333 * d);
    if (high < 8) high = 8;
    for (int j = 1; j <= m; ++j) {
      if (tb.C(i, j) == kInf) continue;
      const int64_t local = std::abs(int64_t{A[i].length} - B[j].length);
      int64_t win_value = kInf, win_norm = INT64_MAX;
      int win_p = -1, win_q = -1;
      int32_t win_a = 0, win_gap = 0;
      // A predecessor comes either from the previous row, a dictionary advance whose page gap is 0
      // when low is 0, or from the same row with a strictly earlier page key at most 8 back, a
      // page-only advance.
      for (int p : {i - 1, i}) {
        const int32_t a = p == i - 1 ? d : 0;
        int q0, q1;
        if (p == i - 1) {
          q0 = first_at_least(B, m, int64_t{B[j].key} - high);
          q1 = first_above(B, m, int64_t{B[j].key} - low) - 1;
        } else {
          q0 = first_at_least(B, m, int64_t{B[j].key} - 8);
          q1 = first_at_least(B, m, B[j].key) - 1;
        }
        for (int q = q0; q <= q1; ++q) {
          if (tb.C(p, q) == kInf) continue;
          const STEP& prior = tb.T(p, q);
          const int32_t gap = B[j].key - B[q].key;
          // A one-sided step extends its run, and no run may exceed skip.
          if (p == i && gap + prior.page_run > skip) continue;
          if (q == j && a + prior.dic_run > skip) continue;
          // The two stored local costs are summed, multiplied by the distance covered (at least 1)
          // and divided by 4: locals of 30 and 30 over step 100 add 1500.
          int64_t step = int64_t{a} + gap;
          if (step == 0) step = 1;
          const int64_t value = sat_below(tb.C(p, q) + ((local + 10) + prior.local) * step / 4, kInf);
          // Candidates compete on cost per unit of path, times 10, rather than on total cost, so
          // long paths are not penalised; on ties the first one found is kept.
          const int64_t denom = step + prior.path;
          const int64_t norm = denom != 0 ? value * 10 / denom : value * 10;
          if (norm < win_norm) {
            win_norm = norm;
            win_value = value;
            win_p = p;
            win_q = q;
            win_a = a;
            win_gap = gap;
          }
        }
      }
      if (win_p < 0) {
        tb.C(i, j) = kInf;
        continue;
      }
      const STEP& prior = tb.T(win_p, win_q);
      STEP s{};
      s.prev_i = static_cast<uint16_t>(win_p);
      s.prev_j = static_cast<int16_t>(win_q);
      // Path length adds the dictionary advance plus the page gap, except that the gap of a first
      // step out of row 0 is not counted. A diagonal step leaves both runs at zero.
      s.path = static_cast<int32_t>(std::min<int64_t>(int64_t{prior.path} + win_a + (win_p == 0 ? 0 : win_gap), kInf));
      s.local = static_cast<int32_t>(std::min<int64_t>(local + 10, kInf));
      if (win_p == i) {
        s.page_run = wrap16(win_gap + prior.page_run);
      } else if (win_q == j) {
        s.dic_run = wrap16(A[i].key - A[win_p].key + prior.dic_run);
      }
      tb.C(i, j) = static_cast<int32_t>(win_value);
      tb.T(i, j) = s;
    }
  }
}

// Walks back pointers from (a, b) until it reaches row 0 or column 0, recording (dictionary, page)
// indexes from the alignment's end backwards; b comes before a in the arguments.
int path_trace(Tables& tb, int b, int a, int32_t (*pairs)[2], int* count, int limit) {
  *count = 0;
  while (a != 0 && b != 0 && *count < limit) {
    pairs[*count][0] = a;
    pairs[*count][1] = b;
    ++*count;
    const STEP& s = tb.T(a, b);
    a = s.prev_i;
    b = s.prev_j;
  }
  return 0;
}

// One alignment; returns matched difference + unmatched length, or INF.
int64_t dp_run(Tables& tb, Seq& A, int n, Seq& B, int m, double* ratio, int64_t* best_cost, int32_t (*pairs)[2],
               int* count, int limit, int64_t* matched, int64_t* unmatched, int32_t half_dpi) {
  *count = 0;
  *matched = *unmatched = kInf;
  *best_cost = kInf;
  *ratio = 0;
  if (n < 1 || m < 1) return kInf;
  // Element 0 copies element 1, so row 1 has d 0 and the binary searches see ascending keys.
  A[0] = A[1];
  B[0] = B[1];
  dp_init(tb, A, n, B, m);
  dp_fill(tb, A, n, B, m, half_dpi);
  // The end row is normalised per 100 units of path: cost 5000 over path 400 becomes 1250.
  for (int j = 0; j <= m; ++j)
    if (tb.C(n, j) != kInf) tb.C(n, j) = static_cast<int32_t>(int64_t{tb.C(n, j)} * 100 / std::max(tb.T(n, j).path, 1));
  const int32_t span = A[n].key - A[1].key;
  int best_j = -1;
  int64_t best = kInf;
  if (span > 0) {
    for (int j = 0; j <= m; ++j) {
      if (tb.C(n, j) >= best) continue;
      // The end column must give r = (path - span) / span within 0.8 to 1.25, so a path of 1000
      // over span 500 gives r 1. A span of 0 finds no end.
      const double r = (static_cast<double>(tb.T(n, j).path) - span) / span;
      if (r >= 0.8 && r <= 1.25) {
        best = tb.C(n, j);
        best_j = j;
        *ratio = r;
      }
    }
  }
  *best_cost = best;
  if (best_j < 0) return kInf;
  path_trace(tb, best_j, n, pairs, count, limit);
  std::vector<uint8_t> on(static_cast<size_t>(m) + 1, 0);
  int64_t diff = 0;
  // The cost adds the length differences along the path and the lengths of page elements off it;
  // filler elements have length 0 and add nothing.
  for (int k = 0; k < *count; ++k) {
    diff += std::abs(int64_t{A[pairs[k][0]].length} - B[pairs[k][1]].length);
    on[static_cast<size_t>(pairs[k][1])] = 1;
  }
  int64_t rest = 0;
  for (int j = 1; j <= m; ++j)
    if (!on[static_cast<size_t>(j)]) rest += B[j].length;
  *matched = diff;
  *unmatched = rest;
  return diff + rest;
}

// Key pairs of one kind's path, from the start of the alignment to its end.
int DumpPathSub(const Seq& A, const Seq& B, const int32_t (*pairs)[2], int count, int32_t first_key, DP_PATH* out,
                int kind) {
  int written = 0;
  int k = count - 1;
  while (k >= 0) {
    // pairs[count - 1] is the alignment's start. Page elements of length 0, the fillers among
    // them, are never written, and when differences are equal the element nearer the start stays.
    if (B[pairs[k][1]].length == 0) {
      --k;
      continue;
    }
    // A run on one dictionary element keeps the page element closest in length.
    const int a = pairs[k][0];
    int keep = pairs[k][1];
    int64_t keep_diff = std::abs(int64_t{A[a].length} - B[keep].length);
    int r = k - 1;
    for (; r >= 0 && pairs[r][0] == a; --r) {
      const int b = pairs[r][1];
      if (B[b].length == 0) continue;
      const int64_t diff = std::abs(int64_t{A[a].length} - B[b].length);
      if (diff < keep_diff) {
        keep = b;
        keep_diff = diff;
      }
    }
    if (written >= kDpElems) {
      TRW_LOGMSG(static_cast<uint32_t>(kBounds), "DumpPathSub()");
      return kBounds;
    }
    // first_key undoes dp_seq_offset, so dictionary keys come out absolute; page keys were never
    // offset.
    out->pairs[kind][written][0] = A[a].key + first_key;
    out->pairs[kind][written][1] = B[keep].key;
    ++written;
    k = r;
  }
  out->count[kind] = written;
  return 0;
}

Seq sequence_of(const Lines& lines, int kind) {
  Seq s(1, SEQ_ELEM{0, 0});
  for (const AL_LINE& l : lines) s.push_back({kind == 1 ? l.my : l.mx, l.length});
  return s;
}

}  // namespace

int normal_dat(std::vector<SEQ_ELEM>* seq) {
  Seq& s = *seq;
  Seq out(1, SEQ_ELEM{0, 0});
  // The page sequence is filled from key 0. Example: keys 20 and 50 become 0, 10, 20, 30, 40, 50,
  // and the new elements have length 0; gaps under 16 get no filler.
  if (s.size() > 1 && s[1].key != 0) out.push_back({0, 0});
  for (size_t e = 1; e < s.size(); ++e) {
    if (out.size() > 1) {
      const int32_t prev = out.back().key;
      const int32_t g = s[e].key - prev;
      const int32_t k = g / 8;
      if (k > 1) {
        const double step = std::max(1.0, static_cast<double>(g) / k);
        for (int32_t i = 1; i < k; ++i) {
          if (out.size() > kSeqMax) break;
          out.push_back({static_cast<int32_t>(prev + i * step), 0});
        }
      }
    }
    out.push_back(s[e]);
    // More than kSeqMax elements is an error, and the sequence is left unchanged.
    if (out.size() - 1 > kSeqMax) {
      TRW_LOGMSG(static_cast<uint32_t>(kBounds), "normal_dat()");
      return kBounds;
    }
  }
  s.swap(out);
  return 0;
}

// Keys shift so that element 1 sits at 0; element 0 is left as it is, and dp_run overwrites it.
void dp_seq_offset(std::vector<SEQ_ELEM>* seq) {
  if (seq->size() < 2) return;
  const int32_t first = (*seq)[1].key;
  for (size_t e = 1; e < seq->size(); ++e) (*seq)[e].key -= first;
}

int page_dpmatch(const Lines& dic, const Lines& page, DP_PATH* path, int64_t* cost, int32_t half_dpi) {
  *path = DP_PATH{};
  *cost = kNoAlignment;
  // Empty rows, and sequences over kDpElems below, return 0 with an empty path and kNoAlignment.
  if (dic.empty() || page.empty()) return 0;
  try {
    // Each side's sequence is built only for the kind of its front line; a dictionary kind the
    // page lacks adds kInf.
    const int pkind = page.front().kind == 1 ? 1 : 0;
    const int dkind = dic.front().kind == 1 ? 1 : 0;
    Seq pseq[2], dseq[2];
    pseq[pkind] = sequence_of(page, pkind);
    int r = normal_dat(&pseq[pkind]);
    if (r != 0) {
      TRW_LOGMSG(static_cast<uint32_t>(r), "page_dpmatch");
      return r;
    }
    if (pseq[pkind].size() - 1 > kDpElems) return 0;
    dseq[dkind] = sequence_of(dic, dkind);
    if (dseq[dkind].size() - 1 > kDpElems) return 0;
    const int32_t first_key = dseq[dkind][1].key;
    dp_seq_offset(&dseq[dkind]);
    const int n = static_cast<int>(dseq[dkind].size()) - 1;
    Tables tb;
    tb.c.resize(static_cast<size_t>(n + 2) * kCols);
    tb.t.resize(static_cast<size_t>(n + 2) * kCols);
    int64_t sum = 0;
    std::unique_ptr<int32_t[][2]> path_pairs(new int32_t[kDpElems][2]);
    int32_t (*pairs)[2] = path_pairs.get();
    int count[2] = {0, 0};
    // A failed run adds kInf. A sum of exactly kInf is kept as the cost, and only a larger or
    // negative sum becomes kNoAlignment.
    for (int kind = 0; kind < 2; ++kind) {
      if (dseq[kind].size() < 2) continue;
      if (pseq[kind].size() < 2) {
        sum += kInf;
        continue;
      }
      const int m = static_cast<int>(pseq[kind].size()) - 1;
      double ratio;
      int64_t best, matched, unmatched;
      sum += dp_run(tb, dseq[kind], n, pseq[kind], m, &ratio, &best, pairs, &count[kind], kDpElems, &matched,
                    &unmatched, half_dpi);
      r = DumpPathSub(dseq[kind], pseq[kind], pairs, count[kind], first_key, path, kind);
      if (r != 0) {
        TRW_LOGMSG(static_cast<uint32_t>(r), "page_dpmatch");
        return r;
      }
    }
    *cost = sum < 0 || sum > kInf ? kNoAlignment : sum;
  } catch (const std::bad_alloc&) {
    TRW_LOGMSG(static_cast<uint32_t>(kNoMemory), "page_dpmatch");
    return kNoMemory;
  }
  return 0;
}

}  // namespace trw::al
