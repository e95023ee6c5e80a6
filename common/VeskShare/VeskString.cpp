// String: the Shift-JIS text class that crosses library boundaries.
//
//   constructors        empty, sized, narrow, wide (UTF-16), copy
//   assignment/append   exact-size areas, no growth reserve
//   concatenation       a new String holding both texts
//
// Every text area comes from this library's heap and goes back to it here, so
// a String made in one library may die in another. An allocation failure
// throws the status code 8 before anything of the String has changed.
#include "common/VeskShare/VeskString.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/errors.h"
#include "platform/text.h"

namespace {

// The one shared empty text. Only ever read: an area of size 1 is never
// reused for a text, and appending nothing writes nothing.
char g_empty_text[1] = {'\0'};

[[noreturn]] void throw_no_memory() { throw static_cast<uint32_t>(plat::kErrorNotEnoughMemory); }

// An area of `size` bytes (size counts the terminator). Sizes that an area
// size word cannot hold count as a memory shortage.
char* new_area(uint64_t size) {
  if (size == 0 || size > 0xFFFFFFFFull) throw_no_memory();
  void* p = std::malloc(static_cast<size_t>(size));
  if (p == nullptr) throw_no_memory();
  return static_cast<char*>(p);
}

void free_area(char* text) {
  if (text != nullptr && text != g_empty_text) std::free(text);
}

const char* text_or_empty(const unsigned char* text) {
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

String::String() : text_(g_empty_text), area_size_(1), length_(0), spare_(0) {}

String::String(unsigned int size) : spare_(0) {
  text_ = new_area(uint64_t{size} + 1);
  text_[0] = '\0';
  area_size_ = size + 1;
  length_ = 0;
}

String::String(const char* text) : text_(g_empty_text), area_size_(1), length_(0), spare_(0) {
  if (text == nullptr || text[0] == '\0') return;
  const size_t n = std::strlen(text);
  char* area = new_area(uint64_t{n} + 1);
  std::memcpy(area, text, n + 1);
  text_ = area;
  area_size_ = static_cast<uint32_t>(n + 1);
  length_ = static_cast<uint32_t>(n);
}

// A text that code page 932 cannot represent yields the empty String, as a
// null or empty one does: callers treat the result as a name or a text to
// compare, and a partly converted text would be a wrong one.
String::String(const unsigned short* wide) : text_(g_empty_text), area_size_(1), length_(0), spare_(0) {
  if (wide == nullptr || wide[0] == 0) return;
  std::string sjis;
  if (!plat::utf16_to_sjis(reinterpret_cast<const uint16_t*>(wide), sjis) || sjis.empty()) return;
  char* area = new_area(uint64_t{sjis.size()} + 1);
  std::memcpy(area, sjis.c_str(), sjis.size() + 1);
  text_ = area;
  area_size_ = static_cast<uint32_t>(sjis.size() + 1);
  length_ = static_cast<uint32_t>(sjis.size());
}

String::String(const String& other) : text_(g_empty_text), area_size_(1), length_(0), spare_(0) {
  if (other.length_ == 0) return;
  char* area = new_area(uint64_t{other.length_} + 1);
  std::memcpy(area, other.text_, other.length_);
  area[other.length_] = '\0';
  text_ = area;
  area_size_ = other.length_ + 1;
  length_ = other.length_;
}

String::~String() { free_area(text_); }

String& String::operator=(const String& other) { return *this = reinterpret_cast<const unsigned char*>(other.text_); }

String& String::operator=(const char* text) { return *this = reinterpret_cast<const unsigned char*>(text); }

// The text may lie inside this String's own area (self-assignment): it is
// moved within the area, or copied out before the old area is freed.
String& String::operator=(const unsigned char* text) {
  const char* t = text_or_empty(text);
  const size_t n = std::strlen(t);
  if (uint64_t{n} + 1 < area_size_) {
    std::memmove(text_, t, n + 1);
    length_ = static_cast<uint32_t>(n);
    return *this;
  }
  char* area = new_area(uint64_t{n} + 1);
  std::memcpy(area, t, n + 1);
  free_area(text_);
  text_ = area;
  area_size_ = static_cast<uint32_t>(n + 1);
  length_ = static_cast<uint32_t>(n);
  return *this;
}

String& String::operator+=(const String& other) { return *this += reinterpret_cast<const unsigned char*>(other.text_); }

String& String::operator+=(const char* text) { return *this += reinterpret_cast<const unsigned char*>(text); }

// Appending a String to itself reads the text before it is overwritten: the
// in-place copy moves the old text with its terminator, and a new area is
// filled before the old one is freed.
String& String::operator+=(const unsigned char* text) {
  const char* t = text_or_empty(text);
  const size_t n = std::strlen(t);
  if (n == 0) return *this;
  const uint64_t need = uint64_t{length_} + n + 1;
  if (area_size_ >= need) {
    std::memmove(text_ + length_, t, n + 1);
    length_ += static_cast<uint32_t>(n);
    return *this;
  }
  char* area = new_area(need);
  std::memcpy(area, text_, length_);
  std::memcpy(area + length_, t, n + 1);
  free_area(text_);
  text_ = area;
  area_size_ = static_cast<uint32_t>(need);
  length_ = static_cast<uint32_t>(need - 1);
  return *this;
}

String String::operator+(const String& other) const { return *this + reinterpret_cast<const unsigned char*>(other.text_); }

String String::operator+(const char* text) const { return *this + reinterpret_cast<const unsigned char*>(text); }

String String::operator+(const unsigned char* text) const {
  const char* t = text_or_empty(text);
  const size_t n = std::strlen(t);
  const uint64_t total = uint64_t{length_} + n;
  if (total == 0) return String();
  if (total >= 0xFFFFFFFFull) throw_no_memory();
  String result(static_cast<unsigned int>(total));
  std::memcpy(result.text_, text_, length_);
  std::memcpy(result.text_ + length_, t, n + 1);
  result.length_ = static_cast<uint32_t>(total);
  return result;
}
