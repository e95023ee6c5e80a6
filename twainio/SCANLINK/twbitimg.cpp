// Primitives over packed 1-bit images and speck removal.
//
// Index
//   column_projection    black pixels per column
//   black_count          black pixels of an area (bit-count table)
//   make_runs            runs of one row (run-step table)
//   clear_run            clears one run
//   cut_rectangle        copies an area to the start of new rows
//   combine, copy_rows   row-by-row bitwise operations
//   make_image           a new zero-filled image
//   remove_specks        isolated-component removal over a ring of run rows
#include "twainio/SCANLINK/twbitimg.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/bitimage.h"
#include "platform/memory.h"

namespace scanlink::img {

namespace bits = plat::bits;

namespace {
uint8_t* row_at(uint8_t* rows, int32_t row_bytes, int32_t y) {
  return rows + static_cast<size_t>(y) * static_cast<size_t>(row_bytes);
}
const uint8_t* row_at(const uint8_t* rows, int32_t row_bytes, int32_t y) {
  return rows + static_cast<size_t>(y) * static_cast<size_t>(row_bytes);
}
}  // namespace

int32_t column_projection(const uint8_t* rows, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                          int32_t row_bytes, uint16_t* counts) {
  if (x1 < x0 || x0 < 0 || y0 < 0 || y1 < y0 || static_cast<int64_t>(x1) >= int64_t{row_bytes} * 8) return -1;
  std::fill(counts, counts + (x1 - x0 + 1), uint16_t{0});
  for (int32_t y = y0; y <= y1; ++y) {
    const uint8_t* r = row_at(rows, row_bytes, y);
    for (int32_t x = x0; x <= x1; ++x) {
      // Whole white bytes are skipped; only the bytes with ink are walked.
      if ((x & 7) == 0 && x + 7 <= x1 && r[bits::byte_index(x)] == 0) {
        x += 7;
        continue;
      }
      if (bits::get_b(rows, static_cast<size_t>(row_bytes), x, y)) ++counts[x - x0];
    }
  }
  return 0;
}

int32_t black_count(const uint8_t* rows, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    int32_t row_bytes, uint32_t* count) {
  *count = 0;
  if (x0 < 0 || y0 < 0 || x1 < x0 || y1 < y0 || static_cast<int64_t>(x1) >= int64_t{row_bytes} * 8) return -2;
  const int32_t b0 = x0 >> 3, b1 = x1 >> 3;
  const uint8_t first = bits::mask_from_b(x0), last = bits::mask_through_b(x1);
  uint64_t total = 0;
  for (int32_t y = y0; y <= y1; ++y) {
    const uint8_t* r = row_at(rows, row_bytes, y);
    if (b0 == b1) {
      total += kBitCount[r[b0] & first & last];
      continue;
    }
    total += kBitCount[r[b0] & first];
    for (int32_t b = b0 + 1; b < b1; ++b) total += kBitCount[r[b]];
    total += kBitCount[r[b1] & last];
  }
  *count = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
  return 0;
}

int32_t make_runs(const uint8_t* row, int32_t width, int32_t y, Run* runs, int32_t* count,
                  int32_t capacity) {
  *count = 0;
  const int32_t nbytes = (width + 7) / 8;
  bool inside = false;
  int32_t start = 0;
  auto emit = [&](int32_t x0, int32_t x1) -> bool {
    if (x0 >= width) return true;  // a run wholly in the padding is dropped
    if (*count >= capacity) return false;
    runs[*count] = Run{static_cast<int16_t>(x0), static_cast<int16_t>(std::min(x1, width - 1)),
                       static_cast<int16_t>(y), {}};
    ++*count;
    return true;
  };
  for (int32_t b = 0; b < nbytes; ++b) {
    uint8_t v = row[b];
    // A byte equal to the current state changes nothing.
    if (v == (inside ? 0xFF : 0x00)) continue;
    int32_t pos = 0;
    while (pos < 8) {
      const uint8_t step = kRunStep[v];
      if (!inside) {
        const int32_t zeros = step >> 4;
        pos += zeros;
        if (pos >= 8) break;
        v = static_cast<uint8_t>(v << zeros);
        inside = true;
        start = b * 8 + pos;
      } else {
        const int32_t ones = step & 0x0F;
        pos += ones;
        if (pos >= 8) break;
        v = static_cast<uint8_t>(v << ones);
        inside = false;
        if (!emit(start, b * 8 + pos - 1)) return kNoMemory;
      }
    }
  }
  if (inside && !emit(start, nbytes * 8 - 1)) return kNoMemory;
  return 0;
}

void clear_run(uint8_t* rows, int32_t row_bytes, const Run& run) {
  uint8_t* r = row_at(rows, row_bytes, run.y);
  const int32_t b0 = run.x0 >> 3, b1 = run.x1 >> 3;
  if (b0 == b1) {
    r[b0] &= static_cast<uint8_t>(~(bits::mask_from_b(run.x0) & bits::mask_through_b(run.x1)));
    return;
  }
  r[b0] &= static_cast<uint8_t>(~bits::mask_from_b(run.x0));
  for (int32_t b = b0 + 1; b < b1; ++b) r[b] = 0;
  r[b1] &= static_cast<uint8_t>(~bits::mask_through_b(run.x1));
}

int32_t cut_rectangle(const uint8_t* src, int32_t src_bytes, int32_t x0, int32_t y0, int32_t x1,
                      int32_t y1, uint8_t* dst, int32_t dst_bytes) {
  if (x0 < 0 || y0 < 0 || x1 < x0 || y1 < y0 || static_cast<int64_t>(x1) >= int64_t{src_bytes} * 8) return -2;
  const int32_t w = x1 - x0 + 1;
  const int32_t out_bytes = (w + 7) / 8;
  if (out_bytes > dst_bytes) return -2;
  const int32_t shift = x0 & 7;
  const int32_t src_first = x0 >> 3;
  const int32_t src_last = x1 >> 3;
  for (int32_t y = y0; y <= y1; ++y) {
    const uint8_t* s = row_at(src, src_bytes, y);
    uint8_t* d = row_at(dst, dst_bytes, y - y0);
    for (int32_t i = 0; i < out_bytes; ++i) {
      const int32_t b = src_first + i;
      uint32_t v = static_cast<uint32_t>(s[b]) << 8;
      if (b + 1 <= src_last) v |= s[b + 1];
      d[i] = static_cast<uint8_t>(v >> (8 - shift));
    }
    d[out_bytes - 1] &= kEndMask[w & 7];
  }
  return 0;
}

namespace {
template <class U>
U apply(U d, U s, Combine op) {
  switch (op) {
    case Combine::Xor: return static_cast<U>(d ^ s);
    case Combine::And: return static_cast<U>(d & s);
    case Combine::Or: return static_cast<U>(d | s);
    case Combine::AndNot: return static_cast<U>(d & ~s);
    case Combine::Not: return static_cast<U>(~d);
  }
  return d;
}
}  // namespace

int32_t combine(VEC_IMAGE& dst, const VEC_IMAGE& src, Combine op) {
  const int32_t h = std::min(dst.height, src.height);
  const int32_t len = std::min(dst.bytes, src.bytes);
  const bool words = dst.bytes % 4 == 0 && src.bytes % 4 == 0;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = row_at(dst.bits, dst.bytes, y);
    const uint8_t* s = row_at(src.bits, src.bytes, y);
    int32_t i = 0;
    if (words) {
      // Bitwise operations do not care about byte order, so whole words
      // are taken as they lie.
      for (; i + 4 <= len; i += 4) {
        uint32_t a, b;
        std::memcpy(&a, d + i, 4);
        std::memcpy(&b, s + i, 4);
        a = apply<uint32_t>(a, b, op);
        std::memcpy(d + i, &a, 4);
      }
    }
    for (; i < len; ++i) d[i] = apply<uint8_t>(d[i], s[i], op);
  }
  return 0;
}

