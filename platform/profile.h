// Private-profile (ini file) reading, as the Win32 kernel does it.
//
// An ini file is text: "[section]" lines open sections, "key=value" lines
// give values, lines starting with ';' are comments. Section and key names
// compare without regard to ASCII case; blanks around names and values are
// dropped, and a value wrapped in one pair of matching quotes loses them.
// The first section and the first key of that name win.
#pragma once
#include <cstdint>
#include <string>

#include "platform/export.h"

namespace plat {

// Copies the value of `key` in `section` of `file` into `buffer` (`size`
// bytes), or `default_value` (null counts as "") when the file, the section
// or the key is missing. At most size - 1 bytes are copied and the buffer
// always ends in a NUL (nothing is written when size is 0). Answers the
// number of bytes copied, without the NUL. Last error: 0 when the key was
// found, 2 when it was not (the default was used).
//
// A bare file name (no '/' or '\') is looked up in the settings store's
// folder (registry_folder()), where the system keeps its ini files; any
// other path is resolved as a stored path (resolve_path).
PLATFORM_API uint32_t GetPrivateProfileString(const char* section, const char* key,
                                              const char* default_value, char* buffer,
                                              uint32_t size, const char* file);

// The full path a private-profile file name stands for, as above; empty
// when it cannot be resolved.
PLATFORM_API std::string private_profile_path(const char* file);

}  // namespace plat
