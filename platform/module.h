// Loading libraries by name.
//
// "NAME.dll" loads "lib<name in lower case>.so" from the system's library
// folder: `QUORREL_LIB_DIR` when set, else the folder that holds the platform
// library (every library of the system is installed in one folder). Never from
// the default search path. Exported names decorated as "_name@12" are looked
// up under the plain name.
#pragma once
#include <cstdint>
#include <string>

#include "platform/export.h"

namespace plat {

using Module = void*;

// Null on failure with the thread's last error set (126 not found).
PLATFORM_API Module load_library(const char* name);
// Null on failure with the last error set to 127.
PLATFORM_API void* get_proc(Module module, const char* name);
PLATFORM_API void free_library(Module module);
// The file name that `name` maps to ("PROOFRULE.dll" -> "libproofrule.so").
PLATFORM_API std::string library_file_name(const char* name);
// The folder that libraries are loaded from.
PLATFORM_API std::string library_folder();

// A library's file version. Linux has no version resource: a library states
// its version in one exported record named kFileVersionExport, of four
// 16-bit parts, most significant first ({3, 1, 10, 2} is 3.1.10.2). The
// record's first word is its size in bytes, so a later record can grow.
//
//   QUORREL_FILE_VERSION(3, 2, 0, 1);   // once, in one source of the library
struct FileVersionRecord {
  uint32_t size;  // sizeof(FileVersionRecord)
  uint16_t part[4];
};
inline constexpr const char* kFileVersionExport = "quorrel_file_version";

// The version as one number that compares the way versions do:
// (a << 48) | (b << 32) | (c << 16) | d.
inline constexpr uint64_t file_version(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  return (uint64_t{a} << 48) | (uint64_t{b} << 32) | (uint64_t{c} << 16) | d;
}
// The loaded module's version as file_version() packs it: 0 (0.0.0.0) when
// the module is null, exports no record of its own, or its record (as the
// symbol's size or its size word gives it) is too small to hold the four
// parts.
PLATFORM_API uint64_t module_version(Module module);

}  // namespace plat

// Defines the library's version record (see plat::FileVersionRecord).
#define QUORREL_FILE_VERSION(a, b, c, d)                                                     \
  extern "C" __attribute__((visibility("default")))                                        \
  const plat::FileVersionRecord quorrel_file_version = {sizeof(plat::FileVersionRecord), \
                                                        {a, b, c, d}}
