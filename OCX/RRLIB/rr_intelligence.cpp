// Knowledge processing: CRRPage::intelligence and its steps. Each AI record
// names a group of fields; their candidates are handed to a knowledge
// library in one work buffer and its corrections are written back.
//
// Work buffer (byte layout shared with the libraries, little-endian):
//   +0 u8 0 | +1 u16 reading bytes + written-form bytes + 5 | +3 u8 0
//   | +4 reading data | then written-form data
// Field data: u16 byte count, then one slot of `units` candidates per
// character: two-byte units (first byte first) for the written form,
// one-byte units for readings and postal codes. Unused units hold the
// filler "＄" (two-byte) or '$' (one-byte); the data is filled up to
// 2 x characters x unit size x units bytes, which leaves room for the
// sound marks of readings, each a character of its own.
//
// Index
//   field data             intelligence_set
//   writing back           intelligence_put (parse the slots, then apply)
//   typed fields           intelligence_skip
//   the driver             intelligence, one record at a time
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "OCX/RRLIB/RcgResult.h"
#include "OCX/RRLIB/rr_internal.h"
#include "platform/bytes.h"

namespace {

constexpr long kMemory = 0x20000000;
constexpr long kBadSetData = 0x30000000;
constexpr long kBadPutData = 0x40000000;

constexpr uint16_t kWideFiller = 0x8190;  // "＄"
constexpr uint8_t kFiller = '$';
constexpr uint16_t kWideSpace = 0x8140;   // "　"
constexpr uint16_t kVoicedMark = 0x814A;  // "゛"
constexpr uint16_t kSemiVoicedMark = 0x814B;  // "゜"
constexpr uint8_t kHalfVoiced = 0xDE;     // "ﾞ"
constexpr uint8_t kHalfSemiVoiced = 0xDF;  // "ﾟ"
constexpr int kUnitsPerSlot = 8;

// A code read in one-byte form (CODE=JIS8): a byte, or a half-width kana
// with its sound mark. No two-byte character starts with 0 or 0xA1-0xDF.
bool half_width_already(uint16_t code) {
  const unsigned high = code >> 8;
  return code < 0x100 || (high >= 0xA1 && high <= 0xDF);
}

// The characters of a field in order.
std::vector<CRRChar*> characters(CRRField& field) {
  std::vector<CRRChar*> out;
  IndexedTable<CRRChar>* chars = field.GetChars();
  for (int i = 0; i <= chars->GetTail(); ++i) {
    if (CRRChar* ch = chars->GetAt(i)) out.push_back(ch);
  }
  return out;
}

// A field's data block: the 16-bit count, then the slots.
struct FieldData {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;  // count word included
};

}  // namespace

// The steps that reach the page's private conversions.
struct RRAi {
  static uint16_t to_half(uint16_t code) { return CRRPage::intelligence_MBtoSB(code); }
  static uint16_t to_full(uint16_t code) { return CRRPage::intelligence_SBtoMB(code); }

  // The half-width form of a candidate: itself when read in one-byte form
  // (a byte is moved to the high byte, as the table gives one-byte texts).
  static uint16_t half_of(uint16_t code) {
    if (code < 0x100) return static_cast<uint16_t>(code << 8);
    if (half_width_already(code)) return code;
    return to_half(code);
  }

  // The two-byte form of a candidate for the written form: one-byte codes
  // are widened; 0 when there is no two-byte form.
  static uint16_t wide_of(uint16_t code) {
    if (!half_width_already(code)) return code;
    return to_full(code < 0x100 ? static_cast<uint16_t>(code << 8) : code);
  }

  // The voiced (0xDE) or semi-voiced (0xDF) full-width form of a full-width
  // kana whose half-width form is one byte; 0 when there is none.
  static uint16_t sounded(uint16_t code, uint8_t mark) {
    const uint16_t half = to_half(code);
    if (half == 0 || (half & 0xFF) != 0) return 0;
    return to_full(static_cast<uint16_t>(half | mark));
  }

  // One slot of processed data as full-width codes, fillers and passed-over
  // blanks left out. False for a unit of 0 or a one-byte unit without a
  // full-width form.
  static bool slot_codes(const uint8_t* slot, bool two_byte, bool skip_blanks, std::vector<uint16_t>& out) {
    out.clear();
    for (int u = 0; u < kUnitsPerSlot; ++u) {
      if (two_byte) {
        const uint16_t code = plat::get_be16(slot + 2 * u);
        if (code == kWideFiller) continue;
        if (code == 0) return false;
        out.push_back(code);
      } else {
        const uint8_t b = slot[u];
        if (b == kFiller || (skip_blanks && b == ' ')) continue;
        if (b == 0) return false;
        const uint16_t code = to_full(static_cast<uint16_t>(b << 8));
        if (code == 0) return false;
        out.push_back(code);
      }
    }
    return true;
  }

