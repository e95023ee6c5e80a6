// The name dictionary's reader: the header's kana rows, the lists of the
// reading index read in place with every offset and length checked, and
// the sound-mark folding of the voiced lookups.
#include "recog/CLASSREAD/name/namedic.h"

#include "platform/bytes.h"

namespace classread {
namespace {

// The header lists one kana code per row from offset 32. The index at offset 80 holds 45 × 12
// big-endian block offsets, ending well before kNameIndexEnd.
constexpr uint32_t kKanaAt = 32;
constexpr uint32_t kIndexAt = 80;
constexpr uint32_t kBlockHead = 16;

}  // namespace

// An image that is too short or of the wrong kind leaves data_ null, so ok() fails and every
// method answers failure.
NameDic::NameDic(const DicImage& image) {
  if (image.data == nullptr || image.size < kNameIndexEnd) return;
  if (image.data[2] != 0xDC || image.data[3] != 0x03) return;
  data_ = image.data;
  size_ = image.size;
}

// Linear search: a code listed twice gives its first row.
int NameDic::row_of(uint8_t code) const {
  if (!ok()) return -1;
  for (int r = 0; r < kNameRows; ++r)
    if (data_[kKanaAt + r] == code) return r;
  return -1;
}

int NameDic::lookup(int row, int column, size_t length, NameEntry* out, size_t* count, size_t limit) const {
  if (!ok() || row < 0 || row >= kNameRows || column < 0 || column >= kNameColumns) return -1;
  // The slot lies at 80 + 4 × (12 × row + column); for example, row 2, column 5 reads offset 196.
  const uint32_t block = plat::get_be32(
      data_ + kIndexAt + 4 * (12 * static_cast<uint32_t>(row) + static_cast<uint32_t>(column)));
  // An offset of 0 marks an empty list, which gives no entries and is not an error.
  if (block == 0) return 0;
  if (block < kNameIndexEnd || block > size_ || size_ - block < kBlockHead) return -1;
  const uint8_t* b = data_ + block;
  const uint32_t capacity = plat::get_be32(b + 4), used = plat::get_be32(b + 8);
  // The header holds capacity at byte 4 and used at byte 8; entries are parsed only up to `used`.
  if (used < kBlockHead || used > capacity || capacity > size_ - block) return -1;
  // A nonzero b[0] gives every key that length; 0 means each entry starts its key with a length
  // byte.
  const unsigned implicit = b[0];
  const unsigned entries = plat::get_be16(b + 2);
  if (entries > kLookupLimit) return -2;
  uint32_t at = kBlockHead;
  int given = 0;
  for (unsigned i = 0; i < entries; ++i) {
    if (used - at < 2) return -1;
    // Each entry begins with a big-endian 16-bit length that does not count those 2 bytes.
    const uint32_t entry_end = at + 2 + plat::get_be16(b + at);
    if (entry_end > used) return -1;
    uint32_t p = at + 2;
    unsigned key_length = implicit;
    if (key_length == 0) {
      if (p >= entry_end) return -1;
      key_length = b[p++];
    }
    // The key, then at least the pair count.
    if (key_length == 0 || entry_end - p < key_length + 1) return -1;
    // Entries that do not pass the filter still advance `at`, so parsing checks every entry.
    if ((length == 0 || key_length == length) && key_length <= kNameKeyBytes) {
      // The limit is checked before writing, so *count never passes limit; entries appended before
      // a -3 stay in `out`.
      if (*count >= limit) return -3;
      NameEntry& e = out[(*count)++];
      for (size_t k = 0; k < kNameKeyBytes; ++k) e.key[k] = k < key_length ? b[p + k] : 0;
      e.length = static_cast<uint8_t>(key_length);
      // Both offsets are from the image start, which is what forms expects.
      e.pairs = block + p + key_length;
      e.end = block + entry_end;
      ++given;
    }
    at = entry_end;
  }
  return given;
}

// Output is never longer than input. A mark with nothing before it is dropped, and a mark after a
// kana outside the listed ranges is dropped while that kana stays as it is.
size_t fold_marks(const uint8_t* key, size_t n, uint8_t* out) {
  size_t m = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = key[i];
    if (c != 0xBE && c != 0xBF) {
      out[m++] = c;
      continue;
    }
    if (m == 0) continue;
    uint8_t& k = out[m - 1];
    if (c == 0xBE) {
      if (k >= 0x86 && k <= 0x8A) k = static_cast<uint8_t>(k + 0x44);
      else if (k >= 0x8C && k <= 0x90) k = static_cast<uint8_t>(k + 0x29);
      else if (k >= 0x91 && k <= 0x95) k = static_cast<uint8_t>(k + 0x59);
      else if (k >= 0x9D && k <= 0x9F) k = static_cast<uint8_t>(k + 0x5D);
      else if (k >= 0xA2 && k <= 0xA3) k = static_cast<uint8_t>(k + 0x5B);
      else if (k == 0x83) k = 0xCF;
    } else {
      if (k >= 0x9D && k <= 0x9F) k = static_cast<uint8_t>(k + 0x13);
      else if (k >= 0xA2 && k <= 0xA3) k = static_cast<uint8_t>(k + 0x11);
    }
  }
  return m;
}

}  // namespace classread
