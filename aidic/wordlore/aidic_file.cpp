// The knowledge dictionary file: reader and writer.
//
// Layout (numbers big-endian):
//   0       kind: 0xF1 in mode 0, 22 in mode 16
//   1       0
//   2-3     0xDC 0x03 (mode 0, the name dictionary) or 0xDC 0x04 (mode 16)
//   4-6     creation date: year % 100, month, day; written only while byte 4 is 0
//   7-9     date of the last write
//   10-11   0
//   12-15   u32 total size
//   16      1
//   32-76   the EBCDIC codes of ｱ .. ﾝ, which order the reading rows
//   80      reading index: 46 rows × 12 u32 block offsets (0 = empty list)
//   2288    the 192 bytes 64 .. 255 (high bytes of the kanji groups)
//   2480    kanji index: 193 groups × 12 u32 block offsets
//   12288   blocks, one per non-empty list, in index order
// Block: 0 implicit key length (0: every key has a length byte), 1 spare,
//   2-3 u16 entries, 4-7 u32 block size (a multiple of 1024), 8-11 u32 used
//   size (16 + entries), 12-15 u32 tag, 16.. entries, zeros to the end.
// Entry: u16 size - 2, [u8 key length], key, u8 pair count, pairs of
//   {u8 text length + 1, u8 attribute, text}.
// Readings are stored as EBCDIC katakana, one code per half-width byte;
// written forms as internal two-byte codes.
//
//   read_dict   the kind check, then every block checked before it is used
//   write_dict  layout, then a new file made from the opened file's bytes
//               with the changed and moved blocks rewritten, renamed over
//               the target
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <mutex>

#include "aidic/wordlore/aidic_dict.h"
#include "control/common/code_cnv.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace wordlore {
namespace {

constexpr size_t kHeaderSize = 12288;
constexpr size_t kReadingIndex = 80;
constexpr size_t kGroupTable = 2288;
constexpr size_t kKanjiIndex = 2480;
constexpr size_t kBlockHead = 16;
constexpr size_t kBlockUnit = 1024;
constexpr size_t kWritePiece = 4096;
constexpr uint16_t kKindMode0 = 988;    // bytes DC 03
constexpr uint16_t kKindMode16 = 1244;  // bytes DC 04

// ---------------------------------------------------------------------------
// Seams

struct Seams {
  std::mutex lock;
  std::function<uint32_t()> time;
  std::function<uint32_t(const std::string&, std::vector<uint8_t>&)> copy;
  std::function<uint32_t(size_t, size_t)> write_check;
};
Seams& seams() {
  static Seams s;
  return s;
}

uint32_t now_seconds() {
  std::lock_guard<std::mutex> g(seams().lock);
  return seams().time ? seams().time() : plat::unix_time32();
}

uint32_t copy_opened(const std::string& from, std::vector<uint8_t>& out) {
  std::function<uint32_t(const std::string&, std::vector<uint8_t>&)> copy;
  {
    std::lock_guard<std::mutex> g(seams().lock);
    copy = seams().copy;
  }
  if (copy) return copy(from, out);
  if (from.empty()) return plat::kErrorPathNotFound;
  return plat::read_file(from, out);
}

uint32_t check_write(size_t offset, size_t size) {
  std::function<uint32_t(size_t, size_t)> check;
  {
    std::lock_guard<std::mutex> g(seams().lock);
    check = seams().write_check;
  }
  return check ? check(offset, size) : 0;
}

// ---------------------------------------------------------------------------
// Shared by both directions

bool is_reading_list(const AIDIC& d, const aidic_words& l) { return &l >= d.reading_lists && &l < d.reading_lists + kReadingLists; }

int column_of(const AIDIC& d, const aidic_words& l) {
  const aidic_words* base = is_reading_list(d, l) ? d.reading_lists : d.kanji_lists;
  return static_cast<int>((&l - base) % kColumns);
}

// In mode 16 columns 0 to 10 fix the key length; column 11 and mode 0 take
// it from the block.
size_t column_key_length(const AIDIC& d, const aidic_words& l) {
  const int col = column_of(d, l);
  if (!d.mode16() || col > 10) return 0;
  return is_reading_list(d, l) ? static_cast<size_t>(col) + 5 : 2 * (static_cast<size_t>(col) + 1);
}

// Columns that the mode never uses: reading column 11 and kanji columns 9
// to 11 in mode 0.
bool unused_column(const AIDIC& d, bool reading, int col) {
  if (d.mode16()) return false;
  return reading ? col == 11 : col >= 9;
}

// ---------------------------------------------------------------------------
// Reading

// Converts a text from the file. A text converts when every code has a
// memory form, the result fits `limit` bytes, and it converts back to the
// same bytes, so that a later write stores exactly what was read.
bool text_from_file(std::span<const uint8_t> bytes, bool reading, size_t limit, std::string& out) {
  const std::string_view in(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!cnv_text(in, reading ? 4 : 6, out) || out.size() > limit) return false;
  std::string back;
  return cnv_text(out, reading ? 1 : 8, back) && back == in;
}

struct RawPair {
  std::span<const uint8_t> text;
  uint8_t attribute;
};
struct RawEntry {
  std::span<const uint8_t> key;
  std::vector<RawPair> pairs;
};

// Parses one block into raw entries; false when anything lies outside the
// block or the file, or the counts and sizes disagree.
bool parse_block(std::span<const uint8_t> file, uint32_t offset, size_t implicit_from_column,
                 uint8_t& implicit, uint8_t& spare, uint32_t& tag, std::vector<RawEntry>& entries) {
  if (offset < kHeaderSize || static_cast<uint64_t>(offset) + kBlockHead > file.size()) return false;
  plat::ByteReader head(file.subspan(offset, kBlockHead));
  uint8_t byte0 = 0;
  uint16_t count = 0;
  uint32_t block_size = 0, used = 0;
  head.u8(byte0);
  head.u8(spare);
  head.be16(count);
  head.be32(block_size);
  head.be32(used);
  head.be32(tag);
  if (used < kBlockHead || used > block_size || static_cast<uint64_t>(offset) + block_size > file.size()) return false;
  implicit = implicit_from_column != 0 ? static_cast<uint8_t>(implicit_from_column) : byte0;

  plat::ByteReader r(file.subspan(offset, used));
  r.seek(kBlockHead);
  entries.clear();
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t length = 0;
    if (!r.be16(length) || length > r.left()) return false;
    if (static_cast<size_t>(length) + 2 + (implicit == 0 ? 0 : 1) > kMaxEntryBytes) return false;
    plat::ByteReader e(r.view(length));
    uint8_t key_length = implicit;
    if (implicit == 0) e.u8(key_length);
    RawEntry entry;
    entry.key = e.view(key_length);
    uint8_t pair_count = 0;
    e.u8(pair_count);
    if (!e.ok()) return false;
    entry.pairs.reserve(pair_count);
    for (unsigned j = 0; j < pair_count; ++j) {
      uint8_t text_length = 0, attribute = 0;
      if (!e.u8(text_length) || text_length == 0 || !e.u8(attribute)) return false;
      RawPair p{e.view(text_length - 1u), attribute};
      if (!e.ok()) return false;
      entry.pairs.push_back(p);
    }
    if (e.left() != 0) return false;  // the pairs must fill the entry exactly
    entries.push_back(std::move(entry));
  }
  return r.left() == 0;  // and the entries the used size
}

