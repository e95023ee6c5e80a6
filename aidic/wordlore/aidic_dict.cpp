// The dictionary object: argument checks, list choice, insertion, removal,
// counting and enumeration; the short-text record; the text conversion
// between memory and file codes.
//
//   aidic_text            inline or heap text
//   cnv_str, cnv_text     kinds 1, 4, 6 and 8 over the shared single codes
//   AIDIC::CheckArguments the checks every add and remove applies
//   AIDIC::ReadingList, KanjiList   which list holds a key
//   AIDIC::Insert, Remove one side of a pair word
//   AIDIC::AddPairWord, RemovePairWord   both sides
//   AIDIC::GetPairWordCount, ResetPoint, NextPairWord, Advance
#include "aidic/wordlore/aidic_dict.h"

#include <cstring>
#include <new>

#include "control/common/code_cnv.h"
#include "platform/console.h"

namespace wordlore {

// ---------------------------------------------------------------------------
// aidic_text

aidic_text::aidic_text(std::string_view text) {
  // Texts longer than 255 bytes are cut, so the length always fits the one-byte `length_`.
  if (text.size() > kMaxTextLength) text = text.substr(0, kMaxTextLength);
  length_ = static_cast<uint8_t>(text.size());
  // Up to 7 bytes stay inline, leaving room for the NUL in the 8-byte array; an 8-byte text such
  // as "ABCDEFGH" goes to the heap.
  if (text.size() < sizeof inline_) {
    std::memcpy(inline_, text.data(), text.size());
    inline_[text.size()] = '\0';
    return;
  }
  heap_ = new char[text.size() + 1];
  std::memcpy(heap_, text.data(), text.size());
  heap_[text.size()] = '\0';
  on_heap_ = true;
}

aidic_text::aidic_text(aidic_text&& other) noexcept : length_(other.length_), on_heap_(other.on_heap_) {
  if (on_heap_) {
    heap_ = other.heap_;
  } else {
    std::memcpy(inline_, other.inline_, sizeof inline_);
  }
  // The source is left as an empty inline text, so its destructor frees nothing the new owner now
  // holds.
  other.on_heap_ = false;
  other.length_ = 0;
  other.inline_[0] = '\0';
}

aidic_text& aidic_text::operator=(aidic_text&& other) noexcept {
  if (this != &other) {
    // Destroys this text (freeing any heap copy) and builds the move in place.
    this->~aidic_text();
    new (this) aidic_text(std::move(other));
  }
  return *this;
}

aidic_text::~aidic_text() {
  if (on_heap_) delete[] heap_;
  on_heap_ = false;
}

// ---------------------------------------------------------------------------
// Text conversion

bool cnv_text(std::string_view text, int kind, std::string& out) {
  out.clear();
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  bool ok = true;
  switch (kind) {
    case 1:  // reading → EBCDIC, byte by byte: a sound mark stays a code of its own
      for (size_t i = 0; i < n; ++i) {
        // A zero byte is given the code 256, which fails the check below; only its low byte, 0, is
        // written.
        const unsigned short e = s[i] == 0 ? 256 : code_Jis8ToEbcdic(s[i]);
        if (e > 0xFF) ok = false;
        out += static_cast<char>(e & 0xFF);
      }
      break;
    case 4:  // EBCDIC → reading
      for (size_t i = 0; i < n; ++i) {
        const unsigned short h = s[i] == 0 ? 0 : code_EbcdicToHankana(s[i]);
        if (h == 0) ok = false;
        // A two-byte half-width result is written high byte first.
        if (h > 0xFF) out += static_cast<char>(h >> 8);
        out += static_cast<char>(h & 0xFF);
      }
      break;
    case 6:  // internal codes → written form
      for (size_t i = 0; i < n; i += 2) {
        // An odd last byte cannot form an internal code and fails the conversion.
        if (i + 1 >= n) {
          ok = false;
          break;
        }
        const unsigned short c = code_KanjiCodeToSjis(static_cast<unsigned short>((s[i] << 8) | s[i + 1]));
        if (c == 0) ok = false;
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c & 0xFF);
      }
      break;
    case 8:  // written form → internal codes; single bytes are widened first
      // Kind 8 never sets `ok` to false: a byte that is not the lead of a double-byte pair is
      // widened first and converted like any other character.
      for (size_t i = 0; i < n;) {
        unsigned sjis;
        if (i + 1 < n && codecnv::sjis_double(s + i)) {
          sjis = static_cast<unsigned>((s[i] << 8) | s[i + 1]);
          i += 2;
        } else {
          sjis = codecnv::widen(s[i++], 0);
        }
        const unsigned short c = code_SjisToKanjiCode(static_cast<unsigned short>(sjis));
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c & 0xFF);
      }
      break;
    default:
      break;
  }
  return ok;
}

