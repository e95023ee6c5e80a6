// The text of a Win32 error number, for messages a person reads.
//
// The layer answers Win32 numbers; a tool shows the number together with
// what it means, so that a person can act on it: "the value does not exist
// (error 2)". The texts are ASCII, so they print alike on any terminal.
#pragma once
#include <cstdint>
#include <string>

#include "platform/export.h"

namespace plat {

// What the failing call was about: the same number means "the file does not
// exist" for a file and "the value does not exist" for a registry value.
enum class ErrorSubject { kFile, kKey, kValue };

// The text for `code`, never null; "unknown error" for a number the layer
// does not answer.
PLATFORM_API const char* error_text(uint32_t code, ErrorSubject subject = ErrorSubject::kFile);
// "<text> (error <code>)".
PLATFORM_API std::string error_message(uint32_t code, ErrorSubject subject = ErrorSubject::kFile);

}  // namespace plat
