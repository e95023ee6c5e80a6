// WORDLORE: the knowledge dictionary's interface for outside applications.
//
// One dictionary per process holds pair words: a reading in half-width
// katakana and its written form in kanji, classed as a surname (2), a given
// name (4) or an organisation name (8). Texts are Shift-JIS, NUL-terminated.
//
// Calling order: AIDIC_OpenDict; then any number of adds, removes, counts and
// enumerations (AIDIC_ResetPoint, then AIDIC_GetPairWord until it answers
// 16388); AIDIC_FlushDict to keep the changes; AIDIC_CloseDict, which does
// not write. Calls must not overlap: the dictionary is process-wide and
// unguarded.
//
// Result codes (also left as the thread's last error by every function that
// answers one):
//   0      success
//   1      memory for an array could not be obtained
//   2, 3, 5, ... a file operation failed (the system's code)
//   13     the file is not a knowledge dictionary or is damaged
//   87     a bad argument: a mode other than 0 or 16, a dictionary already
//          open, a text that fails the checks, an empty path, no dictionary
//   16384  a word list or an entry is full
//   16385  the word or pair to remove is not in the dictionary
//   16387  the pair word exists already
//   16388  the enumeration is at its end
//   16389  the dictionary's mode does not match the file's kind
#pragma once
#include <cstdint>

#include "platform/export.h"

#if defined(WORDLORE_BUILD)
#define WORDLORE_API QUORREL_EXPORT
#else
#define WORDLORE_API QUORREL_IMPORT
#endif

inline constexpr uint32_t AIDIC_ERR_FULL = 0x4000;
inline constexpr uint32_t AIDIC_ERR_NOT_FOUND = 0x4001;
inline constexpr uint32_t AIDIC_ERR_EXISTS = 0x4003;
inline constexpr uint32_t AIDIC_ERR_END = 0x4004;
inline constexpr uint32_t AIDIC_ERR_MODE = 0x4005;

// Buffers handed to AIDIC_GetPairWord must hold this many bytes: texts read
// from a file may take up to 255 bytes before their NUL.
inline constexpr unsigned AIDIC_TEXT_BUFFER = 256;

extern "C" {

// Opens the dictionary at `path` in `mode` (low 16 bits: 0 keeps the word
// classes apart and is the name dictionary's layout; 16 does not). A file
// that does not exist, or whose folder does not exist, gives an open, empty
// dictionary (answer 0) that AIDIC_FlushDict writes to whatever path it is
// given. Answers 87 for another mode or when a dictionary is open already
// (the open one stays), 16389 when the file's kind belongs to the other mode,
// 13 for a file that is not a knowledge dictionary or fails the checks, or
// the system's code when the file cannot be opened; on every failure no
// dictionary is left open by this call.
WORDLORE_API uint32_t AIDIC_OpenDict(const char* path, uint32_t mode);

// Writes the dictionary to `path`. The new file is made beside the target
// and renamed over it, so a failure leaves the old file as it was. Blocks of
// lists that neither changed nor moved keep the bytes of the opened file.
// Answers 0, 87 for an empty path or no dictionary, or the system's code.
WORDLORE_API uint32_t AIDIC_FlushDict(const char* path);

// Closes the dictionary without writing it. Always 0.
WORDLORE_API uint32_t AIDIC_CloseDict(void);

// The number of pair words (0 without a dictionary). In mode 16 it first
// completes the kanji index and restarts the enumeration.
WORDLORE_API uint32_t AIDIC_GetPairWordCount(void);

// Restarts the enumeration. Always 1.
WORDLORE_API int AIDIC_ResetPoint(void);

// The next pair word: its reading into `reading`, its written form into
// `written` (each a buffer of AIDIC_TEXT_BUFFER bytes) and its class (2, 4
// or 8; 0 in mode 16) into `*word_class` when that is not null. Answers 0,
// 16388 at the end, 87 for a null buffer or no dictionary.
WORDLORE_API uint32_t AIDIC_GetPairWord(char* reading, char* written, uint16_t* word_class);

// Adds a pair word. A reading is half-width (letters are upper-cased) and
// at most 60 bytes; a written form is full-width characters that have an
// internal code, at most 30 of them. A null text counts as empty: empty texts
// are refused in mode 0 and stored as a space in mode 16. In mode 0 the class
// must be 2, 4 or 8. Answers 0, 87, 16384, 16387 or 1.
WORDLORE_API uint32_t AIDIC_AddPairWord(const char* reading, const char* written, uint16_t word_class);

// Removes a pair word. Answers 0, 87 or 16385.
WORDLORE_API uint32_t AIDIC_RemovePairWord(const char* reading, const char* written, uint16_t word_class);

// The length of `text` in bytes (0 for null).
WORDLORE_API unsigned int AIDIC_strlen(const char* text);

}  // extern "C"
