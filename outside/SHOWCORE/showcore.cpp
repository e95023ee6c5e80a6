// SHOWCORE stand-in: ts_start decodes an image file into a handle, ts_end
// releases it. Handles are kept in one set, so that ts_end can tell a handle
// it gave from any other value and the tests can count the live ones.
#include "outside/SHOWCORE/showcore.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "outside/HARBORLIB/imfile.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace {

// One expanded image: the page and its pixels.
struct Expanded {
  harbor::DibPage page;
};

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

int32_t ts_live_handles() {
  Handles& h = handles();
  std::lock_guard<std::mutex> hold(h.lock);
  return static_cast<int32_t>(h.live.size());
}
