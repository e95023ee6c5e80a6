// Member header, member table, member checks and the install-list parser.
//
// Pure routines over bytes: they allocate nothing beyond their results and
// touch no file, so the dictionary writer and the fuzz target use them as
// the library does.
#include "Moji_Recog/src/dicfile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace glyphcore {
namespace {

constexpr std::array<uint32_t, 256> make_crc_table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = make_crc_table();

using plat::get_le16;
using plat::get_le32;
constexpr uint16_t le16(const uint8_t* p) { return get_le16(p); }
constexpr uint32_t le32(const uint8_t* p) { return get_le32(p); }
constexpr void put16(uint8_t* p, uint16_t v) { plat::put_le16(p, v); }
constexpr void put32(uint8_t* p, uint32_t v) { plat::put_le32(p, v); }

// Class-table rows: the size their readers rely on.
constexpr size_t kClassRow = 64;

// Directive values are at most 260 bytes with their quotes.
constexpr size_t kValueLimit = 258;
// Only this much of a member line is looked at for its comment.
constexpr size_t kCommentLineLimit = 260;

std::vector<DicMemberRow> make_member_table() {
  using K = DicSlotKind;
  using C = DicContent;
  std::vector<DicMemberRow> t;
  t.push_back({"LEXDICP1.ipl", -1, K::None, C::Any});
  int slot = 0;
  auto add = [&](const char* name, K kind, C content) { t.push_back({name, slot++, kind, content}); };
  add("LEXDICB1.dic", K::Mapped, C::CodeTable);
  add("LEXDICA1.dic", K::Mapped, C::RuleProgram);
  add("LEXDICA2.dic", K::Mapped, C::LeafTable);
  add("LEXDICA3.dic", K::Mapped, C::BayesAnk);
  add("LEXDICA4.dic", K::Mapped, C::ClassTable);
  add("LEXDICA5.dic", K::Mapped, C::ClassRecords);
  add("LEXDICA6.dic", K::Mapped, C::DpModels);
  add("LEXDICTB.dic", K::Mapped, C::Patterns);
  add("LEXDICTM.dic", K::Mapped, C::Patterns);
  add("LEXDICTE.dic", K::Mapped, C::Any);
  add("LEXDICT1.dic", K::Mapped, C::Printed);
  add("LEXDICT2.dic", K::Mapped, C::ClassTable);
  add("LEXDICK1.dic", K::Mapped, C::BayesKanji);
  add("LEXDICK2.dic", K::Mapped, C::ClassTable);
  add("LEXDICK3.dic", K::Mapped, C::KanjiParams);
  add("LEXDICBR.dic", K::Mapped, C::BarCodes);
  add("LEXDICE1.dic", K::Mapped, C::Any);
  add("LEXDICN2.dic", K::Mapped, C::ClassTable);
  add("LEXDICF1.dic", K::Mapped, C::BayesKanji);
  add("LEXDICF2.dic", K::Mapped, C::WordList);
  add("LEXDICF3.dic", K::Mapped, C::BayesParams);
  add("LEXDICF4.dic", K::Mapped, C::ParamDirectory);
  add("LEXDICF5.dic", K::PathOnly, C::Any);
  add("LEXDICAA.dic", K::Mapped, C::BayesAnk);
  add("LEXDICAB.dic", K::Mapped, C::ClassTable);
  add("LEXDICAC.dic", K::Mapped, C::ClassRecords);
  add("DYNAMIC0", K::Dynamic, C::Any);
  add("DYNAMIC1", K::Dynamic, C::Any);
  add("DYNAMIC2", K::Dynamic, C::Any);
  add("DYNAMIC3", K::Dynamic, C::Any);
  add("DYNAMIC4", K::Dynamic, C::Any);
  add("DYNAMIC5", K::Dynamic, C::Any);
  add("DYNAMIC6", K::Dynamic, C::Any);
  return t;
}

// One line of the list: its bytes without LF (and without the CR before it).
struct Line {
  const uint8_t* p;
  size_t n;
};

template <class F>
void for_each_line(const uint8_t* data, size_t size, F&& f) {
  size_t start = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != '\n') continue;
    size_t n = i - start;
    if (n > 0 && data[start + n - 1] == '\r') --n;
    if (!f(Line{data + start, n})) return;
    start = i + 1;
  }
  // A last line without a line feed is never read.
}