// Reads one block into its list; false when the block fails the checks.
bool load_list(AIDIC& d, std::span<const uint8_t> file, uint32_t offset, aidic_words& list) {
  const bool reading = is_reading_list(d, list);
  std::vector<RawEntry> raw;
  uint8_t implicit = 0, spare = 0;
  uint32_t tag = 0;
  if (!parse_block(file, offset, column_key_length(d, list), implicit, spare, tag, raw)) return false;
  list.implicit_length = implicit;
  list.spare = spare;
  list.tag = tag;
  list.offset = offset;
  list.entries.reserve(raw.size());
  const uint16_t entry_class = list.word_class;
  std::string text;
  for (const RawEntry& re : raw) {
    if (!text_from_file(re.key, reading, kMaxTextLength, text)) {
      list.word_class |= kDamaged;
      continue;
    }
    aidic_word entry;
    entry.key = aidic_text(text);
    entry.word_class = entry_class;
    entry.pairs.reserve(re.pairs.size());
    for (const RawPair& rp : re.pairs) {
      // A pair's length byte holds length + 1, so 254 bytes is its most.
      if (!text_from_file(rp.text, !reading, kMaxTextLength - 1, text)) {
        entry.word_class |= kDamaged;
        list.word_class |= kDamaged;
        continue;
      }
      aidic_pair p;
      p.text = aidic_text(text);
      p.attribute = rp.attribute;
      entry.pairs.push_back(std::move(p));
    }
    // An entry left without pairs goes, as it does when its last pair is
    // removed.
    if (entry.pairs.empty()) {
      list.word_class |= kDamaged;
      continue;
    }
    list.entries.push_back(std::move(entry));
  }
  return true;
}

