// The address dictionary's word lists, in the order of building one: the
// reader's checked offsets, the name decoding of a record list, the entry
// pairs, the sub-area words and the pending-unit pair, the five level
// builders, then the pattern expansion and the distinct codes.
#include "recog/CLASSREAD/address/wordlist.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "platform/bytes.h"

namespace classread {

// The words in internal codes, and the unit characters in Shift-JIS, as
// numbers: the tables must not depend on how the compiler encodes text.
const FixedWord kUnitWords[11] = {
    {{0}},
    {{0xC5D4, 0}},          // 都
    {{0xC6BB, 0}},          // 道
    {{0xC9DC, 0}},          // 府
    {{0xB8A9, 0}},          // 県
    {{0xBBD4, 0}},          // 市
    {{0xB7B4, 0}},          // 郡
    {{0xB6E8, 0}},          // 区
    {{0xBBD9, 0xC4A3, 0}},  // 支庁
    {{0xC4AE, 0}},          // 町
    {{0xC2BC, 0}},          // 村
};
const FixedWord kSubAreaWords[3] = {
    {{0xBBFA, 0}},          // 字
    {{0xBEAE, 0xBBFA, 0}},  // 小字
    {{0xC2E7, 0xBBFA, 0}},  // 大字
};
const CityRef kDesignatedCities[13] = {{1, 1},  {4, 1},  {12, 1}, {14, 1}, {14, 2}, {23, 1}, {26, 1},
                                       {27, 1}, {28, 1}, {34, 1}, {40, 1}, {40, 2}, {0, 0}};
// 都 道 府 県 市 郡 区 町 村
const uint16_t kUnitChars[10] = {0x9373, 0x93B9, 0x957B, 0x8CA7, 0x8E73, 0x8C53, 0x8BE6, 0x92AC, 0x91BA, 0};

namespace {

constexpr int kMaxChars = 30;               // characters of one word
constexpr size_t kMaxListEntries = 5116;    // a record list starts only below this
constexpr size_t kMaxPatternEntries = 5119;
constexpr int kPrefectures = 47;
constexpr size_t kPrefectureEntry = 40;
constexpr size_t kDirectoryAt = 16, kDirectoryEntry = 12, kSections = 19;
// Each group's section of municipalities, and the sections of their
// children, grandchildren and great-grandchildren (-1: none).
constexpr int kGroupSection[6] = {-1, 1, 4, 8, 11, 15};
constexpr int kChildSection[6][3] = {{-1, -1, -1}, {2, 3, -1}, {5, 6, 7}, {9, 10, -1}, {12, 14, -1}, {16, 18, -1}};

// One record of a section.
struct Record {
  uint8_t kind = 0;
  uint64_t next = 0;          // where the next record starts
  uint32_t child_offset = 0;  // within the child section
  uint16_t child_count = 0;
  const uint8_t* name = nullptr;  // c, d, e and the codes
  uint64_t name_room = 0;
};

// Reads the record at `at`; false when it breaks the rules or leaves the image.
bool read_record(const AddressDic& dic, uint64_t at, bool has_children, Record& r) {
  if (!dic.contains(at, 6)) return false;
  const uint8_t* p = dic.data() + at;
  const uint32_t length = plat::get_be32(p + 2);
  if (length > 0x7FFFFFFFu) return false;  // a negative length
  if (!dic.contains(at, uint64_t{length} + 6)) return false;
  r.kind = p[0];
  r.next = at + length + 6;
  uint64_t head = 6;
  if (has_children) {
    if (length < 6) return false;
    r.child_offset = plat::get_be32(p + 6);
    r.child_count = plat::get_be16(p + 10);
    head = 12;
  }
  if (uint64_t{length} + 6 < head + 3) return false;
  r.name = p + head;
  r.name_room = uint64_t{length} + 6 - head;
  return true;
}

// A list under construction.
struct Builder {
  WordList& list;
  size_t n = 0;
  int longest = 0;
  // The sub-area words and the pending pair come after a list that may
  // already be near full: what would pass the last entry before the
  // terminator makes the list overflow.
  bool overflow = false;

