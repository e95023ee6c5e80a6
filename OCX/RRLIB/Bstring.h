// Bstring: a growable byte buffer.
//
// The packed result writer collects its records here, and a field keeps its
// image bytes in one. The bytes are not terminated. Every operation that
// needs memory answers -1 when it runs out and leaves the buffer and its
// length as they were.
#pragma once
#include <cstdint>

#include "OCX/RRLIB/verdictlib_export.h"

class VERDICTLIB_API Bstring {
 public:
  Bstring();
  // An empty buffer of `size` bytes' capacity (none when it cannot be had).
  explicit Bstring(unsigned int size);
  // A copy of `count` bytes (count zero bytes when `bytes` is null).
  Bstring(const void* bytes, unsigned int count);
  ~Bstring();
  Bstring(const Bstring&) = delete;
  Bstring& operator=(const Bstring&) = delete;

  // Length 0; the buffer stays.
  void Clear() { m_length = 0; }
  // Appends `count` bytes, or `count` zero bytes when `bytes` is null,
  // doubling the capacity until they fit; the bytes may be the buffer's
  // own. 0, or -1 when memory runs out.
  int Add(const void* bytes, unsigned int count);
  // Appends the other buffer's bytes; 0 or -1.
  int Add(const Bstring& other);
  unsigned int GetLength() const { return m_length; }
  const unsigned char* GetString() const { return m_data; }
  // With a size: reallocates to exactly that capacity (the length is cut to
  // it). With 0: doubles the capacity; a buffer without memory stays so.
  // 0, or -1 when memory runs out or the doubled size overflows.
  int Realloc(unsigned int size);

 private:
  unsigned char* m_data;
  uint32_t m_length;
  uint32_t m_capacity;
};
