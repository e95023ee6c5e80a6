// count_moji_segment: components of a window grouped into character
// segments, with width and height estimates (used by the printed time-field
// reader).
#include <cstdlib>
#include <cstring>

#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/glyphcore.h"

namespace glyphcore {
namespace {

// Marks a merge-map entry whose component was never absorbed; absorb overwrites it with the index
// of the head that took the component in.
constexpr uint16_t kRootLink = 0xFFFF;  // -1 in a merge map

// Extents are inclusive, so a box with x0 3 and x1 7 is 5 wide.
inline uint32_t extent_w(const LABEL_ITEM& it) { return static_cast<uint32_t>(it.x1) - it.x0 + 1; }
inline uint32_t extent_h(const LABEL_ITEM& it) { return static_cast<uint32_t>(it.y1) - it.y0 + 1; }

void fold(LABEL_ITEM& into, const LABEL_ITEM& from) {
  if (from.x0 < into.x0) into.x0 = from.x0;
  if (from.y0 < into.y0) into.y0 = from.y0;
  if (from.x1 > into.x1) into.x1 = from.x1;
  if (from.y1 > into.y1) into.y1 = from.y1;
}

// The middle of the widest peak of a histogram of extents in units,
// smoothed with the weights 1, 2, 3, 2, 1, times the unit.
uint16_t histogram_peak(const uint32_t* hist, uint32_t unit) {
  constexpr uint32_t kWeight[5] = {1, 2, 3, 2, 1};
  uint32_t best = 0;
  int first = 0, last = 0;
  for (int b = 0; b < 256; ++b) {
    uint32_t s = 0;
    for (int d = -2; d <= 2; ++d)
      if (b + d >= 0 && b + d < 256) s += kWeight[d + 2] * hist[b + d];
    if (s > best) {
      best = s;
      first = last = b;
    } else if (s == best && best != 0) {
      last = b;
    }
  }
  // The answer is the upper edge of the middle bin: with unit 4 and the maximum at bins 5 and 7,
  // (5 + 7) / 2 + 1 = 7 gives 28. An empty histogram answers 0.
  if (best == 0) return 0;
  return static_cast<uint16_t>(unit * static_cast<uint32_t>((first + last) / 2 + 1));
}

void count_extent(uint32_t* hist, uint32_t extent, uint32_t unit) {
  // Extents of 256 units or more all land in the last bin; extent 1030 with unit 4 gives 257,
  // which is clamped to 255.
  uint32_t bin = extent / unit;
  if (bin > 255) bin = 255;
  ++hist[bin];
}

// Width (or height) estimate of the live items (first word not 0).
uint16_t estimate(const LABEL_ITEM* items, const SORT_ITEM* order, uint32_t n, uint32_t unit,
                  bool width) {
  if (unit == 0) return 0;
  uint32_t hist[256] = {};
  for (uint32_t i = 0; i < n; ++i) {
    const LABEL_ITEM& it = items[order[i].payload];
    // A label of 0 marks noise or a member already absorbed, so only the current heads are
    // counted.
    if (it.label == 0) continue;
    count_extent(hist, width ? extent_w(it) : extent_h(it), unit);
  }
  return histogram_peak(hist, unit);
}

}  // namespace

// Builds the same histogram as estimate, but over a plain array of extents. A zero unit or a null
// array answers 0.
uint16_t segment_extent_estimate(const uint16_t* extents, uint32_t n, uint32_t unit) {
  if (unit == 0 || extents == nullptr) return 0;
  uint32_t hist[256] = {};
  for (uint32_t i = 0; i < n; ++i) count_extent(hist, extents[i], unit);
  return histogram_peak(hist, unit);
}

}  // namespace glyphcore

