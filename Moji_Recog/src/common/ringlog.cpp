// The trace ring and the error ring of logging_buffer.
//
// Every routine of the recognition road logs its entry and exit here, and
// every failure leaves an error record. The positions and last stamps change
// under the ring lock; the entry and record bodies are written after the
// lock is left, into the slot the lock reserved, so logging stays cheap and
// allocates nothing.
#include "Moji_Recog/src/common/ringlog.h"

#include <cstring>
#include <ctime>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "platform/thread.h"

extern "C" {
uint8_t logging_buffer[0x10020] = {};
const uint32_t logging_buffer_size = 0x10020;
}

namespace glyphcore {
namespace {

// The 16 bytes of one log entry.
struct LogEntry {
  uint8_t point = 0;
  uint8_t level = 0;
  char hhmmss[6] = {};
  uint32_t thread_id = 0;
  uint16_t function_id = 0;
  uint16_t value = 0;
};

void store_entry(uint8_t* p, const LogEntry& e) {
  p[0] = e.point;
  p[1] = e.level;
  std::memcpy(p + 2, e.hhmmss, 6);
  put32(p + 8, e.thread_id);
  put16(p + 12, e.function_id);
  put16(p + 14, e.value);
}

void two_digits(char* out, int v) {
  out[0] = static_cast<char>('0' + (v / 10) % 10);
  out[1] = static_cast<char>('0' + v % 10);
}

// Builds the entry, reserves its slot and writes it; answers the entry.
LogEntry write_log(int level, int function_id, int point, int32_t value) {
  char stamp[kStampLength];
  time_stamp(stamp);
  LogEntry e;
  e.point = static_cast<uint8_t>(point);
  e.level = static_cast<uint8_t>(level);
  std::memcpy(e.hhmmss, stamp + 6, 6);
  e.thread_id = plat::current_thread_id();
  e.function_id = static_cast<uint16_t>(function_id);
  e.value = static_cast<uint16_t>(value);

  uint32_t slot;
  {
    std::lock_guard<std::mutex> hold(ring_lock());
    slot = le32(logging_buffer + kLogPosition);
    if (slot >= kLogEntries) slot = 0;
    put32(logging_buffer + kLogPosition, slot + 1);
    std::memcpy(logging_buffer + kLogStamp, stamp, kStampLength);
  }
  store_entry(logging_buffer + kLogRing + slot * kLogEntrySize, e);
  return e;
}

}  // namespace

std::mutex& ring_lock() {
  static std::mutex lock;
  return lock;
}

void time_stamp(char (&out)[kStampLength]) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  two_digits(out + 0, t.tm_year % 100);
  two_digits(out + 2, t.tm_mon + 1);
  two_digits(out + 4, t.tm_mday);
  two_digits(out + 6, t.tm_hour);
  two_digits(out + 8, t.tm_min);
  two_digits(out + 10, t.tm_sec);
}

}  // namespace glyphcore

extern "C" {

GLYPHCORE_API void ocr_log(int level, int function_id, int point, int32_t value) {
  glyphcore::write_log(level, function_id, point, value);
}

GLYPHCORE_API uint32_t ocr_erset(int function_id, uint32_t status, int32_t value, uint32_t length,
                                 const void* data) {
  using namespace glyphcore;
  const uint32_t data_length = data != nullptr ? (length & 0xFFFF) : 0;
  uint32_t size = (data_length + 32 + 3) & ~3u;
  if (size > kErrorRingSize) size = kErrorRingSize;

  const auto entry = write_log(static_cast<int>(status >> 24), function_id, 0x80, value);

  char stamp[kStampLength];
  time_stamp(stamp);
  uint32_t offset;
  {
    std::lock_guard<std::mutex> hold(ring_lock());
    offset = le32(logging_buffer + kErrorOffset);
    if (offset > kErrorRingSize || offset + size > kErrorRingSize) offset = 0;
    put32(logging_buffer + kErrorOffset, offset + size);
    std::memcpy(logging_buffer + kErrorStamp, stamp, kStampLength);
  }

  uint8_t* rec = logging_buffer + kErrorRing + offset;
  put32(rec + 0, size);
  put32(rec + 4, kErrorMarker);
  put32(rec + 8, status);
  put32(rec + 12, 0);
  store_entry(rec + 16, entry);
  // The record is rounded up to whole words; the bytes past the caller's
  // data are zero rather than whatever followed it in memory.
  const uint32_t room = size - 32;
  const uint32_t copied = data_length < room ? data_length : room;
  if (copied != 0) std::memcpy(rec + 32, data, copied);
  std::memset(rec + 32 + copied, 0, room - copied);
  return status;
}

}  // extern "C"