bool starts_with(const Line& l, std::string_view word) {
  return l.n >= word.size() && std::memcmp(l.p, word.data(), word.size()) == 0;
}

// The value between the first two double quotes after the keyword. `end`
// receives the position after the closing quote.
IplState quoted_value(const Line& l, size_t from, std::string& out, size_t* end = nullptr,
                      bool* too_long = nullptr) {
  size_t open = from;
  while (open < l.n && l.p[open] != '"') ++open;
  if (open >= l.n) return IplState::Malformed;
  size_t close = open + 1;
  while (close < l.n && l.p[close] != '"') ++close;
  if (close >= l.n) return IplState::Malformed;
  const size_t len = close - open - 1;
  if (len > kValueLimit) {
    if (too_long) *too_long = true;
    return IplState::Malformed;
  }
  out.assign(reinterpret_cast<const char*>(l.p + open + 1), len);
  if (end) *end = close + 1;
  return IplState::Ok;
}

// A decimal number as a signed long reads it: blanks, a sign, digits.
bool parse_long(const std::string& text, long& out) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > 0x7FFFFFFFLL + 1) return false;
  }
  if (i != text.size()) return false;
  v = negative ? -v : v;
  if (v > 0x7FFFFFFFLL) return false;
  out = static_cast<long>(v);
  return true;
}

std::string member_comment(const Line& l, size_t after_value) {
  const size_t n = l.n < kCommentLineLimit ? l.n : kCommentLineLimit;
  for (size_t i = after_value; i + 1 < n; ++i) {
    if (l.p[i] != '/' || l.p[i + 1] != '/') continue;
    size_t s = i + 2;
    while (s < n && (l.p[s] == ' ' || l.p[s] == '\t')) ++s;
    return std::string(reinterpret_cast<const char*>(l.p + s), n - s);
  }
  return std::string();
}

}  // namespace

uint32_t dic_crc32(const uint8_t* data, size_t size) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void dic_header_write(const DicMemberHeader& h, uint8_t (&out)[kDicHeaderSize]) {
  std::memset(out, 0, sizeof out);
  put32(out + 0, h.magic);
  std::memcpy(out + 4, h.name, kDicNameField);
  put16(out + 16, h.version);
  put16(out + 18, h.reserved18);
  put32(out + 20, h.payload_size);
  put32(out + 24, h.checksum);
  put32(out + 28, h.reserved28);
}

DicMemberHeader dic_header_read(const uint8_t (&in)[kDicHeaderSize]) {
  DicMemberHeader h;
  h.magic = le32(in + 0);
  std::memcpy(h.name, in + 4, kDicNameField);
  h.version = le16(in + 16);
  h.reserved18 = le16(in + 18);
  h.payload_size = le32(in + 20);
  h.checksum = le32(in + 24);
  h.reserved28 = le32(in + 28);
  return h;
}

const std::vector<DicMemberRow>& dic_member_table() {
  static const std::vector<DicMemberRow> table = make_member_table();
  return table;
}

const DicMemberRow* dic_find_member(std::string_view name) {
  for (const DicMemberRow& row : dic_member_table())
    if (name == row.name) return &row;
  return nullptr;
}

DicClassRecord dic_class_record_read(const uint8_t* in) {
  DicClassRecord r;
  r.key = le16(in + 0);
  r.flags = le16(in + 2);
  r.engine = le16(in + 4);
  r.promotion = le16(in + 6);
  r.strings = le16(in + 8);
  r.first_string = le16(in + 10);
  r.pre_count = le16(in + 12);
  r.word14 = le16(in + 14);
  r.pass = le16(in + 16);
  r.k = le16(in + 18);
  r.n1 = le16(in + 20);
  r.n2 = le16(in + 22);
  r.s = std::bit_cast<float>(le32(in + 24));
  r.t = std::bit_cast<float>(le32(in + 28));
  r.threshold = std::bit_cast<float>(le32(in + 32));
  r.margin = std::bit_cast<float>(le32(in + 36));
  return r;
}

