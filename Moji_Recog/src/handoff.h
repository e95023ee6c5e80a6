// The recognition library's hand-off to its loaded recognisers: what a
// recogniser built as a library of its own exports for GLYPHCORE to bind by
// name, and what GLYPHCORE hands it. Stand-ins and test doubles include this
// one copy.
//
// Index
//   INKKANJI   kInkKanjiLibrary, kInkKanjiEntry, InkKanjiMainFn
#pragma once
#include <cstdint>

struct FLDFMT;

// INKKANJI, the printed-kanji reader. Its control entry takes the batch's
// NULL-terminated list of field records and answers 0 when it has written
// the results of the list's printed-kanji fields into their CCBs itself;
// any other answer leaves those fields to be rejected.
inline constexpr const char* kInkKanjiLibrary = "INKKANJI.dll";
inline constexpr const char* kInkKanjiEntry = "Vesk_InkKanji_Main";
extern "C" {
using InkKanjiMainFn = uint32_t (*)(FLDFMT** list);
}
