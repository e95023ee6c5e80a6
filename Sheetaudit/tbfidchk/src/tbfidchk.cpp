// tbfidchk: check records, the four checks between the first definition
// and each other, name mode, the pair and mixing checks, the warning table.
//
//   read limits      TBFIDChk values with their defaults
//   set record       format, identification, extraction, ID field and areas
//   check            per other: format, identification, extraction, ID field;
//                    then name mode, pairs, mixing
//   warning table    codes, bits and texts
#include "Sheetaudit/tbfidchk/src/tbfidchk.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/registry.h"
#include "platform/text.h"

namespace {

// Root key under HKEY_LOCAL_MACHINE that holds the check limits idc_ReadLimits reads.
constexpr const char* kKey = "SOFTWARE\\Korvant\\Quorrel\\TBFIDChk";

// One warning kind: its code, the first warning bit it sets in a record, and `span`, the number of
// further bits used for per-area warnings. A span of 11 starting at bit 128 covers areas 0 to 11
// as bits 128 to 139.
struct WarningRow {
  uint32_t code;
  int bit;
  int span;
  const char* text;
};

// Searched from the top: a code finds its first row.
constexpr WarningRow kWarnings[] = {
    {0x80001010, 0, 0, "書式定義の版数に誤りがあります。"},
    {0x80001020, 1, 0, "書式定義ｲﾒｰｼﾞの画素密度(横)に誤りがあります。"},
    {0x80001030, 2, 0, "書式定義ｲﾒｰｼﾞの画素密度(縦)に誤りがあります。"},
    {0x80001040, 3, 0, "書式定義名が指定されていません。"},
    {0x80001041, 4, 0, "書式定義名が重複しています。"},
    {0x80001210, 32, 0, "帳票識別方式に誤りがあります。"},
    {0x80001220, 33, 0, "帳票識別方式に誤りがあります。"},
    {0x80001230, 34, 0, "帳票IDの桁数に誤りがあります。"},
    {0x80001240, 35, 0, "帳票IDの文字列が一致しています。"},
    {0x80001250, 36, 0, "異種帳票処理方式が統一されていません。"},
    {0x80001510, 64, 0, "帳票ｻｲｽﾞの幅に誤りがあります。"},
    {0x80001520, 65, 0, "帳票ｻｲｽﾞの高さに誤りがあります。"},
    {0x80001530, 66, 0, "基準ﾏｰｸｻｲｽﾞの幅に誤りがあります。"},
    {0x80001540, 67, 0, "基準ﾏｰｸｻｲｽﾞの高さに誤りがあります。"},
    {0x80001550, 68, 0, "左右ﾏｰｸ間距離に誤りがあります。"},
    {0x80001560, 69, 0, "上下ﾏｰｸ間距離に誤りがあります。"},
    {0x80006010, 96, 0, "帳票内にIDﾌｨｰﾙﾄﾞがありません。"},
    {0x80006010, 97, 0, "記入ﾀｲﾌﾟに誤りがあります。"},
    {0x80006020, 98, 0, "記入ﾀｲﾌﾟに誤りがあります。"},
    {0x80006030, 99, 0, "読取り文字数に誤りがあります。"},
    {0x80006040, 100, 0, "文字種情報に誤りがあります。"},
    {0x80006050, 101, 0, "読取り領域数に誤りがあります。"},
    {0x80007010, 128, 11, "文字枠の位置に誤りがあります。"},
    {0x80007020, 140, 11, "文字の記入方法に誤りがあります。"},
    {0x80007030, 152, 11, "読取り文字数に誤りがあります。"},
    {0x80007040, 164, 11, "文字種情報に誤りがあります。"},
    {0, 0, 0, nullptr},
};
// Text idc_GetMessage gives for any code the table lacks.
constexpr const char* kFallbackText = "書式定義間に誤りがあります。";

// Linear search that stops at the zero-code sentinel, so a code of 0 is never found.
const WarningRow* row_of(uint32_t code) {
  for (const WarningRow* r = kWarnings; r->code != 0; ++r) {
    if (r->code == code) return r;
  }
  return nullptr;
}

// How many bytes of `text` fit in `room` without splitting a character.
size_t whole_chars(const char* text, size_t room) {
  // Steps through whole Shift-JIS characters: a lead byte with a byte after it counts as two, any
  // other byte as one. With a room of 3 and a text of two double-byte characters, n stops at 2. A
  // lead byte at the very end counts as one.
  const size_t len = std::strlen(text);
  size_t n = 0;
  while (n < len) {
    const size_t step =
        (plat::sjis_lead(static_cast<unsigned char>(text[n])) && n + 1 < len) ? 2 : 1;
    if (n + step > room) break;
    n += step;
  }
  return n;
}

// Gives the stored DWORD only when the read succeeds, and the default otherwise.
uint32_t reg_number(const char* value, uint32_t fallback) {
  uint32_t v = 0;
  return plat::reg_read_dword(HKEY_LOCAL_MACHINE, kKey, value, v) == 0 ? v : fallback;
}

// A text value of at most 31 characters that begins with a decimal number,
// read the same whatever locale the program has set.
double reg_millimetres(const char* value, double fallback) {
  // Accepts only REG_SZ or REG_EXPAND_SZ text; expand strings are not expanded. Leading spaces and
  // tabs and one '+' are skipped, and from_chars reads the longest leading number. " +12.5mm"
  // gives 12.5, while an empty or non-numeric text gives the fallback.
  char text[32] = {};
  uint32_t type = 0;
  uint32_t size = sizeof text;
  if (plat::reg_get_value(HKEY_LOCAL_MACHINE, kKey, value, &type, text, &size) != 0) return fallback;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return fallback;
  const char* p = text;
  // The bounded length stops the scan at the buffer's end even if the stored text filled it with
  // no terminator.
  const char* end = text + strnlen(text, sizeof text);
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p < end && *p == '+') ++p;
  double v = 0;
  const auto [stop, ec] = std::from_chars(p, end, v, std::chars_format::general);
  if (ec != std::errc() || stop == p) return fallback;
  return v;
}