int cnv_str(const char* text, int kind, char* out) {
  std::string converted;
  const int ok = cnv_text(text, kind, converted) ? 1 : 0;
  // `out` must have room for the converted text and its NUL.
  std::memcpy(out, converted.c_str(), converted.size() + 1);
  return ok;
}

// ---------------------------------------------------------------------------
// AIDIC

namespace {

// The placeholder stored for an empty written form in mode 16.
constexpr char kFullWidthSpace[] = "\x81\x40";
// The limit applies to the reading after its EBCDIC conversion and to the written form's bytes.
constexpr size_t kMaxArgumentBytes = 60;

bool valid_class(uint16_t word_class) {
  // Only one of the three classes on its own passes; 6, for example, fails.
  const uint16_t c = word_class & kClassBits;
  return c == kSurname || c == kGivenName || c == kOrganisation;
}

}  // namespace

AIDIC::AIDIC(uint16_t dict_mode) : path(260u), mode(dict_mode) {
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      uint16_t c = kMode16;
      // Mode 0 reading columns: 0–4 surnames, 5–9 given names, 10 organisations, 11 unused with
      // class 0. In mode 16 every list carries kMode16.
      if (!mode16()) c = col < 5 ? kSurname : col < 10 ? kGivenName : col == 10 ? kOrganisation : 0;
      reading_lists[row * kColumns + col].word_class = c;
    }
  }
  for (int group = 0; group < kGroups; ++group) {
    for (int col = 0; col < kColumns; ++col) {
      uint16_t c = kMode16;
      // Mode 0 kanji columns: 0–3 surnames, 4–7 given names, 8 organisations, 9–11 unused; every
      // kanji list also carries kKanjiSide.
      if (!mode16()) c = col < 4 ? kSurname : col < 8 ? kGivenName : col == 8 ? kOrganisation : 0;
      kanji_lists[group * kColumns + col].word_class = static_cast<uint16_t>(c | kKanjiSide);
    }
  }
  ResetPoint();
}

uint32_t AIDIC::CheckArguments(const char* reading, const char* written, uint16_t word_class,
                               std::string& r, std::string& w) const {
  // A null text is treated as empty.
  r = reading != nullptr ? reading : "";
  w = written != nullptr ? written : "";
  if (!mode16()) {
    if (r.empty() || w.empty()) return kBadArgument;
    // Another class would land in a list whose keys have another length.
    if (!valid_class(word_class)) return kBadArgument;
  }
  if (r.empty()) r.push_back(' ');  // not r = " ": GCC 12 warns falsely (-Wrestrict) on that
  if (w.empty()) w = kFullWidthSpace;

  for (char& ch : r) {
    const auto b = static_cast<unsigned char>(ch);
    // The range test uses the byte as it was before upper-casing; only printable ASCII and
    // half-width kana bytes 0xA1–0xDF pass.
    if (b >= 'a' && b <= 'z') ch = static_cast<char>(b - 'a' + 'A');
    if (!((b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF))) return kBadArgument;
  }
  std::string file_form;
  if (!cnv_text(r, 1, file_form) || file_form.size() > kMaxArgumentBytes) return kBadArgument;

  if (w.size() > kMaxArgumentBytes) return kBadArgument;
  const auto* s = reinterpret_cast<const unsigned char*>(w.c_str());
  // The written form is read two bytes at a time: each pair must be a double-byte character that
  // comes back unchanged through the internal code and the Shift-JIS conversion.
  for (size_t i = 0; i < w.size(); i += 2) {
    if (!codecnv::sjis_double(s + i)) return kBadArgument;
    // A character without an internal code of its own would be stored as the
    // geta mark and come back as another character.
    const auto sjis = static_cast<unsigned short>((s[i] << 8) | s[i + 1]);
    if (code_KanjiCodeToSjis(code_SjisToKanjiCode(sjis)) != sjis) return kBadArgument;
  }
  return kOk;
}