int32_t copy_rows(VEC_IMAGE& dst, const VEC_IMAGE& src) {
  const int32_t h = std::min(dst.height, src.height);
  const int32_t len = std::min(dst.bytes, src.bytes);
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(row_at(dst.bits, dst.bytes, y), row_at(src.bits, src.bytes, y), static_cast<size_t>(len));
  return 0;
}

int32_t make_image(VEC_IMAGE& out, int32_t width, int32_t height, int32_t row_bytes,
                   uint32_t spare1, uint32_t spare2) {
  out = VEC_IMAGE{nullptr, width, height, row_bytes, spare1, spare2};
  if (width <= 0 || height <= 0 || row_bytes <= 0) return -1;
  out.bits = static_cast<uint8_t*>(::vm_alloc(static_cast<size_t>(row_bytes) * static_cast<size_t>(height)));
  return out.bits ? 0 : -1;
}

void free_image(VEC_IMAGE& image) {
  ::vm_free(image.bits);
  image.bits = nullptr;
}

// ---------------------------------------------------------------------------
// Speck removal.
//
// The window is traced row by row. Every run gets a label; a run linked to
// runs of the row above joins their component (union-find over labels). A
// component with no run in the new row is complete and is judged by its
// bounding box. The runs of the last max_h + 2 rows are kept in a ring, which
// holds every run of any component small enough to be removed; a component
// taller than that can never be small, so its runs need not be kept.
namespace {

struct Component {
  int32_t parent;
  int32_t x0, y0, x1, y1;
  int32_t last_row;
  bool judged;
};

struct SpeckTracer {
  VEC_IMAGE& image;
  Area window;   // rows and columns traced
  Area inside;   // where a component must lie to be removed
  int32_t max_w, max_h;
  std::vector<Component> comps;
  // ring[row % ring_rows]: the runs of that row and their labels.
  int32_t ring_rows;
  std::vector<std::vector<Run>> ring_runs;
  std::vector<std::vector<int32_t>> ring_labels;
  std::vector<Run> scratch;

