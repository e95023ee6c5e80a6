// QUAYSIDE's three entries over the two mapped images. Nothing is kept
// between calls: each reads what it needs from the images it is handed,
// checking every offset against the size the image states.
#include "outside/QUAYSIDE/quayside.h"

#include <cstring>

#include "platform/bytes.h"

namespace {

// The header is 16 bytes: the address image's section table starts right after it, and so do the
// postal-code rows.
constexpr uint32_t kHead = 16;
// The address image must state at least kHead + 12 * 19 = 244 bytes, so each section-table entry
// that section() reads lies inside the stated size.
constexpr uint32_t kSections = 19;
// Each row is 16 bytes: the code as a u32 at +0, the path length as a u16 at +4, and five u16
// words from +6 to +15.
constexpr uint32_t kZipRow = 16;
// This caps both the row paths and the paths the entries accept, and sizes the five-word arrays
// built from rows.
constexpr int kMaxLevels = 5;
// A decoded name holds at most 30 codes. nth_record rejects any c + d + e above this, so its fixed
// name buffers never overflow.
constexpr int kMaxNameChars = 30;

// The unit words, as internal codes.
constexpr uint16_t kShi = 0xBBD4, kKu = 0xB6E8, kGun = 0xB7B4, kMachi = 0xC4AE, kMura = 0xC2BC,
                   kShicho[2] = {0xBBD9, 0xC4A3};

// An image with its stated size, or none when the kind or the size is wrong.
struct Image {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  // Bytes 2-7 are read before any size check, so the caller must supply at least 8 readable bytes.
  // The stated size then bounds every later read, as the caller guarantees.
  Image(const uint8_t* d, uint16_t kind, uint32_t least) {
    if (d == nullptr || plat::get_be16(d + 2) != kind) return;
    const uint32_t stated = plat::get_be32(d + 4);
    if (stated < least) return;
    data = d;
    size = stated;
  }
  bool ok() const { return data != nullptr; }
  // Comparing n with size - at only after at <= size avoids unsigned wrap. For example, with size
  // 100, at 98 and n 6, the test 6 <= 2 fails.
  bool contains(uint64_t at, uint64_t n) const { return at <= size && n <= size - at; }
};

// The address dictionary: sections by group, as its reader has them.
constexpr int kGroupSections[6][4] = {{-1, -1, -1, -1}, {1, 2, 3, -1}, {4, 5, 6, 7}, {8, 9, 10, -1},
                                      {11, 12, 14, -1}, {15, 16, 18, -1}};
// Sections 3, 7, 10, 14 and 18 close their group's list in kGroupSections. Their records carry no
// child offset or count, so they use the 6-byte head.
bool has_children(int s) { return s != 3 && s != 7 && s != 10 && s != 14 && s != 18; }

// child_offset is relative to the start of the next section in the group's list, and child_count
// is the length of that child list.
struct Record {
  uint8_t kind = 0;
  uint32_t child_offset = 0;
  uint16_t child_count = 0;
  uint16_t name[kMaxNameChars] = {};
  int chars = 0;
};

// Record `number` (1-based) of the list of `count` records at `at` of a
// section, with its name decoded against the records before it.
bool nth_record(const Image& dic, uint64_t at, uint32_t count, uint32_t number, bool children, Record& out) {
  if (number == 0 || number > count) return false;
  uint16_t previous[kMaxNameChars] = {};
  int previous_chars = 0;
  // Each name is coded against the one before it, so every earlier record must be decoded in
  // order. The cost grows linearly with number.
  for (uint32_t i = 1; i <= number; ++i) {
    if (!dic.contains(at, 6)) return false;
    const uint8_t* p = dic.data + at;
    const uint32_t length = plat::get_be32(p + 2);
    if (!dic.contains(at, uint64_t{length} + 6)) return false;
    const uint32_t head = children ? 12 : 6;
    // The head is 6 bytes, or 12 with a u32 child offset at +6 and a u16 child count at +10. Then
    // come three doubled counts and e two-byte codes.
    if (uint64_t{length} + 6 < head + 3) return false;
    const uint8_t* n = p + head;
    // c codes are kept from the front of the previous name, e new codes follow, then d codes from
    // its end. For example, previous ABCD with bytes 2, 4, 2 and new X gives AXCD.
    const int c = n[0] / 2, d = n[1] / 2, e = n[2] / 2;
    if (((n[0] | n[1] | n[2]) & 1) != 0 || c + d + e > kMaxNameChars || c > previous_chars || d > previous_chars ||
        uint64_t{3} + 2 * static_cast<uint64_t>(e) > uint64_t{length} + 6 - head)
      return false;
    uint16_t name[kMaxNameChars];
    int chars = 0;
    for (int k = 0; k < c; ++k) name[chars++] = previous[k];
    for (int k = 0; k < e; ++k) name[chars++] = plat::get_be16(n + 3 + 2 * k);
    for (int k = previous_chars - d; k < previous_chars; ++k) name[chars++] = previous[k];
    std::memcpy(previous, name, sizeof name);
    previous_chars = chars;
    if (i == number) {
      out.kind = p[0];
      out.child_offset = children ? plat::get_be32(p + 6) : 0;
      out.child_count = children ? plat::get_be16(p + 10) : 0;
      std::memcpy(out.name, name, sizeof name);
      out.chars = chars;
    }
    at += uint64_t{length} + 6;
  }
  return true;
}

// Only the offset's first check against the stated size happens here; nth_record checks each
// record read. k is at most 18, inside the 244 bytes Image required.
int64_t section(const Image& dic, int k) {
  const uint32_t at = plat::get_be32(dic.data + kHead + 12 * static_cast<uint32_t>(k));
  return at <= dic.size ? at : -1;
}

// Appends codes to a text of at most kQuaysideAddressCodes - 1 codes.
struct Text {
  // add stops one code short of kQuaysideAddressCodes to leave room for the terminator. It sets
  // full instead of cutting, so at n = 128 the call fails rather than answering a truncated text.
  uint16_t* out;
  uint32_t n = 0;
  bool full = false;
  void add(const uint16_t* codes, int count) {
    for (int i = 0; i < count; ++i) {
      if (n + 1 >= kQuaysideAddressCodes) {
        full = true;
        return;
      }
      out[n++] = codes[i];
    }
  }
};

// At most 16 words are read, even when the path has no terminator.
int path_length(const uint32_t* path) {
  int n = 0;
  while (n < static_cast<int>(kQuaysidePathWords) - 1 && path[n] != 0) ++n;
  return n;
}

// The postal-code dictionary's rows.
struct ZipDic {
  Image image;
  uint32_t rows = 0;
  // All n rows must fit inside the stated size past the header, checked in 64 bits. Otherwise data
  // is cleared and the dictionary counts as not ok.
  explicit ZipDic(const uint8_t* d) : image(d, 0xDC82, kHead) {
    if (!image.ok()) return;
    const uint32_t n = plat::get_be32(image.data + 8);
    if (uint64_t{n} * kZipRow > image.size - kHead) {
      image.data = nullptr;
      return;
    }
    rows = n;
  }
  // There is no bound check here; callers keep i below rows.
  const uint8_t* row(uint32_t i) const { return image.data + kHead + uint64_t{i} * kZipRow; }
  uint32_t code(uint32_t i) const { return plat::get_be32(row(i)); }
  // The row's path; its length, or -1 for a damaged row.
  int path(uint32_t i, uint32_t* out) const {
    const uint8_t* r = row(i);
    // A length outside 1..5, or a 0 word, marks the row as damaged.
    const int n = plat::get_be16(r + 4);
    if (n < 1 || n > kMaxLevels) return -1;
    for (int k = 0; k < n; ++k) {
      out[k] = plat::get_be16(r + 6 + 2 * k);
      if (out[k] == 0) return -1;
    }
    return n;
  }
};

// This accepts exactly seven digits and then a NUL. For example, "0600042" becomes 600042, while
// six or eight digits fail.
bool parse_zip(const char* zip, uint32_t& code) {
  if (zip == nullptr) return false;
  code = 0;
  for (int i = 0; i < 7; ++i) {
    if (zip[i] < '0' || zip[i] > '9') return false;
    code = code * 10 + static_cast<uint32_t>(zip[i] - '0');
  }
  return zip[7] == '\0';
}

}  // namespace