int AIDIC::ReadingList(std::string_view reading, uint16_t word_class) const {
  const auto first = static_cast<unsigned char>(reading.empty() ? 0 : reading[0]);
  // Rows 0–44 follow the first byte from 0xB1 to 0xDD, and every other byte goes to row 45; 0xB6,
  // for example, gives row 5.
  const int row = first >= 0xB1 && first <= 0xDD ? first - 0xB1 : 45;
  const size_t n = reading.size();
  int col;
  if (mode16()) {
    // Mode 16 uses the reading's length: 5 to 15 bytes map to columns 0–10 and every other length
    // to 11, so 7 bytes give column 2.
    col = n >= 5 && n <= 15 ? static_cast<int>(n) - 5 : 11;
  } else {
    switch (word_class & kClassBits) {
      case kSurname:
        // For surnames, 2 to 5 bytes map to columns 0–3 and other lengths to 4; given names use
        // 5–8, or 9; organisations always use 10. A 3-byte given name, for example, lands in
        // column 6.
        col = n >= 2 && n <= 5 ? static_cast<int>(n) - 2 : 4;
        break;
      case kGivenName:
        col = n >= 2 && n <= 5 ? static_cast<int>(n) + 3 : 9;
        break;
      case kOrganisation:
        col = 10;
        break;
      default:
        // This case is reached only in mode 16's absence with a class that CheckArguments has
        // already refused.
        col = 0;
        break;
    }
  }
  return row * kColumns + col;
}

int AIDIC::KanjiList(std::string_view written, uint16_t word_class) const {
  unsigned short code = 0;
  if (written.size() >= 2)
    code = code_SjisToKanjiCode(static_cast<unsigned short>((static_cast<unsigned char>(written[0]) << 8) |
                                                             static_cast<unsigned char>(written[1])));
  const int high = code >> 8;
  // The high byte of the first character's internal code picks the group: 0x4A21 gives group 10,
  // and a high byte below 64 (including an empty text's 0) gives group 192.
  const int group = high >= 64 ? high - 64 : 192;
  const size_t n = written.size();
  int col;
  if (mode16()) {
    // Mode 16 columns follow the character count: 1 to 11 characters map to columns 0–10, so 6
    // bytes give column 2, and any other length gives 11.
    col = n >= 2 && n <= 23 ? static_cast<int>(n / 2) - 1 : 11;
  } else {
    switch (word_class & kClassBits) {
      case kSurname:
        // Surnames of 1 to 3 characters map to columns 0–2 and longer ones to 3; given names use
        // 4–6, or 7; organisations always use 8. A two-character given name (4 bytes) gives column
        // 5.
        col = n >= 2 && n <= 7 ? static_cast<int>(n / 2) - 1 : 3;
        break;
      case kGivenName:
        col = n >= 2 && n <= 7 ? static_cast<int>(n / 2) + 3 : 7;
        break;
      case kOrganisation:
        col = 8;
        break;
      default:
        col = 0;
        break;
    }
  }
  return group * kColumns + col;
}

bool AIDIC::KeyRange(const aidic_words& list, size_t* low, size_t* high) const {
  const uint16_t c = list.word_class & kClassBits;
  // Organisation lists and the unused mode-0 lists have no fixed key length.
  if (c == kOrganisation || (!mode16() && c == 0)) return false;
  const bool kanji = (list.word_class & kKanjiSide) != 0;
  if (mode16()) {
    *low = kanji ? 2 : 5;
    *high = kanji ? 22 : 15;
  } else {
    *low = 2;
    *high = kanji ? 6 : 5;
  }
  return true;
}

size_t entry_file_size(const aidic_word& entry, bool length_byte) {
  // Worked example: a 4-byte key with its length byte and one 6-byte pair give 2 + 4 + 1 + 1 + (2
  // + 6) = 16 bytes.
  size_t n = 2 + entry.key.size() + (length_byte ? 1 : 0) + 1;
  for (const aidic_pair& p : entry.pairs) n += 2 + p.text.size();
  return n;
}

