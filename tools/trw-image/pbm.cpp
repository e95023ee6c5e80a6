// P4 reading and writing (see pbm.h).
#include "tools/trw-image/pbm.h"

#include <cctype>
#include <cstring>

#include "platform/bitimage.h"
#include "platform/errtext.h"
#include "platform/files.h"

namespace trwimage {
namespace {

// Skips white space and comments; false at the end of the data.
bool skip_blank(const uint8_t* d, size_t n, size_t& i) {
  // A '#' comment runs up to its line end, and the end-of-line byte is then consumed as white
  // space on the next pass. On true, i points at the first other byte.
  while (i < n) {
    if (d[i] == '#') {
      while (i < n && d[i] != '\n' && d[i] != '\r') ++i;
    } else if (std::isspace(d[i])) {
      ++i;
    } else {
      return true;
    }
  }
  return false;
}

// Accepts digits only, so no sign. It stops as soon as the value passes kMaxSide, which makes 8193
// fail and keeps a long digit run from overflowing.
bool read_number(const uint8_t* d, size_t n, size_t& i, int64_t& v) {
  if (!skip_blank(d, n, i) || !std::isdigit(d[i])) return false;
  v = 0;
  while (i < n && std::isdigit(d[i])) {
    v = v * 10 + (d[i] - '0');
    if (v > kMaxSide) return false;
    ++i;
  }
  return true;
}

}  // namespace

bool parse_pbm(const uint8_t* data, size_t size, Pbm& out, std::string& error) {
  out = Pbm{};
  if (size < 2 || data[0] != 'P' || data[1] != '4') {
    error = "not a binary PBM (P4) file";
    return false;
  }
  size_t i = 2;
  int64_t w = 0, h = 0;
  if (!read_number(data, size, i, w) || !read_number(data, size, i, h)) {
    error = "bad PBM header (sides must be 1.." + std::to_string(kMaxSide) + ")";
    return false;
  }
  if (w < 1 || h < 1) {
    error = "empty PBM image";
    return false;
  }
  // Exactly one white-space byte ends the header.
  if (i >= size || !std::isspace(data[i])) {
    error = "bad PBM header";
    return false;
  }
  ++i;
  // Rows in the file are packed with no padding, while out.bits uses a 4-byte-aligned stride whose
  // extra bytes stay zero from assign.
  const size_t in_row = plat::bits::bytes_per_row(static_cast<int>(w));
  const size_t need = in_row * static_cast<size_t>(h);
  // i < size holds here, so the subtraction cannot wrap. Bytes beyond the image data are ignored.
  if (size - i < need) {
    error = "PBM data shorter than its header says";
    return false;
  }
  out.width = static_cast<int32_t>(w);
  out.height = static_cast<int32_t>(h);
  out.bytes = static_cast<int32_t>(plat::bits::dword_aligned_stride(out.width));
  out.bits.assign(static_cast<size_t>(out.bytes) * static_cast<size_t>(h), 0);
  const int tail = out.width % 8;
  for (int32_t y = 0; y < out.height; ++y) {
    uint8_t* row = out.bits.data() + static_cast<size_t>(y) * static_cast<size_t>(out.bytes);
    std::memcpy(row, data + i + static_cast<size_t>(y) * in_row, in_row);
    // Clears the bits past the width in each row's last byte. For example, width 10 gives tail 2,
    // and (0xFF00 >> 2) cast to a byte is 0xC0, which keeps the two leftmost bits.
    if (tail) row[in_row - 1] = static_cast<uint8_t>(row[in_row - 1] & (0xFF00 >> tail));
  }
  return true;
}

bool read_pbm(const std::string& path, Pbm& out, std::string& error) {
  std::vector<uint8_t> data;
  if (const uint32_t e = plat::read_file(path, data)) {
    error = "cannot read " + path + ": " + plat::error_message(e);
    return false;
  }
  return parse_pbm(data.data(), data.size(), out, error);
}

// Writes the header "P4\nW H\n" and then in_row bytes of each row, skipping the source stride's
// padding and masking the last byte as parse_pbm does.
std::vector<uint8_t> encode_pbm(const uint8_t* bits, int32_t width, int32_t height, int32_t bytes) {
  const std::string head = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
  std::vector<uint8_t> out(head.begin(), head.end());
  const size_t in_row = plat::bits::bytes_per_row(width);
  const int tail = width % 8;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = bits + static_cast<size_t>(y) * static_cast<size_t>(bytes);
    out.insert(out.end(), row, row + in_row);
    if (tail) out.back() = static_cast<uint8_t>(out.back() & (0xFF00 >> tail));
  }
  return out;
}

bool write_pbm(const std::string& path, const uint8_t* bits, int32_t width, int32_t height, int32_t bytes,
               std::string& error) {
  const std::vector<uint8_t> data = encode_pbm(bits, width, height, bytes);
  // Written atomically, with the platform's error text added to the message on failure.
  if (const uint32_t e = plat::write_file_atomic(path, data.data(), data.size())) {
    error = "cannot write " + path + ": " + plat::error_message(e);
    return false;
  }
  return true;
}

}  // namespace trwimage
