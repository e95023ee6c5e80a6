// The trace ring and error ring (internal view).
//
// logging_buffer is a stored block; these are its offsets and the lock that
// guards the ring positions and the two last-stamp fields.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace glyphcore {

inline constexpr size_t kLogPosition = 0;
inline constexpr size_t kLogStamp = 4;
inline constexpr size_t kErrorOffset = 16;
inline constexpr size_t kErrorStamp = 20;
inline constexpr size_t kLogRing = 32;
inline constexpr uint32_t kLogEntries = 3072;
inline constexpr size_t kLogEntrySize = 16;
inline constexpr size_t kErrorRing = 49184;
inline constexpr uint32_t kErrorRingSize = 0x4000;
inline constexpr uint32_t kErrorMarker = 0xABCDEFAB;
inline constexpr size_t kStampLength = 12;

// The lock of the ring positions and last-stamp fields.
std::mutex& ring_lock();

// The time stamp text of the local time now: yymmddhhmmss (12 digits).
void time_stamp(char (&out)[kStampLength]);

}  // namespace glyphcore