uint32_t AIDIC::Insert(aidic_words& list, std::string_view key, std::string_view pair, uint8_t attribute) {
  size_t low = 0, high = 0;
  // The first key whose length lies in the class's range fixes the list's implicit length; later
  // keys do not change it.
  if (list.implicit_length == 0 && KeyRange(list, &low, &high) && key.size() >= low && key.size() <= high)
    list.implicit_length = static_cast<uint8_t>(key.size());
  // A full list refuses even a new pair for a key it already holds.
  if (list.entries.size() >= kMaxEntries) return kFull;

  size_t at = list.entries.size();
  bool found = false;
  // The search is linear. In mode 16 a new key goes before the first greater key, which keeps the
  // list sorted; in mode 0 new keys are appended at the end.
  for (size_t i = 0; i < list.entries.size(); ++i) {
    const int cmp = list.entries[i].key.view().compare(key);
    if (cmp == 0) {
      at = i;
      found = true;
      break;
    }
    if (mode16() && cmp > 0) {
      at = i;
      break;
    }
  }
  if (found) {
    const aidic_word& entry = list.entries[at];
    for (const aidic_pair& p : entry.pairs)
      if (p.text.view() == pair) return kExists;
    if (entry.pairs.size() >= kMaxPairs) return kFull;
    // The entry as it would be with the new pair must still fit the limit of the 16-bit entry
    // length.
    if (entry_file_size(entry, true) + 2 + pair.size() > kMaxEntryBytes) return kFull;
  }
  try {
    if (!found) {
      if (list.entries.capacity() == 0) list.entries.reserve(256);
      aidic_word fresh;
      fresh.key = aidic_text(key);
      // The entry takes the list's class without its changed and damaged marks.
      fresh.word_class = list.word_class & static_cast<uint16_t>(~(kChanged | kDamaged));
      list.entries.insert(list.entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(fresh));
    }
    aidic_pair p;
    p.text = aidic_text(pair);
    p.attribute = attribute;
    list.entries[at].pairs.push_back(std::move(p));
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  // Set only after a successful insert.
  list.word_class |= kChanged;
  return kOk;
}

uint32_t AIDIC::Remove(aidic_words& list, std::string_view key, std::string_view pair) {
  // NUL-terminated copies for the console messages.
  const std::string k(key), p(pair);
  size_t at = 0;
  while (at < list.entries.size() && list.entries[at].key.view() != key) ++at;
  if (at == list.entries.size()) {
    plat::cprintf("共通語[%s]が見つからない\n", k.c_str());
    return kNotFound;
  }
  // The damaged mark is set as soon as the key is found, even when the pair then turns out to be
  // missing.
  list.word_class |= kDamaged;
  std::vector<aidic_pair>& pairs = list.entries[at].pairs;
  size_t j = 0;
  while (j < pairs.size() && pairs[j].text.view() != pair) ++j;
  if (j == pairs.size()) {
    plat::cprintf("非共通語[%s]が見つからない\n", p.c_str());
    return kNotFound;
  }
  pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(j));
  // An entry goes away with its last pair.
  if (pairs.empty()) list.entries.erase(list.entries.begin() + static_cast<std::ptrdiff_t>(at));
  return kOk;
}

uint32_t AIDIC::AddPairWord(const char* reading, const char* written, uint16_t word_class) {
  std::string r, w;
  if (const uint32_t e = CheckArguments(reading, written, word_class, r, w)) return e;
  // An already existing pair on one side does not stop the other side, so a pair held on only one
  // side gets completed.
  const uint32_t a = Insert(reading_lists[ReadingList(r, word_class)], r, w, 0);
  if (a != kOk && a != kExists) return a;
  const uint32_t b = Insert(kanji_lists[KanjiList(w, word_class)], w, r, 0);
  if (b != kOk && b != kExists) return b;
  // Answers 16387 when either side existed already, even if the other side was inserted by this
  // call.
  return a == kExists || b == kExists ? kExists : kOk;
}

uint32_t AIDIC::RemovePairWord(const char* reading, const char* written, uint16_t word_class) {
  plat::cprintf("AIDIC::RemovePairWord() 読み：%s, 漢字：%s\n", reading != nullptr ? reading : "",
                written != nullptr ? written : "");
  std::string r, w;
  if (const uint32_t e = CheckArguments(reading, written, word_class, r, w)) return e;
  if (const uint32_t e = Remove(reading_lists[ReadingList(r, word_class)], r, w)) {
    plat::cprintf("カナインデックスの削除に失敗\n");
    return e;
  }
  // Each side is removed on its own: when the kanji side answers an error here, the reading side
  // has already been removed.
  if (const uint32_t e = Remove(kanji_lists[KanjiList(w, word_class)], w, r)) {
    plat::cprintf("漢字インデックスの削除に失敗\n");
    return e;
  }
  return kOk;
}