  // Only "゛" or only "゜".
  static uint8_t sound_mark_of(const std::vector<uint16_t>& codes) {
    if (codes.size() != 1) return 0;
    if (codes[0] == kVoicedMark) return kHalfVoiced;
    if (codes[0] == kSemiVoicedMark) return kHalfSemiVoiced;
    return 0;
  }

  static void set_candidates(CRRChar& ch, const std::vector<uint16_t>& codes) {
    const int n = std::min<int>(static_cast<int>(codes.size()), int{CRRChar::kMaxCandidates});
    for (int i = 0; i < n; ++i) {
      ch.PutCandAt(i, codes[static_cast<size_t>(i)]);
      ch.PutDiffAt(i, static_cast<short>(i + 1));
    }
    ch.PutCandCount(static_cast<char>(n));
    ch.PutStatus(0);
  }

  static void blank(CRRChar& ch) {
    ch.PutCandAt(0, kWideSpace);
    ch.PutDiffAt(0, 0);
    ch.PutCandCount(1);
    ch.PutStatus(0);
  }

  // The group's steps, in the order intelligence runs them. Each answers 0
  // or the record's error word.
  struct Group {
    Group(CRRPage& p, const CRRAi& a, int i) : page(p), ai(a), index(i) {}
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;
    CRRPage& page;
    const CRRAi& ai;
    int index;
    unsigned mode = 0;
    long kind = 0;
    CRRField* kanji = nullptr;
    CRRField* yomi = nullptr;
    CRRField* zip = nullptr;
    void* reading = nullptr;
    void* written = nullptr;
    void* postal = nullptr;
    std::unique_ptr<uint8_t[]> work;
    size_t reading_size = 0;  // count word included
    size_t written_size = 0;

    ~Group() {
      delete[] static_cast<uint8_t*>(reading);
      delete[] static_cast<uint8_t*>(written);
      delete[] static_cast<uint8_t*>(postal);
    }
    long error(long klass) const { return klass | kind | index; }
    // A failed set as its record's error word.
    long set_error(long r, long klass) const { return r == kMemory ? error(kMemory) : error(klass); }
  };

  static size_t data_size(const void* data) {
    return data == nullptr ? 2 : 2 + size_t{plat::get_le16(static_cast<const uint8_t*>(data))};
  }

  // Steps 8-9: the work buffer from the reading and the written form.
  static long make_work(Group& g) {
    g.reading_size = data_size(g.reading);
    g.written_size = data_size(g.written);
    const size_t total = (g.reading_size - 2) + (g.written_size - 2) + 5;
    if (total > 0xFFFF) return g.error(0x31000000);  // the header's count cannot hold it
    g.work.reset(new (std::nothrow) uint8_t[4 + g.reading_size + g.written_size]());
    if (!g.work) return g.error(kMemory);
    uint8_t* w = g.work.get();
    w[0] = 0;
    plat::put_le16(w + 1, static_cast<uint16_t>(total));
    w[3] = 0;
    if (g.reading != nullptr) std::memcpy(w + 4, g.reading, g.reading_size);  // else a count of 0
    if (g.written != nullptr) std::memcpy(w + 4 + g.reading_size, g.written, g.written_size);
    return 0;
  }

  // Step 12: a part of the work buffer goes back into its field. The parts
  // keep the places they had; a count the library grew would reach past
  // its part and is refused as bad data.
  static long write_back(Group& g, CRRField* field, size_t at, size_t size, char kind, long klass) {
    if (field == nullptr) return 0;
    const uint8_t* part = g.work.get() + at;
    if (size_t{plat::get_le16(part)} + 2 > size) return g.error(klass);
    const long r = g.page.intelligence_put(static_cast<unsigned short>(g.mode), field,
                                           const_cast<uint8_t*>(part), kind);
    if (r == 0) return 0;
    return r == kMemory ? g.error(kMemory) : g.error(klass);
  }

