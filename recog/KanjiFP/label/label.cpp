// freeknj_label: 8-connected components of a window of a word-order page
// image, two label rows at a time.
//
// Steps
//   1. the window's columns from its left edge rounded down to 16
//   2. per row, per 16-bit word that holds black pixels of the window, each
//      black pixel takes the root label of its labelled neighbours (left,
//      upper left, above, upper right) or a new one; neighbours of two roots
//      merge them, the larger root linking to the smaller
//   3. when the numbers run out: resolve and compact, then go on, or end
//      early when even the compacted table is full
//   4. after each row its cells go to the label image
//   5. at the end: resolve, renumber the roots 1 .. n in order of their first
//      numbers, rewrite the label image, keep the roots' boxes
//
// A root is always the smallest label of its component, and its box holds
// every pixel the component has so far: merges unite the boxes at once.
#include "recog/KanjiFP/label/label.h"

#include <algorithm>
#include <cstring>

#include "platform/bitimage.h"

namespace {

class Labeller {
 public:
  Labeller(const HKANJI_LABELREQ& r, uint16_t* prev, uint16_t* cur, size_t columns)
      : r_(r), prev_(prev), cur_(cur), columns_(columns), origin_(r.left & ~15u) {}

  int run();

 private:
  HKANJI_LABEL& rec(uint32_t k) { return r_.table[k - 1]; }
  uint32_t root(uint32_t k) {
    while (rec(k).number != 0) {
      const uint32_t up = rec(k).number;
      // Path halving: links only ever point at smaller labels.
      if (rec(up).number != 0) rec(k).number = rec(up).number;
      k = up;
    }
    return k;
  }
  uint32_t merge(uint32_t a, uint32_t b) {
    a = root(a);
    b = root(b);
    if (a == b) return a;
    if (a > b) std::swap(a, b);
    HKANJI_LABEL& ra = rec(a);
    const HKANJI_LABEL& rb = rec(b);
    ra.x0 = std::min(ra.x0, rb.x0);
    ra.y0 = std::min(ra.y0, rb.y0);
    ra.x1 = std::max(ra.x1, rb.x1);
    ra.y1 = std::max(ra.y1, rb.y1);
    rec(b).number = static_cast<uint16_t>(a);
    return a;
  }
  bool label_pixel(size_t c, uint32_t x, uint32_t y);
  void write_row(uint32_t y);
  void resolve(bool final_numbers);

