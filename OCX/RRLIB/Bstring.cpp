// Bstring: the growable byte buffer of the packed result writer.
#include "OCX/RRLIB/Bstring.h"

#include <cstring>
#include <new>

namespace {
// A buffer that has never held anything starts at this capacity, so that the
// first records of a packed result do not double their way up from 1.
constexpr uint32_t kFirstCapacity = 256;
}  // namespace

Bstring::Bstring() : m_data(nullptr), m_length(0), m_capacity(0) {}

Bstring::Bstring(unsigned int size) : m_data(nullptr), m_length(0), m_capacity(0) {
  if (size != 0) Realloc(size);
}

Bstring::Bstring(const void* bytes, unsigned int count) : m_data(nullptr), m_length(0), m_capacity(0) {
  if (count != 0 && Realloc(count) == 0) Add(bytes, count);
}

Bstring::~Bstring() { delete[] m_data; }

// A new block of `capacity` bytes holding the first `keep` bytes of the old
// one, which is freed; null (the old block kept) when memory runs out. Made
// with the nothrow new, as the library's elements are, so that a shortage
// can be had on purpose in tests.
static unsigned char* regrow(unsigned char* old, size_t keep, size_t capacity) {
  auto* grown = new (std::nothrow) unsigned char[capacity != 0 ? capacity : 1];
  if (grown == nullptr) return nullptr;
  if (old != nullptr && keep != 0) std::memcpy(grown, old, keep);
  delete[] old;
  return grown;
}

int Bstring::Realloc(unsigned int size) {
  uint64_t want = size;
  if (size == 0) {
    if (m_capacity == 0) return 0;
    want = static_cast<uint64_t>(m_capacity) * 2;
    if (want > 0xFFFFFFFFu) return -1;
  }
  const size_t keep = m_length < want ? m_length : static_cast<size_t>(want);
  auto* grown = regrow(m_data, keep, static_cast<size_t>(want));
  if (grown == nullptr) return -1;
  m_data = grown;
  m_capacity = static_cast<uint32_t>(want);
  if (m_length > m_capacity) m_length = m_capacity;
  return 0;
}

int Bstring::Add(const void* bytes, unsigned int count) {
  if (count == 0) return 0;
  const uint64_t need = static_cast<uint64_t>(m_length) + count;
  if (need > 0xFFFFFFFFu) return -1;
  if (need > m_capacity) {
    uint64_t cap = m_capacity != 0 ? m_capacity : kFirstCapacity;
    while (cap < need) cap *= 2;
    if (cap > 0xFFFFFFFFu) cap = need;
    auto* grown = new (std::nothrow) unsigned char[static_cast<size_t>(cap)];
    if (grown == nullptr) return -1;
    if (m_data != nullptr && m_length != 0) std::memcpy(grown, m_data, m_length);
    // Bytes taken from this buffer itself are read before the old block goes.
    if (bytes != nullptr) {
      std::memcpy(grown + m_length, bytes, count);
    } else {
      std::memset(grown + m_length, 0, count);
    }
    delete[] m_data;
    m_data = grown;
    m_capacity = static_cast<uint32_t>(cap);
    m_length += count;
    return 0;
  }
  if (bytes != nullptr) {
    std::memmove(m_data + m_length, bytes, count);
  } else {
    std::memset(m_data + m_length, 0, count);
  }
  m_length += count;
  return 0;
}

int Bstring::Add(const Bstring& other) {
  if (&other == this) {
    // Appending a buffer to itself: the source may move while growing.
    Bstring copy(m_data, m_length);
    if (copy.GetLength() != m_length) return -1;
    return Add(copy.GetString(), copy.GetLength());
  }
  return Add(other.m_data, other.m_length);
}
