// The process-wide state of the result library's outside libraries, and
// the calls into the three knowledge libraries (NAMESAGE, ADDRSAGE,
// PERSONSAGE): open, process and close over their parameter blocks.
//
// Index
//   state                  outside, the load and unload functions
//   loading                load_locked, error_or
//   parameter blocks       the offsets each block is written at
//   the libraries          sage_open, sage_process, sage_close, sage_release
#include <cstring>
#include <new>
#include <vector>

#include "OCX/RRLIB/rr_internal.h"
#include "outside/NAMESAGE/namesage.h"
#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/module.h"

namespace {

rrlib::OutsideState* g_state = nullptr;

// Made when the library is loaded into the process, released when it is
// unloaded; a state that cannot be made leaves every outside call failing.
__attribute__((constructor)) void outside_attach() { g_state = new (std::nothrow) rrlib::OutsideState; }
__attribute__((destructor)) void outside_detach() {
  delete g_state;
  g_state = nullptr;
}

// The entry of a knowledge library: (block, work buffer, output area), as
// the knowledge libraries' own header declares it for callers that bind it
// by name.
using PFN_aprk = SAGE_PROC;

enum class Sage { kName, kAddress, kPersonal };

struct SageLibrary {
  rrlib::OutsideLibrary* library;
  const char* file;
  const char* entry;
  uint8_t* block;
  size_t size;
};

SageLibrary sage(rrlib::OutsideState& s, Sage which) {
  switch (which) {
    case Sage::kName:
      return {&s.namesage, "NAMESAGE.dll", "aprknam", s.name_block, sizeof s.name_block};
    case Sage::kAddress:
      return {&s.addrsage, "ADDRSAGE.dll", "aprkadr", s.address_block, sizeof s.address_block};
    case Sage::kPersonal:
      break;
  }
  return {&s.personsage, "PERSONSAGE.dll", "aprkper", s.personal_block, sizeof s.personal_block};
}

// Parameter blocks. All blocks: +0 u16 result word (set by the library),
// +2 u8 command. Process fields of every block: +3 3, +4 '?', +5 '$',
// +7 0. Name block: +6 name mode, +16 0, +17 '#', +18 0x81 0x94 ("＃").
// Address block: +8 0, +16..+22 the postal code (zero-filled, +21 1 under
// it), +64 1 '#' 0x81 0x94; +68 1 at open. Personal block: +16 1, +17 '#',
// +18 0x81 0x94; +80 the dictionary path (at most 123 bytes) at open.
constexpr uint8_t kOpen = 1, kClose = 2, kProcess = 5, kAddressProcess = 13, kContinue = 9;
constexpr size_t kCommand = 2;
constexpr size_t kNameMode = 6;
constexpr size_t kPostal = 16;
constexpr size_t kPostalLength = 7;
constexpr size_t kPostalMark = 21;
constexpr size_t kAddressOpenMark = 68;
constexpr size_t kDictionary = 80;
constexpr size_t kDictionaryLength = 123;
constexpr size_t kOwnOutput = 2048;

constexpr uint32_t kNotFound = 7;
constexpr uint32_t kBadMode = 6;

// The entry, loading the library under its lock on first use; null when the
// library or the entry cannot be found.
PFN_aprk entry(const SageLibrary& lib) {
  std::lock_guard<std::mutex> hold(lib.library->lock);
  if (!rrlib::load_locked(*lib.library, lib.file)) return nullptr;
  return reinterpret_cast<PFN_aprk>(plat::get_proc(lib.library->module, lib.entry));
}

// The block's result word after a failure. A library that failed without
// setting it would read as success, so a zero word reads as 0xFFFF.
uint32_t failure_word(const uint8_t* block) {
  const uint16_t word = plat::get_le16(block);
  return word != 0 ? word : 0xFFFF;
}

void process_fields(uint8_t* block) {
  block[3] = 3;
  block[4] = '?';
  block[5] = '$';
  block[7] = 0;
}
void sharp(uint8_t* at) {
  at[0] = '#';
  at[1] = 0x81;
  at[2] = 0x94;
}

uint32_t open_one(rrlib::OutsideState& s, Sage which, const char* dictionary) {
  const SageLibrary lib = sage(s, which);
  const PFN_aprk call = entry(lib);
  if (call == nullptr) return kNotFound;
  std::memset(lib.block, 0, lib.size);
  lib.block[kCommand] = kOpen;
  if (which == Sage::kAddress) lib.block[kAddressOpenMark] = 1;
  if (which == Sage::kPersonal && dictionary != nullptr) {
    // A longer path would name another file once cut: it fails the open.
    const size_t n = std::strlen(dictionary);
    if (n > kDictionaryLength) return plat::kErrorFilenameExcedRange;
    std::memcpy(lib.block + kDictionary, dictionary, n);
  }
  return call(lib.block, nullptr, nullptr) == 0 ? 0 : failure_word(lib.block);
}

uint32_t close_one(rrlib::OutsideState& s, Sage which) {
  const SageLibrary lib = sage(s, which);
  const PFN_aprk call = entry(lib);
  if (call == nullptr) return kNotFound;
  lib.block[kCommand] = kClose;
  return call(lib.block, nullptr, nullptr) == 0 ? 0 : failure_word(lib.block);
}

}  // namespace

