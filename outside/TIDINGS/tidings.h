// TIDINGS stand-in: the product's message library (libtidings.so), linked
// by the definition checker.
//
// `GetVeskMessage` answers the text of a status code by asking the code's
// owner:
//   - page-API codes (module number, bits 27-16, in 0x100 to 0x1FF, such as
//     0xE1922230 from the image reader): PAGERUN's `Get_pgctl_Message`;
//     PAGERUN is loaded by name on first use and kept loaded;
//   - definition-model codes (bits 15-0 in 0x2600 to 0x26FF):
//     TEMPLEX's `Get_TBFormat_Message`;
//   - 0xE0003214 and 0xE0003215 (the layout dictionary file could not be
//     created: bad path, access denied): a small table of its own;
//   - Windows error numbers (a code below 0x10000, such as 2, 3, 5, 8, 14,
//     112, 126 or 127): the platform's text of the number;
//   - any other code: a text naming it in hex.
// What it leaves out: the product's own message catalogue and its
// languages; texts are Shift-JIS (the platform's texts are ASCII).
#pragma once
#include <cstdint>

#include "platform/export.h"

#if defined(TIDINGS_BUILD)
#define TIDINGS_API QUORREL_EXPORT
#else
#define TIDINGS_API QUORREL_IMPORT
#endif

extern "C" {

// Writes the terminated text of `code` into `buffer` of `size` bytes: the
// buffer is zeroed, then as many whole characters as fit in size - 1 bytes
// are copied (a double-byte character is never cut in half). A null buffer
// or a size below 2 writes nothing and answers 0; otherwise 1.
TIDINGS_API int32_t GetVeskMessage(uint32_t code, char* buffer, int32_t size);

}  // extern "C"