uint32_t load_index(AIDIC& d, std::span<const uint8_t> file, bool reading) {
  const size_t base = reading ? kReadingIndex : kKanjiIndex;
  const int lists = reading ? kReadingLists : kKanjiLists;
  for (int i = 0; i < lists; ++i) {
    const uint32_t offset = plat::get_be32(file.data() + base + 4 * static_cast<size_t>(i));
    if (offset == 0) continue;
    if (unused_column(d, reading, i % kColumns)) return kBadFile;
    aidic_words& list = reading ? d.reading_lists[i] : d.kanji_lists[i];
    try {
      if (!load_list(d, file, offset, list)) return kBadFile;
    } catch (const std::bad_alloc&) {
      return kNoMemory;
    }
  }
  return kOk;
}

// ---------------------------------------------------------------------------
// Writing

struct Placement {
  uint32_t offset = 0;
  uint32_t block_size = 0;
  uint32_t used = 0;
  uint8_t implicit = 0;
};

// The key length the list is written with: the column's in mode 16, else
// the list's own when it fits the class's range and every key has it (a
// list read from a file may disagree with it); 0 gives every key its byte.
uint8_t write_implicit(const AIDIC& d, const aidic_words& l) {
  if (const size_t fixed = column_key_length(d, l)) return static_cast<uint8_t>(fixed);
  size_t low = 0, high = 0;
  const size_t n = l.implicit_length;
  if (n == 0 || !d.KeyRange(l, &low, &high) || n < low || n > high) return 0;
  for (const aidic_word& e : l.entries)
    if (e.key.size() != n) return 0;
  return static_cast<uint8_t>(n);
}

void put_date(uint8_t* p, uint32_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  tm local{};
  localtime_r(&t, &local);
  p[0] = static_cast<uint8_t>((local.tm_year + 1900) % 100);
  p[1] = static_cast<uint8_t>(local.tm_mon + 1);
  p[2] = static_cast<uint8_t>(local.tm_mday);
}

void put_text(uint8_t*& p, std::string_view text, bool reading) {
  std::string file_form;
  cnv_text(text, reading ? 1 : 8, file_form);
  std::copy(file_form.begin(), file_form.end(), p);
  p += file_form.size();
}

void put_block(const aidic_words& l, const Placement& at, bool reading, uint8_t* p) {
  std::fill(p, p + at.block_size, 0);
  p[0] = at.implicit;
  p[1] = l.spare;
  plat::put_be16(p + 2, static_cast<uint16_t>(l.entries.size()));
  plat::put_be32(p + 4, at.block_size);
  plat::put_be32(p + 8, at.used);
  plat::put_be32(p + 12, l.tag);
  p += kBlockHead;
  for (const aidic_word& e : l.entries) {
    uint8_t* const entry = p;
    p += 2;
    if (at.implicit == 0) *p++ = static_cast<uint8_t>(e.key.size());
    put_text(p, e.key.view(), reading);
    *p++ = static_cast<uint8_t>(e.pairs.size());
    for (const aidic_pair& pr : e.pairs) {
      *p++ = static_cast<uint8_t>(pr.text.size() + 1);
      *p++ = pr.attribute;
      put_text(p, pr.text.view(), !reading);
    }
    plat::put_be16(entry, static_cast<uint16_t>(p - entry - 2));
  }
}

// Same existing file: both paths name one inode.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (a.empty() || b.empty() || ::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

void set_time_source(std::function<uint32_t()> source) {
  std::lock_guard<std::mutex> g(seams().lock);
  seams().time = std::move(source);
}
void set_copy_source(std::function<uint32_t(const std::string&, std::vector<uint8_t>&)> copy) {
  std::lock_guard<std::mutex> g(seams().lock);
  seams().copy = std::move(copy);
}
void set_write_check(std::function<uint32_t(size_t, size_t)> check) {
  std::lock_guard<std::mutex> g(seams().lock);
  seams().write_check = std::move(check);
}

uint32_t read_dict(AIDIC& d, const std::string& path) {
  const uint32_t start = plat::GetTickCount();
  if (path.empty()) return kBadArgument;
  plat::MappedFile map;
  if (const uint32_t e = map.open(path)) return e;
  const std::span<const uint8_t> file(map.data(), map.size());
  if (file.size() < 4) return kBadFile;
  const uint16_t kind = plat::get_le16(file.data() + 2);
  if (kind == kKindMode0 || kind == kKindMode16) {
    if ((kind == kKindMode0) == d.mode16()) return kModeMismatch;
  } else {
    return kBadFile;
  }
  if (file.size() < kHeaderSize) return kBadFile;
  if (const uint32_t e = load_index(d, file, true)) return e;
  if (const uint32_t e = load_index(d, file, false)) return e;
  map.close();
  plat::cprintf("知識辞書展開時間 = %d[ms]", static_cast<int>(plat::GetTickCount() - start));
  return kOk;
}

