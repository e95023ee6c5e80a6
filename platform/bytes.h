// Little- and big-endian fields of stored and exchanged blocks.
//
// Stored bytes are read and written field by field, never by copying a
// native struct. The raw forms take a pointer the caller has already checked;
// ByteReader and ByteWriter check every access against the block's size.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace plat {

constexpr uint16_t get_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
constexpr uint32_t get_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
constexpr uint64_t get_le64(const uint8_t* p) {
  return static_cast<uint64_t>(get_le32(p)) | (static_cast<uint64_t>(get_le32(p + 4)) << 32);
}
constexpr void put_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
constexpr void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
constexpr void put_le64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
constexpr float get_le_f32(const uint8_t* p) { return std::bit_cast<float>(get_le32(p)); }
constexpr double get_le_f64(const uint8_t* p) { return std::bit_cast<double>(get_le64(p)); }
constexpr void put_le_f64(uint8_t* p, double v) { put_le64(p, std::bit_cast<uint64_t>(v)); }

constexpr uint16_t get_be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
constexpr uint32_t get_be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
constexpr void put_be16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
constexpr void put_be32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Reads fields from a block of known size. Every read checks the bounds; a
// read past the end answers false, leaves the value alone and marks the
// reader failed, so a parser may read a whole record and test ok() once.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> block) : data_(block) {}
  ByteReader(const uint8_t* data, size_t size) : data_(data, size) {}

  size_t pos() const { return pos_; }
  size_t size() const { return data_.size(); }
  size_t left() const { return pos_ <= data_.size() ? data_.size() - pos_ : 0; }
  bool ok() const { return ok_; }
  // Moves to an absolute offset; false (and failed) beyond the end.
  bool seek(size_t pos) { return pos <= data_.size() ? (pos_ = pos, true) : fail(); }
  bool skip(size_t n) { return n <= left() ? (pos_ += n, true) : fail(); }

  bool u8(uint8_t& v) { return take(1) ? (v = data_[pos_ - 1], true) : false; }
  bool le16(uint16_t& v) { return take(2) ? (v = get_le16(at(2)), true) : false; }
  bool le32(uint32_t& v) { return take(4) ? (v = get_le32(at(4)), true) : false; }
  bool le64(uint64_t& v) { return take(8) ? (v = get_le64(at(8)), true) : false; }
  bool be16(uint16_t& v) { return take(2) ? (v = get_be16(at(2)), true) : false; }
  bool be32(uint32_t& v) { return take(4) ? (v = get_be32(at(4)), true) : false; }
  bool bytes(void* out, size_t n) {
    if (!take(n)) return false;
    if (n != 0) std::memcpy(out, at(n), n);
    return true;
  }
  // A view of the next n bytes, consumed; empty and failed when short.
  std::span<const uint8_t> view(size_t n) {
    return take(n) ? data_.subspan(pos_ - n, n) : std::span<const uint8_t>{};
  }

 private:
  bool fail() {
    ok_ = false;
    return false;
  }
  bool take(size_t n) {
    if (!ok_ || n > left()) return fail();
    pos_ += n;
    return true;
  }
  const uint8_t* at(size_t n) const { return data_.data() + pos_ - n; }

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Appends fields to a growing block.
class ByteWriter {
 public:
  std::vector<uint8_t>& bytes() { return out_; }
  const std::vector<uint8_t>& bytes() const { return out_; }
  size_t size() const { return out_.size(); }

  void u8(uint8_t v) { out_.push_back(v); }
  void le16(uint16_t v) { put_le16(grow(2), v); }
  void le32(uint32_t v) { put_le32(grow(4), v); }
  void le64(uint64_t v) { put_le64(grow(8), v); }
  void be16(uint16_t v) { put_be16(grow(2), v); }
  void be32(uint32_t v) { put_be32(grow(4), v); }
  void raw(const void* p, size_t n) {
    if (n != 0) std::memcpy(grow(n), p, n);
  }
  void text(std::string_view s) { raw(s.data(), s.size()); }
  void zeros(size_t n) { out_.insert(out_.end(), n, 0); }
  // Pads with zeros to a multiple of `align` (align > 0).
  void align(size_t align) { zeros((align - out_.size() % align) % align); }

 private:
  uint8_t* grow(size_t n) {
    out_.resize(out_.size() + n);
    return out_.data() + out_.size() - n;
  }
  std::vector<uint8_t> out_;
};

}  // namespace plat