void dic_class_record_write(const DicClassRecord& r, uint8_t* out) {
  std::memset(out, 0, kClassRecord);
  put16(out + 0, r.key);
  put16(out + 2, r.flags);
  put16(out + 4, r.engine);
  put16(out + 6, r.promotion);
  put16(out + 8, r.strings);
  put16(out + 10, r.first_string);
  put16(out + 12, r.pre_count);
  put16(out + 14, r.word14);
  put16(out + 16, r.pass);
  put16(out + 18, r.k);
  put16(out + 20, r.n1);
  put16(out + 22, r.n2);
  put32(out + 24, std::bit_cast<uint32_t>(r.s));
  put32(out + 28, std::bit_cast<uint32_t>(r.t));
  put32(out + 32, std::bit_cast<uint32_t>(r.threshold));
  put32(out + 36, std::bit_cast<uint32_t>(r.margin));
}

std::vector<uint8_t> dic_class_records_bytes(uint16_t flags, std::span<const DicClassRecord> records) {
  std::vector<uint8_t> out(kClassRecordsSize, 0);
  const size_t fit = std::min(records.size(), (kClassRecordsEnd - kClassRecordsBase) / kClassRecord);
  put16(&out[kClassRecordsFlags], static_cast<uint16_t>(flags | kClassRecordsValid));
  put16(&out[kClassRecordsCount], static_cast<uint16_t>(fit));
  for (size_t i = 0; i < fit; ++i)
    dic_class_record_write(records[i], &out[kClassRecordsBase + kClassRecord * i]);
  return out;
}