uint32_t write_dict(AIDIC& d, const std::string& target) {
  if (target.empty()) return kBadArgument;

  // Layout: blocks one after another in index order, reading index first.
  std::vector<Placement> place(kReadingLists + kKanjiLists);
  uint64_t total = kHeaderSize;
  for (int i = 0; i < kReadingLists + kKanjiLists; ++i) {
    const aidic_words& l = i < kReadingLists ? d.reading_lists[i] : d.kanji_lists[i - kReadingLists];
    if (l.entries.empty()) continue;
    Placement& p = place[static_cast<size_t>(i)];
    p.implicit = write_implicit(d, l);
    uint64_t used = kBlockHead;
    for (const aidic_word& e : l.entries) used += entry_file_size(e, p.implicit == 0);
    const uint64_t block = (used + kBlockUnit - 1) / kBlockUnit * kBlockUnit;
    if (total + block > 0xFFFFFFFFu) return plat::kErrorNotEnoughMemory;
    p.offset = static_cast<uint32_t>(total);
    p.block_size = static_cast<uint32_t>(block);
    p.used = static_cast<uint32_t>(used);
    total += block;
  }

  // The new file starts as the opened file's bytes, so that blocks not
  // rewritten keep theirs. Without them every block is written.
  const std::string opened(static_cast<const char*>(d.path));
  std::vector<uint8_t> image;
  bool write_all = false;
  if (same_file(opened, target)) {
    if (const uint32_t e = plat::read_file(target, image)) return e;
  } else if (copy_opened(opened, image) != 0) {
    image.clear();
    write_all = true;
  }
  try {
    if (image.size() < total) image.resize(static_cast<size_t>(total), 0);
  } catch (const std::bad_alloc&) {
    return plat::kErrorNotEnoughMemory;
  }

  uint8_t* const f = image.data();
  f[0] = d.mode16() ? 22 : 0xF1;
  f[1] = 0;
  f[2] = 0xDC;
  f[3] = d.mode16() ? 4 : 3;
  const uint32_t now = now_seconds();
  if (f[4] == 0) put_date(f + 4, now);
  put_date(f + 7, now);
  f[10] = f[11] = 0;
  plat::put_be32(f + 12, static_cast<uint32_t>(total));
  f[16] = 1;
  for (unsigned k = 0; k < 45; ++k) f[32 + k] = static_cast<uint8_t>(code_Jis8ToEbcdic(static_cast<uint8_t>(0xB1 + k)));
  for (unsigned g = 0; g < 192; ++g) f[kGroupTable + g] = static_cast<uint8_t>(64 + g);

  for (int i = 0; i < kReadingLists + kKanjiLists; ++i) {
    const bool reading = i < kReadingLists;
    const int index = reading ? i : i - kReadingLists;
    const aidic_words& l = reading ? d.reading_lists[index] : d.kanji_lists[index];
    const Placement& p = place[static_cast<size_t>(i)];
    const bool unused = unused_column(d, reading, index % kColumns);
    plat::put_be32(f + (reading ? kReadingIndex : kKanjiIndex) + 4 * static_cast<size_t>(index),
                   unused ? 0 : p.offset);
    if (p.offset == 0 || unused) continue;
    if (write_all || p.offset != l.offset || (l.word_class & (kChanged | kDamaged)) != 0)
      put_block(l, p, reading, f + p.offset);
  }

  plat::AtomicFile out;
  if (const uint32_t e = out.open(target)) return e;
  for (size_t at = 0; at < image.size(); at += kWritePiece) {
    const size_t n = std::min(kWritePiece, image.size() - at);
    if (const uint32_t e = check_write(at, n)) return e;
    if (const uint32_t e = out.write(image.data() + at, n)) return e;
  }
  if (const uint32_t e = out.commit()) return e;

  // The opened file now holds every list where this layout put it.
  if (same_file(opened, target)) {
    for (int i = 0; i < kReadingLists; ++i) d.reading_lists[i].offset = place[static_cast<size_t>(i)].offset;
    for (int i = 0; i < kKanjiLists; ++i)
      d.kanji_lists[i].offset = place[static_cast<size_t>(kReadingLists + i)].offset;
  }
  return kOk;
}

}  // namespace wordlore
