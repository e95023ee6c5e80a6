// SetRegistory: read a value, append a word to a text value, or write a value,
// in one call over the platform registry.
//
// Every mode works through a 4096-byte buffer: longer values are refused
// rather than cut.
#include <cstring>
#include <string_view>

#include "common/VeskShare/basekit.h"
#include "platform/errors.h"

namespace {

constexpr uint32_t kBufferSize = 4096;

enum Mode : int { kRead = 1, kAppend = 2, kWrite = 3 };

bool is_text_type(uint32_t type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// True when `word` already stands in `list` as whole blank-separated entries,
// so that appending "ab" to "abc" appends.
bool holds_entry(std::string_view list, std::string_view word) {
  for (size_t at = list.find(word); at != std::string_view::npos; at = list.find(word, at + 1)) {
    const bool starts = at == 0 || list[at - 1] == ' ';
    const bool ends = at + word.size() == list.size() || list[at + word.size()] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

uint32_t read_value(HKEY root, const char* key, const char* value, void* data, uint32_t* size) {
  if (plat::reg_key_exists(root, key) != 0) return plat::kErrorFileNotFound;
  uint8_t buffer[kBufferSize];
  uint32_t got = kBufferSize;
  if (const uint32_t e = plat::reg_get_value(root, key, value, nullptr, buffer, &got); e != 0) {
    *size = got;
    return e;
  }
  if (*size < got) {
    *size = got;
    return plat::kErrorMoreData;
  }
  if (got != 0) {
    if (data == nullptr) return plat::kErrorInvalidParameter;
    std::memcpy(data, buffer, got);
  }
  *size = got;
  return 0;
}

// Notes:
//  1. The stored text is the value up to its first NUL; the joined value is
//     that text, one blank, the caller's text and a terminator.
//  2. An empty word has nothing to add and leaves the value as it is.
uint32_t append_word(HKEY root, const char* key, const char* value, uint32_t type, const void* data,
                     uint32_t* size) {
  if (*size != 0 && data == nullptr) return plat::kErrorInvalidParameter;
  if (const uint32_t e = plat::reg_create_key(root, key); e != 0) return e;
  uint8_t buffer[kBufferSize];
  uint32_t stored = kBufferSize;
  uint32_t stored_type = type;
  if (const uint32_t e = plat::reg_get_value(root, key, value, &stored_type, buffer, &stored); e != 0) {
    if (e != plat::kErrorFileNotFound) {
      *size = stored;
      return e;
    }
    stored = 0;
    stored_type = type;
  }

  uint8_t joined[kBufferSize];
  uint32_t joined_size = stored;
  const uint8_t* out = buffer;
  if (is_text_type(stored_type)) {
    const std::string_view word(static_cast<const char*>(data), *size);
    const std::string_view text(reinterpret_cast<const char*>(buffer), strnlen(reinterpret_cast<const char*>(buffer), stored));
    const uint64_t need = text.empty() ? uint64_t{word.size()} + 1 : uint64_t{text.size()} + 1 + word.size() + 1;
    if (need > kBufferSize) {
      *size = stored;
      return plat::kErrorOutOfMemory;
    }
    if (!word.empty() && !holds_entry(text, word)) {
      size_t at = 0;
      if (!text.empty()) {
        std::memcpy(joined, text.data(), text.size());
        at = text.size();
        joined[at++] = ' ';
      }
      std::memcpy(joined + at, word.data(), word.size());
      at += word.size();
      joined[at++] = '\0';
      out = joined;
      joined_size = static_cast<uint32_t>(at);
    }
  }
  if (const uint32_t e = plat::reg_set_value(root, key, value, stored_type, out, joined_size); e != 0) return e;
  *size = joined_size;
  return 0;
}

uint32_t write_value(HKEY root, const char* key, const char* value, uint32_t type, const void* data,
                     const uint32_t* size) {
  if (*size != 0 && data == nullptr) return plat::kErrorInvalidParameter;
  if (const uint32_t e = plat::reg_create_key(root, key); e != 0) return e;
  if (*size >= kBufferSize) return plat::kErrorOutOfMemory;
  return plat::reg_set_value(root, key, value, type, data, *size);
}

}  // namespace

uint32_t SetRegistory(HKEY root, const char* key, const char* value, uint32_t type, void* data,
                      uint32_t* size, int mode) {
  if (mode != kRead && mode != kAppend && mode != kWrite) return plat::kErrorInvalidParameter;
  if (key == nullptr || size == nullptr) return plat::kErrorInvalidParameter;
  switch (mode) {
    case kRead:
      return read_value(root, key, value, data, size);
    case kAppend:
      return append_word(root, key, value, type, data, size);
    default:
      return write_value(root, key, value, type, data, size);
  }
}