// A record is in matching mode when its identification bits include IDC_MATCHING. Several checks
// skip their values when both records of a pair are matching.
bool matching(const IDCHK_RECORD* r) { return (r->idrcg & IDC_MATCHING) != 0; }
bool same_title(const IDCHK_RECORD* a, const IDCHK_RECORD* b) {
  return std::strcmp(static_cast<const char*>(a->title), static_cast<const char*>(b->title)) == 0;
}
bool empty_title(const IDCHK_RECORD* r) { return static_cast<const char*>(r->title)[0] == '\0'; }

// A difference beyond a tolerance, in 64 bits so no value overflows.
bool beyond(int64_t a, int64_t b, int64_t tolerance) { return std::llabs(a - b) > tolerance; }

// Warns and remembers the code as the check's last.
struct Warner {
  // Code of the last warning raised, or 0 when there was none. Callers read 0 as the check having
  // passed.
  uint32_t last = 0;
  void warn(uint32_t code, IDCHK_RECORD* r) {
    idc_SetWarning(code, r);
    last = code;
  }
  // `k` picks the area by offsetting the row's first bit. A `k` beyond the row's span sets no bit
  // but is still recorded as last.
  void area(uint32_t code, IDCHK_RECORD* r, int k) {
    idc_SetAreaWarning(code, r, k);
    last = code;
  }
};

