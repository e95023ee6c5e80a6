// Rebuilding of the line set after line extraction: one line per writing
// region when the field has several, and lines split at the printed suffix
// groups that stand inside them (都道府県 between a prefecture and a city).
//
// Index
//   entry        Seg_remake_main
//   rebuildings  Seg_remake_multi, Seg_remake_single
//   suffixes     seg_suffix_table
#pragma once
#include <cstdint>

#include "recog/KanjiFP/exs/exs.h"

extern "C" {
// Runs line extraction (exs_extstr) and, when it built a set and the enable
// word is exactly 1, the rebuilding: by regions when more than one writing
// region exists (and then by suffix marks only when that succeeded), else by
// suffix marks alone. Returns what line extraction returned.
int Seg_remake_main(EXS_REQUEST* request);
// Each makes a new set, frees the old one and stores the new one in the
// request: 0. Non-zero when the old set stays (a failed allocation, recorded
// as 0xE9052001; for the suffix split also a segment without pieces or no
// segment at all, without a record).
int Seg_remake_multi(EXS_REQUEST* request);
int Seg_remake_single(EXS_REQUEST* request);
// 1, 2 or 3 when all codes of the suffix table 都道府県, 市区郡 or 区町村
// (tried in that order) are among the group's six code words; 0 otherwise.
int seg_suffix_table(const HKANJI_MARKGROUP* group);
}