extern "C" {

int32_t ZipToAddressPath(const char* zip, uint32_t* path, int32_t capacity, const uint8_t* address_dic,
                         const uint8_t* zip_dic) {
  (void)address_dic;
  uint32_t code = 0;
  if (path == nullptr || capacity < 2 || !parse_zip(zip, code)) return 0;
  const ZipDic z(zip_dic);
  if (!z.image.ok()) return 0;
  // This is a lower-bound search over the ascending codes: lo ends at the first row whose code is
  // at least the one asked for.
  uint32_t lo = 0, hi = z.rows;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (z.code(mid) < code) lo = mid + 1;
    else hi = mid;
  }
  uint32_t shared[kMaxLevels] = {};
  int n = -1;
  // Adjacent rows with the same code shrink n to their common prefix. For example, rows 13,3,5 and
  // 13,3,6 leave 13,3 with n = 2.
  for (uint32_t i = lo; i < z.rows && z.code(i) == code; ++i) {
    uint32_t p[kMaxLevels];
    const int len = z.path(i, p);
    if (len < 0) return 0;
    if (n < 0) {
      std::memcpy(shared, p, sizeof p);
      n = len;
      continue;
    }
    int k = 0;
    while (k < n && k < len && shared[k] == p[k]) ++k;
    n = k;
  }
  // n stays -1 when no row matched and becomes 0 when the rows share nothing. The capacity must
  // hold the words plus the terminator.
  if (n <= 0 || n + 1 > capacity) return 0;
  for (int k = 0; k < n; ++k) path[k] = shared[k];
  path[n] = 0;
  return n;
}