// The version is checked on both records, so a first record below the limit is flagged again for
// each other record. Densities are compared only when at least one of the pair is not matching.
// With a dnstlimit of 0, any difference in density warns.
uint32_t format_check(IDCHK_RECORD* first, IDCHK_RECORD* other, const IDCHK_LIMITS& lim) {
  Warner w;
  if (first->fmtver < lim.verlimit) w.warn(0x80001010, first);
  if (other->fmtver < lim.verlimit) w.warn(0x80001010, other);
  if (matching(first) && matching(other)) return w.last;
  if (beyond(first->dnstx, other->dnstx, lim.dnstlimit)) w.warn(0x80001020, other);
  if (beyond(first->dnsty, other->dnsty, lim.dnstlimit)) w.warn(0x80001030, other);
  return w.last;
}

// The identification modes must be equal. Unless both records are matching, the ID digit counts
// must agree and be nonzero; a zero count on either side is itself a warning.
uint32_t identification_check(IDCHK_RECORD* first, IDCHK_RECORD* other) {
  Warner w;
  if (first->idrcg != other->idrcg) w.warn(0x80001210, other);
  if (matching(first) && matching(other)) return w.last;
  if (first->sidcnt != other->sidcnt || first->sidcnt == 0 || other->sidcnt == 0) w.warn(0x80001230, other);
  return w.last;
}

// A mode mismatch warns and skips the size checks, since the extraction values depend on the mode.
// Tolerances are turned from millimetres into dots at the first record's density in each
// direction. Edges mode compares sheet width, and height unless shighchk is set. Marks mode
// compares mark size, left-right distance, and top-bottom distance unless bbmdistchk is set. Any
// other mode compares nothing here.
uint32_t extraction_check(IDCHK_RECORD* first, IDCHK_RECORD* other, const IDCHK_LIMITS& lim) {
  Warner w;
  if (first->idrcg != other->idrcg) {
    w.warn(0x80001210, other);
    return w.last;
  }
  const int64_t size_x = idc_MmToDots(lim.ssizelimit, first->dnstx);
  const int64_t size_y = idc_MmToDots(lim.ssizelimit, first->dnsty);
  const int64_t mark_x = idc_MmToDots(lim.bmarklimit, first->dnstx);
  const int64_t mark_y = idc_MmToDots(lim.bmarklimit, first->dnsty);
  const int64_t dist_x = idc_MmToDots(lim.distlimit, first->dnstx);
  const int64_t dist_y = idc_MmToDots(lim.distlimit, first->dnsty);
  if (first->idrcg == IDC_EDGES) {
    if (beyond(first->swdth, other->swdth, size_x)) w.warn(0x80001510, other);
    if (lim.shighchk == 0 && beyond(first->shigh, other->shigh, size_y)) w.warn(0x80001520, other);
  } else if (first->idrcg == IDC_MARKS) {
    if (beyond(first->markw, other->markw, mark_x)) w.warn(0x80001530, other);
    if (beyond(first->markh, other->markh, mark_y)) w.warn(0x80001540, other);
    if (beyond(first->lrdist, other->lrdist, dist_x)) w.warn(0x80001550, other);
    if (lim.bbmdistchk == 0 && beyond(first->ubdist, other->ubdist, dist_y)) w.warn(0x80001560, other);
  }
  return w.last;
}

// Compares the two 32-byte character-type tables byte by byte.
bool same_table(const CTBFMT_CAT& a, const CTBFMT_CAT& b) {
  unsigned char ta[32] = {};
  unsigned char tb[32] = {};
  a.cat_Get_catalltbl(ta);
  b.cat_Get_catalltbl(tb);
  return std::memcmp(ta, tb, sizeof ta) == 0;
}

