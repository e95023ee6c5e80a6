// NAMESAGE: stand-in for the product's name knowledge-processing library.
//
// The result library hands it a name group, a written name (KANJI field)
// and its reading (YOMI field), as candidates in a work buffer; it corrects
// the candidates of both fields against each other and a list of surnames
// and given names, in place.
//
// The contract that NAMESAGE, ADDRSAGE and PERSONSAGE share
// ---------------------------------------------------------
// * The entry takes (block, work buffer, output area). The command is at
//   block byte 2: 1 open, 2 close, 5 process (13 for ADDRSAGE), 9 continue.
// * Results: 0 done; 1 call again with command 9 (these stand-ins never ask
//   for it, so a 9 is answered as an unknown command); 2 nothing to change;
//   -1 an error. Every call leaves its result word at block bytes 0-1 (low
//   byte first): 0 after a call that did not fail, never 0 after one that
//   did (open and close answer only through it):
//     1   unknown command
//     13  malformed work buffer, or a damaged word list
//     21  process or close without an open
//     87  no work buffer, an unknown name mode
//   A call without a block answers -1: it has no word to leave.
//     2, 3, 5, 8, ...  the Win32 error of reading the word list
// * The work buffer (see outside/NAMESAGE/sagekit.h for its bytes): the
//   stand-ins pass over its fillers "＄" and "$", rewrite candidates in place
//   inside its counts, never change a count nor write past one. A buffer
//   whose counts reach past the header's total, or whose written-form count
//   is odd, gets -1 (word 13) and is left alone.
// * The output area is never read nor written.
// * One caller at a time: the result library runs knowledge processing on
//   one thread.
//
// NAMESAGE
// --------
// * Its list (outside/NAMESAGE/name_list.h) is the setting `WordList` under
//   `SOFTWARE\Korvant\Quorrel\NAMESAGE` (HKEY_LOCAL_MACHINE, a stored path),
//   else "namesage.lst" in the system's library folder, beside the library.
//   The first open loads it; it stays for as long as the library is loaded
//   (the result library opens and closes once per group), and an open that
//   cannot load it fails with the error of reading it.
// * Process reads the name mode at block byte 6: 0 surname, 1 given name,
//   2 either one or a surname followed by a given name; it finds the entry
//   whose written form and reading agree best with the candidates of both
//   fields (outside/NAMESAGE/name_match.h), puts its characters first in
//   their slots and keeps the other candidates after them (0), or answers 2.
//   A group with only a reading or only a written form is matched on that
//   part alone.
//
// What it leaves out: the product's own dictionaries and its rules for
// names that are in no list; it never answers 1.
#pragma once

#include <stdint.h>

#include "platform/export.h"

#if defined(NAMESAGE_BUILD)
#define NAMESAGE_API QUORREL_EXPORT
#else
#define NAMESAGE_API QUORREL_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The entry of all three stand-ins, as callers that load them by name look
// it up.
typedef int32_t (*SAGE_PROC)(unsigned char* block, unsigned char* work, unsigned char* output);

// The name block is 80 bytes; see the contract above.
NAMESAGE_API int32_t aprknam(unsigned char* block, unsigned char* work, unsigned char* output);

#ifdef __cplusplus
}
#endif