namespace {

// The Bayes header: dimensions the extractor accepts, a known form, the
// projection table inside the payload where the extractor reads it as
// floats, the template area starting inside it.
uint32_t validate_bayes(const uint8_t* p, size_t size, uint16_t raw, uint16_t max_d) {
  if (size < kDicHeadSize) return kDicMalformed;
  const uint8_t form = p[kDicHeadForm];
  if (form != kBayesFloat && form != kBayesWord) return kDicMalformed;
  const uint64_t d = le16(p + kDicHeadDimension);
  if (le16(p + kDicHeadWord16) != raw || d == 0 || d > max_d) return kDicMalformed;
  const uint64_t table = le32(p + kDicHeadTable);
  if (table % 4 != 0 || table + 4 * d * raw > size) return kDicMalformed;
  if (le32(p + kDicHeadTemplates) > size) return kDicMalformed;
  if (form == kBayesWord) {
    const float scale = std::bit_cast<float>(le32(p + kDicHeadScale));
    if (!(scale > 0.0f) || !std::isfinite(scale)) return kDicMalformed;
  }
  return 0;
}

uint32_t validate_printed(const uint8_t* p, size_t size) {
  // Templates follow one another, so the last block ends one: no template
  // of the member can run past its end.
  if (size < kPrintedHead + kPrintedBlock || size % kPrintedBlock != 0) return kDicMalformed;
  return (le32(p + size - kPrintedBlock) & kPrintedEndTemplate) != 0 ? 0 : kDicMalformed;
}

// Every key a stage asks for is found, at its first record, with its whole
// entry inside the member.
uint32_t validate_f4(const uint8_t* p, size_t size) {
  if (size < kF4DirectorySize) return kDicMalformed;
  for (uint8_t key = kF4KeyLines; key <= kF4KeyWords; ++key) {
    const uint8_t* record = nullptr;
    for (size_t i = 0; i < kF4Records && record == nullptr; ++i)
      if (p[i * kF4RecordSize + kF4KeyAt] == key) record = p + i * kF4RecordSize;
    if (record == nullptr) return kDicMalformed;
    const uint64_t at = le32(record + kF4OffsetAt);
    if (at + dic_f4_entry_size(key) > size) return kDicMalformed;
  }
  return 0;
}

// A pattern list: (count, first) pairs inside the list area, ended by a
// zero count, every pattern number below the dictionary's count.
bool pattern_list_ok(const uint8_t* p, size_t offset, size_t patterns) {
  if (offset < kPatternListArea || offset >= kPatternListEnd) return false;
  for (size_t at = offset; at < kPatternListEnd; at += 2) {
    const size_t count = p[at];
    if (count == 0) return true;
    if (at + 1 >= kPatternListEnd) return false;
    if (size_t{p[at + 1]} + count > patterns) return false;
  }
  return false;
}

// The free-pitch recogniser's word list: 64-byte entries up to a row whose
// first four bytes are 0 (read as a class table too), kinds 0 to 5, codes
// read at most ten deep (a first code at least), prefectures (kind 0, identifiers 1 to 48)
// without a parent, every other entry's identifier above 48 and unique, and
// every parent the position + 1 of an entry that exists.
// A1: the start word's instruction (one word at least) lies inside the
// member, behind a head that holds the whole entry table.
uint32_t validate_rule_program(const uint8_t* p, size_t size) {
  if (size % 2 != 0 || size < 2) return kDicMalformed;
  const uint64_t start = static_cast<uint64_t>(p[0]) << 8 | p[1];
  if (start * 2 < kRuleEntryTableBytes || start * 2 + 2 > size) return kDicMalformed;
  return 0;
}

// A6: everything the matcher follows lies inside the payload.
uint32_t validate_dp_models(const uint8_t* p, size_t size) {
  if (size < kDpModelIndex) return kDicMalformed;
  const uint64_t count = le32(p + 4);
  if (kDpModelIndex + count * kDpModelEntry > size) return kDicMalformed;
  auto in_set = [&](uint32_t code) { return (le16(p + (code / 16) * 2) >> (code & 15) & 1) != 0; };
  auto s16 = [&](size_t at) { return static_cast<int16_t>(le16(p + at)); };
  for (uint64_t m = 0; m < count; ++m) {
    const size_t entry = kDpModelIndex + m * kDpModelEntry;
    const uint32_t code = p[entry + 4];
    if ((code >= 32 && code < 64) || !in_set(code)) return kDicMalformed;
    const int64_t list = s16(entry);
    if (list < 0 || static_cast<uint64_t>(list) + 3 > size) return kDicMalformed;
    const int64_t first = s16(list);
    const uint32_t parts = p[list + 2];
    if (first < 0 || parts == 0 || parts > kDpMaxParts) return kDicMalformed;
    uint64_t rec = static_cast<uint64_t>(first);
    for (uint32_t k = 0; k < parts; ++k) {
      if (rec + kDpPartRecord > size) return kDicMalformed;
      const int64_t angles = s16(rec);
      const uint32_t n = p[rec + 2];
      if (angles < 0 || n == 0 || n > kDpMaxModelAngles ||
          static_cast<uint64_t>(angles) + 4ull * n > size)
        return kDicMalformed;
      rec += static_cast<uint64_t>(p[rec + 5]) * kDpPartRecord;
    }
  }
  return 0;
}

uint32_t validate_word_list(const uint8_t* p, size_t size) {
  size_t n = 0;
  while ((n + 1) * kWordRow <= size && le32(p + n * kWordRow) != 0) {
    if (++n > kWordListMostRows) return kDicMalformed;
  }
  if ((n + 1) * kWordRow > size) return kDicMalformed;  // no terminator row
  std::vector<bool> seen(65536, false);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* e = p + i * kWordRow;
    const uint16_t id = le16(e + kWordRowId), kind = le16(e + kWordRowKind),
                   parent = le16(e + kWordRowParent);
    if (id == 0 || kind > 5 || seen[id]) return kDicMalformed;
    seen[id] = true;
    if (kind == 0 ? (id > 48 || parent != 0) : (id <= 48 || parent == 0 || parent > n)) return kDicMalformed;
    if (le16(e + kWordRowChars) == 0) return kDicMalformed;  // a word without characters
  }
  return 0;
}

uint32_t validate_patterns(const uint8_t* p, size_t size) {
  if (size < kPatternBlock || le16(p + kPatternBlockSize) != kPatternBlock) return kDicMalformed;
  const uint64_t patterns = pattern_count(p);
  if (patterns > kPatternMaxCount || (patterns + 1) * kPatternBlock > size) return kDicMalformed;
  for (size_t set = 0; set < kPatternSetLimit; ++set) {
    const uint8_t* d = p + kPatternSets + set * kPatternSetSize;
    for (size_t k = 3; k < kPatternSetSize; ++k)
      if (d[k] != 0 && !pattern_list_ok(p, d[k], patterns)) return kDicMalformed;
  }
  // Row lists: even byte indices of rows 0-25, ended inside their 32 bytes,
  // so the matcher never reads a row outside its 26-row window.
  for (uint64_t i = 0; i < patterns; ++i) {
    const uint8_t* rows = p + (i + 1) * kPatternBlock + kPatternRowList;
    size_t k = 0;
    for (; k < kPatternRowListSize && rows[k] != kPatternRowEnd; ++k)
      if (rows[k] % 2 != 0 || rows[k] >= 2 * kPatternRows) return kDicMalformed;
    if (k == kPatternRowListSize) return kDicMalformed;
  }
  return 0;
}

}  // namespace