// Nothing is compared when both records are matching. A first record with no ID field warns on the
// first and stops, since nothing can be compared with it. Differing area counts stop before the
// loop, so areas are paired only when the counts agree, up to IDC_AREAS. Area bounds use the
// converted coordinates with the kukeilimit tolerance.
uint32_t idfield_check(IDCHK_RECORD* first, IDCHK_RECORD* other, const IDCHK_LIMITS& lim) {
  Warner w;
  if (matching(first) && matching(other)) return w.last;
  if (first->idfld == 0) {
    w.warn(0x80006010, first);
    return w.last;
  }
  if (other->idfld == 0) w.warn(0x80006010, other);
  if (first->allcols != other->allcols) w.warn(0x80006030, other);
  if (first->fldtype != other->fldtype) w.warn(0x80006010, other);
  if (first->fldattr != other->fldattr) w.warn(0x80006020, other);
  if (first->rectcnt != other->rectcnt) {
    w.warn(0x80006050, other);
    return w.last;
  }
  const int64_t tol_x = idc_MmToDots(lim.kukeilimit, first->dnstx);
  const int64_t tol_y = idc_MmToDots(lim.kukeilimit, first->dnsty);
  const int areas = std::min<int>(first->rectcnt, IDC_AREAS);
  for (int k = 0; k < areas; ++k) {
    const IDCHK_AREA& a = first->area[k];
    const IDCHK_AREA& b = other->area[k];
    if (beyond(a.cnvleft, b.cnvleft, tol_x) || beyond(a.cnvright, b.cnvright, tol_x) ||
        beyond(a.cnvtop, b.cnvtop, tol_y) || beyond(a.cnvbottom, b.cnvbottom, tol_y)) {
      w.area(0x80007010, other, k);
    }
    if (a.type != b.type) w.area(0x80007020, other, k);
    if (a.cols != b.cols) w.area(0x80007030, other, k);
    if (!same_table(a.cat, b.cat)) w.area(0x80007040, other, k);
  }
  return w.last;
}

// Decides whether duplicates are judged by title instead of sheet ID. The loop counts all records
// (n) and matching ones (m). Among the rest that have no ID field, it counts those whose
// identification and page recognition both use edges (e) or marks (b). The result is true when
// every record is matching. With bit 0 of cntl set, it is also true when all records use edges or
// all use marks. With bits 0 and 1 both set, a mix of the two adding up to n also passes. Two
// edges records and one marks record give e+b=3=n, so this is true with cntl 3 and false with cntl
// 1.
bool name_mode(IDCHK_RECORD* const* records, uint32_t cntl) {
  size_t n = 0, m = 0, e = 0, b = 0;
  for (IDCHK_RECORD* const* p = records; *p != nullptr; ++p) {
    const IDCHK_RECORD* r = *p;
    ++n;
    if (matching(r)) {
      ++m;
      continue;
    }
    if (r->idfld != 0) continue;
    if ((r->idrcg & IDC_EDGES) && (r->pagercg & IDC_EDGES)) ++e;
    if ((r->idrcg & IDC_MARKS) && (r->pagercg & IDC_MARKS)) ++b;
  }
  if (m == n) return true;
  if ((cntl & 1) && (e == n || b == n)) return true;
  return (cntl & 3) == 3 && e + b == n;
}

// Integer division truncating towards zero; a skew of 0 counts as none.
int32_t skewed(int32_t value, int32_t skew) { return skew == 0 ? 0 : value / skew; }