  // Entry of a header and `count` codes.
  void add(uint16_t header, const uint16_t* codes, int count) {
    if (n + 1 >= kWordEntries) {
      overflow = true;
      return;
    }
    uint16_t* e = list.entry[n++];
    std::memset(e, 0, kWordUnits * sizeof(uint16_t));
    e[0] = header;
    std::memcpy(e + 1, codes, static_cast<size_t>(count) * sizeof(uint16_t));
  }
  int finish(int result) {
    if (result >= 0 && overflow) result = -1;
    if (result < 0) n = 0;
    std::memset(list.entry[n], 0, kWordUnits * sizeof(uint16_t));
    list.count = static_cast<uint32_t>(n);
    return result < 0 ? result : longest;
  }
};

int word_length(const uint16_t* codes) {
  int n = 0;
  while (n < 3 && codes[n] != 0) ++n;
  return n;
}

// The A and B entries of one word: alone, and behind the pending unit word.
int add_pair(Builder& b, const uint16_t* name, int chars, int unit, uint16_t flag) {
  const FixedWord& u = kUnitWords[unit];
  const int unit_chars = word_length(u.codes);
  if (chars + unit_chars > kMaxChars) return -2;
  b.add(static_cast<uint16_t>(flag | (2 * chars)), name, chars);
  uint16_t with[kMaxChars];
  std::memcpy(with, u.codes, static_cast<size_t>(unit_chars) * sizeof(uint16_t));
  std::memcpy(with + unit_chars, name, static_cast<size_t>(chars) * sizeof(uint16_t));
  const int total = chars + unit_chars;
  b.add(unit == 0 ? kNoWord : static_cast<uint16_t>(flag | (2 * total)), with, total);
  const int longest = 2 * (unit == 0 ? chars : total);
  if (longest > b.longest) b.longest = longest;
  return 0;
}

// Adds n records from `at` of a section, front- and back-coded against the
// record before in this list.
int add_records(const AddressDic& dic, Builder& b, uint64_t at, uint32_t count, bool has_children, int unit) {
  uint16_t previous[kMaxChars] = {};
  int previous_chars = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (b.n > kMaxListEntries) return -1;
    Record r;
    if (!read_record(dic, at, has_children, r)) return -2;
    const int c = r.name[0], d = r.name[1], e = r.name[2];
    if ((c | d | e) & 1) return -2;
    if ((c + d + e) / 2 > kMaxChars) return -2;
    if (c > 2 * previous_chars || d > 2 * previous_chars) return -2;
    if (uint64_t{3} + static_cast<uint64_t>(e) > r.name_room) return -2;
    uint16_t name[kMaxChars];
    int chars = 0;
    for (int k = 0; k < c / 2; ++k) name[chars++] = previous[k];
    for (int k = 0; k < e / 2; ++k) name[chars++] = plat::get_be16(r.name + 3 + 2 * k);
    for (int k = previous_chars - d / 2; k < previous_chars; ++k) name[chars++] = previous[k];
    if (const int rc = add_pair(b, name, chars, unit, 0)) return rc;
    std::memcpy(previous, name, static_cast<size_t>(chars) * sizeof(uint16_t));
    previous_chars = chars;
    at = r.next;
  }
  return 0;
}

void add_sub_areas(Builder& b, int unit) {
  for (const FixedWord& w : kSubAreaWords) add_pair(b, w.codes, word_length(w.codes), unit, kSubAreaHeader);
}

void add_pending(Builder& b, int unit) {
  if (unit == 0 || b.n == 0) return;
  const FixedWord& u = kUnitWords[unit];
  const int chars = word_length(u.codes);
  b.add(static_cast<uint16_t>(kPendingHeader | (2 * chars)), u.codes, chars);
  b.add(kNoWord, u.codes, chars);
}

bool allowed(int p, uint32_t mask_a, uint32_t mask_b) {
  if (mask_a == 0 && mask_b == 0) return true;
  if (p <= 31) return (mask_a >> (31 - p)) & 1;
  return (mask_b >> (63 - p)) & 1;
}

int prefecture_unit(int p) {
  if (p == 1) return kUnitDo;
  if (p == 13) return kUnitTo;
  if (p == 26 || p == 27) return kUnitFu;
  return kUnitKen;
}

// Where municipality m of prefecture p lies: its group, and its record.
struct Place {
  int group = 0;
  Record record;
};
// 1 found, 0 outside the lists, -2 malformed.
int find_municipality(const AddressDic& dic, int p, int m, Place& out) {
  const uint8_t* entry = dic.prefecture(p);
  if (entry == nullptr) return -2;
  if (m < 1) return 0;
  int before = 0;
  for (int g = 1; g <= 5; ++g) {
    const uint16_t start = plat::get_be16(entry + 20 + 4 * (g - 1)),
                   count = plat::get_be16(entry + 22 + 4 * (g - 1));
    if (m > before + count) {
      before += count;
      continue;
    }
    const int64_t section = dic.section(kGroupSection[g]);
    if (section < 0) return -2;
    uint64_t at = static_cast<uint64_t>(section) + start;
    for (int k = before + 1; k <= m; ++k) {
      if (!read_record(dic, at, true, out.record)) return -2;
      at = out.record.next;
    }
    out.group = g;
    return 1;
  }
  return 0;
}

// The n-th (1-based) child of a record; 1 found, 0 none, -2 malformed.
int find_child(const AddressDic& dic, const Record& parent, int child_section, bool has_children, int n,
               Record& out) {
  if (n < 1 || n > parent.child_count) return 0;
  const int64_t section = dic.section(child_section);
  if (section < 0) return -2;
  uint64_t at = static_cast<uint64_t>(section) + parent.child_offset;
  for (int k = 1; k <= n; ++k) {
    if (!read_record(dic, at, has_children, out)) return -2;
    at = out.next;
  }
  return 1;
}

// The children of `parent` as a record list.
int add_children(const AddressDic& dic, Builder& b, const Record& parent, int section, bool has_children,
                 int unit) {
  if (parent.child_count == 0) return 0;
  const int64_t at = dic.section(section);
  if (at < 0) return -2;
  return add_records(dic, b, static_cast<uint64_t>(at) + parent.child_offset, parent.child_count, has_children,
                     unit);
}

int level1(const AddressDic& dic, Builder& b, uint32_t mask_a, uint32_t mask_b) {
  b.list.kind = 99;
  for (int p = 1; p <= kPrefectures; ++p) {
    const uint8_t* entry = dic.prefecture(p);
    if (entry == nullptr) return -2;
    uint16_t name[4];
    int chars = 0;
    while (chars < 4 && (name[chars] = plat::get_be16(entry + 2 + 2 * chars)) != 0) ++chars;
    if (chars > 0) --chars;  // without its unit character
    b.add(allowed(p, mask_a, mask_b) ? static_cast<uint16_t>(2 * chars) : kNoWord, name, chars);
    b.add(kNoWord, name, chars);
    if (2 * chars > b.longest) b.longest = 2 * chars;
  }
  return 0;
}

int level2(const AddressDic& dic, Builder& b, const Hypothesis& h) {
  b.list.kind = 90;
  const uint8_t* entry = dic.prefecture(h.prefecture);
  if (entry == nullptr) return -2;
  const int unit = h.consumed1 > 0 ? prefecture_unit(h.prefecture) : 0;
  for (int g = 1; g <= 5; ++g) {
    const uint16_t start = plat::get_be16(entry + 20 + 4 * (g - 1)),
                   count = plat::get_be16(entry + 22 + 4 * (g - 1));
    if (count == 0) continue;
    const int64_t section = dic.section(kGroupSection[g]);
    if (section < 0) return -2;
    if (const int rc = add_records(dic, b, static_cast<uint64_t>(section) + start, count, true, unit)) return rc;
  }
  add_pending(b, unit);
  return 0;
}

int level3(const AddressDic& dic, Builder& b, const Hypothesis& h) {
  Place place;
  const int found = find_municipality(dic, h.prefecture, h.municipality, place);
  if (found <= 0) return found;
  static constexpr uint16_t kKinds[6] = {0, 1, 11, 21, 31, 41};
  const int g = place.group;
  b.list.kind = kKinds[g];
  int unit = 0;
  switch (g) {
    case 1: unit = kUnitKu; break;
    case 2: unit = h.consumed2 > 0 ? kUnitShi : 0; break;
    case 3: unit = kUnitShi; break;
    case 4: unit = kUnitShicho; break;
    default: unit = kUnitGun; break;
  }
  if (const int rc = add_children(dic, b, place.record, kChildSection[g][0], true, unit)) return rc;
  if (g == 3) add_sub_areas(b, kUnitShi);
  add_pending(b, unit);
  return 0;
}

int level4(const AddressDic& dic, Builder& b, const Hypothesis& h) {
  Place place;
  int found = find_municipality(dic, h.prefecture, h.municipality, place);
  if (found <= 0) return found;
  const int g = place.group;
  Record child;
  found = find_child(dic, place.record, kChildSection[g][0], true, h.child, child);
  if (found <= 0) return found;
  static constexpr uint16_t kKinds[6] = {0, 2, 12, 22, 33, 43};
  b.list.kind = kKinds[g];
  int unit = 0;
  if (g == 2) unit = kUnitKu;
  if (g == 4) unit = child.kind == '1' ? kUnitMachi : kUnitMura;
  if (g == 5) unit = child.kind == 'A' ? kUnitMachi : kUnitMura;
  // Group 2's towns have areas below them; the others' children are leaves.
  if (const int rc = add_children(dic, b, child, kChildSection[g][1], g == 2, unit)) return rc;
  add_sub_areas(b, unit);
  add_pending(b, unit);
  return 0;
}

int level5(const AddressDic& dic, Builder& b, const Hypothesis& h) {
  b.list.kind = 13;
  Place place;
  int found = find_municipality(dic, h.prefecture, h.municipality, place);
  if (found <= 0 || place.group != 2) return found;
  Record child, grandchild;
  found = find_child(dic, place.record, kChildSection[2][0], true, h.child, child);
  if (found <= 0) return found;
  found = find_child(dic, child, kChildSection[2][1], true, h.grandchild, grandchild);
  if (found <= 0) return found;
  if (const int rc = add_children(dic, b, grandchild, kChildSection[2][2], false, 0)) return rc;
  add_sub_areas(b, 0);
  return 0;
}

}  // namespace

