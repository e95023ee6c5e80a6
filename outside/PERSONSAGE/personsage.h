// PERSONSAGE: stand-in for the product's personal-data knowledge-processing
// library.
//
// It keeps the contract that NAMESAGE's header sets out for all three
// stand-ins (block, work buffer, results, result words, fillers). Its block
// is 376 bytes.
//
// * Open loads the list named by the dictionary path at block byte 80 (a
//   text ending at its first zero byte, at most 123 bytes, in the name
//   list's format: outside/NAMESAGE/name_list.h), resolved as a stored path
//   (`\` as `/`, drive letters through `DriveMap`). A path without its zero
//   byte in the block, an empty path, or a missing, unreadable or damaged
//   file fails the open (-1, word 161, 2, 3, 13, ...). Each open loads the
//   list again, and close lets it go.
// * Process (command 5) matches as NAMESAGE does in name mode 2: an entry
//   of the list, or a surname followed by a given name.
//
// What it leaves out: personal data other than names.
#pragma once

#include <stdint.h>

#include "outside/NAMESAGE/namesage.h"

#if defined(PERSONSAGE_BUILD)
#define PERSONSAGE_API QUORREL_EXPORT
#else
#define PERSONSAGE_API QUORREL_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

PERSONSAGE_API int32_t aprkper(unsigned char* block, unsigned char* work, unsigned char* output);

#ifdef __cplusplus
}
#endif
