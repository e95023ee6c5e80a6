// The free-pitch recogniser's common layer: trace ring, work-area set-up,
// allocation wrappers, rectangles, byte and string helpers, dictionary
// lookups. See freeknj.h.
#include "recog/KanjiFP/common/freeknj.h"

#include <cstdlib>
#include <cstring>

#include "Moji_Recog/src/dicfile.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/memory.h"

namespace freeknj {
namespace {

// Blocks are asked 32 bytes larger than the caller's size: callers of the
// recogniser write a little past what they size (a terminator, a read-ahead
// word), and the spare keeps that inside the block.
constexpr size_t kSpare = 32;

thread_local AllocFault* t_fault = nullptr;

bool fail_alloc() {
  if (t_fault == nullptr) return false;
  const bool fail = t_fault->allocs++ == t_fault->fail_alloc;
  t_fault->hit = t_fault->hit || fail;
  return fail;
}

bool fail_release() {
  if (t_fault == nullptr) return false;
  const bool fail = t_fault->releases++ == t_fault->fail_release;
  t_fault->hit = t_fault->hit || fail;
  return fail;
}

}  // namespace

void set_alloc_fault(AllocFault* fault) { t_fault = fault; }

}  // namespace freeknj

extern "C" {

void freeknj_log_init(void* buffer, int32_t size, HKANJI_RING* ring) {
  ring->buffer = static_cast<uint8_t*>(buffer);
  ring->size = size & ~7;
  ring->offset = 0;
}

void freeknj_log(HKANJI_RING* ring, uint32_t code) {
  const uint32_t now = plat::unix_time32();
  if (ring == nullptr || ring->buffer == nullptr || ring->size <= 0) return;
  if ((code & 0xC0000000u) == 0) return;
  // A descriptor changed behind our back must not lead the write outside.
  if (ring->offset < 0 || ring->offset > ring->size - 8) ring->offset = 0;
  uint8_t* at = ring->buffer + ring->offset;
  plat::put_le32(at, now);
  plat::put_le32(at + 4, code);
  ring->offset = (ring->offset + 8) % ring->size;
}

int freeknj_ctl_memory(void* work, size_t work_size, void* trace, size_t trace_size) {
  if (work == nullptr || work_size < freeknj::kWorkAreaMinimum) return -1;
  std::memset(work, 0, work_size);
  if (trace != nullptr && trace_size != 0) std::memset(trace, 0, trace_size);
  return 0;
}

void* freeknj_malloc(size_t n) {
  if (n > SIZE_MAX - freeknj::kSpare || freeknj::fail_alloc()) return nullptr;
  return std::calloc(1, n + freeknj::kSpare);
}

void freeknj_free(void* p) {
  if (p == nullptr) return;
  // A release that the hook fails keeps the block: the caller cannot tell,
  // exactly as with the heap's own failures, so it is counted and freed.
  (void)freeknj::fail_release();
  std::free(p);
}

void* freeknj_valloc(size_t n) {
  if (n > SIZE_MAX - freeknj::kSpare || freeknj::fail_alloc()) return nullptr;
  return vm_alloc(n + freeknj::kSpare);
}

int freeknj_vfree(void* p) {
  if (p == nullptr) return 0;
  if (freeknj::fail_release()) {
    // The failure is reported; the block still goes, so a test that reaches
    // this path leaks nothing.
    vm_free(p);
    return -1;
  }
  vm_free(p);
  return 0;
}

int freeknj_rect_valid(const FREEKNJ_RECT* r) { return r->right >= r->left && r->bottom >= r->top; }
int freeknj_rect_is_zero(const FREEKNJ_RECT* r) {
  return r->left == 0 && r->top == 0 && r->right == 0 && r->bottom == 0;
}
int freeknj_rect_is_end(const FREEKNJ_RECT* r) {
  return r->left == -1 && r->top == -1 && r->right == -1 && r->bottom == -1;
}
int freeknj_rect_is_point(const FREEKNJ_RECT* r) { return r->left == r->right && r->top == r->bottom; }
int freeknj_rect_is_line(const FREEKNJ_RECT* r) { return r->left == r->right || r->top == r->bottom; }
void freeknj_rect_clear(FREEKNJ_RECT* r) { *r = FREEKNJ_RECT{0, 0, 0, 0}; }
void freeknj_rect_copy(const FREEKNJ_RECT* source, FREEKNJ_RECT* destination) { *destination = *source; }
void freeknj_rect_union(const FREEKNJ_RECT* s, FREEKNJ_RECT* d) {
  if (s->left < d->left) d->left = s->left;
  if (s->top < d->top) d->top = s->top;
  if (s->right > d->right) d->right = s->right;
  if (s->bottom > d->bottom) d->bottom = s->bottom;
}

void* freeknj_memset(void* dst, int value, size_t count) {
  auto* d = static_cast<uint8_t*>(dst);
  for (size_t i = 0; i < count; ++i) d[i] = static_cast<uint8_t>(value);
  return dst;
}

void* freeknj_memcpy(void* dst, const void* src, size_t count) {
  auto* d = static_cast<volatile uint8_t*>(dst);
  const auto* s = static_cast<const volatile uint8_t*>(src);
  // Byte by byte, forward: an overlap with the destination above the source
  // repeats bytes (volatile keeps the compiler from turning it into memmove).
  for (size_t i = 0; i < count; ++i) d[i] = s[i];
  return dst;
}

size_t freeknj_strlen(const char* s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

size_t freeknj_strnlen(const char* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n] != '\0') ++n;
  return n;
}

char* freeknj_strcpy(char* dst, const char* src) {
  size_t i = 0;
  do dst[i] = src[i];
  while (src[i++] != '\0');
  return dst;
}

char* freeknj_strncpy(char* dst, const char* src, size_t n) {
  size_t i = 0;
  for (; i < n && src[i] != '\0'; ++i) dst[i] = src[i];
  dst[i] = '\0';
  return dst;
}

char* freeknj_strcat(char* dst, const char* src) {
  freeknj_strcpy(dst + freeknj_strlen(dst), src);
  return dst;
}

char* freeknj_strncat(char* dst, const char* src, size_t n) {
  freeknj_strncpy(dst + freeknj_strlen(dst), src, n);
  return dst;
}

const uint16_t* freeknj_wcschr(const uint16_t* list, uint16_t value) {
  for (; *list != 0; ++list)
    if (*list == value) return list;
  return nullptr;
}

uint16_t freeknj_bswap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t freeknj_bswap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

const uint8_t* freeknj_dic_body(const uint8_t* slot) {
  if (slot == nullptr) return nullptr;
  return slot + plat::get_le32(slot + glyphcore::kDicHeadTable);
}

const uint8_t* freeknj_dic_find(const uint8_t* directory, int key) {
  if (directory == nullptr) return nullptr;
  using namespace glyphcore;
  for (size_t i = 0; i < kF4Records; ++i) {
    const uint8_t* record = directory + kF4RecordSize * i;
    if (record[kF4KeyAt] == key) return directory + plat::get_le32(record + kF4OffsetAt);
  }
  return nullptr;
}

}  // extern "C"