DicExsParam dic_exs_param_read(const uint8_t* in) {
  auto f32 = [&](size_t at) { return std::bit_cast<float>(le32(in + at)); };
  DicExsParam r;
  r.noise_width = static_cast<int16_t>(le16(in + 0));
  r.noise_height = static_cast<int16_t>(le16(in + 2));
  r.link_overlap = f32(4);
  r.gap_normal = f32(8);
  r.gap_dense = f32(12);
  r.band_normal = f32(16);
  r.band_dense = f32(20);
  r.dense_union_height = static_cast<int32_t>(le32(in + 24));
  r.near_factor = f32(28);
  r.max_line_height = f32(32);
  r.max_union_height = f32(36);
  r.cell_ratio = f32(40);
  r.upper_sample = f32(44);
  r.lower_sample = f32(48);
  r.min_line_height_ratio = f32(52);
  r.row_tolerance = f32(56);
  r.reserved = static_cast<int16_t>(le16(in + 60));
  r.min_line_height = static_cast<int16_t>(le16(in + 62));
  return r;
}

void dic_exs_param_write(const DicExsParam& r, uint8_t* out) {
  auto f32 = [&](size_t at, float v) { put32(out + at, std::bit_cast<uint32_t>(v)); };
  put16(out + 0, static_cast<uint16_t>(r.noise_width));
  put16(out + 2, static_cast<uint16_t>(r.noise_height));
  f32(4, r.link_overlap);
  f32(8, r.gap_normal);
  f32(12, r.gap_dense);
  f32(16, r.band_normal);
  f32(20, r.band_dense);
  put32(out + 24, static_cast<uint32_t>(r.dense_union_height));
  f32(28, r.near_factor);
  f32(32, r.max_line_height);
  f32(36, r.max_union_height);
  f32(40, r.cell_ratio);
  f32(44, r.upper_sample);
  f32(48, r.lower_sample);
  f32(52, r.min_line_height_ratio);
  f32(56, r.row_tolerance);
  put16(out + 60, static_cast<uint16_t>(r.reserved));
  put16(out + 62, static_cast<uint16_t>(r.min_line_height));
}

uint32_t dic_validate_payload(DicContent content, const uint8_t* p, size_t size) {
  if (p == nullptr || size == 0) return kDicMalformed;
  switch (content) {
    case DicContent::Any:
      return 0;
    case DicContent::CodeTable:
      return size >= kCodeTableSize ? 0 : kDicMalformed;
    case DicContent::ClassTable:
      // The readers walk rows to the terminator (a row without codes), so it
      // must stand inside the payload.
      for (size_t at = 0; at + kClassRow <= size; at += kClassRow)
        if (le32(p + at) == 0) return 0;
      return kDicMalformed;
    case DicContent::ClassRecords: {
      if (size < kClassRecordsBase) return kDicMalformed;
      const uint64_t records = le16(p + kClassRecordsCount);
      const uint64_t dp_rows = le16(p + kClassRecordsDpRows);
      const uint64_t records_end = kClassRecordsBase + records * kClassRecord;
      if (records_end > kClassRecordsEnd || records_end > size) return kDicMalformed;
      if (dp_rows != 0) {
        const uint64_t dp_end = kClassRecordsEnd + dp_rows * kDpRow;
        if (dp_end > kDpRowsEnd || dp_end > size) return kDicMalformed;
      }
      return 0;
    }
    case DicContent::BayesAnk:
      return validate_bayes(p, size, kBayesAnkRaw, kBayesAnkMaxD);
    case DicContent::BayesKanji:
      return validate_bayes(p, size, kBayesKanjiRaw, kBayesKanjiMaxD);
    case DicContent::Printed:
      return validate_printed(p, size);
    case DicContent::BayesParams:
      return size >= kK3Head ? 0 : kDicMalformed;
    case DicContent::KanjiParams:
      return size >= kK3FreeEnd ? 0 : kDicMalformed;
    case DicContent::BarCodes:
      return size >= kBarSize ? 0 : kDicMalformed;
    case DicContent::ParamDirectory:
      return validate_f4(p, size);
    case DicContent::Patterns:
      return validate_patterns(p, size);
    case DicContent::WordList:
      return validate_word_list(p, size);
    case DicContent::RuleProgram:
      return validate_rule_program(p, size);
    case DicContent::LeafTable:
      return size % kLeafRow == 0 ? 0 : kDicMalformed;
    case DicContent::DpModels:
      return validate_dp_models(p, size);
  }
  return kDicMalformed;
}