int32_t AddressPathToAddress(const uint32_t* path, uint16_t* text, const uint8_t* address_dic, int32_t reserved) {
  (void)reserved;
  if (path == nullptr || text == nullptr) return 0;
  text[0] = 0;
  const Image dic(address_dic, 0xDC02, kHead + 12 * kSections);
  const int n = path_length(path);
  if (!dic.ok() || n < 1 || n > kMaxLevels || path[0] > 47) return 0;
  Text t{text};
  const int64_t table = section(dic, 0);
  // Section 0 holds one 40-byte entry per prefecture, numbered from 1. It has up to four name
  // codes at +2 and five (start, count) u16 pairs at +20, one pair per group.
  const uint64_t entry = static_cast<uint64_t>(table) + 40 * (uint64_t{path[0]} - 1);
  if (table < 0 || !dic.contains(entry, 40)) return 0;
  for (int k = 0; k < 4; ++k) {
    const uint16_t c = plat::get_be16(dic.data + entry + 2 + 2 * k);
    if (c == 0) break;
    t.add(&c, 1);
  }
  if (n >= 2) {
    // The municipality: numbered across the groups in group order.
    uint32_t m = path[1];
    int group = 0;
    uint32_t start = 0, count = 0;
    // The municipality number runs across the groups in order. For example, with counts 1, 0, 3
    // and path[1] = 3, m becomes 2 in group 3.
    for (int g = 1; g <= 5 && group == 0; ++g) {
      start = plat::get_be16(dic.data + entry + 20 + 4 * (g - 1));
      count = plat::get_be16(dic.data + entry + 22 + 4 * (g - 1));
      if (m <= count) group = g;
      else m -= count;
    }
    if (group == 0) return 0;
    int64_t s = section(dic, kGroupSections[group][0]);
    Record r;
    if (s < 0 || !nth_record(dic, static_cast<uint64_t>(s) + start, count, m, true, r)) return 0;
    t.add(r.name, r.chars);
    // The unit word depends on the group; a group-3 name of kind 'N' already holds its unit.
    if (group == 1) t.add(&kKu, 1);
    else if (group == 2 || (group == 3 && r.kind != 'N')) t.add(&kShi, 1);
    else if (group == 4) t.add(kShicho, 2);
    else if (group == 5) t.add(&kGun, 1);
    // Level L uses section kGroupSections[group][L-2], the parent's child list and path word L. A
    // -1 entry means the group has no such level, so the call fails.
    for (int level = 3; level <= n; ++level) {
      const int sk = kGroupSections[group][level - 2];
      if (sk < 0 || r.child_count == 0) return 0;
      s = section(dic, sk);
      const uint64_t at = static_cast<uint64_t>(s) + r.child_offset;
      Record child;
      if (s < 0 || !nth_record(dic, at, r.child_count, path[level - 1], has_children(sk), child)) return 0;
      r = child;
      t.add(r.name, r.chars);
      if (level == 3 && group == 2) t.add(&kKu, 1);
      // A district's town or village, and a subprefecture's.
      if (level == 3 && (group == 4 || group == 5))
        t.add((r.kind == 'A' || r.kind == '1') ? &kMachi : &kMura, 1);
    }
  }
  if (t.full) {
    text[0] = 0;
    return 0;
  }
  text[t.n] = 0;
  return 1;
}

int32_t AddressPathToZip(const uint32_t* path, char* text, int32_t size, const uint8_t* address_dic,
                         const uint8_t* zip_dic) {
  (void)address_dic;
  if (path == nullptr || text == nullptr || size < 1) return 0;
  text[0] = '\0';
  const int n = path_length(path);
  const ZipDic z(zip_dic);
  if (!z.image.ok() || n < 1 || n > kMaxLevels) return 0;
  int32_t written = 0, used = 0;
  // No accepted code (at most 9999999) equals all ones, so the first match is always written.
  // Later, duplicate codes on adjacent rows are skipped.
  uint32_t last = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < z.rows; ++i) {
    uint32_t p[kMaxLevels];
    const int len = z.path(i, p);
    if (len < n) continue;
    bool below = true;
    for (int k = 0; k < n && below; ++k) below = p[k] == path[k];
    const uint32_t code = z.code(i);
    if (!below || code == last || code > 9999999) continue;
    // Seven digits, and a comma before all but the first.
    const int32_t need = (written > 0 ? 1 : 0) + 7;
    // The +1 is the NUL. With size 16, two codes use exactly 16 bytes; with size 15, only one
    // fits.
    if (used + need + 1 > size) break;
    if (written > 0) text[used++] = ',';
    // Digits are written right to left, so leading zeros are kept: 600042 becomes "0600042".
    for (int k = 6, v = static_cast<int>(code); k >= 0; --k, v /= 10) text[used + k] = static_cast<char>('0' + v % 10);
    used += 7;
    text[used] = '\0';
    ++written;
    last = code;
  }
  // This is 0 when no row lies at or below the path, or when the first code doesn't fit; text is
  // then left empty.
  return written;
}

}  // extern "C"