  static long run(Group& g) {
    const CRRAi& ai = g.ai;
    // Steps 2-5: the written-form field, the mode and the kind.
    if (const String* name = ai.GetKanji()) {
      g.kanji = g.page.FindField(*name);
      if (g.kanji == nullptr) return 0x11000000 | g.index;
    }
    g.mode = ai.GetType();
    g.kind = g.mode == 0x10 ? 0x100000 : g.mode == 0x20 ? 0x200000 : 0x20000;
    if (g.mode == 0x2 && g.kanji != nullptr) {
      unsigned long flags = 0;
      for (const CRRChar* ch : characters(*g.kanji)) flags |= ch->GetCatFlag();
      g.mode = flags == 0x200 ? 0 : flags == 0x100 ? 1 : 2;
    } else if (g.mode == 0x2) {
      g.mode = 2;
    }
    const bool typed = g.kanji != nullptr && g.page.intelligence_skip(static_cast<unsigned short>(g.mode), g.kanji) == 1;
    // Step 6: the reading.
    if (const String* name = ai.GetYomi()) {
      g.yomi = g.page.FindField(*name);
      if (g.yomi == nullptr) return g.error(0x13000000);
      if (typed && g.page.intelligence_skip(static_cast<unsigned short>(g.mode), g.yomi) == 1) return 0;
      if (const long r = g.page.intelligence_set(g.yomi, g.reading, 'A', 8); r != 0) return g.set_error(r, 0x33000000);
    }
    // Step 7: the written form.
    if (g.kanji != nullptr) {
      if (const long r = g.page.intelligence_set(g.kanji, g.written, 'S', 8); r != 0) return g.set_error(r, 0x31000000);
    }
    // Step 8: an address's postal code.
    const uint8_t* code = nullptr;
    size_t code_length = 0;
    if (g.mode == 0x10) {
      if (const String* name = ai.GetZip()) {
        g.zip = g.page.FindField(*name);
        if (g.zip == nullptr) return g.error(0x12000000);
        if (const long r = g.page.intelligence_set(g.zip, g.postal, 'A', 1); r != 0) return g.set_error(r, 0x32000000);
        // The code's own bytes, up to the fillers behind them.
        code = static_cast<const uint8_t*>(g.postal) + 2;
        const size_t held = plat::get_le16(static_cast<const uint8_t*>(g.postal));
        while (code_length < 7 && code_length < held && code[code_length] != kFiller) ++code_length;
      }
    }
    // Step 9: the work buffer.
    if (const long r = make_work(g); r != 0) return r;
    // Steps 10-11: open, process, close.
    const char* dictionary = g.mode == 0x20 ? static_cast<const char*>(*ai.GetDict()) : nullptr;
    if ((rrlib::sage_open(g.mode, dictionary) & 0xFFFF) != 0) return g.error(0x01000000);
    const uint32_t result = rrlib::sage_process(g.mode, g.work.get(), code, code_length, nullptr);
    (void)rrlib::sage_close(g.mode);
    // Step 12: the corrections go back into the fields the record names.
    if ((result & 0xFFFF) == 0) {
      if (const long r = write_back(g, g.kanji, 4 + g.reading_size, g.written_size, 'S', 0x41000000); r != 0)
        return r;
      return write_back(g, g.yomi, 4, g.reading_size, 'A', 0x43000000);
    }
    if (result == 2) return 0;
    return g.error(0x02000000);
  }
};

long CRRPage::intelligence_set(CRRField* field, void*& data, char kind, short candidates) {
  data = nullptr;
  const bool two_byte = kind == 'S';
  const size_t units = candidates >= 1 && candidates <= 8 ? static_cast<size_t>(candidates) : 8;
  const size_t unit = two_byte ? 2 : 1;
  const std::vector<CRRChar*> chars = characters(*field);
  const uint64_t size = 2ull * chars.size() * unit * units;
  if (size > 0xFFFF) return kBadSetData;  // the count word cannot hold it
  auto* out = new (std::nothrow) uint8_t[2 + size];
  if (out == nullptr) return kMemory;
  plat::put_le16(out, static_cast<uint16_t>(size));
  uint8_t* body = out + 2;
  for (size_t i = 0; i < size; i += unit) {
    if (two_byte) {
      plat::put_be16(body + i, kWideFiller);
    } else {
      body[i] = kFiller;
    }
  }
  const size_t slot_bytes = unit * units;
  size_t slot = 0;
  for (const CRRChar* ch : chars) {
    uint8_t* at = body + slot * slot_bytes;
    size_t used = 0;
    const int count = ch->GetCandCount();
    if (two_byte) {
      for (int c = 0; c < count && used < units; ++c) {
        const uint16_t code = RRAi::wide_of(ch->GetCandAt(c));
        if (code == 0) continue;
        plat::put_be16(at + 2 * used++, code);
      }
      if (count <= 0) plat::put_be16(at, kWideSpace);  // no candidate reads as a space
      ++slot;
      continue;
    }
    // Readings: the first byte of each candidate's half-width form, each
    // byte once; the sound mark of the first candidate is a character of
    // its own in the next slot.
    uint8_t mark = 0;
    for (int c = 0; c < count; ++c) {
      const uint16_t half = RRAi::half_of(ch->GetCandAt(c));
      if (c == 0) mark = static_cast<uint8_t>(half & 0xFF);
      if (half == 0) continue;
      const uint8_t first = static_cast<uint8_t>(half >> 8);
      if (used < units && std::find(at, at + used, first) == at + used) at[used++] = first;
    }
    if (count <= 0) at[0] = ' ';
    ++slot;
    if (mark != 0) body[slot++ * slot_bytes] = mark;
  }
  data = out;
  return 0;
}

