// PREPIXEL stand-in: cleaning a box of a 1-bit image in place.
#include "prepixel.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/bitimage.h"

namespace {

using plat::bits::get_b;
using plat::bits::set_b;

// The image and its box clipped to it; false for a bad record or box.
struct Area {
  uint8_t* bits;
  size_t stride;
  int width, height;
  int left, top, right, bottom;
  bool black(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && get_b(bits, stride, x, y);
  }
  void set(int x, int y, bool b) { set_b(bits, stride, x, y, b); }
  int box_width() const { return right - left + 1; }
  int box_height() const { return bottom - top + 1; }
};

bool area_of(const TRW_IMAGE* img, const IPP_BOX* box, Area* a) {
  if (img == nullptr || box == nullptr || img->bits == nullptr || img->width <= 0 || img->height <= 0 ||
      img->bytes < static_cast<int32_t>(plat::bits::bytes_per_row(img->width)))
    return false;
  if (box->left > box->right || box->top > box->bottom) return false;
  *a = {img->bits, static_cast<size_t>(img->bytes), img->width, img->height,
        std::max(0, box->left), std::max(0, box->top), std::min(img->width - 1, box->right),
        std::min(img->height - 1, box->bottom)};
  return a->left <= a->right && a->top <= a->bottom;
}

// The box's pixels as they were, one byte each, row by row.
std::vector<uint8_t> snapshot(const Area& a) {
  std::vector<uint8_t> s(static_cast<size_t>(a.box_width()) * a.box_height());
  for (int y = a.top; y <= a.bottom; ++y)
    for (int x = a.left; x <= a.right; ++x)
      s[static_cast<size_t>(y - a.top) * a.box_width() + (x - a.left)] = a.black(x, y);
  return s;
}

// Black neighbours of (x, y) among the eight, read through `at`.
template <class At>
int black_neighbours(At at, int x, int y) {
  int n = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if ((dx != 0 || dy != 0) && at(x + dx, y + dy)) ++n;
  return n;
}

// One pass over the box: each pixel becomes what `rule(at, x, y)` answers,
// where `at` reads the box as it was before the pass (and the image
// outside it), so that no pixel sees its neighbours' new values.
template <class Rule>
void neighbourhood_pass(Area& a, Rule rule) {
  const std::vector<uint8_t> s = snapshot(a);
  const int w = a.box_width();
  auto at = [&](int x, int y) {
    if (x >= a.left && x <= a.right && y >= a.top && y <= a.bottom)
      return s[static_cast<size_t>(y - a.top) * w + (x - a.left)] != 0;
    return a.black(x, y);
  };
  for (int y = a.top; y <= a.bottom; ++y)
    for (int x = a.left; x <= a.right; ++x) a.set(x, y, rule(at, x, y));
}

// Single black pixels go, single white holes are filled.
void specks(Area& a) {
  neighbourhood_pass(a, [](auto at, int x, int y) {
    const int n = black_neighbours(at, x, y);
    return at(x, y) ? n != 0 : n == 8;
  });
}

// Each pixel takes the colour of most of its 3 x 3 neighbourhood.
void majority(Area& a) {
  neighbourhood_pass(a, [](auto at, int x, int y) { return black_neighbours(at, x, y) + (at(x, y) ? 1 : 0) >= 5; });
}

// Marks in `clear` the black runs of the box's snapshot `s` (w x h) that
// span at least 90 % of the side they run along (run × 10 ≥ side × 9):
// rows when `across` is true, else columns.
void mark_long_runs(const std::vector<uint8_t>& s, int w, int h, bool across, std::vector<uint8_t>& clear) {
  const int lines = across ? h : w, side = across ? w : h;
  auto index = [&](int line, int i) {
    return across ? static_cast<size_t>(line) * w + i : static_cast<size_t>(i) * w + line;
  };
  for (int line = 0; line < lines; ++line)
    for (int i = 0; i < side;) {
      if (!s[index(line, i)]) {
        ++i;
        continue;
      }
      int end = i;
      while (end < side && s[index(line, end)]) ++end;
      if ((end - i) * 10 >= side * 9)
        for (int k = i; k < end; ++k) clear[index(line, k)] = 1;
      i = end;
    }
}

}  // namespace

extern "C" int IPP_img_fvlcut(TRW_IMAGE* image, IPP_BOX* box) {
  Area a;
  if (!area_of(image, box, &a)) return kIppBadRecord;
  try {
    const std::vector<uint8_t> s = snapshot(a);
    const int w = a.box_width(), h = a.box_height();
    std::vector<uint8_t> clear(s.size(), 0);
    mark_long_runs(s, w, h, true, clear);
    mark_long_runs(s, w, h, false, clear);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (clear[static_cast<size_t>(y) * w + x]) a.set(a.left + x, a.top + y, false);
  } catch (const std::bad_alloc&) {
    return kIppNoMemory;
  }
  return 0;
}

extern "C" int IPP_img_smooth(TRW_IMAGE* image, IPP_BOX* box, IPP_SMOOTH* block) {
  Area a;
  if (!area_of(image, box, &a) || block == nullptr || block->mode > 2) return kIppBadRecord;
  try {
    if (block->mode == 0 || block->mode == 2) {
      specks(a);
      block->x_size = 1;
      block->y_size = 1;
    }
    if (block->mode == 1 || block->mode == 2) majority(a);
  } catch (const std::bad_alloc&) {
    return kIppNoMemory;
  }
  return 0;
}

extern "C" int IPP_img_noisecut(TRW_IMAGE* image, IPP_BOX* box, int32_t x_size, int32_t y_size) {
  Area a;
  if (!area_of(image, box, &a)) return kIppBadRecord;
  if (x_size <= 0 || y_size <= 0) return 0;
  try {
    const int w = a.box_width(), h = a.box_height();
    std::vector<uint8_t> seen(static_cast<size_t>(w) * h, 0);
    std::vector<int> stack, members;
    for (int y0 = 0; y0 < h; ++y0)
      for (int x0 = 0; x0 < w; ++x0) {
        const size_t i0 = static_cast<size_t>(y0) * w + x0;
        if (seen[i0] || !a.black(a.left + x0, a.top + y0)) continue;
        // Walks one component inside the box; notes whether it reaches out.
        bool outside = false;
        int minx = x0, maxx = x0, miny = y0, maxy = y0;
        members.clear();
        stack.assign(1, static_cast<int>(i0));
        seen[i0] = 1;
        while (!stack.empty()) {
          const int i = stack.back();
          stack.pop_back();
          members.push_back(i);
          const int x = i % w, y = i / w;
          minx = std::min(minx, x);
          maxx = std::max(maxx, x);
          miny = std::min(miny, y);
          maxy = std::max(maxy, y);
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const int nx = x + dx, ny = y + dy;
              if ((dx == 0 && dy == 0) || !a.black(a.left + nx, a.top + ny)) continue;
              if (nx < 0 || ny < 0 || nx >= w || ny >= h) {
                outside = true;
                continue;
              }
              const size_t n = static_cast<size_t>(ny) * w + nx;
              if (!seen[n]) {
                seen[n] = 1;
                stack.push_back(static_cast<int>(n));
              }
            }
        }
        if (!outside && maxx - minx + 1 <= x_size && maxy - miny + 1 <= y_size)
          for (int i : members) a.set(a.left + i % w, a.top + i / w, false);
      }
  } catch (const std::bad_alloc&) {
    return kIppNoMemory;
  }
  return 0;
}
