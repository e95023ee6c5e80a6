// SHOWCORE stand-in: ts_start decodes an image file into a handle, ts_end
// releases it. Handles are kept in one set, so that ts_end can tell a handle
// it gave from any other value and the tests can count the live ones.
//
//   handles             Expanded, the live set, fail
//   expanding           decode, ink_is_one, ts_start, ts_end
//   scaling             covered (the image dots under one zoomed dot), any_ink
//   measuring, painting ts_ScrollRanges, ts_prints, ts_setbuf
#include "outside/SHOWCORE/showcore.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "outside/HARBORLIB/imfile.h"
#include "platform/bitimage.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace {

// One expanded image: the page and its pixels, turned at expansion so that
// 1 is ink whichever colour the file gave its value 1.
struct Expanded {
  harbor::DibPage page;

  int64_t width() const { return page.info.bmiHeader.biWidth; }
  int64_t height() const { return page.info.bmiHeader.biHeight; }
  size_t stride() const { return harbor::dib_stride(static_cast<uint32_t>(page.info.bmiHeader.biWidth)); }
  // Row y counted from the top (the page's rows are bottom-up).
  const uint8_t* row(int64_t y) const { return page.bits.data() + static_cast<size_t>(height() - 1 - y) * stride(); }
};

// Makes 1 the ink of the page's bits: the value whose colour is darker.
void ink_is_one(harbor::DibPage& page) {
  const RGBQUAD& c0 = page.info.bmiColors[0];
  const RGBQUAD& c1 = page.info.bmiColors[1];
  if (c0.rgbRed + c0.rgbGreen + c0.rgbBlue < c1.rgbRed + c1.rgbGreen + c1.rgbBlue) {
    for (uint8_t& b : page.bits) b = static_cast<uint8_t>(~b);
    std::swap(page.info.bmiColors[0], page.info.bmiColors[1]);
  }
}

struct Handles {
  std::mutex lock;
  std::unordered_set<Expanded*> live;
};

// Released with the library: nothing outlives an unload, which the result
// library makes only once no handle is live.
Handles g_handles;
Handles& handles() { return g_handles; }

constexpr int32_t kUnreadable = -1;
constexpr int32_t kNoMemory = -2;

int32_t fail(int32_t result) {
  plat::SetLastError(result == kNoMemory ? plat::kErrorNotEnoughMemory : plat::kErrorInvalidData);
  return result;
}

bool starts_with(const std::vector<uint8_t>& bytes, const char* magic, size_t n) {
  return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0;
}

// The page of a file's bytes, by its first bytes: "BM" a BMP, "II*\0" or
// "MM\0*" a TIFF.
int32_t decode(const std::vector<uint8_t>& bytes, harbor::DibPage& page) {
  uint32_t status;
  if (starts_with(bytes, "BM", 2)) {
    status = harbor::read_bmp(bytes, page);
  } else if (starts_with(bytes, "II*\0", 4) || starts_with(bytes, "MM\0*", 4)) {
    status = harbor::read_tiff(bytes, page);
  } else {
    return kUnreadable;
  }
  if (status == harbor::kImNoMemory) return kNoMemory;
  return status == harbor::kImOk ? 0 : kUnreadable;
}

}  // namespace

int32_t ts_start(char* path, void** handle) {
  if (path == nullptr || handle == nullptr) return fail(kUnreadable);
  try {
    std::vector<uint8_t> bytes;
    const uint32_t read = plat::read_file(path, bytes, harbor::kMaxBitsBytes + (1u << 20));
    if (read == plat::kErrorNotEnoughMemory) return fail(kNoMemory);
    if (read != 0) return fail(kUnreadable);
    auto image = std::make_unique<Expanded>();
    if (const int32_t r = decode(bytes, image->page); r != 0) return fail(r);
    ink_is_one(image->page);
    Handles& h = handles();
    std::lock_guard<std::mutex> hold(h.lock);
    h.live.insert(image.get());
    *handle = image.release();
    return 0;
  } catch (const std::bad_alloc&) {
    return fail(kNoMemory);
  }
}

int32_t ts_end(void* handle) {
  Handles& h = handles();
  std::unique_lock<std::mutex> hold(h.lock);
  auto* image = static_cast<Expanded*>(handle);
  if (handle == nullptr || h.live.erase(image) == 0) return -1;
  hold.unlock();
  delete image;
  return 0;
}

