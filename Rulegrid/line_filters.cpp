// Line filters and the endpoint index.
//
//   vec_delete, zero_delete, vec_delshort, skew_delete   simple filters
//   double_delete, sdouble_delete                        filters over the index
//   EndpointIndex, vec_make_index                        the endpoint index
//
// Lists hold their lines in entries 1 to count; every filter marks records
// with -1 and compacts the list in order.
#include <cstdlib>
#include <new>
#include <utility>

#include "Rulegrid/rulegrid_internal.h"

namespace rulegrid {
namespace {

// Quicksort of entries[lo..hi] by key, pivot the median of the first,
// middle and last entry.
void sort_by_key(VEC_ENDPOINT* e, int lo, int hi) {
  // Each round partitions around a median-of-three pivot and then loops on the larger side. For
  // keys 5, 2 and 9 at lo, mid and hi, the pivot is 5.
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    int a = e[lo].key, b = e[mid].key, c = e[hi].key;
    const int pivot = (a < b) ? ((b < c) ? b : (a < c ? c : a)) : ((a < c) ? a : (b < c ? c : b));
    int i = lo, j = hi;
    // The pivot value lies inside the range, so both inner scans stop before leaving lo..hi.
    while (i <= j) {
      while (e[i].key < pivot) ++i;
      while (e[j].key > pivot) --j;
      if (i <= j) {
        std::swap(e[i], e[j]);
        ++i;
        --j;
      }
    }
    // Recurse into the smaller side to bound the depth.
    if (j - lo < hi - i) {
      sort_by_key(e, lo, j);
      lo = i;
    } else {
      sort_by_key(e, i, hi);
      hi = j;
    }
  }
}

bool build_index(const VEC_LINE* lines, int count, VEC_BUCKET* buckets, VEC_ENDPOINT* entries,
                 int* max_x_out) {
  // The cap keeps 2 x count within VEC_INDEX_ENTRIES, so entries 1 to 2 x count always fit.
  if (count < 0 || count > VEC_INDEX_MAX_LINES) return false;
  int max_x = -1;
  for (int k = 1; k <= count; ++k) {
    const VEC_LINE& l = lines[k];
    // An end x outside 0 .. 8191 would index past the bucket table, so the build fails instead.
    if (l.x1 < 0 || l.x2 < 0 || l.x1 >= VEC_INDEX_BUCKETS || l.x2 >= VEC_INDEX_BUCKETS) return false;
    // The key holds x for now so the first sort groups entries by x. The sign of ref tells the
    // first end (-k) from the second (+k).
    entries[2 * k - 1] = {l.x1, -k};
    entries[2 * k] = {l.x2, k};
    if (l.x1 > max_x) max_x = l.x1;
    if (l.x2 > max_x) max_x = l.x2;
  }
  const int n = 2 * count;
  if (n > 1) sort_by_key(entries, 1, n);
  // Only buckets 0 to max_x are reset. With count 0, max_x stays -1 and no bucket is touched.
  for (int x = 0; x <= max_x; ++x) buckets[x] = {0, 0};
  for (int e = 1; e <= n; ++e) {
    VEC_BUCKET& b = buckets[entries[e].key];
    // After the sort all entries of one x are adjacent, so the first hit fixes first and each
    // later hit moves last.
    if (b.first == 0) b.first = e;
    b.last = e;
  }
  for (int e = 1; e <= n; ++e) {
    const int k = entries[e].ref;
    // Once the buckets are fixed, the x key is replaced by the y of that end: y1 for a first end,
    // y2 for a second.
    entries[e].key = k < 0 ? lines[-k].y1 : lines[k].y2;
  }
  // A bucket with a single entry is already sorted and is skipped.
  for (int x = 0; x <= max_x; ++x)
    if (buckets[x].first != 0 && buckets[x].last > buckets[x].first)
      sort_by_key(entries, buckets[x].first, buckets[x].last);
  if (max_x_out) *max_x_out = max_x;
  return true;
}

}  // namespace

