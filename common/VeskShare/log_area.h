// Trace areas: the byte layout of one area and the ring that appends to it.
//
// An area is a 36-byte header followed by record space; the log file is the
// three areas as they lie in memory, so this layout is also the file's. All
// numbers little-endian, read and written field by field here only.
//
//   header   0  u32  reserved, 0
//            4  u32  area size; 0 until the first record is written
//            8  u32  creation time, seconds since 1970-01-01 UTC
//           12  u32  tick count at creation
//           16  i32  oldest record, offset from byte 36; -1 until the ring wraps
//           20  u32  where the next record goes, offset from byte 36
//           24  12   reserved, 0
//   record   0  u16  total length (data + 8), never 0
//            2  u16  module number (bits 27-16 of the caller's code)
//            4  u32  tick count when written
//            8  n    the caller's data
//
// A length word of 0 in the record space marks the end of the records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/bytes.h"

namespace basekit {

inline constexpr uint32_t kAreaHeaderSize = 36;
inline constexpr uint32_t kRecordHeaderSize = 8;

struct AreaHeader {
  uint32_t reserved = 0;
  uint32_t size = 0;
  uint32_t created = 0;
  uint32_t created_tick = 0;
  int32_t oldest = -1;
  uint32_t next = 0;
};

struct RecordHeader {
  uint16_t length = 0;
  uint16_t module = 0;
  uint32_t tick = 0;
};

inline constexpr auto& load_u16 = plat::get_le16;
inline constexpr auto& load_u32 = plat::get_le32;
inline constexpr auto& store_u16 = plat::put_le16;
inline constexpr auto& store_u32 = plat::put_le32;

// `p` holds at least kAreaHeaderSize bytes.
inline AreaHeader read_area_header(const uint8_t* p) {
  AreaHeader h;
  h.reserved = load_u32(p + 0);
  h.size = load_u32(p + 4);
  h.created = load_u32(p + 8);
  h.created_tick = load_u32(p + 12);
  h.oldest = static_cast<int32_t>(load_u32(p + 16));
  h.next = load_u32(p + 20);
  return h;
}
// Writes the six fields; the trailing reserved bytes are left as they are.
inline void write_area_header(uint8_t* p, const AreaHeader& h) {
  store_u32(p + 0, h.reserved);
  store_u32(p + 4, h.size);
  store_u32(p + 8, h.created);
  store_u32(p + 12, h.created_tick);
  store_u32(p + 16, static_cast<uint32_t>(h.oldest));
  store_u32(p + 20, h.next);
}

inline RecordHeader read_record_header(const uint8_t* p) {
  return RecordHeader{load_u16(p), load_u16(p + 2), load_u32(p + 4)};
}
inline void write_record_header(uint8_t* p, const RecordHeader& r) {
  store_u16(p, r.length);
  store_u16(p + 2, r.module);
  store_u32(p + 4, r.tick);
}

// The module number a record carries for a status code.
inline uint16_t record_module(uint32_t code) { return static_cast<uint16_t>((code >> 16) & 0xFFF); }

// Appends one record of `length` data bytes to the area of `area_size` bytes
// at `area`. Records that cannot fit the record space at all are refused
// (false), as is a missing area; nothing is written then.
//
// Notes:
//  1. A record may end exactly at the area's end; one that would pass it
//     zeroes the rest of the area and starts again at the first record.
//  2. Once the ring has wrapped, the oldest-record offset walks forward over
//     whole records until it has passed at least the new record's length.
//     A walk that meets the zeroed tail or the area's end has passed every
//     record behind the write position, so the oldest record is the first.
inline bool append_record(uint8_t* area, uint32_t area_size, uint32_t code, uint32_t tick,
                          const void* data, uint16_t length) {
  if (area == nullptr || area_size <= kAreaHeaderSize) return false;
  const uint32_t space = area_size - kAreaHeaderSize;
  const uint32_t total = uint32_t{length} + kRecordHeaderSize;
  if (total > space || total > 0xFFFFu) return false;
  if (length != 0 && data == nullptr) return false;
  const uint16_t rec_len = static_cast<uint16_t>(total);

  AreaHeader h = read_area_header(area);
  if (h.next == 0) {
    h.oldest = -1;
    h.size = area_size;
  }
  // A damaged offset never leads a write outside the area.
  uint32_t pos = h.next > space ? space : h.next;
  if (pos + rec_len > space) {
    std::memset(area + kAreaHeaderSize + pos, 0, space - pos);
    h.oldest = 0;
    pos = 0;
  }

  if (h.oldest != -1) {
    uint32_t walk = static_cast<uint32_t>(h.oldest);
    uint16_t passed = 0;
    for (;;) {
      const bool at_end = walk + 2 > space;
      const uint16_t len = at_end ? 0 : load_u16(area + kAreaHeaderSize + walk);
      if (len == 0) {
        walk = 0;
        break;
      }
      if (passed >= rec_len) break;
      passed = static_cast<uint16_t>(passed + len);
      walk += len;
    }
    h.oldest = static_cast<int32_t>(walk);
  }

  uint8_t* at = area + kAreaHeaderSize + pos;
  write_record_header(at, RecordHeader{rec_len, record_module(code), tick});
  if (length != 0) std::memcpy(at + kRecordHeaderSize, data, length);
  h.next = pos + rec_len;
  write_area_header(area, h);
  return true;
}

}  // namespace basekit