// Copies up to IDC_AREAS rectangles of the ID field in chain order. When `convert` is set, each
// corner moves by the extraction origin and is corrected for skew: x gains y/skew and y loses
// x/skew. With left 100, top 300, skew 100 and origin (10,20), cnvleft is 100+3-10=93 and cnvtop
// is 300-1-20=279. A rectangle with no character chain takes the field's types; otherwise the
// union of its chain.
void fill_areas(const CTBFMT_FIELD* field, const CTBFMT_EXTR* extr, bool convert, IDCHK_RECORD* r) {
  const int32_t x0 = extr ? extr->extr_Get_sx() : 0;
  const int32_t y0 = extr ? extr->extr_Get_sy() : 0;
  const int32_t s = extr ? extr->extr_Get_skew() : 32767;
  int k = 0;
  for (const CTBFMT_RECT* rect = field->fld_Get_rectfp(); rect != nullptr && k < IDC_AREAS;
       rect = rect->rect_Get_np(), ++k) {
    IDCHK_AREA& a = r->area[k];
    RECT_POINT pt{};
    rect->rect_Get_rect(&pt);
    a.left = pt.leftx;
    a.top = pt.lefty;
    a.right = pt.rightx;
    a.bottom = pt.righty;
    if (convert) {
      a.cnvleft = a.left + skewed(a.top, s) - x0;
      a.cnvtop = a.top - skewed(a.left, s) - y0;
      a.cnvright = a.right + skewed(a.bottom, s) - x0;
      a.cnvbottom = a.bottom - skewed(a.right, s) - y0;
    } else {
      a.cnvleft = a.left;
      a.cnvtop = a.top;
      a.cnvright = a.right;
      a.cnvbottom = a.bottom;
    }
    a.type = rect->rect_Get_type();
    a.cols = rect->rect_Get_cols();
    const CTBFMT_CHAR* c = rect->rect_Get_charfp();
    if (c == nullptr) {
      a.cat = *field->fld_Get_constCatp();
    } else {
      CTBFMT_CAT all = *c->char_Get_constCatp();
      for (c = c->char_Get_np(); c != nullptr; c = c->char_Get_np()) all = all | *c->char_Get_constCatp();
      a.cat = all;
    }
  }
}

}  // namespace

// Each limit keeps its IDCHK_LIMITS default unless the value exists. Counts are read as DWORDs and
// distances as decimal text in millimetres.
IDCHK_LIMITS idc_ReadLimits() {
  IDCHK_LIMITS lim;
  lim.verlimit = reg_number("Def_VERLIMIT", lim.verlimit);
  lim.dnstlimit = reg_number("Def_DNSTLIMIT", lim.dnstlimit);
  lim.ssizelimit = reg_millimetres("Def_SSIZELIMIT", lim.ssizelimit);
  lim.bmarklimit = reg_millimetres("Def_BMARKLIMIT", lim.bmarklimit);
  lim.distlimit = reg_millimetres("Def_DISTLIMIT", lim.distlimit);
  lim.shighchk = reg_number("Def_SHIGHCHK", lim.shighchk);
  lim.bbmdistchk = reg_number("Def_BBMDISTCHK", lim.bbmdistchk);
  lim.kukeilimit = reg_millimetres("Def_KUKEILIMIT", lim.kukeilimit);
  lim.matchingcntl = reg_number("Def_MATCHINGCNTL", lim.matchingcntl);
  return lim;
}

// Resets the whole record first, so values the definition lacks stay at their defaults and warning
// bits from any earlier use are cleared.
void idc_SetRecord(const CTBFMT_HEAD* head, IDCHK_RECORD* r) {
  *r = IDCHK_RECORD{};
  // Format values and title.
  r->fmtver = head->head_Get_fmtver();
  r->dnstx = head->head_Get_dnstx();
  r->dnsty = head->head_Get_dnsty();
  if (const CTBFMT_BODY* body = head->head_Get_bodycp()) r->title = body->body_Get_consttitle();
  // Identification values.
  const CTBFMT_FSHT* fsht = head->head_Get_fshtcp();
  r->idrcg = 1;
  r->pagercg = 1;
  if (fsht != nullptr) {
    r->idrcg = fsht->fsht_Get_idrcg();
    r->pagercg = fsht->fsht_Get_pagercg();
    r->sidcnt = fsht->fsht_Get_sidcnt();
    const char* sid = static_cast<const char*>(fsht->fsht_Get_constsid());
    // Copies at most sizeof sid - 1 bytes and ends on a whole character, so the zero left by the
    // reset keeps sid terminated.
    std::memcpy(r->sid, sid, whole_chars(sid, sizeof r->sid - 1));
  }
  // Extraction values.
  const CTBFMT_EXTR* extr = head->head_Get_extrcp();
  // Extraction values are read only when identification data exists, and only those that belong to
  // the record's mode.
  if (extr != nullptr && fsht != nullptr) {
    if (r->idrcg == IDC_MARKS) {
      r->lrdist = extr->extr_Get_lrdist();
      r->ubdist = extr->extr_Get_ubdist();
      r->markw = extr->extr_Get_markw();
      r->markh = extr->extr_Get_markh();
    } else if (r->idrcg == IDC_EDGES) {
      r->swdth = extr->extr_Get_swdth();
      r->shigh = extr->extr_Get_shigh();
    }
  }
  // ID field and areas.
  const CTBFMT_FIELD* field = head->head_Get_SIDfieldcp();
  if (field == nullptr) return;
  r->idfld = field->fld_Get_id();
  r->fldtype = field->fld_Get_type();
  r->fldattr = field->fld_Get_attr();
  r->allcols = field->fld_Get_allcols();
  // Clamped so the count fits the 16-bit field.
  r->rectcnt = static_cast<uint16_t>(std::min<uint32_t>(field->fld_Get_rectcnt(), 0xFFFF));
  // Coordinates are converted only in edges or marks mode; other modes copy them unchanged.
  fill_areas(field, extr, r->idrcg == IDC_EDGES || r->idrcg == IDC_MARKS, r);
}