namespace {

DicPayload slot_of(std::span<const DicPayload> slots, const char* name) {
  const DicMemberRow* row = dic_find_member(name);
  if (row == nullptr || row->slot < 0 || static_cast<size_t>(row->slot) >= slots.size()) return {};
  return slots[static_cast<size_t>(row->slot)];
}

// A row that is excluded (+20 bit 31) or never a candidate (bit 29) is
// never compared, so it needs no template.
bool comparable(const uint8_t* row) {
  return (le32(row + 20) & (0x80000000u | 0x20000000u)) == 0;
}

// Walks a class table's rows to its terminator; `fits` tells whether the
// row's template lies inside the dictionary.
template <class Fits>
uint32_t check_rows(const DicPayload& table, const char* table_name, const char* dic_name,
                    std::string* finding, Fits&& fits) {
  for (size_t at = 0, n = 0; at + kClassRow <= table.size; at += kClassRow, ++n) {
    const uint8_t* row = table.data + at;
    if (le32(row) == 0) break;
    if (!comparable(row) || fits(le32(row + 12))) continue;
    if (finding != nullptr)
      *finding = std::string(table_name) + " row " + std::to_string(n) + ": template outside " + dic_name;
    return kDicMalformed;
  }
  return 0;
}

uint32_t check_bayes_rows(const DicPayload& dic, const DicPayload& table, uint64_t k,
                          const char* table_name, const char* dic_name, std::string* finding) {
  if (dic.data == nullptr || table.data == nullptr || dic.size < kDicHeadSize) return 0;
  const uint8_t form = dic.data[kDicHeadForm];
  const uint64_t d = le16(dic.data + kDicHeadDimension);
  const uint64_t area = le32(dic.data + kDicHeadTemplates);
  const uint64_t used_k = std::min(k, d);  // a larger k is refused by the comparison
  return check_rows(table, table_name, dic_name, finding, [&](uint32_t offset) {
    const uint64_t start = area + offset;
    if (start + kBayesHead > dic.size) return false;
    const bool simple = (dic.data[start] & kBayesSimple) != 0;
    return start + dic_bayes_template_size(form, simple, d, used_k) <= dic.size;
  });
}

}  // namespace

uint32_t dic_validate_set(std::span<const DicPayload> slots, std::string* finding) {
  // The handwritten-ANK records give k for both of its dictionaries.
  uint64_t ank_k = 0;
  const DicPayload a5 = slot_of(slots, "LEXDICA5.dic");
  if (a5.data != nullptr && a5.size >= kClassRecordsBase) {
    const uint64_t count = le16(a5.data + kClassRecordsCount);
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t at = kClassRecordsBase + i * kClassRecord;
      if (at + kClassRecord > a5.size || at + kClassRecord > kClassRecordsEnd) break;
      ank_k = std::max<uint64_t>(ank_k, dic_class_record_read(a5.data + at).k);
    }
  }
  uint64_t kanji_k = 0;
  const DicPayload k3 = slot_of(slots, "LEXDICK3.dic");
  if (k3.data != nullptr && k3.size >= kK3Head) kanji_k = le16(k3.data + kK3K);

  if (uint32_t e = check_bayes_rows(slot_of(slots, "LEXDICA3.dic"), slot_of(slots, "LEXDICA4.dic"),
                                    ank_k, "LEXDICA4.dic", "LEXDICA3.dic", finding))
    return e;
  if (uint32_t e = check_bayes_rows(slot_of(slots, "LEXDICAA.dic"), slot_of(slots, "LEXDICAB.dic"),
                                    ank_k, "LEXDICAB.dic", "LEXDICAA.dic", finding))
    return e;
  if (uint32_t e = check_bayes_rows(slot_of(slots, "LEXDICK1.dic"), slot_of(slots, "LEXDICK2.dic"),
                                    kanji_k, "LEXDICK2.dic", "LEXDICK1.dic", finding))
    return e;
  // The word list is the word templates' class table, under the word
  // header's k.
  uint64_t word_k = 0;
  const DicPayload f3 = slot_of(slots, "LEXDICF3.dic");
  if (f3.data != nullptr && f3.size >= kK3Head) word_k = le16(f3.data + kK3K);
  if (uint32_t e = check_bayes_rows(slot_of(slots, "LEXDICF1.dic"), slot_of(slots, "LEXDICF2.dic"),
                                    word_k, "LEXDICF2.dic", "LEXDICF1.dic", finding))
    return e;
  const DicPayload t1 = slot_of(slots, "LEXDICT1.dic");
  const DicPayload t2 = slot_of(slots, "LEXDICT2.dic");
  if (t1.data != nullptr && t2.data != nullptr) {
    // The member is whole blocks and its last block ends a template (its
    // own check), so a template that starts on a block inside it, with room
    // for its head and one block, ends inside it too.
    return check_rows(t2, "LEXDICT2.dic", "LEXDICT1.dic", finding, [&](uint32_t offset) {
      return offset % kPrintedBlock == 0 && uint64_t{offset} + kPrintedHead + kPrintedBlock <= t1.size;
    });
  }
  return 0;
}