WordList* word_list_in(void* work, size_t size) {
  if (work == nullptr || size < sizeof(WordList)) return nullptr;
  return new (work) WordList;
}

int64_t AddressDic::section(int k) const {
  if (k < 0 || k >= static_cast<int>(kSections) || !contains(kDirectoryAt + kDirectoryEntry * k, 4)) return -1;
  const uint32_t at = plat::get_be32(data_ + kDirectoryAt + kDirectoryEntry * k);
  return at <= size_ ? at : -1;
}

const uint8_t* AddressDic::prefecture(int p) const {
  if (p < 1 || p > kPrefectures) return nullptr;
  const int64_t table = section(0);
  if (table < 0) return nullptr;
  const uint64_t at = static_cast<uint64_t>(table) + kPrefectureEntry * static_cast<uint64_t>(p - 1);
  return contains(at, kPrefectureEntry) ? data_ + at : nullptr;
}

int build_word_list(const AddressDic& dic, const Hypothesis& h, uint32_t mask_a, uint32_t mask_b, WordList& out) {
  Builder b{out};
  out.mode = 0;
  out.kind = 0;
  if (h.level < 1 || h.level > 5) return b.finish(-3);
  if (h.level > 1 && (h.prefecture < 1 || h.prefecture > kPrefectures)) {
    // Outside the prefectures: level 2 has nothing to list from, the
    // levels below give an empty list.
    return b.finish(h.level == 2 ? -3 : 0);
  }
  int rc = 0;
  switch (h.level) {
    case 1: rc = level1(dic, b, mask_a, mask_b); break;
    case 2: rc = level2(dic, b, h); break;
    case 3: rc = level3(dic, b, h); break;
    case 4: rc = level4(dic, b, h); break;
    default: rc = level5(dic, b, h); break;
  }
  return b.finish(rc);
}

