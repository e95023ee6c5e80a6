// Work memory: the private heap and the allocation rule.
#include "Moji_Recog/src/ctl/workmem.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Moji_Recog/src/glyphcore.h"

namespace glyphcore {
namespace {

// The 16 bytes in front of every work area.
constexpr uint32_t kMagic = 0x4D4B5257;  // marks our own areas
enum class Origin : uint32_t { CHeap = 1, PrivateHeap = 2, Scoped = 3 };
constexpr size_t kHeader = 16;

// The stored heap handle. This system has no separate heaps: the handle only
// marks that the caller asked for one; its blocks come from the C heap.
void* g_private_heap = nullptr;

void* header_of(void* area) { return static_cast<uint8_t*>(area) - kHeader; }

// The test hook's counters; `g_watching` is set only while a watch lives.
std::atomic<bool> g_watching{false};
std::atomic<uint64_t> g_requests{0};
std::atomic<uint64_t> g_taken{0};
std::atomic<uint64_t> g_given_back{0};
std::atomic<uint64_t> g_fail_at{0};

// Counts a request; false when the watch wants this one to fail.
bool watch_request() {
  if (!g_watching.load(std::memory_order_relaxed)) return true;
  const uint64_t n = g_requests.fetch_add(1) + 1;
  return n != g_fail_at.load();
}

}  // namespace

void* work_alloc(size_t size, bool scoped) {
  const uint32_t key = Vesk_Moji_Recog_Key;
  Origin origin = Origin::CHeap;
  if (scoped && (key & kKeyScopedWork) != 0) {
    origin = Origin::Scoped;
  } else if ((key & kKeyPrivateHeap) != 0) {
    origin = Origin::PrivateHeap;
  }
  if (!watch_request()) return nullptr;
  if (size > SIZE_MAX - kHeader) return nullptr;
  void* block = (origin == Origin::PrivateHeap) ? private_heap_alloc(static_cast<uint32_t>(
                                                      size + kHeader > UINT32_MAX ? 0 : size + kHeader))
                                                : std::malloc(size + kHeader);
  if (block == nullptr) return nullptr;
  if (g_watching.load(std::memory_order_relaxed)) g_taken.fetch_add(1);
  uint32_t head[4] = {kMagic, static_cast<uint32_t>(origin), 0, 0};
  std::memcpy(block, head, sizeof head);
  return static_cast<uint8_t*>(block) + kHeader;
}

void work_release(void* area) {
  if (area == nullptr) return;
  void* block = header_of(area);
  uint32_t head[4];
  std::memcpy(head, block, sizeof head);
  if (head[0] != kMagic) return;
  head[0] = 0;  // a second release finds no mark
  std::memcpy(block, head, sizeof head);
  if (g_watching.load(std::memory_order_relaxed)) g_given_back.fetch_add(1);
  if (head[1] == static_cast<uint32_t>(Origin::PrivateHeap)) {
    private_heap_free(block);
  } else {
    std::free(block);
  }
}

WorkMemWatch::WorkMemWatch(uint64_t fail_at) {
  g_requests = 0;
  g_taken = 0;
  g_given_back = 0;
  g_fail_at = fail_at;
  g_watching = true;
}

WorkMemWatch::~WorkMemWatch() {
  g_watching = false;
  g_fail_at = 0;
}

uint64_t WorkMemWatch::requests() const { return g_requests.load(); }
uint64_t WorkMemWatch::taken() const { return g_taken.load(); }
uint64_t WorkMemWatch::given_back() const { return g_given_back.load(); }
void WorkMemWatch::fail_at(uint64_t request) { g_fail_at = request; }

}  // namespace glyphcore

extern "C" {

GLYPHCORE_API void* Vesk_MojiRecog_Set_private_heap(void* heap) {
  void* before = glyphcore::g_private_heap;
  glyphcore::g_private_heap = heap;
  if (heap != nullptr) {
    Vesk_Moji_Recog_Key |= glyphcore::kKeyPrivateHeap;
  } else {
    Vesk_Moji_Recog_Key &= ~glyphcore::kKeyPrivateHeap;
  }
  return before;
}

GLYPHCORE_API void* private_heap_alloc(uint32_t size) {
  if (size == 0) return nullptr;
  return std::malloc(size);
}

GLYPHCORE_API int private_heap_free(void* block) {
  if (block == nullptr) return 0;
  std::free(block);
  return 1;
}

GLYPHCORE_API void Moji_Recog_Memory_Delete(void* block) {
  if (block == nullptr) return;
  uint32_t head[2];
  std::memcpy(head, glyphcore::header_of(block), sizeof head);
  if (head[0] != glyphcore::kMagic) return;
  // An area held by a routine's scope goes back when that scope ends.
  if (head[1] == 3) return;
  glyphcore::work_release(block);
}

}  // extern "C"
