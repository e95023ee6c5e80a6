// The dictionary object, its word lists and pair records (internal).
//
// Every pair word is held twice: in the reading index (46 rows by first
// kana × 12 columns by class and length), keyed by the reading with the
// written forms as pairs, and in the kanji index (193 groups by the high byte
// of the first character's internal code × 12 columns), keyed by the written
// form with the readings as pairs. Texts are kept in Shift-JIS: readings as
// half-width characters, written forms as double-byte characters.
//
//   aidic_text     a text of up to 255 bytes, kept inside the record up to 7
//   aidic_pair     a pair record
//   aidic_word     an entry: a key and its pairs
//   aidic_words    a word list: one column of one row or group
//   AIDIC          the object: both indexes, the opened path, mode, enumeration
//   cnv_str        the text conversion between memory and file codes
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/VeskShare/VeskString.h"

namespace wordlore {

inline constexpr int kRows = 46;
inline constexpr int kGroups = 193;
inline constexpr int kColumns = 12;
inline constexpr int kReadingLists = kRows * kColumns;   // 552
inline constexpr int kKanjiLists = kGroups * kColumns;   // 2316

// Class word bits.
inline constexpr uint16_t kKanjiSide = 0x01;
inline constexpr uint16_t kClassBits = 0x0E;
inline constexpr uint16_t kSurname = 0x02;
inline constexpr uint16_t kGivenName = 0x04;
inline constexpr uint16_t kOrganisation = 0x08;
inline constexpr uint16_t kMode16 = 0x10;
inline constexpr uint16_t kChanged = 0x20;
inline constexpr uint16_t kDamaged = 0x40;

inline constexpr size_t kMaxEntries = 65535;
inline constexpr size_t kMaxPairs = 255;
inline constexpr size_t kMaxTextLength = 255;
// The largest entry the file's 16-bit entry length can describe.
inline constexpr size_t kMaxEntryBytes = 0xFFFF + 2;

// A text of up to 255 bytes; up to 7 sit inside the record, longer ones in
// a heap copy. Moves, never copies.
class aidic_text {
 public:
  aidic_text() { inline_[0] = '\0'; }
  explicit aidic_text(std::string_view text);
  aidic_text(aidic_text&& other) noexcept;
  aidic_text& operator=(aidic_text&& other) noexcept;
  aidic_text(const aidic_text&) = delete;
  aidic_text& operator=(const aidic_text&) = delete;
  ~aidic_text();

  const char* c_str() const { return on_heap_ ? heap_ : inline_; }
  size_t size() const { return length_; }
  std::string_view view() const { return {c_str(), length_}; }

 private:
  union {
    char inline_[8];
    char* heap_;
  };
  uint8_t length_ = 0;
  bool on_heap_ = false;
};

struct aidic_pair {
  aidic_text text;
  uint8_t attribute = 0;
};

struct aidic_word {
  aidic_text key;
  uint16_t word_class = 0;        // copied from the list; kDamaged when a pair was dropped
  std::vector<aidic_pair> pairs;  // at most 255
};

struct aidic_words {
  uint8_t implicit_length = 0;  // key length without a length byte; 0 for none
  uint8_t spare = 0;            // kept as read
  uint32_t tag = 0;             // kept as read
  uint32_t offset = 0;          // where the opened file holds this list's block; 0 when new
  uint16_t enum_entry = 0;
  uint16_t enum_pair = 0;
  uint16_t word_class = 0;
  std::vector<aidic_word> entries;  // at most 65535
};

// Result codes of the dictionary (see aidic.h).
inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kNoMemory = 1;
inline constexpr uint32_t kBadFile = 13;
inline constexpr uint32_t kBadArgument = 87;
inline constexpr uint32_t kFull = 0x4000;
inline constexpr uint32_t kNotFound = 0x4001;
inline constexpr uint32_t kExists = 0x4003;
inline constexpr uint32_t kEnd = 0x4004;
inline constexpr uint32_t kModeMismatch = 0x4005;

class AIDIC {
 public:
  // Throws the status code 8 (from String) when the path cannot be made.
  explicit AIDIC(uint16_t mode);

  uint32_t AddPairWord(const char* reading, const char* written, uint16_t word_class);
  uint32_t RemovePairWord(const char* reading, const char* written, uint16_t word_class);
  uint32_t GetPairWordCount();
  void ResetPoint();
  // Points at the next pair word's texts (valid until the next change).
  uint32_t NextPairWord(const char** reading, const char** written, uint16_t* word_class);

  // List choice for checked texts; indexes into reading_lists / kanji_lists.
  int ReadingList(std::string_view reading, uint16_t word_class) const;
  int KanjiList(std::string_view written, uint16_t word_class) const;

  // Inserts (key, pair) into a list / removes it.
  uint32_t Insert(aidic_words& list, std::string_view key, std::string_view pair, uint8_t attribute);
  uint32_t Remove(aidic_words& list, std::string_view key, std::string_view pair);

  // The key-length range of a list's class, in bytes; false for an
  // organisation list or an unused one.
  bool KeyRange(const aidic_words& list, size_t* low, size_t* high) const;

  bool mode16() const { return mode == 16; }

  aidic_words reading_lists[kReadingLists];
  aidic_words kanji_lists[kKanjiLists];
  String path;
  uint16_t mode;
  int16_t enum_list = 0;  // -1 once the enumeration has ended
  int16_t phase = 0;

 private:
  bool Advance();
  uint32_t CheckArguments(const char* reading, const char* written, uint16_t word_class,
                          std::string& checked_reading, std::string& checked_written) const;
};

// The size of an entry in the file, with or without its key-length byte.
size_t entry_file_size(const aidic_word& entry, bool length_byte);

// The text conversions between memory and file codes: 1 reading → EBCDIC,
// 4 EBCDIC → reading, 6 internal codes → written form, 8 written form →
// internal codes. Answers 1, or 0 when a character does not convert: kind 1
// for a byte without EBCDIC code, kind 4 for a code without half-width
// character, kind 6 for a code without Shift-JIS form or an odd last byte.
int cnv_str(const char* text, int kind, char* out);
// The same over a text of known length (which may hold zero bytes, which
// never convert); `out` receives the converted text.
bool cnv_text(std::string_view text, int kind, std::string& out);

// File reading and writing (aidic_file.cpp).
uint32_t read_dict(AIDIC& dict, const std::string& path);
uint32_t write_dict(AIDIC& dict, const std::string& path);

// Test seams. Each is process-wide; an empty function restores the default.
// The clock that dates a written file (seconds since 1970, as
// plat::unix_time32).
void set_time_source(std::function<uint32_t()> source);
// Copies the opened file's bytes for a flush to another path.
void set_copy_source(std::function<uint32_t(const std::string& from, std::vector<uint8_t>& out)> copy);
// Called before each piece of a flush is written; a non-zero answer fails
// the flush with that code.
void set_write_check(std::function<uint32_t(size_t offset, size_t size)> check);

}  // namespace wordlore
