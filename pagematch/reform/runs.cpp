// Runs, row tables and run labelling (see runs.h).
#include "pagematch/reform/runs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "pagematch/reform/bitrow.h"

namespace trw {
namespace {

// A block from malloc owned here until it is handed to the caller, so a
// failure half-way frees what was made without a list of its own.
struct FreeBlock {
  // Called by unique_ptr with the block it owns, so each Owned block goes back through free(), the
  // same way callers free what they are handed.
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeBlock>;

}  // namespace

// Without an image only the low corners are clamped, at 0. Example: {-5, 2, 900, 10} on a 640 x
// 480 image becomes {0, 2, 639, 10} and returns 1.
int32_t rect_normalise(TRW_RECT* out, const TRW_RECT* rect, const TRW_IMAGE* img) {
  if (rect == nullptr || (rect->x1 == 0 && rect->y1 == 0 && rect->x2 == 0 && rect->y2 == 0)) {
    if (img == nullptr || img->width < 1 || img->height < 1) return -1;
    *out = TRW_RECT{0, 0, img->width - 1, img->height - 1};
    return 0;
  }
  TRW_RECT r = *rect;
  int32_t clamped = 0;
  if (r.x1 < 0) r.x1 = 0, clamped = 1;
  if (r.y1 < 0) r.y1 = 0, clamped = 1;
  if (img) {
    if (r.x2 > img->width - 1) r.x2 = img->width - 1, clamped = 1;
    if (r.y2 > img->height - 1) r.y2 = img->height - 1, clamped = 1;
  }
  // Clamping can cross the corners. A rectangle starting at x1 = 700 on a 640-wide image ends up
  // with x2 = 639 < x1, which counts as empty.
  if (r.x1 > r.x2 || r.y1 > r.y2) return -1;
  *out = r;
  return clamped;
}

int32_t run_buffer_grow(RUN** buffer, int32_t* capacity, int32_t step) {
  if (step < 1) step = 512;
  const int64_t want = static_cast<int64_t>(*capacity) + step;
  // The new size in bytes must fit in 32 bits. realloc is never asked for more, and the caller's
  // pointer and capacity stay as they were.
  if (want > INT32_MAX / static_cast<int64_t>(sizeof(RUN))) return -1;
  void* p = std::realloc(*buffer, static_cast<size_t>(want) * sizeof(RUN));
  if (p == nullptr) return -1;
  *buffer = static_cast<RUN*>(p);
  *capacity = static_cast<int32_t>(want);
  return 0;
}

uint32_t span_runs(const uint8_t* row, int32_t x0, int32_t x1, int32_t y, RUN** buffer, int32_t* count,
                   int32_t* capacity) {
  // Each run is stored as 16-bit coordinates with link 0. A failed growth returns false, and
  // for_each_run's false result is reported as 0xC0000008.
  auto emit = [&](int32_t a, int32_t b) -> bool {
    if (*count >= *capacity && run_buffer_grow(buffer, capacity, 512) != 0) return false;
    RUN& r = (*buffer)[(*count)++];
    r.a = static_cast<int16_t>(a);
    r.b = static_cast<int16_t>(b);
    r.c = static_cast<int16_t>(y);
    r.link = 0;
    return true;
  };
  return for_each_run(row, x0, x1, emit) ? TRW_OK : TRW_ERR_NOMEMORY;
}

uint32_t rows_to_runs(const TRW_IMAGE* img, const TRW_RECT* rect, RUN_ROW** table, RUN** runs, int32_t* count) {
  *table = nullptr;
  *runs = nullptr;
  *count = 0;
  TRW_RECT r;
  if (img == nullptr || img->bits == nullptr || rect_normalise(&r, rect, img) < 0) return TRW_ERR_INTERNAL;
  const int32_t nrows = r.y2 - r.y1 + 1;
  // One entry more than there are rows. The spare entry gets count 0 and points just past the last
  // run, so a walk can use the next entry's start as an end.
  Owned<RUN_ROW> rows(static_cast<RUN_ROW*>(std::calloc(static_cast<size_t>(nrows) + 1, sizeof(RUN_ROW))));
  if (rows == nullptr) return TRW_ERR_NOMEMORY;
  Owned<RUN> buf;
  int32_t used = 0;
  int32_t capacity = 0;
  // Counts first: the buffer may move while it grows.
  std::vector<int32_t> before(static_cast<size_t>(nrows) + 1, 0);
  for (int32_t k = 0; k < nrows; ++k) {
    before[static_cast<size_t>(k)] = used;
    // A failed growth leaves the old buffer in place, still owned.
    RUN* grown = buf.release();
    const uint32_t st = span_runs(row_of(img, r.y1 + k), r.x1, r.x2, r.y1 + k, &grown, &used, &capacity);
    buf.reset(grown);
    if (st != TRW_OK) return TRW_ERR_NOMEMORY;
  }
  before[static_cast<size_t>(nrows)] = used;
  for (int32_t k = 0; k <= nrows; ++k) {
    const auto i = static_cast<size_t>(k);
    // With no runs anywhere the buffer was never allocated, and every entry's start stays null.
    rows.get()[i].first = buf ? buf.get() + before[i] : nullptr;
    rows.get()[i].count = k < nrows ? before[i + 1] - before[i] : 0;
  }
  *table = rows.release();
  *runs = buf.release();
  *count = used;
  return TRW_OK;
}

namespace {

// Follows owner links to the root and halves the path on the way: each visited index is pointed at
// its grandparent, which keeps later searches short.
int32_t find_head(std::vector<int32_t>& owner, int32_t i) {
  while (owner[static_cast<size_t>(i)] != i) {
    const int32_t up = owner[static_cast<size_t>(owner[static_cast<size_t>(i)])];
    owner[static_cast<size_t>(i)] = up;
    i = up;
  }
  return i;
}

}  // namespace

uint32_t run_label(const TRW_IMAGE* img, const TRW_RECT* rect, LABEL** components, int32_t* count,
                   RUN_STORE* store) {
  *components = nullptr;
  *count = 0;
  *store = RUN_STORE{nullptr, nullptr, nullptr};
  TRW_RECT r;
  if (img == nullptr || img->bits == nullptr || rect_normalise(&r, rect, img) < 0) return TRW_ERR_INTERNAL;
  RUN_ROW* row_table = nullptr;
  RUN* run_table = nullptr;
  int32_t nruns = 0;
  if (const uint32_t st = rows_to_runs(img, &r, &row_table, &run_table, &nruns)) return st;
  Owned<RUN_ROW> row_owner(row_table);
  Owned<RUN> run_owner(run_table);
  RUN_ROW* const rows = row_table;
  RUN* const runs = run_table;
  const int32_t nrows = r.y2 - r.y1 + 1;

  Owned<LABEL_NODE> node_owner(
      static_cast<LABEL_NODE*>(std::malloc(std::max<size_t>(static_cast<size_t>(nruns), 1) * sizeof(LABEL_NODE))));
  LABEL_NODE* const nodes = node_owner.get();
  Owned<LABEL> labels;
  if (nodes == nullptr) return TRW_ERR_NOMEMORY;
  // The vectors below may throw bad_alloc; it is turned into 0xC0000008, and the Owned blocks free
  // everything.
  try {
    for (int32_t i = 0; i < nruns; ++i) {
      nodes[i] = LABEL_NODE{-1, -1, i};
      // Node i starts as a chain of its own run, and the run's link names node i; these stay
      // equal, so a node index is also a run index.
      runs[i].link = static_cast<uint32_t>(i);
    }
    // Chains are joined as the rows are walked: the chain of every run of
    // the row above that touches R (8-connectivity) is appended to R's chain.
    // `owner` finds a chain's head quickly; `tail` is kept for heads.
    std::vector<int32_t> owner(static_cast<size_t>(nruns));
    std::vector<int32_t> tail(static_cast<size_t>(nruns));
    for (int32_t i = 0; i < nruns; ++i) owner[static_cast<size_t>(i)] = tail[static_cast<size_t>(i)] = i;
    // Run R of row k is always still a head while it is processed, because nothing is appended to
    // a run before its own row is reached. That keeps tail[rn] valid.
    for (int32_t k = 1; k < nrows; ++k) {
      const RUN_ROW& above = rows[k - 1];
      const RUN_ROW& here = rows[k];
      const int32_t above0 = static_cast<int32_t>(above.first - runs);
      const int32_t here0 = static_cast<int32_t>(here.first - runs);
      for (int32_t j = 0; j < here.count; ++j) {
        const int32_t rn = here0 + j;
        const RUN& R = runs[rn];
        for (int32_t q = 0; q < above.count; ++q) {
          const int32_t pn = above0 + q;
          const RUN& P = runs[pn];
          // 8-connectivity: P touches R when P ends at or after R.a - 1 and starts at or before
          // R.b + 1. The break relies on each row's runs running left to right.
          if (P.b < R.a - 1) continue;
          if (P.a > R.b + 1) break;
          const int32_t h = find_head(owner, pn);
          // P's chain may already be R's, through an earlier P of the same chain or through a run
          // of this row that R absorbed. Joining it again would make a cycle.
          if (h == rn) continue;
          const int32_t t = tail[static_cast<size_t>(rn)];
          nodes[t].next = h;
          nodes[h].prev = t;
          // The whole chain of h is spliced after R's tail, and h's owner now points to rn.
          // Example: a U whose two arms end in runs above R gets both arm chains appended in turn,
          // giving one component.
          tail[static_cast<size_t>(rn)] = tail[static_cast<size_t>(h)];
          owner[static_cast<size_t>(h)] = rn;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return TRW_ERR_NOMEMORY;
  }

  int32_t nlabels = 0;
  int32_t room = 0;
  for (int32_t i = 0; i < nruns; ++i) {
    // A node without a predecessor heads a chain, and each chain becomes one label.
    if (nodes[i].prev != -1) continue;
    if (nlabels == room) {
      void* p = std::realloc(labels.get(), static_cast<size_t>(room + 64) * sizeof(LABEL));
      if (p == nullptr) return TRW_ERR_NOMEMORY;
      (void)labels.release();  // moved by realloc
      labels.reset(static_cast<LABEL*>(p));
      room += 64;
    }
    LABEL& l = labels.get()[nlabels++];
    // Starts from the 16-bit extremes so that the first run sets the box. head is the chain's
    // first node, which is also its run index.
    l = LABEL{INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN, 0, i};
    for (int32_t n = i; n != -1; n = nodes[n].next) {
      const RUN& run = runs[nodes[n].run];
      l.min_x = std::min(l.min_x, run.a);
      l.max_x = std::max(l.max_x, run.b);
      l.min_y = std::min(l.min_y, run.c);
      l.max_y = std::max(l.max_y, run.c);
      // Pixels are counted as the run widths; runs of one component never overlap, so no pixel is
      // counted twice.
      l.count += static_cast<uint32_t>(run.b - run.a + 1);
    }
  }
  *components = labels.release();
  *count = nlabels;
  *store = RUN_STORE{run_owner.release(), row_owner.release(), node_owner.release()};
  return TRW_OK;
}

void run_label_free(LABEL* components, RUN_STORE* store) {
  std::free(components);
  // store may be null, in which case only the components are freed. The store is reset so that a
  // second call frees nothing twice.
  if (store) {
    std::free(store->runs);
    std::free(store->rows);
    std::free(store->nodes);
    *store = RUN_STORE{nullptr, nullptr, nullptr};
  }
}

int32_t rowtable_bbox(int32_t box[4], const RUN_ROW* rows, int32_t row_count) {
  bool any = false;
  int32_t b[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int32_t k = 0; k < row_count; ++k) {
    for (int32_t j = 0; j < rows[k].count; ++j) {
      const RUN& r = rows[k].first[j];
      b[0] = std::min<int32_t>(b[0], r.a);
      b[1] = std::min<int32_t>(b[1], r.c);
      b[2] = std::max<int32_t>(b[2], r.b);
      b[3] = std::max<int32_t>(b[3], r.c);
      any = true;
    }
  }
  // Every row empty leaves `box` untouched.
  if (!any) return -1;
  std::memcpy(box, b, sizeof b);
  return 0;
}

uint32_t runs_to_columns(const RUN_ROW* rows, int32_t row_count, int32_t x0, int32_t x1, RUN_ROW** columns,
                         RUN** column_runs, int32_t* count) {
  *columns = nullptr;
  *column_runs = nullptr;
  *count = 0;
  if (x0 < 0) {
    int32_t box[4];
    // A row table without runs gives no columns: success with null outputs.
    if (rowtable_bbox(box, rows, row_count) != 0) return TRW_OK;
    x0 = box[0];
    x1 = box[2];
  }
  if (x1 < x0) return TRW_OK;
  const size_t ncols = static_cast<size_t>(x1 - x0 + 1);
  try {
    // Per column, the row where its open run started (-1 none).
    std::vector<int32_t> open(ncols, -1);
    std::vector<std::vector<RUN>> per_column(ncols);
    std::vector<uint8_t> covered(ncols);
    int32_t last_y = 0;  // y of the previous non-empty row
    // Closes column i's open run as a column run {first row, last row, x}.
    auto close = [&](size_t i, int32_t end) {
      per_column[i].push_back(RUN{static_cast<int16_t>(open[i]), static_cast<int16_t>(end),
                                  static_cast<int16_t>(x0 + static_cast<int32_t>(i)), 0});
      open[i] = -1;
    };
    for (int32_t k = 0; k < row_count; ++k) {
      std::fill(covered.begin(), covered.end(), 0);
      const RUN_ROW& row = rows[k];
      // All runs of a row share one c, so y is the row's y. An empty row keeps last_y, but it
      // opens nothing, since nothing is covered.
      int32_t y = last_y;
      for (int32_t j = 0; j < row.count; ++j) {
        const RUN& r = row.first[j];
        y = r.c;
        const int32_t a = std::max<int32_t>(r.a, x0);
        const int32_t b = std::min<int32_t>(r.b, x1);
        for (int32_t x = a; x <= b; ++x) covered[static_cast<size_t>(x - x0)] = 1;
      }
      // A row without runs closes every column.
      for (size_t i = 0; i < ncols; ++i) {
        // An uncovered column ends its run at the previous non-empty row. Example: column x
        // covered in rows 3 to 5 and not in row 6 gives {3, 5, x}.
        if (!covered[i] && open[i] >= 0) close(i, last_y);
        if (covered[i] && open[i] < 0) open[i] = y;
      }
      if (row.count > 0) last_y = y;
    }
    // Columns still open after the last row end there.
    for (size_t i = 0; i < ncols; ++i)
      if (open[i] >= 0) close(i, last_y);

    size_t total = 0;
    for (const auto& c : per_column) total += c.size();
    Owned<RUN_ROW> table(static_cast<RUN_ROW*>(std::calloc(ncols, sizeof(RUN_ROW))));
    // At least one record, as in run_label, so that no columns having runs is not taken for a
    // failed malloc.
    Owned<RUN> out(static_cast<RUN*>(std::malloc(std::max<size_t>(total, 1) * sizeof(RUN))));
    if (table == nullptr || out == nullptr) return TRW_ERR_NOMEMORY;
    size_t at = 0;
    for (size_t i = 0; i < ncols; ++i) {
      // Each column points at its offset in `out`, even when it has no runs.
      table.get()[i].first = out.get() + at;
      table.get()[i].count = static_cast<int32_t>(per_column[i].size());
      for (const RUN& r : per_column[i]) out.get()[at++] = r;
    }
    *columns = table.release();
    *column_runs = out.release();
    *count = static_cast<int32_t>(total);
  } catch (const std::bad_alloc&) {
    return TRW_ERR_NOMEMORY;
  }
  return TRW_OK;
}

int run_cmp_yx(const void* l, const void* r) {
  const RUN* a = static_cast<const RUN*>(l);
  const RUN* b = static_cast<const RUN*>(r);
  // qsort is not stable, so runs with equal c and a come out in no fixed order.
  if (a->c != b->c) return a->c < b->c ? -1 : 1;
  if (a->a != b->a) return a->a < b->a ? -1 : 1;
  return 0;
}

int32_t runs_sort_rows(RUN_ROW** table, int32_t* row_count, RUN* runs, int32_t count) {
  if (count < 1) return -1;
  std::qsort(runs, static_cast<size_t>(count), sizeof(RUN), run_cmp_yx);
  const int32_t y0 = runs[0].c;
  // The table covers every y from the lowest to the highest row. Example: runs at y 5, 5 and 8
  // give n = 4 entries.
  const int32_t n = runs[count - 1].c - y0 + 1;
  auto* rows = static_cast<RUN_ROW*>(std::calloc(static_cast<size_t>(n), sizeof(RUN_ROW)));
  if (rows == nullptr) return -1;
  for (int32_t k = 0; k < n; ++k) rows[k].first = runs;
  // Walking backward leaves each row's `first` at its lowest index. With the example above,
  // rows[0] = {runs, 2} and rows[3] = {runs + 2, 1}.
  for (int32_t i = count - 1; i >= 0; --i) {
    RUN_ROW& row = rows[runs[i].c - y0];
    row.first = runs + i;
    ++row.count;
  }
  // Empty rows point where their runs would start.
  for (int32_t k = 1; k < n; ++k)
    if (rows[k].count == 0) rows[k].first = rows[k - 1].first + rows[k - 1].count;
  *table = rows;
  *row_count = n;
  return 0;
}

void runs_union(RUN* runs, int32_t* count) {
  if (*count < 1) return;
  int32_t kept = 0;
  for (int32_t i = 1; i < *count; ++i) {
    // Merges only on overlap: {0,5}, {3,9}, {10,12} give {0,9}, {10,12}, since touching ends are
    // not joined.
    if (runs[i].a <= runs[kept].b) {
      runs[kept].b = std::max(runs[kept].b, runs[i].b);
    } else {
      runs[++kept] = runs[i];
    }
  }
  *count = kept + 1;
}

void runs_close_gaps(RUN* runs, int32_t* count, int32_t gap) {
  if (*count < 1) return;
  int32_t kept = 0;
  for (int32_t i = 1; i < *count; ++i) {
    // The gap is measured as start minus kept end, so neighbours with a = b + 1 have gap 1.
    // Example with gap 3: {0,5}, {8,9} become {0,9}.
    if (runs[i].a - runs[kept].b <= gap) {
      runs[kept].b = runs[i].b;
    } else {
      runs[++kept] = runs[i];
    }
  }
  *count = kept + 1;
}

uint32_t band_column_runs(const uint8_t* bits, int32_t width, int32_t height, int32_t bytes, RUN_ROW* columns,
                          RUN* area, int32_t capacity) {
  const int32_t bands = (width + 7) / 8;
  int32_t used = 0;
  const size_t stride = static_cast<size_t>(bytes);
  for (int32_t band = 0; band < bands; ++band) {
    for (int32_t bit = 0; bit < 8; ++bit) {
      const int32_t x = band * 8 + bit;
      // `columns` must hold 8 entries per band. Those past the width still point at the current
      // end of `area`, with count 0.
      RUN_ROW& col = columns[x];
      col.first = area + used;
      col.count = 0;
      if (x >= width) continue;
      int32_t start = -1;
      // The loop goes one row past the image, where the pixel counts as white, so a run reaching
      // the bottom row is closed as well.
      for (int32_t y = 0; y <= height; ++y) {
        const bool black = y < height && plat::bits::get_b(bits, stride, x, y);
        if (black && start < 0) start = y;
        if (!black && start >= 0) {
          // When `area` runs out, the columns built so far stay filled in.
          if (used >= capacity) return TRW_ERR_NOMEMORY;
          area[used++] = RUN{static_cast<int16_t>(start), static_cast<int16_t>(y - 1), static_cast<int16_t>(x), 0};
          ++col.count;
          start = -1;
        }
      }
    }
  }
  return TRW_OK;
}

// ---- run matching and edge-coded column strips -----------------------------

void runs_widen(RUN* a, int32_t na, const RUN* b, int32_t nb, int32_t reach, int32_t budget) {
  // A widening is kept in a signed byte.
  reach = std::clamp(reach, 0, 127);
  // Up to 31 candidate offsets per side; slot 0 holds 0, which is no widening on that side.
  constexpr int kListRoom = 32;
  for (int32_t i = 0; i < na; ++i) {
    RUN& r = a[i];
    int32_t left[kListRoom] = {0}, right[kListRoom] = {0};
    int32_t nl = 1, nr = 1;
    for (int32_t j = 0; j < nb; ++j) {
      const RUN& s = b[j];
      if (s.a > r.b + reach) break;
      if (s.b < r.a - reach) continue;
      // l is how far r's start must move left to meet s's start, and rr how far its end must move
      // right. Negative values shrink r.
      const int32_t l = r.a - s.a, rr = s.b - r.b;
      if (l >= -reach && l <= reach && nl < kListRoom) left[nl++] = l;
      if (rr >= -reach && rr <= reach && nr < kListRoom) right[nr++] = rr;
    }
    const int32_t width = r.b - r.a;
    int32_t best_l = 0, best_r = 0;
    bool found = false;
    for (int32_t x = 0; x < nl; ++x)
      for (int32_t y = 0; y < nr; ++y) {
        if (x == 0 && y == 0) continue;
        const int32_t sum = left[x] + right[y];
        // A pair that would turn the run inside out covers nothing.
        if (sum > budget || width + sum < 0) continue;
        // Picks the largest l + r within the budget. Example: r = {10,20}, s = {7,24}, reach 5,
        // budget 8 gives l = 3, r = 4, and the sum 7 fits.
        if (!found || sum > best_l + best_r) {
          best_l = left[x];
          best_r = right[y];
          found = true;
        }
      }
    // Keeps the link's upper 16 bits. Both offsets lie within -127..127 after the clamp, so each
    // fits a signed byte.
    r.link = (r.link & ~0xFFFFu) | static_cast<uint8_t>(static_cast<int8_t>(best_l)) |
             (static_cast<uint32_t>(static_cast<uint8_t>(static_cast<int8_t>(best_r))) << 8);
  }
}

void runs_apply_widen(RUN* runs, int32_t* count) {
  for (int32_t i = 0; i < *count; ++i) {
    RUN& r = runs[i];
    // Reads the two signed bytes back. The count is never changed.
    const int32_t l = static_cast<int8_t>(r.link & 0xFF), rr = static_cast<int8_t>((r.link >> 8) & 0xFF);
    if (l == 0 && rr == 0) continue;
    r.a = static_cast<int16_t>(r.a - l);
    r.b = static_cast<int16_t>(r.b + rr);
  }
}

void run_to_bits(uint8_t* row, int32_t width, const RUN& run) {
  const int32_t a = std::max<int32_t>(run.a, 0), b = std::min<int32_t>(run.b, width - 1);
  for (int32_t x = a; x <= b;) {
    // A byte-aligned stretch of 8 pixels is set whole. Example: a = 3, b = 17 sets bits 3 to 7
    // singly, byte 1 whole, then 16 and 17. Bits already set stay set.
    if ((x & 7) == 0 && x + 7 <= b) {
      row[x >> 3] = 0xFF;
      x += 8;
    } else {
      row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
      ++x;
    }
  }
}

namespace {

uint32_t strip_word(const TRW_IMAGE* img, int32_t x, int32_t y) {
  const uint8_t* p = img->bits + static_cast<size_t>(y) * img->bytes + x / 8;
  // Reads 4 bytes from byte x / 8 as one word, first byte highest, so the row must have 4 bytes
  // from there.
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

int32_t strip_edges(const TRW_IMAGE* img, int32_t x, int32_t y, int32_t h, uint32_t* top, uint32_t* bottom) {
  if (h < 0) return 0;
  uint32_t any = 0, prev = 0;
  // One pass beyond the last row compares it with white, so its bottom edges are found. prev
  // starts at 0, making the first row's black all top edges.
  for (int32_t i = 0; i <= h; ++i) {
    const uint32_t w = i < h ? strip_word(img, x, y + i) : 0;
    if (i < h) {
      top[i] = w & ~prev;
      any |= top[i];
    }
    if (i >= 1) {
      bottom[i - 1] = prev & ~w;
      any |= bottom[i - 1];
    }
    prev = w;
  }
  return any ? 1 : 0;
}

void strip_from_edges(TRW_IMAGE* img, int32_t x, int32_t y, int32_t h, const uint32_t* top, const uint32_t* bottom) {
  uint32_t state = 0;
  for (int32_t i = 0; i < h; ++i) {
    // `state` carries black down from a top edge until a bottom edge ends it. Example: top[2] and
    // bottom[4] set rows 2 to 4, the inverse of strip_edges.
    const uint32_t w = state | top[i];
    uint8_t* p = img->bits + static_cast<size_t>(y + i) * img->bytes + x / 8;
    p[0] = static_cast<uint8_t>(w >> 24);
    p[1] = static_cast<uint8_t>(w >> 16);
    p[2] = static_cast<uint8_t>(w >> 8);
    p[3] = static_cast<uint8_t>(w);
    state = w & ~bottom[i];
  }
}

uint32_t edges_to_runs(const uint32_t* top, const uint32_t* bottom, int32_t h, int32_t k, int32_t ox, int32_t oy,
                       RUN** buffer, int32_t* count, int32_t* capacity) {
  const uint32_t bit = 0x80000000u >> k;
  int32_t start = -1;
  for (int32_t i = 0; i < h; ++i) {
    // The top test comes first, so a one-row run with both edges at i gives {i, i}. A top without
    // a later bottom leaves no run.
    if (top[i] & bit) start = i;
    if ((bottom[i] & bit) && start >= 0) {
      if (*count >= *capacity && run_buffer_grow(buffer, capacity, 512) != 0) return TRW_ERR_NOMEMORY;
      RUN& r = (*buffer)[(*count)++];
      r.a = static_cast<int16_t>(oy + start);
      r.b = static_cast<int16_t>(oy + i);
      r.c = static_cast<int16_t>(ox + k);
      r.link = 0;
      start = -1;
    }
  }
  return TRW_OK;
}

void runs_to_edges(uint32_t* top, uint32_t* bottom, int32_t h, int32_t k, const RUN* runs, int32_t count) {
  const uint32_t bit = 0x80000000u >> k;
  for (int32_t i = 0; i < count; ++i) {
    // Ends outside 0..h-1 set no edge bit; the other end is still marked.
    if (runs[i].a >= 0 && runs[i].a < h) top[runs[i].a] |= bit;
    if (runs[i].b >= 0 && runs[i].b < h) bottom[runs[i].b] |= bit;
  }
}

}  // namespace trw