namespace {

constexpr uint16_t kWideSpace = 0x8140;
constexpr uint16_t kWideOne = 0x8250, kWideTwo = 0x8251, kWideNine = 0x8258;
constexpr size_t kMaxPatternUnits = 62;

uint16_t unit_at(const char* text, size_t size, size_t i) {
  if (text == nullptr || 2 * i + 1 >= size) return 0;
  return static_cast<uint16_t>((static_cast<uint8_t>(text[2 * i]) << 8) | static_cast<uint8_t>(text[2 * i + 1]));
}

// The class markers: the first unit of each class.
size_t class_markers(const char* classes, size_t size, uint16_t* markers, size_t room) {
  size_t n = 0;
  bool at_start = true;
  for (size_t i = 0;; ++i) {
    const uint16_t u = unit_at(classes, size, i);
    if (u == 0) break;
    if (u == kWideSpace) {
      at_start = true;
      continue;
    }
    if (at_start && n < room) markers[n++] = u;
    at_start = false;
  }
  return n;
}

// One pattern's expansion into the list.
int expand_one(Builder& b, const uint16_t* units, size_t count, const uint16_t* markers, size_t marker_count) {
  struct Piece {
    uint16_t unit;
    int repeat;  // 0: a plain unit, else the slot's n
  } pieces[kMaxPatternUnits];
  size_t pieces_n = 0;
  uint64_t variants = 1;
  for (size_t i = 0; i < count; ++i) {
    const uint16_t u = units[i];
    bool marker = false;
    for (size_t k = 0; k < marker_count; ++k) marker |= markers[k] == u;
    const uint16_t next = i + 1 < count ? units[i + 1] : 0;
    if (marker && next >= kWideTwo && next <= kWideNine) {
      pieces[pieces_n++] = {u, next - kWideOne + 1};
      variants *= static_cast<uint64_t>(next - kWideOne + 1);
      ++i;
    } else if (marker && next == kWideOne) {
      pieces[pieces_n++] = {u, 0};
      ++i;
    } else {
      pieces[pieces_n++] = {u, 0};
    }
  }
  if (b.n + variants > kMaxPatternEntries) return -1;
  for (uint64_t v = 0; v < variants; ++v) {
    // Mixed radix, the last slot fastest.
    int repeat[kMaxPatternUnits] = {};
    uint64_t rest = v;
    for (size_t k = pieces_n; k-- > 0;) {
      if (pieces[k].repeat == 0) continue;
      repeat[k] = static_cast<int>(rest % static_cast<uint64_t>(pieces[k].repeat));
      rest /= static_cast<uint64_t>(pieces[k].repeat);
    }
    uint16_t word[kMaxChars];
    int chars = 0;
    for (size_t k = 0; k < pieces_n; ++k) {
      const int copies = pieces[k].repeat == 0 ? 1 : repeat[k] + 1;
      for (int c = 0; c < copies; ++c) {
        if (chars == kMaxChars) return -2;
        word[chars++] = pieces[k].unit;
      }
    }
    b.add(static_cast<uint16_t>(2 * chars), word, chars);
    if (2 * chars > b.longest) b.longest = 2 * chars;
  }
  return 0;
}

}  // namespace