namespace rrlib {

OutsideState* outside() { return g_state; }

bool load_locked(OutsideLibrary& library, const char* name) {
  if (library.module == nullptr) library.module = plat::load_library(name);
  return library.module != nullptr;
}

unsigned long error_or(unsigned long fallback) {
  const unsigned long e = plat::GetLastError();
  return e != 0 ? e : fallback;
}

uint32_t sage_open(unsigned mode, const char* dictionary) {
  OutsideState* s = outside();
  if (s == nullptr) return kNotFound;
  if (mode <= 2) return open_one(*s, Sage::kName, nullptr);
  if (mode == 16) {
    if (const uint32_t r = open_one(*s, Sage::kName, nullptr); r != 0) return r;
    const uint32_t r = open_one(*s, Sage::kAddress, nullptr);
    if (r != 0) (void)close_one(*s, Sage::kName);
    return r;
  }
  if (mode == 32) return open_one(*s, Sage::kPersonal, dictionary);
  return kBadMode;
}

uint32_t sage_process(unsigned mode, void* work, const uint8_t* postal, size_t postal_length, void* output) {
  OutsideState* s = outside();
  if (s == nullptr) return kNotFound;
  Sage which;
  if (mode <= 2) {
    which = Sage::kName;
  } else if (mode == 16) {
    which = Sage::kAddress;
  } else if (mode == 32) {
    which = Sage::kPersonal;
  } else {
    return kBadMode;
  }
  const SageLibrary lib = sage(*s, which);
  const PFN_aprk call = entry(lib);
  if (call == nullptr) return kNotFound;
  uint8_t* b = lib.block;
  process_fields(b);
  switch (which) {
    case Sage::kName:
      b[kCommand] = kProcess;
      b[kNameMode] = static_cast<uint8_t>(mode);
      b[16] = 0;
      sharp(b + 17);
      break;
    case Sage::kAddress:
      b[kCommand] = kAddressProcess;
      b[8] = 0;
      // The mark goes under the code, so that a seven-digit code arrives
      // whole and a shorter one leaves the mark showing.
      std::memset(b + kPostal, 0, kPostalLength);
      b[kPostalMark] = 1;
      if (postal != nullptr) std::memcpy(b + kPostal, postal, postal_length < kPostalLength ? postal_length : kPostalLength);
      b[64] = 1;
      sharp(b + 65);
      break;
    case Sage::kPersonal:
      b[kCommand] = kProcess;
      b[16] = 1;
      sharp(b + 17);
      break;
  }
  std::vector<uint8_t> own;
  if (output == nullptr) {
    try {
      own.assign(kOwnOutput, 0);
    } catch (const std::bad_alloc&) {
      return 0xFFFF0000u | plat::kErrorNotEnoughMemory;
    }
    output = own.data();
  }
  int32_t r = call(b, static_cast<unsigned char*>(work), static_cast<unsigned char*>(output));
  while (r == 1) {
    b[kCommand] = kContinue;
    r = call(b, nullptr, nullptr);
  }
  if (r == 0) return 0;
  if (r == -1) return 0xFFFF0000u | failure_word(b);
  return 2;
}

uint32_t sage_close(unsigned mode) {
  OutsideState* s = outside();
  if (s == nullptr) return kNotFound;
  if (mode <= 2) return close_one(*s, Sage::kName);
  if (mode == 16) {
    const uint32_t name = close_one(*s, Sage::kName);
    const uint32_t address = close_one(*s, Sage::kAddress);
    return name != 0 ? name : address;
  }
  if (mode == 32) return close_one(*s, Sage::kPersonal);
  return kBadMode;
}

void sage_release() {
  OutsideState* s = outside();
  if (s == nullptr) return;
  for (OutsideLibrary* lib : {&s->namesage, &s->addrsage, &s->personsage}) {
    std::lock_guard<std::mutex> hold(lib->lock);
    if (lib->module != nullptr) plat::free_library(lib->module);
    lib->module = nullptr;
  }
}

}  // namespace rrlib
