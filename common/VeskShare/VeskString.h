// String: the Shift-JIS text class that crosses library boundaries.
//
// Only BASEKIT allocates and frees a String's text, so a String may be built
// in one library and destroyed in another. Empty strings made by the
// constructors share one static empty text (area size 1, length 0). There is
// no growth reserve: an assignment or append that does not fit allocates
// exactly what it needs. Every allocation failure throws the status code 8 as
// an unsigned 32-bit value and leaves the String as it was.
//
// The text is bytes: multi-byte Shift-JIS characters count as two.
//
// The wide constructor converts UTF-16 to code page 932; a text holding a
// character that the code page cannot represent gives the empty String (the
// shared empty text), as a null or empty wide text does.
#pragma once
#include <cstdint>

#include "common/VeskShare/basekit_export.h"

class BASEKIT_API String {
 public:
  String();
  explicit String(unsigned int size);
  String(const char* text);  // NOLINT: implicit, as callers pass literals
  explicit String(const unsigned short* wide);
  String(const String& other);
  ~String();

  String& operator=(const String& other);
  String& operator=(const char* text);
  String& operator=(const unsigned char* text);
  String& operator+=(const String& other);
  String& operator+=(const char* text);
  String& operator+=(const unsigned char* text);
  String operator+(const String& other) const;
  String operator+(const char* text) const;
  String operator+(const unsigned char* text) const;

  operator const char*() const { return text_; }
  operator const unsigned char*() const { return reinterpret_cast<const unsigned char*>(text_); }

  unsigned int GetLength() const { return length_; }
  unsigned int GetAreaSize() const { return area_size_; }

 private:
  char* text_;
  uint32_t area_size_;
  uint32_t length_;
  uint32_t spare_;
};

// The text of a String that may be absent: null for a null pointer. Callers
// that relied on converting through a null String pointer use this instead.
inline const char* StringText(const String* s) { return s ? static_cast<const char*>(*s) : nullptr; }