long CRRPage::intelligence_put(unsigned short mode, CRRField* field, void* data, char kind) {
  std::vector<CRRChar*> chars = characters(*field);
  if (chars.empty()) return kBadPutData;
  const bool two_byte = kind == 'S';
  const bool skip_blanks = mode == 16 && kind == 'A';
  const auto* bytes = static_cast<const uint8_t*>(data);
  const size_t slot_bytes = two_byte ? 2 * kUnitsPerSlot : kUnitsPerSlot;
  const size_t slots = plat::get_le16(bytes) / slot_bytes;
  // Every slot is read before anything changes, so bad data changes nothing.
  std::vector<std::vector<uint16_t>> codes;
  try {
    std::vector<uint16_t> one;
    for (size_t s = 0; s < slots; ++s) {
      if (!RRAi::slot_codes(bytes + 2 + s * slot_bytes, two_byte, skip_blanks, one)) return kBadPutData;
      if (!one.empty()) codes.push_back(one);
    }
  } catch (const std::bad_alloc&) {
    return kMemory;
  }
  IndexedTable<CRRChar>* table = field->GetChars();
  const size_t original = chars.size();
  size_t next = 0;
  for (const std::vector<uint16_t>& slot : codes) {
    if (const uint8_t mark = RRAi::sound_mark_of(slot); kind == 'A' && mark != 0 && next > 0) {
      CRRChar& before = *chars[next - 1];
      if (RRAi::sounded(before.GetCandAt(0), mark) != 0) {
        for (int c = 0; c < before.GetCandCount(); ++c) {
          if (const uint16_t s = RRAi::sounded(before.GetCandAt(c), mark)) before.PutCandAt(c, s);
        }
        continue;
      }
    }
    if (next == chars.size()) {
      const CRRChar& last = *chars.back();
      CRRChar* added = rrlib::make_element<CRRChar>();
      if (added == nullptr) return kMemory;
      try {
        added->PutCatFlag(last.GetCatFlag());
        added->PutCatStr(*last.GetCatStr());
      } catch (...) {
        delete added;
        return kMemory;
      }
      if (!table->AddTail(added)) {
        delete added;
        return kMemory;
      }
      try {
        chars.push_back(added);
      } catch (const std::bad_alloc&) {
        return kMemory;  // the character stays in the table and is counted
      }
      field->PutCount(field->GetCount() + 1);
    }
    RRAi::set_candidates(*chars[next++], slot);
  }
  for (size_t i = next; i < chars.size(); ++i) RRAi::blank(*chars[i]);
  // Characters added here that ended blank go again, from the end back.
  while (chars.size() > original && chars.back()->GetCandCount() == 1 && chars.back()->GetCandAt(0) == kWideSpace) {
    table->RemoveAt(table->GetTail());
    chars.pop_back();
    field->PutCount(field->GetCount() - 1);
  }
  field->PutStatus(0);
  return 0;
}

int CRRPage::intelligence_skip(unsigned short mode, CRRField* field) {
  if (mode > 2) return 0;
  const std::vector<CRRChar*> chars = characters(*field);
  if (chars.empty() || chars[0]->GetCandCount() <= 0) return 0;
  return chars[0]->GetDiffAt(0) == 0 ? 1 : 0;
}

long CRRPage::intelligence() {
  for (int i = 0; i <= m_ais.GetTail(); ++i) {
    const CRRAi* ai = m_ais.GetAt(i);
    if (ai == nullptr) return 0x10000000 | i;
    RRAi::Group group(*this, *ai, i);
    try {
      if (const long r = RRAi::run(group); r != 0) return r;
    } catch (...) {
      // A text that could not get memory (Strings throw the status code 8).
      return group.error(kMemory);
    }
  }
  return 0;
}
