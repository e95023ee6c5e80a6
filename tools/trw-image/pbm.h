// Reading and writing binary PBM (P4) files for the trw-image tool.
//
// P4 rows are 1 bit per pixel, most significant bit leftmost, 1 = black,
// each row a whole number of bytes: the matcher's byte order. The reader
// keeps rows of whole 32-bit words, which the matcher's operations need.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace trwimage {

struct Pbm {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytes = 0;          // bytes per row in `bits` (a multiple of 4)
  std::vector<uint8_t> bits;  // rows top to bottom, padding bits white
};

// The largest side accepted: the matcher's own limit on pages.
inline constexpr int32_t kMaxSide = 8192;

// Parses a P4 file held in memory. False with a reason for anything else:
// another magic, a bad or missing number, a side of 0 or above kMaxSide,
// or fewer data bytes than the header promises.
bool parse_pbm(const uint8_t* data, size_t size, Pbm& out, std::string& error);
bool read_pbm(const std::string& path, Pbm& out, std::string& error);

// P4 bytes of an image in byte order with `bytes` per row; padding bits past
// the width are written white.
std::vector<uint8_t> encode_pbm(const uint8_t* bits, int32_t width, int32_t height, int32_t bytes);
bool write_pbm(const std::string& path, const uint8_t* bits, int32_t width, int32_t height, int32_t bytes,
               std::string& error);

}  // namespace trwimage
