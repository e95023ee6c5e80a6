// Connected-component labelling of a window of a packed word-order image.
//
// Runs of black pixels are labelled row by row against the row above
// (eight-neighbourhood), keeping only two rows of 16-bit labels in the
// caller's buffer. Provisional labels are numbered in order of discovery;
// when two meet, the larger number links to the smaller and its box folds
// into the smaller one's. Resolution renumbers the roots 1, 2, ... in
// provisional order, so final labels follow the order in which components
// are first met scanning top to bottom, left to right.
#include <cstring>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "platform/bitimage.h"

namespace glyphcore {
namespace {

struct LabelJob {
  const uint8_t* image = nullptr;
  size_t stride = 0;  // bytes per image row
  uint8_t* map = nullptr;
  uint16_t* prev = nullptr;
  uint16_t* cur = nullptr;
  uint32_t x0 = 0, y0 = 0, width = 0, height = 0;
  uint32_t xs = 0;  // x of the first column of the label rows
  uint32_t limit = 0;
  LABEL_ITEM* items = nullptr;
  uint32_t count = 0;  // provisional labels in use
};

inline bool black(const LabelJob& j, uint32_t x, uint32_t y) { return plat::bits::get_w(j.image, j.stride, x, y); }

// Root of a provisional label; links always point to smaller numbers, and
// the path walked is shortened on the way.
uint16_t find_root(LabelJob& j, uint16_t l) {
  uint16_t r = l;
  while (j.items[r - 1].label != r) r = j.items[r - 1].label;
  while (j.items[l - 1].label != r) {
    const uint16_t next = j.items[l - 1].label;
    j.items[l - 1].label = r;
    l = next;
  }
  return r;
}

void fold_box(LABEL_ITEM& into, const LABEL_ITEM& from) {
  if (from.x0 < into.x0) into.x0 = from.x0;
  if (from.y0 < into.y0) into.y0 = from.y0;
  if (from.x1 > into.x1) into.x1 = from.x1;
  if (from.y1 > into.y1) into.y1 = from.y1;
}

// Joins two roots; answers the surviving (smaller) one.
uint16_t join(LabelJob& j, uint16_t a, uint16_t b) {
  if (a == b) return a;
  const uint16_t lo = a < b ? a : b;
  const uint16_t hi = a < b ? b : a;
  j.items[hi - 1].label = lo;
  fold_box(j.items[lo - 1], j.items[hi - 1]);
  return lo;
}

// Resolves every provisional label to its final number, rewrites the two
// label rows and the map rows scanned so far (through row `y`), and compacts
// the items so that item k - 1 holds label k.
void resolve(LabelJob& j, uint32_t y) {
  // Links point to smaller numbers, so in increasing order each parent is
  // already final when its children are met.
  uint16_t roots = 0;
  for (uint32_t k = 1; k <= j.count; ++k) {
    LABEL_ITEM& it = j.items[k - 1];
    if (it.label == k) {
      it.label = ++roots;
    } else {
      it.label = j.items[it.label - 1].label;
    }
  }
  const size_t span = j.width + (j.x0 - j.xs);
  for (size_t c = 0; c < span; ++c) {
    if (j.prev[c] != 0) j.prev[c] = j.items[j.prev[c] - 1].label;
    if (j.cur[c] != 0) j.cur[c] = j.items[j.cur[c] - 1].label;
  }
  if (j.map != nullptr) {
    const size_t cells = static_cast<size_t>(y - j.y0 + 1) * j.width;
    for (size_t i = 0; i < cells; ++i)
      if (j.map[i] != 0) j.map[i] = static_cast<uint8_t>(j.items[j.map[i] - 1].label);
  }
  // A root is the first provisional label with its final number.
  uint16_t next = 1;
  for (uint32_t k = 1; k <= j.count; ++k) {
    const LABEL_ITEM it = j.items[k - 1];
    if (it.label == next) {
      j.items[next - 1] = it;
      ++next;
    }
  }
  j.count = roots;
}

int label_window(LabelJob& j, void* row_buffer, uint32_t row_buffer_size) {
  const uint64_t span = static_cast<uint64_t>(j.width) + (j.x0 % 16);
  if (row_buffer == nullptr || static_cast<uint64_t>(row_buffer_size) < 4 * span) return -1;
  if (j.image == nullptr || j.items == nullptr || j.width == 0 || j.height == 0) return 0;
  j.xs = j.x0 - j.x0 % 16;
  j.prev = static_cast<uint16_t*>(row_buffer);
  j.cur = j.prev + span;
  std::memset(row_buffer, 0, static_cast<size_t>(4 * span));
  if (j.map != nullptr) std::memset(j.map, 0, static_cast<size_t>(j.width) * j.height);

  const uint32_t x_end = j.x0 + j.width;  // exclusive
  const uint32_t first_col = j.x0 - j.xs;
  bool stopped = false;
  uint32_t y = j.y0;
  for (; y < j.y0 + j.height && !stopped; ++y) {
    std::memset(j.cur, 0, static_cast<size_t>(2 * span));
    uint8_t* map_row = j.map != nullptr ? j.map + static_cast<size_t>(y - j.y0) * j.width : nullptr;
    uint32_t x = j.x0;
    while (x < x_end) {
      if (!black(j, x, y)) {
        ++x;
        continue;
      }
      const uint32_t a = x;
      while (x < x_end && black(j, x, y)) ++x;
      const uint32_t b = x - 1;
      // Labels of the row above that touch the run, corners included.
      const uint32_t ca = (a > j.x0 ? a - 1 : a) - j.xs;
      const uint32_t cb = (b + 1 < x_end ? b + 1 : b) - j.xs;
      uint16_t root = 0;
      for (uint32_t c = ca; c <= cb; ++c) {
        if (j.prev[c] == 0) continue;
        const uint16_t r = find_root(j, j.prev[c]);
        root = root == 0 ? r : join(j, root, r);
      }
      if (root == 0) {
        if (j.count >= j.limit) {
          resolve(j, y);
          if (j.count >= j.limit) {
            stopped = true;
            break;
          }
        }
        root = static_cast<uint16_t>(++j.count);
        j.items[root - 1] = LABEL_ITEM{root, static_cast<uint16_t>(a), static_cast<uint16_t>(y),
                                       static_cast<uint16_t>(b), static_cast<uint16_t>(y)};
      } else {
        fold_box(j.items[root - 1], LABEL_ITEM{0, static_cast<uint16_t>(a), static_cast<uint16_t>(y),
                                               static_cast<uint16_t>(b), static_cast<uint16_t>(y)});
      }
      for (uint32_t c = a; c <= b; ++c) {
        j.cur[c - j.xs] = root;
        if (map_row != nullptr) map_row[c - j.x0] = static_cast<uint8_t>(root);
      }
    }
    (void)first_col;
    if (!stopped) {
      uint16_t* t = j.prev;
      j.prev = j.cur;
      j.cur = t;
    }
  }
  const uint32_t last_row = stopped ? y - 1 : j.y0 + j.height - 1;
  resolve(j, last_row);
  return static_cast<int>(j.count);
}

// Labels the window a request names (both requests share these members),
// with the label map and the label limit the caller settled.
template <class Req>
int label_request(const Req& r, uint8_t* map, uint32_t limit) {
  LabelJob j;
  j.image = static_cast<const uint8_t*>(r.image);
  j.stride = static_cast<size_t>(r.words_per_row) * 2;
  j.map = map;
  j.x0 = r.x0;
  j.y0 = r.y0;
  j.width = r.width;
  j.height = r.height;
  j.limit = limit;
  j.items = r.items;
  return label_window(j, r.row_buffer, r.row_buffer_size);
}

}  // namespace
}  // namespace glyphcore

extern "C" {

GLYPHCORE_API int fr_lblng(FR_LBLNG_REQ* r) {
  if (r == nullptr) return -1;
  // The label map holds bytes.
  return glyphcore::label_request(*r, r->label_map, r->label_limit > 255 ? 255 : r->label_limit);
}

GLYPHCORE_API int fr_chfrm(FR_CHFRM_REQ* r) {
  if (r == nullptr) return -1;
  return glyphcore::label_request(*r, nullptr, r->label_limit);
}

}  // extern "C"