// Reads the limits from the registry on every call.
int idc_Check(IDCHK_RECORD* const* records) { return idc_Check(records, idc_ReadLimits()); }

// Returns 1 when no warning was set and 0 otherwise; a null or empty list passes. First, the first
// record is compared with each other one. Then every pair is checked for duplicates. Last, each
// other record is checked for mixing of modes against the first.
int idc_Check(IDCHK_RECORD* const* records, const IDCHK_LIMITS& lim) {
  if (records == nullptr || records[0] == nullptr) return 1;
  IDCHK_RECORD* first = records[0];
  int result = 1;
  for (IDCHK_RECORD* const* p = records + 1; *p != nullptr; ++p) {
    IDCHK_RECORD* other = *p;
    if (format_check(first, other, lim) != 0) result = 0;
    if (identification_check(first, other) != 0) result = 0;
    if (extraction_check(first, other, lim) != 0) result = 0;
    if (idfield_check(first, other, lim) != 0) result = 0;
  }

  const bool names = name_mode(records, lim.matchingcntl);
  size_t n = 0;
  while (records[n] != nullptr) ++n;
  for (size_t i = 0; i < n; ++i) {
    IDCHK_RECORD* ri = records[i];
    // An empty title on a matching record is flagged only when there are at least two records.
    if (matching(ri) && empty_title(ri) && n >= 2) {
      idc_SetWarning(0x80001040, ri);
      result = 0;
    }
    for (size_t j = i + 1; j < n; ++j) {
      IDCHK_RECORD* rj = records[j];
      bool clash = false;
      // In name mode, or when the later record is matching, a shared title clashes: in name mode
      // always, otherwise only if both are matching. In every other case, equal sheet IDs clash.
      // The warning always goes on the later record of the pair.
      if (names || matching(rj)) {
        clash = (names || matching(ri)) && same_title(ri, rj);
        if (clash) idc_SetWarning(0x80001041, rj);
      } else if (idc_SameSheetId(ri->sid, rj->sid)) {
        clash = true;
        idc_SetWarning(0x80001240, rj);
      }
      if (clash) result = 0;
    }
  }

  // Mixing is flagged when the first record is not matching but another is, or the first is
  // matching and another uses edges or marks.
  for (size_t i = 1; i < n; ++i) {
    IDCHK_RECORD* other = records[i];
    if ((!matching(first) && matching(other)) ||
        (matching(first) && (other->idrcg & (IDC_EDGES | IDC_MARKS)) != 0)) {
      idc_SetWarning(0x80001250, other);
      result = 0;
    }
  }
  return result;
}