int expand_patterns(const char* classes, size_t classes_size, const char* patterns, size_t patterns_size,
                    WordList& out) {
  Builder b{out};
  out.kind = 100;
  out.mode = 1;
  uint16_t markers[1024];
  const size_t marker_count = class_markers(classes, classes_size, markers, std::size(markers));
  uint16_t units[kMaxPatternUnits];
  size_t count = 0;
  for (size_t i = 0;; ++i) {
    const uint16_t u = unit_at(patterns, patterns_size, i);
    if (u == 0 || u == kWideSpace) {
      if (count > 0) {
        if (const int rc = expand_one(b, units, count, markers, marker_count)) return b.finish(rc);
        count = 0;
      }
      if (u == 0) break;
      continue;
    }
    if (count == kMaxPatternUnits) return b.finish(-3);
    units[count++] = u;
  }
  return b.finish(0);
}

size_t distinct_codes(const WordList& list, int position, uint16_t* out) {
  size_t n = 0;
  out[0] = 0;
  if (position < 0) return 0;
  if (position > kMaxChars) position = kMaxChars;
  const auto add = [&](uint16_t code) {
    for (size_t k = 0; k < n; ++k)
      if (out[k] == code) return;
    if (n < kMaxPatternEntries) out[n++] = code;
  };
  for (size_t i = 0; i < kWordEntries && list.entry[i][0] != 0; ++i) {
    const uint16_t header = list.entry[i][0];
    if (header == kNoWord) continue;
    const int chars = std::min<int>((header & 0xFF) / 2, static_cast<int>(kWordUnits) - 1);
    if (position == 0) {
      for (int k = 1; k <= chars; ++k) add(list.entry[i][k]);
    } else if (chars >= position) {
      add(list.entry[i][position]);
    }
  }
  out[n] = 0;
  return n;
}

}  // namespace classread
