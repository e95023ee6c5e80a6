// What the three knowledge-processing stand-ins (NAMESAGE, ADDRSAGE,
// PERSONSAGE) share: the parameter block's bytes they read and answer
// through, the work buffer and its candidate slots, and where a word list
// is found.
//
//   Block         result word, command, name mode, postal code, path
//   WorkBuffer    the header and the reading and written-form data
//   Slot          one character's candidates, fillers passed over
//   list_path     a word list beside the library or where a setting names it
//
// The work buffer (built by the result library):
//   header        byte 0: 0; bytes 1-2: reading count + written count + 5,
//                 low byte first; byte 3: 0
//   reading       16-bit count, then one slot of 8 one-byte units per
//                 character (half-width forms; a sound mark in a slot of its
//                 own), filled with "$"
//   written form  16-bit count, then one slot of 8 two-byte units per
//                 character (first byte high), filled with "＄"
// Each part's count covers twice the field's characters, so the part has
// room after its last character.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sage {

// Commands at block byte 2.
inline constexpr uint8_t kCommandOpen = 1;
inline constexpr uint8_t kCommandClose = 2;
inline constexpr uint8_t kCommandProcess = 5;
inline constexpr uint8_t kCommandProcessAddress = 13;
inline constexpr uint8_t kCommandContinue = 9;

// Results of an entry.
inline constexpr int32_t kDone = 0;
inline constexpr int32_t kUnchanged = 2;
inline constexpr int32_t kFailed = -1;

// Result words (block bytes 0-1) of the failures every stand-in shares;
// a list that cannot be read answers the Win32 error of reading it.
inline constexpr uint16_t kWordBadCommand = 1;      // unknown command, or 9 with nothing pending
inline constexpr uint16_t kWordBadWork = 13;        // malformed work buffer
inline constexpr uint16_t kWordNotOpen = 21;        // process or close without an open
inline constexpr uint16_t kWordBadArgument = 87;    // null block part, unknown name mode

// Fillers of the work buffer's unused units.
inline constexpr uint16_t kWideFiller = 0x8190;   // "＄"
inline constexpr uint8_t kNarrowFiller = 0x24;    // "$"
inline constexpr uint16_t kWideSpace = 0x8140;    // "　"
inline constexpr uint8_t kNarrowSpace = 0x20;
inline constexpr uint8_t kVoicedMark = 0xDE;      // "ﾞ"
inline constexpr uint8_t kSemiVoicedMark = 0xDF;  // "ﾟ"
inline constexpr size_t kUnits = 8;               // candidates per slot

// The parameter block's bytes that the stand-ins read and write.
namespace block {
inline constexpr size_t kCommand = 2;
inline constexpr size_t kNameMode = 6;
inline constexpr size_t kPostalCode = 16;   // 7 bytes
inline constexpr size_t kPostalLength = 7;
inline constexpr size_t kDictPath = 80;     // personal block only
inline constexpr size_t kPersonalSize = 376;
}  // namespace block

// Sets the result word (block bytes 0-1, low byte first).
void set_result_word(unsigned char* blk, uint16_t word);

// One character's candidates in order, fillers and zero units left out.
struct Slot {
  uint16_t code[kUnits] = {};
  uint8_t count = 0;

  bool empty() const { return count == 0; }
  // The rank of `c` among the candidates, or -1.
  int rank_of(uint16_t c) const;
  // `c` first, the other candidates after it in their order (the last one
  // drops out when `c` was not among eight).
  void promote(uint16_t c);
};

// A view of a work buffer's two parts; the slots are copies, written back
// with store_reading and store_written.
class WorkBuffer {
 public:
  // Parses the buffer; false when it is malformed: a part's count reaching
  // past the header's total, or an odd written-form count.
  bool parse(unsigned char* work);

  const std::vector<Slot>& reading() const { return reading_; }
  const std::vector<Slot>& written() const { return written_; }
  // The slots a part has room for (its count / unit width / 8).
  size_t reading_room() const { return reading_room_; }
  size_t written_room() const { return written_room_; }

  // Writes the slots from the part's start, fillers after them up to the
  // part's count; false (nothing written) when they do not fit.
  bool store_reading(const std::vector<Slot>& slots);
  bool store_written(const std::vector<Slot>& slots);

 private:
  unsigned char* reading_data_ = nullptr;
  unsigned char* written_data_ = nullptr;
  size_t reading_bytes_ = 0;
  size_t written_bytes_ = 0;
  size_t reading_room_ = 0;
  size_t written_room_ = 0;
  std::vector<Slot> reading_;
  std::vector<Slot> written_;
};

// What one call answers: its result and the result word.
struct Answer {
  int32_t result = kDone;
  uint16_t word = 0;
};

// A failure answering a Win32 error as its word (13 when it would not fit).
inline Answer failure(uint32_t error) {
  return {kFailed, static_cast<uint16_t>(error != 0 && error <= 0xFFFF ? error : kWordBadWork)};
}

// A stand-in's own steps; `close` may be null.
struct Steps {
  uint8_t process_command = kCommandProcess;
  Answer (*open)(unsigned char* blk) = nullptr;
  void (*close)() = nullptr;
  Answer (*process)(unsigned char* blk, WorkBuffer& work) = nullptr;
};

// Runs one call of an entry: open, close and process by the command at
// block byte 2, with the checks every stand-in makes (process and close
// only after an open, a work buffer that parses), leaving the result word.
// `opened` is the stand-in's state between calls. A null block answers -1.
int32_t run_entry(unsigned char* blk, unsigned char* work, const Steps& steps, bool& opened);

// The path of a stand-in's word list: the setting `WordList` under the
// family key's `component` (HKEY_LOCAL_MACHINE), resolved as a stored path,
// when it is set; else `file_name` in the system's library folder, where the
// stand-in itself sits. Answers 0 or the Win32 error of resolving the setting.
uint32_t list_path(const char* component, const char* file_name, std::string& out);

// An open of a stand-in whose list is read once per load: the first open
// reads it (from list_path) into `list`, later opens find it there; an open
// that cannot read it fails with the error of reading it, and the next open
// tries again.
template <typename List>
Answer load_once(std::unique_ptr<List>& list, std::mutex& lock, const char* component, const char* file_name,
                 uint32_t (*read)(const std::string&, List&)) {
  std::lock_guard<std::mutex> hold(lock);
  if (list) return {};
  std::string path;
  if (const uint32_t e = list_path(component, file_name, path)) return failure(e);
  auto loaded = std::make_unique<List>();
  if (const uint32_t e = read(path, *loaded)) return failure(e);
  list = std::move(loaded);
  return {};
}

}  // namespace sage