  int32_t find(int32_t a) {
    while (comps[static_cast<size_t>(a)].parent != a) {
      Component& c = comps[static_cast<size_t>(a)];
      c.parent = comps[static_cast<size_t>(c.parent)].parent;
      a = c.parent;
    }
    return a;
  }
  void unite(int32_t a, int32_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (b < a) std::swap(a, b);
    Component& ca = comps[static_cast<size_t>(a)];
    const Component& cb = comps[static_cast<size_t>(b)];
    ca.x0 = std::min(ca.x0, cb.x0);
    ca.x1 = std::max(ca.x1, cb.x1);
    ca.y0 = std::min(ca.y0, cb.y0);
    ca.y1 = std::max(ca.y1, cb.y1);
    ca.last_row = std::max(ca.last_row, cb.last_row);
    comps[static_cast<size_t>(b)].parent = a;
  }

  void judge(int32_t root, int32_t last_row) {
    Component& c = comps[static_cast<size_t>(root)];
    if (c.judged) return;
    c.judged = true;
    const bool small = c.x1 - c.x0 + 1 <= max_w && c.y1 - c.y0 + 1 <= max_h;
    const bool within = c.x0 >= inside.x0 && c.x1 <= inside.x1 && c.y0 >= inside.y0 && c.y1 <= inside.y1;
    if (!small || !within) return;
    for (int32_t y = last_row; y >= c.y0; --y) {
      const size_t slot = static_cast<size_t>(y % ring_rows);
      const auto& runs = ring_runs[slot];
      const auto& labels = ring_labels[slot];
      for (size_t i = 0; i < runs.size(); ++i)
        if (find(labels[i]) == root) clear_run(image.bits, image.bytes, runs[i]);
    }
  }

