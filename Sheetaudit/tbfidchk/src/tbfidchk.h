// tbfidchk: the check module of the definition checker.
//
// Definitions opened together must agree on how a page is chosen (sheet ID
// or layout) and aligned (sheet matching, sheet edges or base marks). The
// module draws from each definition a check record of the values that
// matter, compares the first record with every other and all pairs for
// clashing names and sheet IDs, and marks each difference as a warning bit
// in the record of the definition concerned.
//
//   IDCHK_AREA, IDCHK_RECORD   the check record and its ID-field areas
//   IDCHK_LIMITS               the tolerances under TBFIDChk
//   idc_SetRecord              definition -> record
//   idc_Check                  the checks over a null-ended record array
//   idc_SetWarning, idc_SetAreaWarning, idc_TestWarning, idc_CodeOfBit
//   idc_GetMessage             the warning table's texts
//   idc_MmToDots, idc_MmToDotsRound, idc_DotsToMm   unit conversions
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/VeskShare/VeskString.h"
#include "templex/tbformat.h"

// Identification and page methods.
inline constexpr uint16_t IDC_MATCHING = 1;   // sheet matching ("帳票照合方式")
inline constexpr uint16_t IDC_EDGES = 2;      // sheet edges
inline constexpr uint16_t IDC_MARKS = 4;      // base marks

inline constexpr int IDC_AREAS = 12;          // ID-field areas a record keeps
inline constexpr int IDC_BITS = 192;          // warning bits of a record

struct IDCHK_AREA {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t cnvleft = 0, cnvtop = 0, cnvright = 0, cnvbottom = 0;   // with the origin and skew taken out
  uint16_t type = 0;
  uint16_t cols = 0;
  CTBFMT_CAT cat;   // the union of the rectangle's character categories
};

struct IDCHK_RECORD {
  uint16_t fmtver = 0;
  uint16_t dnstx = 0, dnsty = 0;
  uint16_t idrcg = 0, pagercg = 0;
  uint16_t idfld = 0;                 // fld_Get_id of the sheet-ID field, 0 without one
  uint16_t sidcnt = 0;
  char sid[25] = {};
  uint16_t lrdist = 0, ubdist = 0, markw = 0, markh = 0, swdth = 0, shigh = 0;
  String title;
  uint16_t fldtype = 0, fldattr = 0, allcols = 0, rectcnt = 0;
  IDCHK_AREA area[IDC_AREAS];
  uint8_t warning[IDC_BITS / 8] = {};   // bit n in byte n / 8 under 0x80 >> (n % 8)
};

// The tolerances and switches of HKEY_LOCAL_MACHINE
// SOFTWARE\Korvant\Quorrel\TBFIDChk. A value that is missing, of the wrong
// type, or (for a text) longer than 31 characters or not beginning with a
// number takes its default.
struct IDCHK_LIMITS {
  uint32_t verlimit = 2;        // Def_VERLIMIT
  uint32_t dnstlimit = 10;      // Def_DNSTLIMIT
  double ssizelimit = 3.0;      // Def_SSIZELIMIT, mm
  double bmarklimit = 1.0;      // Def_BMARKLIMIT, mm
  double distlimit = 3.0;       // Def_DISTLIMIT, mm
  uint32_t shighchk = 0;        // Def_SHIGHCHK
  uint32_t bbmdistchk = 0;      // Def_BBMDISTCHK
  double kukeilimit = 1.0;      // Def_KUKEILIMIT, mm
  uint32_t matchingcntl = 0;    // Def_MATCHINGCNTL
};
IDCHK_LIMITS idc_ReadLimits();

// Clears the record and fills it from the definition.
void idc_SetRecord(const CTBFMT_HEAD* head, IDCHK_RECORD* record);

// `records`: record pointers in the document's order, ended by a null
// entry; the first is the reference. Sets the warning bits in place and
// answers 1 when none was raised, else 0. An empty array answers 1. The
// limits are read from the registry unless given.
int idc_Check(IDCHK_RECORD* const* records);
int idc_Check(IDCHK_RECORD* const* records, const IDCHK_LIMITS& limits);

void idc_SetWarning(uint32_t code, IDCHK_RECORD* record);
void idc_SetAreaWarning(uint32_t code, IDCHK_RECORD* record, int k);
bool idc_TestWarning(int bit, const IDCHK_RECORD* record);
uint32_t idc_CodeOfBit(int bit);
// The code's text (or the fallback text) in the zeroed buffer, cut to
// size - 1 bytes at a whole character; nothing for a size below 2. 1.
int idc_GetMessage(uint32_t code, char* buffer, size_t size);

// Millimetres to dots, truncated towards zero (the tolerances).
int32_t idc_MmToDots(double mm, uint16_t density);
// Millimetres to dots rounded to nearest; 0 for 0 mm.
int32_t idc_MmToDotsRound(double mm, uint16_t density);
// Dots to millimetres plus 0.5, for a caller that truncates; 0 for 0 dots
// and for a density of 0.
double idc_DotsToMm(int32_t dots, uint16_t density);

// Sheet IDs compared as Shift-JIS text without regard to case: single-byte
// letters and full-width Latin letters match in either case; every other
// double-byte character compares whole.
bool idc_SameSheetId(const char* a, const char* b);
