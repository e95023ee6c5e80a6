// The written forms of a name part's kept readings: the pairs of m kanji
// each reading gives, and for each reading and kanji position the distinct
// codes found there with their variant partners.
//
// Index
//   bounds     kMaxForms, kMaxKanjiBoxes, kPositionCodes, kMaxPositionTotal
//   variants   kVariantPairs, variant_of
//   tables     WrittenForm, PositionCodes, FormTables
//   steps      list_forms
#pragma once
#include <cstddef>
#include <cstdint>

#include "recog/CLASSREAD/name/readings.h"

namespace classread {

inline constexpr size_t kMaxForms = 3000;
inline constexpr int kMaxKanjiBoxes = 6;
inline constexpr size_t kPositionCodes = 300;
inline constexpr size_t kMaxPositionTotal = 4000;

// Pairs of internal codes that count as one kanji when forms are listed,
// kept as the table gives them; the first pair that holds a code gives
// its partner.
extern const uint16_t kVariantPairs[30][2];
// The partner of `code`, or 0.
uint16_t variant_of(uint16_t code);

struct WrittenForm {
  uint16_t reading;   // index into the kept readings
  uint16_t codes[7];  // 0-padded
};
// A position's codes; codes past its room are dropped.
struct PositionCodes {
  uint16_t code[kPositionCodes];
  uint16_t count;
};
struct FormTables {
  WrittenForm forms[kMaxForms];
  size_t form_count;
  PositionCodes positions[kMaxKept][kMaxKanjiBoxes];
};

inline constexpr uint32_t kTooManyKanji = 0xA3202001;
inline constexpr uint32_t kTooManyForms = 0xA3202002;
inline constexpr uint32_t kTooManyPositionCodes = 0xA3302002;
inline constexpr uint32_t kFormsFailed = 0xA3002006;

// Lists the forms of `m` kanji of the kept readings, at most 2 × `keep`
// per reading. Answers the number of forms, or -1 with the failure in
// `code` (a damaged entry answers kFormsFailed).
int list_forms(const NameDic& dic, const ReadingTables& readings, int m, int keep, FormTables& t, uint32_t& code);

}  // namespace classread
