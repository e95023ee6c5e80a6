// A log file of the support library as text: the three trace areas of one
// thread (8192 bytes each, a 36-byte header then records {u16 length, u16
// module, u32 tick, data}; the layout is in common/VeskShare/log_area.h).
// Each area's header is checked before anything is decoded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qlog {

inline constexpr size_t kLogFileSize = 3 * 8192;

// What makes `bytes` no log file (its size, or the first area header that
// is wrong, and how); empty when every area can be decoded.
std::string log_fault(const uint8_t* bytes, size_t size);

// The text of a status code, in Shift-JIS, into `text` (its size given).
using MessageText = void (*)(uint32_t code, char* text, size_t size);

// Writes the areas of a file that log_fault accepts: each header, then its
// records oldest first, data in hex and as text; a record whose data begins
// with a warning or error code gets that code's text from `message` too.
void show_log(const uint8_t* bytes, std::FILE* out, MessageText message = nullptr);

}  // namespace qlog