uint32_t AIDIC::GetPairWordCount() {
  if (mode16()) {
    // Pairs whose other side is the space placeholder are added again, so
    // that both indexes hold them.
    struct Missing {
      std::string reading, written;
      uint16_t word_class;
    };
    std::vector<Missing> again;
    // Pairs are collected before any are added again, because AddPairWord changes the lists being
    // walked. Reading entries whose pair is the full-width space, and kanji entries whose pair is
    // the single space, are the ones gathered.
    for (const aidic_words& l : reading_lists)
      for (const aidic_word& e : l.entries)
        for (const aidic_pair& p : e.pairs)
          if (p.text.view() == kFullWidthSpace)
            again.push_back({std::string(e.key.view()), std::string(p.text.view()), l.word_class});
    for (const aidic_words& l : kanji_lists)
      for (const aidic_word& e : l.entries)
        for (const aidic_pair& p : e.pairs)
          if (p.text.view() == " ") again.push_back({std::string(p.text.view()), std::string(e.key.view()), l.word_class});
    // Re-adding answers 16387 for the side that already exists and inserts the missing side; the
    // answers are not used.
    for (const Missing& m : again) (void)AddPairWord(m.reading.c_str(), m.written.c_str(), m.word_class);
    // Restarts the enumeration, since the lists may have changed.
    ResetPoint();
  }
  uint32_t count = 0;
  // Only the reading side is counted, so each pair word counts once.
  for (const aidic_words& l : reading_lists)
    for (const aidic_word& e : l.entries) count += static_cast<uint32_t>(e.pairs.size());
  return count;
}

void AIDIC::ResetPoint() {
  enum_list = 0;
  phase = mode16() ? 0 : kSurname;
  // Only list 0's cursors are reset here; Advance resets each later list when it moves to it.
  reading_lists[0].enum_entry = 0;
  reading_lists[0].enum_pair = 0;
}

bool AIDIC::Advance() {
  // Mode 16 walks all 552 lists in order. Mode 0 makes three passes down the rows: columns 0–4 for
  // surnames, then 5–9 for given names, then column 10 for organisations, never visiting column
  // 11.
  const int row = enum_list / kColumns, col = enum_list % kColumns;
  int next;
  if (mode16()) {
    next = enum_list + 1;
    if (next >= kReadingLists) return false;
  } else if (phase == kSurname) {
    if (col < 4) {
      next = enum_list + 1;
    } else if (row < kRows - 1) {
      // Worked example: in the surname pass at list 16 (row 1, column 4), the next list is 24 (row
      // 2, column 0).
      next = (row + 1) * kColumns;
    } else {
      // After the last row, the given-name pass starts at row 0, column 5.
      next = 5;
      phase = kGivenName;
      plat::cprintf("------- 姓は終わり --------\n");
    }
  } else if (phase == kGivenName) {
    if (col < 9) {
      next = enum_list + 1;
    } else if (row < kRows - 1) {
      next = (row + 1) * kColumns + 5;
    } else {
      next = 10;
      phase = kOrganisation;
      plat::cprintf("------- 名は終わり --------\n");
    }
  } else {
    if (row < kRows - 1) {
      next = (row + 1) * kColumns + 10;
    } else {
      plat::cprintf("------- 団体名も終わり --------\n");
      return false;
    }
  }
  enum_list = static_cast<int16_t>(next);
  reading_lists[next].enum_entry = 0;
  reading_lists[next].enum_pair = 0;
  return true;
}

uint32_t AIDIC::NextPairWord(const char** reading, const char** written, uint16_t* word_class) {
  // Once `enum_list` is -1, every call answers 16388 until ResetPoint.
  while (enum_list >= 0) {
    aidic_words& l = reading_lists[enum_list];
    while (l.enum_entry < l.entries.size()) {
      const aidic_word& e = l.entries[l.enum_entry];
      if (l.enum_pair < e.pairs.size()) {
        *reading = e.key.c_str();
        *written = e.pairs[l.enum_pair].text.c_str();
        *word_class = l.word_class & kClassBits;
        ++l.enum_pair;
        return kOk;
      }
      ++l.enum_entry;
      l.enum_pair = 0;
    }
    if (!Advance()) enum_list = -1;
  }
  return kEnd;
}

}  // namespace wordlore