uint32_t dic_validate_member(const DicMemberRow& row, const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size < kDicHeaderSize) return kDicLimit;
  uint8_t raw[kDicHeaderSize];
  std::memcpy(raw, bytes, kDicHeaderSize);
  const DicMemberHeader h = dic_header_read(raw);
  if (h.magic != kDicMagic || h.version != kDicVersion || h.reserved18 != 0 || h.reserved28 != 0)
    return kDicMalformed;
  char expected[kDicNameField] = {};
  const size_t name_len = std::strlen(row.name);
  if (name_len > kDicNameField) return kDicMalformed;
  std::memcpy(expected, row.name, name_len);
  if (std::memcmp(expected, h.name, kDicNameField) != 0) return kDicMalformed;
  const uint64_t payload = size - kDicHeaderSize;
  if (payload < h.payload_size) return kDicLimit;
  if (payload != h.payload_size) return kDicMalformed;
  if (dic_crc32(bytes + kDicHeaderSize, payload) != h.checksum) return kDicMalformed;
  return dic_validate_payload(row.content, bytes + kDicHeaderSize, payload);
}

InstallList ipl_parse(const uint8_t* data, size_t size) {
  InstallList out;
  if (data == nullptr) return out;
  for_each_line(data, size, [&](const Line& l) {
    if (starts_with(l, "\"Key\"")) {
      if (out.key_state == IplState::Missing)
        out.key_state = quoted_value(l, 5, out.key);
    } else if (starts_with(l, "\"Title\"")) {
      if (out.title_state == IplState::Missing)
        out.title_state = quoted_value(l, 7, out.title);
    } else if (starts_with(l, "\"Open Flag\"")) {
      if (out.flag_state == IplState::Missing) {
        std::string text;
        out.flag_state = quoted_value(l, 11, text);
        if (out.flag_state == IplState::Ok && !parse_long(text, out.open_flag))
          out.flag_state = IplState::Malformed;
      }
    } else if (starts_with(l, "\"Member\"")) {
      IplMember m;
      size_t end = 0;
      if (quoted_value(l, 8, m.name, &end) != IplState::Ok) {
        out.members_ok = false;
      } else {
        m.comment = member_comment(l, end);
        out.members.push_back(std::move(m));
      }
    }
    return true;
  });
  return out;
}

uint32_t ipl_find_value(const uint8_t* data, size_t size, std::string_view keyword,
                        std::string& out) {
  out.clear();
  if (data == nullptr) return kDicMalformed;
  // Built by appending: GCC 12's optimiser warns falsely (-Wrestrict) on the
  // same text made with operator+.
  std::string quoted;
  quoted.reserve(keyword.size() + 2);
  quoted += '"';
  quoted += keyword;
  quoted += '"';
  uint32_t result = kDicMalformed;
  for_each_line(data, size, [&](const Line& l) {
    if (!starts_with(l, quoted)) return true;
    bool too_long = false;
    if (quoted_value(l, quoted.size(), out, nullptr, &too_long) == IplState::Ok) {
      result = 0;
    } else {
      result = too_long ? kDicLimit : kDicMalformed;
    }
    return false;  // only the first such line counts
  });
  return result;
}

}  // namespace glyphcore
