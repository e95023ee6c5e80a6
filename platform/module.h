// Loading libraries by name.
//
// "NAME.dll" loads "lib<name in lower case>.so" from the system's library
// folder: `QUORREL_LIB_DIR` when set, else the folder that holds the platform
// library (every library of the system is installed in one folder). Never from
// the default search path. Exported names decorated as "_name@12" are looked
// up under the plain name.
#pragma once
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

}  // namespace plat