  int32_t trace() {
    const int32_t wx0 = window.x0, ww = window.x1 - window.x0 + 1;
    const int32_t capacity = std::max(1, ww / 2);
    scratch.resize(static_cast<size_t>(capacity));
    ring_runs.assign(static_cast<size_t>(ring_rows), {});
    ring_labels.assign(static_cast<size_t>(ring_rows), {});
    for (int32_t y = window.y0; y <= window.y1; ++y) {
      const size_t slot = static_cast<size_t>(y % ring_rows);
      auto& runs = ring_runs[slot];
      auto& labels = ring_labels[slot];
      runs.clear();
      labels.clear();
      int32_t n = 0;
      const uint8_t* row = image.bits + static_cast<size_t>(y) * static_cast<size_t>(image.bytes) + wx0 / 8;
      // A row with more runs than the array holds counts as having none.
      if (make_runs(row, ww, y, scratch.data(), &n, capacity) != 0) n = 0;
      for (int32_t i = 0; i < n; ++i) {
        Run r = scratch[static_cast<size_t>(i)];
        r.x0 = static_cast<int16_t>(r.x0 + wx0);
        r.x1 = static_cast<int16_t>(r.x1 + wx0);
        runs.push_back(r);
        const int32_t label = static_cast<int32_t>(comps.size());
        comps.push_back(Component{label, r.x0, y, r.x1, y, y, false});
        labels.push_back(label);
      }
      if (y > window.y0) {
        const size_t above = static_cast<size_t>((y - 1) % ring_rows);
        const auto& up = ring_runs[above];
        const auto& up_labels = ring_labels[above];
        // Both rows are sorted by x: walk them together.
        size_t j0 = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
          while (j0 < up.size() && up[j0].x1 < runs[i].x0 - 1) ++j0;
          for (size_t j = j0; j < up.size() && up[j].x0 <= runs[i].x1 + 1; ++j) unite(labels[i], up_labels[j]);
        }
        for (size_t j = 0; j < up.size(); ++j) {
          const int32_t root = find(up_labels[j]);
          if (comps[static_cast<size_t>(root)].last_row < y) judge(root, y - 1);
        }
      }
    }
    const size_t last = static_cast<size_t>(window.y1 % ring_rows);
    for (size_t i = 0; i < ring_runs[last].size(); ++i) judge(find(ring_labels[last][i]), window.y1);
    return 0;
  }
};

}  // namespace

int32_t remove_specks(VEC_IMAGE& image, const Area* area, int32_t max_w, int32_t max_h) {
  if (max_w < 0 || max_h < 0) return kBadSpeckArea;
  if (!image.bits || image.width <= 0 || image.height <= 0 || image.width > kMaxRunCoord ||
      image.height > kMaxRunCoord || static_cast<int64_t>(image.bytes) * 8 < image.width)
    return kBadSpeckArea;
  Area a = area ? *area : Area{0, 0, image.width - 1, image.height - 1};
  if (a.x0 < 0 || a.y0 < 0 || a.x0 > a.x1 || a.y0 > a.y1 || a.x1 >= image.width || a.y1 >= image.height)
    return kBadSpeckArea;
  if (max_w == 0 || max_h == 0) return 0;
  a.x0 &= ~31;
  a.x1 = std::min(image.width - 1, (a.x1 | 31));
  Area window = a;
  if (area) {
    const int32_t reach = (max_w / 32 + 1) * 32;
    window.x0 = std::max(0, a.x0 - reach);
    window.x1 = std::min(image.width - 1, a.x1 + reach);
    window.y0 = std::max(0, a.y0 - max_h);
    window.y1 = std::min(image.height - 1, a.y1 + max_h);
  }
  try {
    SpeckTracer t{image, window, a, max_w, max_h, {}, std::min(max_h, kMaxRunCoord) + 2, {}, {}, {}};
    return t.trace();
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

}  // namespace scanlink::img
