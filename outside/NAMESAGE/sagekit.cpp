// The knowledge stand-ins' shared workings: block words, work buffer
// slots and the place of a word list.
#include "outside/NAMESAGE/sagekit.h"

#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/registry.h"

namespace sage {

void set_result_word(unsigned char* blk, uint16_t word) { plat::put_le16(blk, word); }

int Slot::rank_of(uint16_t c) const {
  for (int i = 0; i < count; ++i)
    if (code[i] == c) return i;
  return -1;
}

void Slot::promote(uint16_t c) {
  Slot out;
  out.code[out.count++] = c;
  for (int i = 0; i < count && out.count < kUnits; ++i)
    if (code[i] != c) out.code[out.count++] = code[i];
  *this = out;
}

namespace {

// Reads `room` slots of `width`-byte units; fillers and zero units are left
// out, the others keep their order.
std::vector<Slot> read_slots(const unsigned char* data, size_t room, size_t width) {
  std::vector<Slot> slots(room);
  for (size_t s = 0; s < room; ++s) {
    const unsigned char* p = data + s * kUnits * width;
    Slot& slot = slots[s];
    for (size_t u = 0; u < kUnits; ++u) {
      const uint16_t c = width == 2 ? plat::get_be16(p + 2 * u) : p[u];
      if (c == 0 || c == (width == 2 ? kWideFiller : kNarrowFiller)) continue;
      slot.code[slot.count++] = c;
    }
  }
  return slots;
}

bool write_slots(unsigned char* data, size_t room, size_t width, const std::vector<Slot>& slots) {
  if (slots.size() > room) return false;
  for (size_t s = 0; s < room; ++s) {
    unsigned char* p = data + s * kUnits * width;
    for (size_t u = 0; u < kUnits; ++u) {
      const bool used = s < slots.size() && u < slots[s].count;
      if (width == 2) {
        plat::put_be16(p + 2 * u, used ? slots[s].code[u] : kWideFiller);
      } else {
        p[u] = used ? static_cast<unsigned char>(slots[s].code[u]) : kNarrowFiller;
      }
    }
  }
  return true;
}

}  // namespace

bool WorkBuffer::parse(unsigned char* work) {
  *this = WorkBuffer{};
  if (work == nullptr) return false;
  // The header's total is the reading count + the written count + 5: both
  // counts are checked against it before either part is touched.
  const uint64_t total = plat::get_le16(work + 1);
  if (total < 5) return false;
  const uint64_t reading = plat::get_le16(work + 4);
  if (reading + 5 > total) return false;
  const uint64_t written = plat::get_le16(work + 6 + reading);
  if (reading + written + 5 > total || written % 2 != 0) return false;
  reading_data_ = work + 6;
  written_data_ = work + 8 + reading;
  reading_bytes_ = reading;
  written_bytes_ = written;
  reading_room_ = reading / kUnits;
  written_room_ = written / (2 * kUnits);
  reading_ = read_slots(reading_data_, reading_room_, 1);
  written_ = read_slots(written_data_, written_room_, 2);
  return true;
}

bool WorkBuffer::store_reading(const std::vector<Slot>& slots) {
  if (!write_slots(reading_data_, reading_room_, 1, slots)) return false;
  reading_ = slots;
  reading_.resize(reading_room_);
  return true;
}

bool WorkBuffer::store_written(const std::vector<Slot>& slots) {
  if (!write_slots(written_data_, written_room_, 2, slots)) return false;
  written_ = slots;
  written_.resize(written_room_);
  return true;
}

int32_t run_entry(unsigned char* blk, unsigned char* work, const Steps& steps, bool& opened) {
  if (blk == nullptr) return kFailed;
  Answer a;
  const uint8_t command = blk[block::kCommand];
  if (command == kCommandOpen) {
    // A failed open leaves nothing open, also after an earlier open.
    a = steps.open(blk);
    opened = a.result == kDone;
  } else if (command == kCommandClose) {
    if (opened) {
      opened = false;
      if (steps.close != nullptr) steps.close();
    } else {
      a = {kFailed, kWordNotOpen};
    }
  } else if (command == steps.process_command) {
    WorkBuffer buffer;
    if (!opened) {
      a = {kFailed, kWordNotOpen};
    } else if (work == nullptr) {
      a = {kFailed, kWordBadArgument};
    } else if (!buffer.parse(work)) {
      a = {kFailed, kWordBadWork};
    } else {
      a = steps.process(blk, buffer);
    }
  } else {
    // Nothing is ever pending, so a continue is as unknown as any other.
    a = {kFailed, kWordBadCommand};
  }
  // A failure never leaves the word 0, which would read as success.
  if (a.result == kFailed && a.word == 0) a.word = kWordBadArgument;
  set_result_word(blk, a.result == kFailed ? a.word : 0);
  return a.result;
}

uint32_t list_path(const char* component, const char* file_name, std::string& out) {
  const std::string key = std::string(plat::kFamilyKey) + "\\" + component;
  const std::string setting = plat::reg_get_string(HKEY_LOCAL_MACHINE, key.c_str(), "WordList", "");
  if (!setting.empty()) return plat::resolve_path(setting, out);
  // The stand-ins are loaded from the system's library folder, so that is
  // the folder they sit in.
  out = plat::library_folder() + "/" + file_name;
  return 0;
}

}  // namespace sage
