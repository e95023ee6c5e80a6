// ADDRSAGE: stand-in for the product's address knowledge-processing
// library.
//
// It keeps the contract that NAMESAGE's header sets out for all three
// stand-ins (block, work buffer, results, result words, fillers); its
// process command is 13. Its block is 80 bytes.
//
// * Its postal list (outside/ADDRSAGE/postal_list.h) is the setting
//   `WordList` under `SOFTWARE\Korvant\Quorrel\ADDRSAGE` (HKEY_LOCAL_MACHINE,
//   a stored path), else "addrsage.lst" in the system's library folder,
//   beside the library. The first open loads it; it stays for as long as the
//   library is loaded, and an open that cannot load it fails with the error
//   of reading it. Block byte 68, which the caller sets at open, is not read.
// * Process reads the postal code at block bytes 16-22: seven digits take
//   that code's addresses (none when the code is not in the list), anything
//   else takes all addresses. It matches them against the written-form
//   candidates from the start of the field, whole, without the prefecture,
//   or without the prefecture and city (outside/ADDRSAGE/addr_match.h), and
//   promotes the best (0), or answers 2. It leaves the characters past the
//   address and the reading alone.
//
// What it leaves out: readings of addresses, block numbers and buildings;
// its city parts come from the shape of the name (市, 区, 郡 with 町 or 村),
// not from a list of municipalities.
#pragma once

#include <stdint.h>

#include "outside/NAMESAGE/namesage.h"

#if defined(ADDRSAGE_BUILD)
#define ADDRSAGE_API QUORREL_EXPORT
#else
#define ADDRSAGE_API QUORREL_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

ADDRSAGE_API int32_t aprkadr(unsigned char* block, unsigned char* work, unsigned char* output);

#ifdef __cplusplus
}
#endif
