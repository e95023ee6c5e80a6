// Debug dumps: the .LOG dump of the rings, the character-state colours and
// the library's two locks.
#include "Moji_Recog/src/Debug_Moji/debug_dump.h"

#include <cstring>
#include <vector>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/common/ringlog.h"
#include "Moji_Recog/src/glyphcore.h"
#include "platform/files.h"
#include "platform/registry.h"

extern "C" {
uint32_t Debug_CCBpallets[16] = {0x0000C0C0, 0x00C00000, 0x00800080, 0x00000040,
                                               0x00400000, 0x000000C0, 0x000000FF, 0x00808000};
}

namespace glyphcore {
namespace {

constexpr size_t kDumpFolderLimit = 256;

// Offsets in a character control block read by the colour rule.
constexpr size_t kCcbFlags = 0;       // u16 state flags
constexpr size_t kCcbPosition = 6;    // u16 position flags
constexpr size_t kCcbMarks = 12;      // u16 mark flags
constexpr size_t kCcbKind = 32;       // kind (bit 0x20: one-byte codes)
constexpr size_t kCcbExpected = 118;  // u16 expected code
constexpr size_t kCcbDecided = 160;   // decided code (u16, or bytes +160/+161)

// Palette entry i of Debug_CCBpallets, or `fallback` past its zero word.
uint32_t pallet(size_t i, uint32_t fallback) {
  for (size_t k = 0; k <= i; ++k)
    if (k >= std::size(Debug_CCBpallets) || Debug_CCBpallets[k] == 0) return fallback;
  return Debug_CCBpallets[i];
}

}  // namespace

std::mutex& dump_lock() {
  static std::mutex lock;
  return lock;
}

std::string dump_folder() {
  std::string config = std::string(Vesk_MojiRecog_path_main) + Vesk_MojiRecog_path_dic;
  std::vector<std::string> sets;
  if (plat::reg_list_keys(Vesk_MojiRecog_hKey, config.c_str(), sets) == 0) {
    for (const std::string& set : sets) {
      const std::string key = config + "\\" + set;
      if (plat::reg_get_dword(Vesk_MojiRecog_hKey, key.c_str(), "Open Flag", 0) != 1) continue;
      const std::string install = plat::reg_get_string(Vesk_MojiRecog_hKey, key.c_str(), "Install Path", "");
      if (install.empty()) break;
      std::string folder = install + "\\Temporary\\";
      if (folder.size() < kDumpFolderLimit) return folder;
      break;
    }
  }
  // Without an open set the dumps go to the state folder, never beside the
  // program.
  std::string state = plat::state_folder();
  if (!state.empty() && state.back() != '/') state += '/';
  return state;
}

void dump_trace_rings() {
  std::lock_guard<std::mutex> hold(dump_lock());
  static std::string log_name;  // one .LOG file for the life of the process
  std::vector<uint8_t> copy(sizeof logging_buffer);
  {
    std::lock_guard<std::mutex> ring(ring_lock());
    std::memcpy(copy.data(), logging_buffer, copy.size());
    std::memset(logging_buffer, 0, sizeof logging_buffer);
  }
  if (log_name.empty()) {
    char stamp[kStampLength];
    time_stamp(stamp);
    log_name = dump_folder() + std::string(stamp, kStampLength) + ".LOG";
    Save_Data_to_File('C', log_name.c_str(), copy.data(), static_cast<uint32_t>(copy.size()), 0);
  } else {
    Save_Data_to_File('W', log_name.c_str(), copy.data(), static_cast<uint32_t>(copy.size()), -1);
  }
}

}  // namespace glyphcore

extern "C" {

uint32_t Debug_CCBcolor(const void* ccb, uint32_t default_colour) {
  using namespace glyphcore;
  if (ccb == nullptr) return default_colour;
  const uint8_t* c = static_cast<const uint8_t*>(ccb);
  const uint16_t position = le16(c + kCcbPosition);
  const uint16_t marks = le16(c + kCcbMarks);
  const uint16_t flags = le16(c + kCcbFlags);
  if (position & 0x400) return pallet(0, default_colour);
  if (position & 0x001) return pallet(1, default_colour);
  if (marks & 0x08) return pallet(2, default_colour);
  if (marks & 0x10) return pallet(3, default_colour);
  if (marks & 0x20) return pallet(4, default_colour);
  if (flags & 0x8000) return pallet(5, default_colour);
  if (flags & 0x4000) return pallet(6, default_colour);
  const uint16_t expected = le16(c + kCcbExpected);
  if (expected == 0) return default_colour;
  bool differs;
  if (c[kCcbKind] & 0x20) {
    const uint8_t decided = c[kCcbDecided + 1] != 0 ? c[kCcbDecided + 1] : c[kCcbDecided];
    differs = decided != static_cast<uint8_t>(expected);
  } else {
    differs = le16(c + kCcbDecided) != expected;
  }
  return differs ? pallet(7, default_colour) : default_colour;
}

// The locks are process-wide objects that exist from load to unload, so
// these calls have nothing left to make or destroy.
GLYPHCORE_API void Vesk_MojiRecog_InitializeCriticalSection(void) {
  (void)glyphcore::ring_lock();
  (void)glyphcore::dump_lock();
}
GLYPHCORE_API void Vesk_MojiRecog_DeleteCriticalSection(void) {}

}  // extern "C"