void idc_SetWarning(uint32_t code, IDCHK_RECORD* r) { idc_SetAreaWarning(code, r, 0); }

// Bits count from the high bit of warning[0]; bit 35 sets 0x10 in warning[4]. Unknown codes and
// areas outside 0 to span are ignored.
void idc_SetAreaWarning(uint32_t code, IDCHK_RECORD* r, int k) {
  const WarningRow* row = row_of(code);
  if (row == nullptr || k < 0 || k > row->span) return;
  const int bit = row->bit + k;
  r->warning[bit / 8] = static_cast<uint8_t>(r->warning[bit / 8] | (0x80 >> (bit % 8)));
}

// Bits outside 0 to IDC_BITS-1 read as clear.
bool idc_TestWarning(int bit, const IDCHK_RECORD* r) {
  if (bit < 0 || bit >= IDC_BITS) return false;
  return (r->warning[bit / 8] & (0x80 >> (bit % 8))) != 0;
}

// Maps a bit back to the first row whose range holds it; bit 130 falls in 128 to 139 and gives
// that row's code. A bit no row holds gives 0.
uint32_t idc_CodeOfBit(int bit) {
  for (const WarningRow* r = kWarnings; r->code != 0; ++r) {
    if (bit >= r->bit && bit <= r->bit + r->span) return r->code;
  }
  return 0;
}

// Clears the whole buffer and copies as many whole characters as fit in size-1 bytes, so the text
// stays terminated. An unknown code gets the fallback text. The result is 1 in every case,
// including a null buffer or a size below 2, where nothing is written.
int idc_GetMessage(uint32_t code, char* buffer, size_t size) {
  if (buffer == nullptr || size < 2) return 1;
  std::memset(buffer, 0, size);
  const WarningRow* row = row_of(code);
  const char* text = row != nullptr ? row->text : kFallbackText;
  std::memcpy(buffer, text, whole_chars(text, size - 1));
  return 1;
}

// The factor is 1/25.4, which turns millimetres at a density in dots per inch into dots. The
// clamped result is truncated towards zero: 10 mm at 200 gives 78.74 and so 78. A non-finite
// result gives 0.
int32_t idc_MmToDots(double mm, uint16_t density) {
  const double dots = mm * density * 0.03937007874015748;
  if (!std::isfinite(dots)) return 0;
  return static_cast<int32_t>(std::clamp(dots, -2147483648.0, 2147483647.0));
}

// Rounds by adding 0.5 before truncating, so 10 mm at 200 gives 79. 0 mm returns 0 at once.
int32_t idc_MmToDotsRound(double mm, uint16_t density) {
  if (mm == 0) return 0;
  const double dots = mm * density / 25.4 + 0.5;
  if (!std::isfinite(dots)) return 0;
  return static_cast<int32_t>(std::clamp(dots, -2147483648.0, 2147483647.0));
}

double idc_DotsToMm(int32_t dots, uint16_t density) {
  // Zero dots or zero density return 0, which also avoids dividing by zero.
  if (dots == 0 || density == 0) return 0;
  return dots * 25.4 / density + 0.5;
}

// Compares two Shift-JIS IDs character by character, with ASCII lower case raised by 0x20 and the
// double-byte range shown lowered by 0x21. They are equal only when both end together, so a prefix
// never matches; "ab1" equals "AB1".
bool idc_SameSheetId(const char* a, const char* b) {
  auto next = [](const unsigned char*& p) -> uint32_t {
    uint32_t c = *p++;
    if (plat::sjis_lead(static_cast<unsigned char>(c)) && *p != 0) c = (c << 8) | *p++;
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c >= 0x8281 && c <= 0x829A) return c - 0x21;   // full-width small to capital
    return c;
  };
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  while (*p != 0 && *q != 0) {
    if (next(p) != next(q)) return false;
  }
  return *p == 0 && *q == 0;
}