bool EndpointIndex::allocate() {
  try {
    buckets.assign(VEC_INDEX_BUCKETS, VEC_BUCKET{0, 0});
    // Index 0 is unused, so the vector gets one extra entry to make 1-based entry numbers valid.
    entries.assign(VEC_INDEX_ENTRIES + 1, VEC_ENDPOINT{0, 0});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool EndpointIndex::build(const VEC_LINE* lines, int count) {
  // build_index writes max_x only on success, so a failed build leaves it at -1.
  max_x = -1;
  return build_index(lines, count, buckets.data(), entries.data(), &max_x);
}

}  // namespace rulegrid

using namespace rulegrid;

namespace {

// Calls f(line, first_end) for every end lying at (x, y) in a caller's index.
template <typename F>
void at_point(const VEC_BUCKET* buckets, const VEC_ENDPOINT* entries, int x, int y, F&& f) {
  if (x < 0 || x >= VEC_INDEX_BUCKETS) return;
  const VEC_BUCKET& b = buckets[x];
  if (b.first <= 0 || b.last > VEC_INDEX_ENTRIES) return;
  for (int e = b.first; e <= b.last; ++e) {
    // Entries in a bucket are sorted by y, so the scan can stop at the first key above y.
    if (entries[e].key == y) f(std::abs(entries[e].ref), entries[e].ref < 0);
    else if (entries[e].key > y) break;
  }
}

}  // namespace

extern "C" {

int vec_delete(VEC_LINE* lines, int* count) {
  if (lines == nullptr || count == nullptr || *count <= 0) return 0;
  const int old = *count;
  int out = 0;
  // The pass keeps the relative order of surviving records. For example, marks 0, -1, 0 leave
  // count 2 and return 1.
  for (int k = 1; k <= old; ++k)
    if (lines[k].mark != -1) lines[++out] = lines[k];
  *count = out;
  return old - out;
}

int zero_delete(VEC_LINE* lines, int* count) {
  if (lines == nullptr || count == nullptr || *count <= 0) return 0;
  for (int k = 1; k <= *count; ++k)
    if (lines[k].x1 == lines[k].x2 && lines[k].y1 == lines[k].y2) lines[k].mark = -1;
  return vec_delete(lines, count);
}

int vec_delshort(VEC_LINE* lines, int* count, int min_length) {
  if (lines == nullptr || count == nullptr || *count <= 0) return 0;
  // Every mark is overwritten with 0 or -1, so earlier -1 marks no longer count.
  for (int k = 1; k <= *count; ++k) lines[k].mark = line_length(lines[k]) < min_length ? -1 : 0;
  return vec_delete(lines, count);
}

int skew_delete(VEC_LINE* lines, int* count, int limit) {
  if (lines == nullptr || count == nullptr || *count <= 0) return 0;
  for (int k = 1; k <= *count; ++k) {
    VEC_LINE& l = lines[k];
    const int dx = std::abs(l.x2 - l.x1);
    const int dy = std::abs(l.y2 - l.y1);
    if (dx == 0 && dy == 0) {
      l.mark = -1;
    } else if (dx != 0 && dy != 0) {
      // The slope is the minor extent over the major one, in 1/1024 units. A horizontal line with
      // dx 100 and dy 3 gives 30. Lines with dx or dy equal to 0 never reach this branch and keep
      // their mark.
      const int slope = is_horizontal(l) ? dy * 1024 / dx : dx * 1024 / dy;
      if (slope > limit) l.mark = -1;
    }
  }
  return vec_delete(lines, count);
}

int double_delete(VEC_LINE* lines, int* count, const VEC_BUCKET* buckets,
                  const VEC_ENDPOINT* entries) {
  if (lines == nullptr || count == nullptr || *count <= 0 || buckets == nullptr || entries == nullptr)
    return 0;
  const int n = *count;
  for (int k = 1; k <= n; ++k) {
    const VEC_LINE& L = lines[k];
    if (L.mark == -1) continue;
    at_point(buckets, entries, L.x2, L.y2, [&](int m, bool first) {
      // The check m > n skips index entries that point past the current list.
      if (m == k || m > n) return;
      VEC_LINE& M = lines[m];
      // A line M that starts at L's end and ends at L's start is L reversed. A line M that ends at
      // L's end and starts at L's start is a copy of L. Only M is marked; the check at the top of
      // the loop then stops a marked M from removing L in turn.
      const bool reversed = first && M.x2 == L.x1 && M.y2 == L.y1;
      const bool same = !first && M.x1 == L.x1 && M.y1 == L.y1;
      if (reversed || same) M.mark = -1;
    });
  }
  return vec_delete(lines, count);
}

int sdouble_delete(VEC_LINE* lines, int* count, const VEC_BUCKET* buckets,
                   const VEC_ENDPOINT* entries) {
  if (lines == nullptr || count == nullptr || *count <= 0 || buckets == nullptr || entries == nullptr)
    return 0;
  const int n = *count;
  for (int k = 1; k <= n; ++k) lines[k].start_state = lines[k].end_state = 0;
  // Every change cuts an end back for good, so the passes end; the cap only
  // guards against a damaged index.
  for (int pass = 0; pass < 4 * n + 4; ++pass) {
    bool changed = false;
    for (int k = 1; k <= n; ++k) {
      for (int side = 0; side < 2; ++side) {
        VEC_LINE& L = lines[k];
        if (L.mark == -1) break;
        const bool first = side == 0;
        const int ex = end_x(L, first), ey = end_y(L, first);
        const int fx = end_x(L, !first), fy = end_y(L, !first);
        const bool horiz = is_horizontal(L);
        int best = 0;
        int best_reach = 0;
        at_point(buckets, entries, ex, ey, [&](int m, bool m_first) {
          if (m == k || m > n || m_first != first) return;
          VEC_LINE& C = lines[m];
          // A candidate must match L's kind bit, be unmarked, and not have its shared end cut back
          // already (state -9).
          if ((C.kind & 1) != (L.kind & 1) || C.mark == -1 || end_state(C, first) < 0) return;
          const int gx = end_x(C, !first), gy = end_y(C, !first);
          const long long cross = static_cast<long long>(fx - ex) * (gy - ey) -
                                  static_cast<long long>(fy - ey) * (gx - ex);
          // A cross product of zero means C's far end lies on L's line, so the two lines overlap
          // from the shared end.
          if (cross != 0) return;
          const int reach = horiz ? std::abs(gx - ex) : std::abs(gy - ey);
          if (reach > best_reach) {
            best_reach = reach;
            best = m;
          }
        });
        if (best == 0) continue;
        VEC_LINE& C = lines[best];
        const int own_reach = horiz ? std::abs(fx - ex) : std::abs(fy - ey);
        // The line that reaches further gives up the overlap. For L from (0,5) to (10,5) and C
        // from (0,5) to (4,5), the reaches are 10 and 4, so L's first end moves to (4,5).
        if (own_reach > best_reach) {
          set_end(L, first, end_x(C, !first), end_y(C, !first));
          end_state(L, first) = -9;
        } else {
          set_end(C, first, fx, fy);
          end_state(C, first) = -9;
        }
        for (VEC_LINE* t : {&L, &C})
          if (t->x1 == t->x2 && t->y1 == t->y2) t->mark = -1;
        changed = true;
      }
    }
    if (!changed) break;
  }
  return vec_delete(lines, count);
}

uint32_t vec_make_index(const VEC_LINE* lines, int count, VEC_BUCKET* buckets, VEC_ENDPOINT* entries) {
  if (lines == nullptr || buckets == nullptr || entries == nullptr) return RULEGRID_BAD_ARGUMENT;
  return build_index(lines, count, buckets, entries, nullptr) ? 0 : RULEGRID_BAD_ARGUMENT;
}

}  // extern "C"