extern "C" {

GLYPHCORE_API int count_moji_segment(const void* image, uint32_t bytes_per_row, uint16_t x0,
                                     uint16_t y0, uint16_t width, uint16_t height,
                                     uint16_t label_limit, uint16_t noise_width,
                                     uint16_t noise_height, uint16_t /*unused1*/,
                                     uint16_t /*unused2*/, uint16_t gap_limit,
                                     uint16_t pitch_percent, uint16_t overlap_percent,
                                     uint16_t width_unit, uint16_t height_unit,
                                     uint16_t* width_estimate, uint16_t* height_estimate,
                                     uint16_t mark, LABEL_ITEM* output, LABEL_ITEM* merge_map) {
  using namespace glyphcore;
  // The estimates are cleared first, so every early return leaves them at 0.
  if (width_estimate != nullptr) *width_estimate = 0;
  if (height_estimate != nullptr) *height_estimate = 0;
  const uint32_t n = label_limit;
  constexpr size_t kRowBuffer = 0x8000;
  // The work area holds the 0x8000-byte row buffer, then n sort items, then n label items, with n
  // taken from label_limit.
  WorkArea area(kRowBuffer + static_cast<size_t>(n) * (sizeof(SORT_ITEM) + sizeof(LABEL_ITEM)));
  if (!area) return -1;
  uint8_t* base = static_cast<uint8_t*>(area.get());
  SORT_ITEM* order = reinterpret_cast<SORT_ITEM*>(base + kRowBuffer);
  LABEL_ITEM* items = reinterpret_cast<LABEL_ITEM*>(base + kRowBuffer + n * sizeof(SORT_ITEM));

  FR_CHFRM_REQ req{};
  req.image = image;
  req.words_per_row = bytes_per_row / 2;
  req.row_buffer = base;
  // The labeller needs 4 × (width + x0 % 16) bytes, so a window where width + x0 % 16 exceeds 8192
  // makes fr_chfrm answer -1.
  req.row_buffer_size = kRowBuffer;
  req.x0 = x0;
  req.y0 = y0;
  req.width = width;
  req.height = height;
  // Unlike fr_lblng, fr_chfrm passes this limit on without clamping it to 255.
  req.label_limit = label_limit;
  req.items = items;
  const int labels = fr_chfrm(&req);
  // Failures (-1) and windows without black pixels (0) are passed straight back to the caller.
  if (labels <= 0) return labels;
  const uint32_t count = static_cast<uint32_t>(labels);

  // With a merge map, both arrays get one entry per component, indexed by component number. Output
  // entries carry mark, and the heads are overwritten at the end.
  if (merge_map != nullptr) {
    for (uint32_t i = 0; i < count; ++i) {
      merge_map[i] = items[i];
      merge_map[i].label = kRootLink;
      if (output != nullptr) {
        output[i] = items[i];
        output[i].label = mark;
      }
    }
  }

  // Candidates are the components above the noise size; the others drop out.
  uint32_t candidates = 0;
  uint32_t written = 0;
  for (uint32_t i = 0; i < count; ++i) {
    LABEL_ITEM& it = items[i];
    // A component stays a candidate if either extent exceeds the noise size; with a 2 × 2 noise
    // size, a 1 × 5 stroke is kept.
    if (extent_w(it) > noise_width || extent_h(it) > noise_height) {
      order[candidates++] = SORT_ITEM{i, it.x0};
      it.label = 1;  // a head counts its members
    } else {
      it.label = 0;
      // Without a merge map, noise components are written first, and only when mark is nonzero;
      // written counts them.
      if (output != nullptr && merge_map == nullptr && mark != 0) {
        output[written] = it;
        output[written].label = mark;
        ++written;
      }
    }
  }
  if (candidates == 0) return merge_map != nullptr ? static_cast<int>(count) : static_cast<int>(written);
  // Candidates are ordered by left edge, ascending, because the key is x0.
  heap_sort(0, static_cast<int32_t>(candidates) - 1, order);

  // The head's member count grows by the member's count and its box grows to cover the member. The
  // member's label drops to 0, so later passes skip it.
  auto absorb = [&](uint32_t head, uint32_t member) {
    items[head].label = static_cast<uint16_t>(items[head].label + items[member].label);
    fold(items[head], items[member]);
    items[member].label = 0;
    if (merge_map != nullptr) merge_map[member].label = static_cast<uint16_t>(head);
  };

  // First pass: overlapping or close components form groups.
  uint32_t head = order[0].payload;
  for (uint32_t c = 1; c < candidates; ++c) {
    const uint32_t ci = order[c].payload;
    const LABEL_ITEM& h = items[head];
    const LABEL_ITEM& k = items[ci];
    bool starts_group;
    // Since candidates arrive by left edge, k.x0 <= h.x1 means the two overlap horizontally. With
    // widths 10 and 6 and overlap_percent 50, the threshold is 3: an overlap of 2 starts a new
    // group, while 3 joins.
    if (k.x0 <= h.x1) {
      const int32_t lo = h.x0 > k.x0 ? h.x0 : k.x0;
      const int32_t hi = h.x1 < k.x1 ? h.x1 : k.x1;
      const uint32_t overlap = static_cast<uint32_t>(std::abs(hi - lo + 1));
      const uint32_t narrow = extent_w(h) < extent_w(k) ? extent_w(h) : extent_w(k);
      starts_group = overlap < narrow * overlap_percent / 100;
    } else {
      // The gap is the number of empty columns between them; h.x1 20 and k.x0 24 give 3. A group
      // starts when the gap is at least gap_limit.
      const uint32_t gap = static_cast<uint32_t>(k.x0 - h.x1 - 1);
      starts_group = gap >= gap_limit;
    }
    if (starts_group) {
      head = ci;
    } else {
      absorb(head, ci);
    }
  }

  // Second pass: heads whose centre lies within the pitch threshold of the
  // current head join it.
  const uint32_t pitch = estimate(items, order, candidates, width_unit, true);
  // With a pitch of 24 and pitch_percent 50, the threshold is 12, and a group joins when its
  // centre lies less than 12 columns right of the head's left edge.
  const uint32_t threshold = pitch * pitch_percent / 100;
  // UINT32_MAX means that no head has been met yet, so the first surviving group becomes the head.
  head = UINT32_MAX;
  for (uint32_t c = 0; c < candidates; ++c) {
    const uint32_t gi = order[c].payload;
    if (items[gi].label == 0) continue;
    if (head == UINT32_MAX) {
      head = gi;
      continue;
    }
    const uint32_t centre = (static_cast<uint32_t>(items[gi].x0) + items[gi].x1) / 2;
    if (centre < items[head].x0 + threshold) {
      absorb(head, gi);
    } else {
      head = gi;
    }
  }
  // The estimates are taken over the groups that survive both passes.
  if (width_estimate != nullptr) *width_estimate = estimate(items, order, candidates, width_unit, true);
  if (height_estimate != nullptr)
    *height_estimate = estimate(items, order, candidates, height_unit, false);

  for (uint32_t c = 0; c < candidates; ++c) {
    const uint32_t gi = order[c].payload;
    if (items[gi].label == 0) continue;
    LABEL_ITEM out = items[gi];
    // The label is the group's member count with mark's bits cleared. In merge-map mode, only head
    // entries are overwritten; absorbed components keep their mark entry.
    out.label = static_cast<uint16_t>(out.label & ~mark);
    if (merge_map != nullptr) {
      if (output != nullptr) output[gi] = out;
    } else {
      // Without a merge map, groups follow the noise entries in left-edge order.
      if (output != nullptr) output[written] = out;
      ++written;
    }
  }
  // With a merge map, the answer is the component count, matching the entries written; otherwise
  // it is the number of output entries.
  return merge_map != nullptr ? static_cast<int>(count) : static_cast<int>(written);
}

}  // extern "C"