  const HKANJI_LABELREQ& r_;
  uint16_t* prev_;
  uint16_t* cur_;
  size_t columns_;
  uint32_t origin_;
  uint32_t count_ = 0;
  uint32_t rows_written_ = 0;
};

// Takes the neighbours' root or a new label; false when no number is left.
bool Labeller::label_pixel(size_t c, uint32_t x, uint32_t y) {
  uint32_t label = 0;
  const uint16_t neighbours[4] = {c > 0 ? cur_[c - 1] : uint16_t{0}, c > 0 ? prev_[c - 1] : uint16_t{0},
                                  prev_[c], c + 1 < columns_ ? prev_[c + 1] : uint16_t{0}};
  for (uint16_t n : neighbours) {
    if (n == 0) continue;
    label = label == 0 ? root(n) : merge(label, n);
  }
  if (label == 0) {
    if (count_ >= r_.maximum) {
      resolve(false);
      if (count_ >= r_.maximum) return false;
    }
    label = ++count_;
    rec(label) = HKANJI_LABEL{0, static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(x),
                              static_cast<uint16_t>(y)};
  } else {
    HKANJI_LABEL& b = rec(label);
    b.x0 = std::min<uint16_t>(b.x0, static_cast<uint16_t>(x));
    b.x1 = std::max<uint16_t>(b.x1, static_cast<uint16_t>(x));
    b.y1 = std::max<uint16_t>(b.y1, static_cast<uint16_t>(y));
  }
  cur_[c] = static_cast<uint16_t>(label);
  return true;
}

void Labeller::write_row(uint32_t y) {
  if (r_.labels != nullptr) {
    uint16_t* out = r_.labels + static_cast<size_t>(y - r_.top) * r_.width;
    std::memcpy(out, cur_ + (r_.left - origin_), sizeof(uint16_t) * r_.width);
  }
  ++rows_written_;
}

// Every label to its root, roots renumbered 1 upwards in the order of their
// numbers, the label image and both label rows rewritten, the table
// compacted to the roots. With final numbers each record holds its own
// number; otherwise 0, the mark of a root while labelling goes on.
void Labeller::resolve(bool final_numbers) {
  // Links point at smaller labels, so a label's link target already holds
  // its new number when the label is reached.
  uint32_t n = 0;
  for (uint32_t k = 1; k <= count_; ++k) {
    const uint32_t link = rec(k).number;
    rec(k).number = static_cast<uint16_t>(link == 0 ? ++n : rec(link).number);
  }
  auto renumber = [&](uint16_t* cells, size_t count) {
    for (size_t i = 0; i < count; ++i)
      if (cells[i] != 0) cells[i] = rec(cells[i]).number;
  };
  if (r_.labels != nullptr) renumber(r_.labels, static_cast<size_t>(rows_written_) * r_.width);
  renumber(prev_, columns_);
  renumber(cur_, columns_);
  // Roots come first in their component, so record m (m <= k) has been read
  // before the root numbered m overwrites it.
  uint32_t seen = 0;
  for (uint32_t k = 1; k <= count_; ++k) {
    const uint32_t m = rec(k).number;
    if (m != seen + 1) continue;
    HKANJI_LABEL box = rec(k);
    box.number = static_cast<uint16_t>(final_numbers ? m : 0);
    rec(m) = box;
    seen = m;
  }
  count_ = n;
}

int Labeller::run() {
  const size_t stride = static_cast<size_t>(r_.row_words) * 2;
  const uint32_t end = static_cast<uint32_t>(r_.left) + r_.width;  // first column past the window
  std::memset(prev_, 0, sizeof(uint16_t) * columns_);
  bool early_end = false;
  for (uint32_t y = r_.top; y < static_cast<uint32_t>(r_.top) + r_.height && !early_end; ++y) {
    std::memset(cur_, 0, sizeof(uint16_t) * columns_);
    for (uint32_t w = origin_ / 16; w * 16 < end && !early_end; ++w) {
      uint16_t word = plat::bits::get_word(r_.image, stride, w, y);
      const uint32_t first = w * 16;
      if (first < r_.left) word &= plat::bits::mask_from_w(r_.left);
      if (first + 16 > end) word &= plat::bits::mask_through_w(end - 1);
      for (uint32_t bit = 0; word != 0 && bit < 16; ++bit) {
        if ((word & plat::bits::mask_w(bit)) == 0) continue;
        word &= static_cast<uint16_t>(~plat::bits::mask_w(bit));
        if (!label_pixel(first + bit - origin_, first + bit, y)) early_end = true;
        if (early_end) break;
      }
    }
    write_row(y);
    std::swap(prev_, cur_);
  }
  if (count_ > 0) resolve(true);
  return static_cast<int>(count_);
}

}  // namespace

extern "C" int freeknj_label(const HKANJI_LABELREQ* request) {
  if (request == nullptr) return -1;
  const HKANJI_LABELREQ& r = *request;
  const size_t origin = r.left & ~15u;
  const size_t columns = static_cast<size_t>(r.left) + r.width - origin;
  if (r.scratch == nullptr || r.scratch_size < 4 * columns) return -1;
  if (r.width == 0 || r.height == 0) return 0;
  auto* rows = reinterpret_cast<uint16_t*>(r.scratch);
  Labeller l(r, rows, rows + columns, columns);
  return l.run();
}