namespace {

// The image dots [from, to) under zoomed dot `z_pos` of an extent of
// `extent` image dots at `zoom` percent: from its first dot to the dot
// where the next zoomed dot begins, rounded up, so a dot that two zoomed
// dots share counts for both. Empty beyond the zoomed extent.
struct Span {
  int64_t from = 0;
  int64_t to = 0;
};
Span covered(int64_t z_pos, int64_t zoom, int64_t extent) {
  if (z_pos < 0 || z_pos >= extent * zoom / 100) return {};
  const int64_t from = z_pos * 100 / zoom;
  const int64_t to = std::max(from + 1, ((z_pos + 1) * 100 + zoom - 1) / zoom);
  return {from, std::min(to, extent)};
}

// Whether any dot of [from, to) of a byte-order row is 1.
bool any_ink(const uint8_t* row, int64_t from, int64_t to) {
  if (from >= to) return false;
  const int64_t first = from / 8;
  const int64_t last = (to - 1) / 8;
  if (first == last) return (row[first] & plat::bits::mask_from_b(from) & plat::bits::mask_through_b(to - 1)) != 0;
  if ((row[first] & plat::bits::mask_from_b(from)) != 0) return true;
  for (int64_t k = first + 1; k < last; ++k) {
    if (row[k] != 0) return true;
  }
  return (row[last] & plat::bits::mask_through_b(to - 1)) != 0;
}

// The live image of a handle, with the set's lock held by the caller.
Expanded* live(Handles& h, void* handle) {
  auto* image = static_cast<Expanded*>(handle);
  return handle != nullptr && h.live.count(image) != 0 ? image : nullptr;
}

}  // namespace

int32_t ts_ScrollRanges(void* handle, PAINTZOOM* zoom, POINT* size) {
  if (zoom == nullptr || size == nullptr) return -1;
  Handles& h = handles();
  std::lock_guard<std::mutex> hold(h.lock);
  const Expanded* image = live(h, handle);
  if (image == nullptr) return -1;
  const int64_t w = zoom->x > 0 ? image->width() * zoom->x / 100 : image->width();
  const int64_t ht = zoom->y > 0 ? image->height() * zoom->y / 100 : image->height();
  size->x = static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX));
  size->y = static_cast<int32_t>(std::min<int64_t>(ht, INT32_MAX));
  return 0;
}

int32_t ts_prints(void* /*window*/, TS_RASTER* target, void* handle, RECT* area, RECT* bounds, int32_t /*reserved*/,
                  PAINTZOOM* zoom) {
  if (target == nullptr || area == nullptr || bounds == nullptr || zoom == nullptr) return -1;
  if (zoom->x <= 0 || zoom->y <= 0 || target->width < 0 || target->height < 0) return -1;
  if (target->stride * 8 < static_cast<size_t>(target->width)) return -1;
  if (target->bits == nullptr && target->width > 0 && target->height > 0) return -1;
  Handles& h = handles();
  std::lock_guard<std::mutex> hold(h.lock);
  const Expanded* image = live(h, handle);
  if (image == nullptr) return -1;

  // The target dots written: inside the bounds, the raster and the area.
  const int64_t x0 = std::max<int64_t>(bounds->left, 0);
  const int64_t y0 = std::max<int64_t>(bounds->top, 0);
  const int64_t x1 = std::min({int64_t{bounds->right}, int64_t{target->width},
                               int64_t{bounds->left} + int64_t{area->right} - area->left});
  const int64_t y1 = std::min({int64_t{bounds->bottom}, int64_t{target->height},
                               int64_t{bounds->top} + int64_t{area->bottom} - area->top});
  if (x0 >= x1 || y0 >= y1) return 0;
  try {
    // The image columns under each target column, and the bytes they span.
    std::vector<Span> columns(static_cast<size_t>(x1 - x0));
    int64_t byte_from = INT64_MAX;
    int64_t byte_to = 0;
    for (int64_t x = x0; x < x1; ++x) {
      const Span s = covered(int64_t{area->left} + (x - bounds->left), zoom->x, image->width());
      columns[static_cast<size_t>(x - x0)] = s;
      if (s.from < s.to) {
        byte_from = std::min(byte_from, s.from / 8);
        byte_to = std::max(byte_to, (s.to - 1) / 8 + 1);
      }
    }
    // The rows under one target row, ORed together.
    std::vector<uint8_t> merged(image->stride(), 0);
    for (int64_t y = y0; y < y1; ++y) {
      const Span rows = covered(int64_t{area->top} + (y - bounds->top), zoom->y, image->height());
      if (byte_from < byte_to) {
        std::fill(merged.begin() + byte_from, merged.begin() + byte_to, 0);
        for (int64_t r = rows.from; r < rows.to; ++r) {
          const uint8_t* src = image->row(r);
          for (int64_t k = byte_from; k < byte_to; ++k) merged[static_cast<size_t>(k)] |= src[k];
        }
      }
      const bool any_row = rows.from < rows.to;
      for (int64_t x = x0; x < x1; ++x) {
        const Span& c = columns[static_cast<size_t>(x - x0)];
        plat::bits::set_b(target->bits, target->stride, x, y, any_row && any_ink(merged.data(), c.from, c.to));
      }
    }
  } catch (const std::bad_alloc&) {
    plat::SetLastError(plat::kErrorNotEnoughMemory);
    return -2;
  }
  return 0;
}

int32_t ts_setbuf(void* /*window*/, void* /*image*/, RECT* /*rect*/, char* /*buffer*/, int32_t /*size*/) {
  return 0;
}

int32_t ts_live_handles() {
  Handles& h = handles();
  std::lock_guard<std::mutex> hold(h.lock);
  return static_cast<int32_t>(h.live.size());
}
