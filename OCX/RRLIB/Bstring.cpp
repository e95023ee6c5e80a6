// Bstring: the growable byte buffer of the packed result writer.
#include "OCX/RRLIB/Bstring.h"

#include <cstdlib>
#include <cstring>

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

Bstring::~Bstring() { std::free(m_data); }

int Bstring::Realloc(unsigned int size) {
  uint64_t want = size;
  if (size == 0) {
    if (m_capacity == 0) return 0;
    want = static_cast<uint64_t>(m_capacity) * 2;
    if (want > 0xFFFFFFFFu) return -1;
  }
  auto* grown = static_cast<unsigned char*>(std::realloc(m_data, static_cast<size_t>(want)));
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
    // Bytes taken from this buffer itself must be found again after it moves.
    const auto* src = static_cast<const unsigned char*>(bytes);
    const bool own = src != nullptr && m_data != nullptr && src >= m_data && src < m_data + m_capacity;
    const size_t own_offset = own ? static_cast<size_t>(src - m_data) : 0;
    uint64_t cap = m_capacity != 0 ? m_capacity : kFirstCapacity;
    while (cap < need) cap *= 2;
    if (cap > 0xFFFFFFFFu) cap = need;
    auto* grown = static_cast<unsigned char*>(std::realloc(m_data, static_cast<size_t>(cap)));
    if (grown == nullptr) return -1;
    m_data = grown;
    m_capacity = static_cast<uint32_t>(cap);
    if (own) bytes = m_data + own_offset;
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
