// The definition text writer: head_Make_Text checks the definition and writes
// it; head_Make_Text_Detail writes it; the line writers spell one record each.
//
//   head_Make_Text, head_Make_Text_Detail, head_Make_TextBytes   whole files
//   head_Make_TextHeader .. head_Make_Text_Ai                     one line each
//   category_value                                                the CAT rule
//   open_code                                                     file errors
//
// Every tag, attribute and keyword name comes from the tables the reader uses,
// so the two sides cannot disagree on spelling. A line spells every value the
// reader accepts, so that a definition read, written and read again holds the
// same values:
//   - the name category is written as NAM whenever both of its bits are set,
//     also next to other categories (NM1 and NM2 then stay out);
//   - postal-code fields are written for every kind of knowledge record;
//   - DCS=OFF is written for every kind of knowledge record;
//   - a rectangle's ROWS is written when it is not the default 1;
//   - the extraction record of a sheet found by its pattern is written when
//     it holds settings of its own (the input direction, for one);
//   - MARK_COUNT is written in every format version; a rectangle's MARK_ON in
//     a version-1 definition is written when it differs from the field's
//     (which is what the reader would otherwise give it);
//   - names are written whole; a field's empty MARK_ON is left out rather than
//     written as "" (an empty string is a malformed value).
#include <cstdio>
#include <ctime>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "common/VeskShare/basekit.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "templex/reader/tbreader.h"
#include "templex/reader/tbtables.h"
#include "templex/writer/tbwriter.h"

namespace tbwriter {
namespace {

using tbreader::CTBFMT_ATRWORD;
using tbreader::CTBFMT_VALWORD;
using tbreader::TagRow;

constexpr int32_t code(uint32_t v) { return static_cast<int32_t>(v); }

// ---- table lookups -------------------------------------------------------------

std::string_view tag_name(int row) {
  const auto& t = tbreader::tb_tagwords()[static_cast<size_t>(row)];
  return {t.name, t.namelen};
}

// The attribute row `name` of the tag row `tag`. Every name asked for here is
// in the table; a missing one is a fault of this file.
const CTBFMT_ATRWORD& atr(int tag, std::string_view name) {
  const auto& t = tbreader::tb_tagwords()[static_cast<size_t>(tag)];
  const auto rows = tbreader::tb_atrwords().subspan(t.atrindex, t.atrcnt);
  for (const CTBFMT_ATRWORD& a : rows) {
    if (std::string_view(a.name, a.namelen) == name) return a;
  }
  return rows.front();
}

std::span<const CTBFMT_VALWORD> keywords(const CTBFMT_ATRWORD& a) {
  if (a.valindex < 0) return {};
  return tbreader::tb_valwords().subspan(static_cast<size_t>(a.valindex), a.valcnt);
}

std::string_view kw_name(const CTBFMT_VALWORD& v) { return {v.name, v.namelen}; }

// The keyword whose value equals `value`; empty when none does.
std::string_view equal_keyword(const CTBFMT_ATRWORD& a, uint32_t value) {
  for (const CTBFMT_VALWORD& v : keywords(a)) {
    if (v.value == value) return kw_name(v);
  }
  return {};
}

// The last (or first) keyword whose value shares a bit with `value`.
std::string_view bit_keyword(const CTBFMT_ATRWORD& a, uint32_t value, bool first = false) {
  std::string_view found;
  for (const CTBFMT_VALWORD& v : keywords(a)) {
    if (v.value & value) {
      found = kw_name(v);
      if (first) break;
    }
  }
  return found;
}

// Every keyword that shares a bit with `value`, joined by ':'.
std::string keyword_list(const CTBFMT_ATRWORD& a, uint32_t value) {
  std::string out;
  for (const CTBFMT_VALWORD& v : keywords(a)) {
    if (!(v.value & value)) continue;
    if (!out.empty()) out += ':';
    out += kw_name(v);
  }
  return out;
}

// ---- line building -------------------------------------------------------------

struct Line {
  std::string& buf;
  Line(std::string& b, std::string_view indent, int tag) : buf(b) {
    buf.clear();
    buf += indent;
    buf += '<';
    buf += tag_name(tag);
  }
  void name(const CTBFMT_ATRWORD& a) {
    buf += ' ';
    buf.append(a.name, a.namelen);
    buf += '=';
  }
  void text(const CTBFMT_ATRWORD& a, std::string_view value) {
    name(a);
    buf += '"';
    buf += value;
    buf += '"';
  }
  void word(const CTBFMT_ATRWORD& a, std::string_view value) {
    name(a);
    buf += value;
  }
  void number(const CTBFMT_ATRWORD& a, int64_t value) { word(a, std::to_string(value)); }
  void hex(const CTBFMT_ATRWORD& a, uint32_t value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "0x%x", value);
    word(a, digits);
  }
  void end() { buf += ">\n"; }
};

std::string_view sv(const String& s) { return {static_cast<const char*>(s), s.GetLength()}; }

// A closing tag with its indent.
void closing(std::string& buf, std::string_view indent, int tag) {
  buf.clear();
  buf += indent;
  buf += '<';
  buf += tag_name(tag);
  buf += ">\n";
}

// The category rule: ` CAT=` and the keywords sharing a bit with the flags,
// then the individually selected characters in brackets; nothing when there
// are neither. Both name bits together are the name category NAM, written
// instead of NM1 and NM2 whatever else is set, so the reader ORs back the
// same flags.
void category_value(Line& l, const CTBFMT_ATRWORD& a, const CTBFMT_CAT& cat) {
  const uint32_t flags = cat.cat_Get_catflg();
  const bool both_names = (flags & 0x300u) == 0x300u;
  bool any = false;
  for (const CTBFMT_VALWORD& v : keywords(a)) {
    if (!(v.value & flags)) continue;
    if (v.value == 0x300u && !both_names) continue;
    if ((v.value == 0x200u || v.value == 0x100u) && both_names) continue;
    if (any) {
      l.buf += ':';
    } else {
      l.name(a);
    }
    l.buf += kw_name(v);
    any = true;
  }
  const uint32_t len = cat.cat_Get_catslctlen();
  if (len == 0) return;
  std::string chars(len + 1, '\0');
  cat.cat_Get_catslctchr(reinterpret_cast<unsigned char*>(chars.data()));
  chars.resize(len);
  if (any) {
    l.buf += ':';
  } else {
    l.name(a);
  }
  l.buf += '[';
  l.buf += chars;
  l.buf += ']';
}

// The category set a reading method gives a new field; its CAT is not written.
bool default_category(uint16_t attr, const CTBFMT_CAT& cat) {
  uint32_t def = 0;
  switch (attr) {
    case tbf::HAND_ANK:
    case tbf::PRINT_ANK_B:
      def = 0x1F;
      break;
    case tbf::PRINT_ANK_M:
    case tbf::PRINT_ANK_O:
    case tbf::PRINT_ANK_W:
      def = 5;
      break;
    case tbf::HAND_JPN:
      def = 0x8000;
      break;
    case tbf::PRINT_JPN:
      def = 0xFE000000u;
      break;
    default:
      return false;
  }
  return cat.cat_Get_catflg() == def && cat.cat_Get_catslctlen() == 0;
}

// A text list written as quoted items joined by ':' (OPT).
void quoted_items(Line& l, const CTBFMT_ATRWORD& a, std::string_view joined) {
  l.name(a);
  size_t start = 0;
  for (;;) {
    const size_t colon = joined.find(':', start);
    l.buf += '"';
    l.buf += joined.substr(start, colon == std::string_view::npos ? colon : colon - start);
    l.buf += '"';
    if (colon == std::string_view::npos) break;
    l.buf += ':';
    start = colon + 1;
  }
}

// The names of a knowledge record's linked fields, quoted and joined by ':';
// numbers that name no field are left out.
void field_names(Line& l, const CTBFMT_ATRWORD& a, CTBFMT_HEAD& head, const uint32_t* numbers,
                 int count) {
  bool any = false;
  for (int i = 0; i < count; ++i) {
    if (numbers[i] == 0) continue;
    const CTBFMT_FIELD* f = head.head_field_searchNO(numbers[i]);
    if (!f) continue;
    if (any) {
      l.buf += ':';
    } else {
      l.name(a);
    }
    l.buf += '"';
    l.buf += sv(f->fld_Get_constname());
    l.buf += '"';
    any = true;
  }
}

// ---- files -------------------------------------------------------------------

// The cause of a failed open, as the file-exception causes number them:
// 1 generic, 2 file not found, 3 bad path, 4 too many open files, 5 access
// denied, 10 hardware error, 11 sharing violation, 12 lock violation, 13 disk
// full, 14 end of file.
uint32_t cause_of(uint32_t win32) {
  switch (win32) {
    case plat::kErrorFileNotFound:
    case plat::kErrorInvalidHandle:
      return 2;
    case plat::kErrorPathNotFound:
    case plat::kErrorBadNetPath:
    case plat::kErrorInvalidName:
    case plat::kErrorBadPathname:
    case plat::kErrorFilenameExcedRange:
      return 3;
    case plat::kErrorTooManyOpenFiles:
      return 4;
    case plat::kErrorAccessDenied:
    case plat::kErrorWriteProtect:
    case plat::kErrorFileExists:
    case plat::kErrorAlreadyExists:
      return 5;
    case 1117:
      return 10;  // device I/O error
    case plat::kErrorSharingViolation:
      return 11;
    case plat::kErrorLockViolation:
      return 12;
    case plat::kErrorDiskFull:
      return 13;
    case plat::kErrorHandleEof:
      return 14;
    default:
      return 1;
  }
}

int32_t open_code(uint32_t win32) {
  const uint32_t cause = cause_of(win32);
  if (cause == 3) return code(0xE0002602u);
  if (cause == 5) return code(0xE0002601u);
  if (cause == 13) return code(0xC0000070u);
  return static_cast<int32_t>(cause);
}

int32_t write_code(uint32_t win32) {
  return win32 == plat::kErrorDiskFull ? code(0xC0000070u) : code(0xE0002604u);
}

// Trace records of writing (area 2, the file-operation form).
void trace_file(uint8_t kind, const void* first, const void* second) {
  uint8_t data[24] = {};
  data[0] = static_cast<uint8_t>(kind | 0x10);
  const auto a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(first));
  const auto b = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(second));
  for (int i = 0; i < 4; ++i) {
    data[16 + i] = static_cast<uint8_t>(a >> (8 * i));
    data[20 + i] = static_cast<uint8_t>(b >> (8 * i));
  }
  common_log(0x03100000u, data, sizeof(data), 2);
}

// Appends one line in text mode: every line feed reaches the file as CR LF.
void put(std::string& out, const std::string& line) {
  for (char c : line) {
    if (c == '\n') out += '\r';
    out += c;
  }
}

// Whether an extraction record holds settings that are not the defaults a
// reader gives it: input direction, rotation, corrections, size checks.
bool own_settings(const CTBFMT_EXTR& e) {
  return e.extr_Get_layout() != 1 || !(e.extr_Get_cntl() & 1) || e.extr_Get_crtx() != 0 ||
         e.extr_Get_crty() != 0 || e.extr_Get_chkwdth() != 0 || e.extr_Get_chkhigh() != 0;
}

void field_block(CTBFMT_HEAD& head, const CTBFMT_FIELD* f, std::string& buf, std::string& out) {
  head_Make_Text_Field(head, f, buf);
  put(out, buf);
  if (const CTBFMT_POST* p = f->fld_Get_postcp()) {
    head_Make_Text_Post(head, p, buf);
    if (!buf.empty()) {
      put(out, buf);
      head_Make_Text_Post_End(head, buf);
      put(out, buf);
    }
  }
  for (const CTBFMT_RECT* r = f->fld_Get_rectfp(); r; r = r->rect_Get_np()) {
    head_Make_Text_Rect(head, r, buf);
    put(out, buf);
    for (const CTBFMT_CHAR* c = r->rect_Get_charfp(); c; c = c->char_Get_np()) {
      head_Make_Text_Char(head, c, buf);
      put(out, buf);
    }
    head_Make_Text_Rect_End(head, buf);
    put(out, buf);
  }
  if (f->fld_Get_dcvfTagStatus()) {
    head_Make_Text_Dcvf(head, f->fld_Get_dcvf_embedded(), buf);
    if (!buf.empty()) {
      put(out, buf);
      head_Make_Text_Dcvf_End(head, buf);
      put(out, buf);
    }
  }
  head_Make_Text_Field_End(head, buf);
  put(out, buf);
}

}  // namespace

// ---- the line writers ----------------------------------------------------------

void head_Make_TextHeader(CTBFMT_HEAD&, uint32_t when, std::string& buf) {
  const time_t t = static_cast<time_t>(when);
  struct tm lt {};
  localtime_r(&t, &lt);
  char line[96];
  std::snprintf(line, sizeof line, "$\n$\t%04d年%02d月%02d日\t\t%02d時%02d分\n$\n",
                lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min);
  buf = line;
}

void head_Make_Text_Body(CTBFMT_HEAD&, const CTBFMT_BODY* body, std::string& buf) {
  buf.clear();
  if (!body || body->body_Get_titlelen() == 0) return;
  Line l(buf, "", tbreader::kFmtBody);
  l.text(atr(tbreader::kFmtBody, "TITLE"), sv(body->body_Get_consttitle()));
  l.end();
}

void head_Make_Text_Ver(CTBFMT_HEAD& head, std::string& buf) {
  Line l(buf, "", tbreader::kFmtVer);
  char ver[8];
  std::snprintf(ver, sizeof ver, "%02u", static_cast<unsigned>(head.head_Get_fmtver()));
  l.word(atr(tbreader::kFmtVer, "VER"), ver);
  l.end();
}

void head_Make_Text_Unit(CTBFMT_HEAD& head, std::string& buf) {
  Line l(buf, "", tbreader::kFmtUnit);
  buf += ' ';
  if (head.head_Get_dnstx() != 0) {
    const CTBFMT_ATRWORD& x = atr(tbreader::kFmtUnit, "X");
    buf.append(x.name, x.namelen);
    buf += '=';
    buf += std::to_string(head.head_Get_dnstx());
  }
  if (head.head_Get_dnsty() != 0) l.number(atr(tbreader::kFmtUnit, "Y"), head.head_Get_dnsty());
  l.end();
}

void head_Make_Text_Model(CTBFMT_HEAD&, const CTBFMT_MODEL* model, std::string& buf) {
  buf.clear();
  if (!model) return;
  Line l(buf, "", tbreader::kImg);
  l.text(atr(tbreader::kImg, "SRC"), sv(model->model_Get_constsrc()));
  l.end();
}

void head_Make_Text_Ftr(CTBFMT_HEAD&, const CTBFMT_FTR* ftr, std::string& buf) {
  buf.clear();
  if (!ftr) return;
  Line l(buf, "", tbreader::kSheet);
  l.text(atr(tbreader::kSheet, "SRC"), sv(ftr->ftr_Get_constsrc()));
  l.end();
}

void head_Make_Text_Fsht(CTBFMT_HEAD&, const CTBFMT_FSHT* fsht, std::string& buf) {
  buf.clear();
  if (!fsht) return;
  constexpr int T = tbreader::kFmtSht;
  Line l(buf, "", T);
  const CTBFMT_ATRWORD& idrcg = atr(T, "ID_RCG");
  const CTBFMT_ATRWORD& pagercg = atr(T, "PAGE_RCG");
  const CTBFMT_ATRWORD& idast = atr(T, "ID_ASSIST");
  const CTBFMT_ATRWORD& pageast = atr(T, "PAGE_ASSIST");
  if (auto k = equal_keyword(idrcg, fsht->fsht_Get_idrcg()); !k.empty()) l.word(idrcg, k);
  if (auto k = equal_keyword(pagercg, fsht->fsht_Get_pagercg()); !k.empty()) l.word(pagercg, k);
  if (fsht->fsht_Get_idast() != 0) {
    if (auto k = keyword_list(idast, fsht->fsht_Get_idast()); !k.empty()) l.word(idast, k);
  }
  if (fsht->fsht_Get_pageast() != 0) {
    if (auto k = keyword_list(pageast, fsht->fsht_Get_pageast()); !k.empty()) l.word(pageast, k);
  }
  if (fsht->fsht_Get_sidlen() != 0) l.text(atr(T, "SID"), sv(fsht->fsht_Get_constsid()));
  l.end();
}

void head_Make_Text_Extr(CTBFMT_HEAD&, const CTBFMT_EXTR* e, std::string& buf) {
  buf.clear();
  if (!e) return;
  constexpr int T = tbreader::kExtract;
  Line l(buf, "", T);
  l.number(atr(T, "SX"), e->extr_Get_sx());
  l.number(atr(T, "SY"), e->extr_Get_sy());
  l.number(atr(T, "SKEW"), e->extr_Get_skew());
  l.number(atr(T, "CNV_SX"), e->extr_Get_cnvsx());
  l.number(atr(T, "CNV_SY"), e->extr_Get_cnvsy());
  const struct {
    const char* name;
    uint32_t value;
  } optional[] = {
      {"SWDTH", e->extr_Get_swdth()},      {"SHIGH", e->extr_Get_shigh()},
      {"MARK_W", e->extr_Get_markw()},     {"MARK_H", e->extr_Get_markh()},
      {"LR_DIST", e->extr_Get_lrdist()},   {"UB_DIST", e->extr_Get_ubdist()},
      {"CRT_X", e->extr_Get_crtx()},       {"CRT_Y", e->extr_Get_crty()},
      {"CHK_WDTH", e->extr_Get_chkwdth()}, {"CHK_HIGH", e->extr_Get_chkhigh()},
  };
  for (const auto& o : optional) {
    if (o.value != 0) l.number(atr(T, o.name), o.value);
  }
  if (e->extr_Get_layout() != 1) {
    const CTBFMT_ATRWORD& a = atr(T, "LAYOUT");
    if (auto k = bit_keyword(a, e->extr_Get_layout(), true); !k.empty()) l.word(a, k);
  }
  if (!(e->extr_Get_cntl() & 1)) {
    const CTBFMT_ATRWORD& a = atr(T, "ROTATE");
    l.word(a, equal_keyword(a, 0));
  }
  l.end();
}

void head_Make_Text_Uprg(CTBFMT_HEAD&, const CTBFMT_USRPRG* u, std::string& buf) {
  buf.clear();
  if (!u) return;
  const String* funcs[3] = {&u->usrprg_Get_constfunc1(), &u->usrprg_Get_constfunc2(),
                            &u->usrprg_Get_constfunc3()};
  const String* args[3] = {&u->usrprg_Get_constarg1(), &u->usrprg_Get_constarg2(),
                           &u->usrprg_Get_constarg3()};
  if (funcs[0]->GetLength() == 0 && funcs[1]->GetLength() == 0 && funcs[2]->GetLength() == 0)
    return;
  constexpr int T = tbreader::kUsrprg;
  static constexpr const char* kFunc[3] = {"FUNC1", "FUNC2", "FUNC3"};
  static constexpr const char* kArg[3] = {"ARG1", "ARG2", "ARG3"};
  Line l(buf, "", T);
  for (int n = 0; n < 3; ++n) {
    if (funcs[n]->GetLength() == 0) continue;
    l.text(atr(T, kFunc[n]), sv(*funcs[n]));
    if (args[n]->GetLength() != 0) l.text(atr(T, kArg[n]), sv(*args[n]));
  }
  l.end();
}

void head_Make_Text_Cmnd(CTBFMT_HEAD&, const CTBFMT_CMND* c, std::string& buf) {
  buf.clear();
  if (!c || c->cmnd_Get_orderlen() == 0) return;
  Line l(buf, "", tbreader::kCmnd);
  l.text(atr(tbreader::kCmnd, "ORDER"), sv(c->cmnd_Get_constorder()));
  l.end();
}

void head_Make_Text_Dcvp(CTBFMT_HEAD&, const CTBFMT_DCVP* d, std::string& buf) {
  buf.clear();
  if (!d || d->dcvp_Get_keywordlen() == 0) return;
  Line l(buf, "", tbreader::kDcvPage);
  l.text(atr(tbreader::kDcvPage, "KEYWORD"), sv(d->dcvp_Get_constkeyword()));
  l.end();
}

void head_Make_Text_Pmark(CTBFMT_HEAD&, const CTBFMT_PMARK* p, std::string& buf) {
  buf.clear();
  if (!p || p->pmark_Get_form1() == 0) return;
  Line l(buf, "", tbreader::kPmark);
  l.hex(atr(tbreader::kPmark, "FORM1"), p->pmark_Get_form1());
  l.end();
}

void head_Make_Text_Field(CTBFMT_HEAD&, const CTBFMT_FIELD* f, std::string& buf) {
  buf.clear();
  if (!f) return;
  constexpr int T = tbreader::kField;
  Line l(buf, "", T);
  l.text(atr(T, "NAME"), sv(f->fld_Get_constname()));
  l.number(atr(T, "SEQ"), f->fld_Get_seq());
  if (f->fld_Get_base() != 0) l.number(atr(T, "BASE"), f->fld_Get_base());
  const uint16_t type = f->fld_Get_type();
  const CTBFMT_ATRWORD& ta = atr(T, "TYPE");
  if (auto k = bit_keyword(ta, type); !k.empty()) l.word(ta, k);
  if (f->fld_Get_optlen() != 0) quoted_items(l, atr(T, "OPT"), sv(f->fld_Get_constopt()));
  const uint16_t attr = f->fld_Get_attr();
  if (type == tbf::RECOG) {
    const CTBFMT_ATRWORD& ra = atr(T, "RCG_TYPE");
    if (auto k = bit_keyword(ra, attr); !k.empty()) l.word(ra, k);
    if (f->fld_Get_id() != 0) {
      const CTBFMT_ATRWORD& ia = atr(T, "ID");
      l.word(ia, equal_keyword(ia, 1));
    }
    if (f->fld_Get_koho() != 0) l.number(atr(T, "KOHO"), f->fld_Get_koho());
    l.number(atr(T, "THRES"), f->fld_Get_thres());
    if (!default_category(attr, *f->fld_Get_constCatp()))
      category_value(l, atr(T, "CAT"), *f->fld_Get_constCatp());
  } else if (type == tbf::MARK) {
    const CTBFMT_ATRWORD& ma = atr(T, "MARK_TYPE");
    if (auto k = bit_keyword(ma, attr); !k.empty()) l.word(ma, k);
    l.number(atr(T, "THRES"), f->fld_Get_thres());
    if (f->fld_Get_markonlen() != 0) l.text(atr(T, "MARK_ON"), sv(f->fld_Get_constmarkon()));
    if (f->fld_Get_markcnt() != 0) l.number(atr(T, "MARK_COUNT"), f->fld_Get_markcnt());
    if (f->fld_Get_markform1() != 0) l.hex(atr(T, "MARK_FORM1"), f->fld_Get_markform1());
    if (f->fld_Get_markform2() != 0) l.hex(atr(T, "MARK_FORM2"), f->fld_Get_markform2());
  } else if (type == tbf::IMAGE) {
    const CTBFMT_ATRWORD& ia = atr(T, "IMG_TYPE");
    if (auto k = bit_keyword(ia, attr); !k.empty()) l.word(ia, k);
  }
  l.end();
}

void head_Make_Text_Post(CTBFMT_HEAD&, const CTBFMT_POST* p, std::string& buf) {
  buf.clear();
  if (!p) return;
  constexpr int T = tbreader::kPost;
  const struct {
    const String& text;
    const char* name;
    const char* muko;
  } parts[4] = {
      {p->post_Get_constchk(), "CHK", "CHKMUKO"},
      {p->post_Get_constedit(), "EDIT", "EDITMUKO"},
      {p->post_Get_constcalc(), "CALC", "CALCMUKO"},
      {p->post_Get_constfunc(), "FUNC", "FUNCMUKO"},
  };
  bool any = false;
  Line l(buf, "\t", T);
  for (int i = 0; i < 4; ++i) {
    if (parts[i].text.GetLength() == 0) continue;
    if (p->post_Get_sts() & (1u << i)) {
      const CTBFMT_ATRWORD& m = atr(T, parts[i].muko);
      l.word(m, equal_keyword(m, 1));
    }
    l.text(atr(T, parts[i].name), sv(parts[i].text));
    any = true;
  }
  if (!any) {
    buf.clear();
    return;
  }
  l.end();
}

void head_Make_Text_Post_End(CTBFMT_HEAD&, std::string& buf) {
  closing(buf, "\t", tbreader::kPostEnd);
}

void head_Make_Text_Rect(CTBFMT_HEAD& head, const CTBFMT_RECT* r, std::string& buf) {
  buf.clear();
  if (!r) return;
  constexpr int T = tbreader::kRect;
  const CTBFMT_FIELD* f = r->rect_Get_fieldp();
  const uint16_t ftype = f ? f->fld_Get_type() : 0;
  const uint16_t fattr = f ? f->fld_Get_attr() : 0;
  const uint16_t type = r->rect_Get_type();
  const bool invalid = (type & tbf::RECT_INVALID) != 0;
  Line l(buf, "\t", T);
  l.number(atr(T, "U"), r->rect_Get_lefty());
  l.number(atr(T, "D"), r->rect_Get_righty());
  l.number(atr(T, "L"), r->rect_Get_leftx());
  l.number(atr(T, "R"), r->rect_Get_rightx());
  if (!(r->rect_Get_pp() & 1)) {
    const CTBFMT_ATRWORD& a = atr(T, "PP_ELM");
    l.word(a, equal_keyword(a, 0));
  }
  if (r->rect_Get_filter() & 1) {
    const CTBFMT_ATRWORD& a = atr(T, "FILTER");
    l.word(a, equal_keyword(a, 1));
  }
  if (ftype != tbf::IMAGE && !invalid) l.number(atr(T, "NR"), r->rect_Get_nr());
  if (type != 0) {
    const CTBFMT_ATRWORD& a = atr(T, "TYPE");
    if (auto k = bit_keyword(a, type); !k.empty()) l.word(a, k);
  }
  if (r->rect_Get_rows() != 1) l.number(atr(T, "ROWS"), r->rect_Get_rows());
  if (invalid) {
    l.end();
    return;
  }
  if ((ftype & tbf::RECOG) && (fattr & tbf::PRINT_ANK_W) && r->rect_Get_wtafont() != 6) {
    const CTBFMT_ATRWORD& a = atr(T, "TAFONT");
    if (auto k = keyword_list(a, r->rect_Get_wtafont()); !k.empty()) l.word(a, k);
  }
  if (!(type & tbf::RECT_IMAGE) && r->rect_Get_cols() != 0)
    l.number(atr(T, "COLS"), r->rect_Get_cols());
  if (ftype & tbf::MARK) {
    const std::string_view markon = sv(r->rect_Get_constmarkon());
    // A version-1 reader gives the rectangle the field's mark text when the
    // rectangle names none, so only a different one needs writing there.
    const bool own = head.head_Get_fmtver() >= 2 || !f || markon != sv(f->fld_Get_constmarkon());
    if (!markon.empty() && own) l.text(atr(T, "MARK_ON"), markon);
    if (r->rect_Get_markinf1() != 0) l.hex(atr(T, "MARK_INF1"), r->rect_Get_markinf1());
    if (r->rect_Get_markinf2() != 0) l.hex(atr(T, "MARK_INF2"), r->rect_Get_markinf2());
  }
  l.end();
}

void head_Make_Text_Char(CTBFMT_HEAD&, const CTBFMT_CHAR* c, std::string& buf) {
  buf.clear();
  if (!c) return;
  Line l(buf, "\t\t", tbreader::kChar);
  category_value(l, atr(tbreader::kChar, "CAT"), *c->char_Get_constCatp());
  l.end();
}

void head_Make_Text_Rect_End(CTBFMT_HEAD&, std::string& buf) {
  closing(buf, "\t", tbreader::kRectEnd);
}

void head_Make_Text_Dcvf(CTBFMT_HEAD&, const CTBFMT_DCVF* d, std::string& buf) {
  buf.clear();
  if (!d) return;
  if (!d->dcvf_Get_key() && !d->dcvf_Get_udic() && !d->dcvf_Get_lang() && !d->dcvf_Get_lform() &&
      d->dcvf_Get_identlen() == 0)
    return;
  constexpr int T = tbreader::kDcvFld;
  Line l(buf, "\t", T);
  const CTBFMT_ATRWORD& key = atr(T, "KEY");
  if (d->dcvf_Get_key() == 1) l.word(key, equal_keyword(key, 1));
  if (d->dcvf_Get_identlen() != 0) l.text(atr(T, "IDENT"), sv(d->dcvf_Get_constident()));
  const CTBFMT_ATRWORD& udic = atr(T, "UDIC");
  if (d->dcvf_Get_udic() == 1) l.word(udic, equal_keyword(udic, 1));
  const CTBFMT_ATRWORD& lang = atr(T, "LANG");
  if (d->dcvf_Get_lang() == 1) l.word(lang, equal_keyword(lang, 1));
  if (d->dcvf_Get_lform() != 0) {
    const CTBFMT_ATRWORD& a = atr(T, "LFORM");
    if (auto k = equal_keyword(a, d->dcvf_Get_lform()); !k.empty()) l.word(a, k);
  }
  l.end();
}

void head_Make_Text_Dcvf_End(CTBFMT_HEAD&, std::string& buf) {
  closing(buf, "\t", tbreader::kDcvFldEnd);
}

void head_Make_Text_Field_End(CTBFMT_HEAD&, std::string& buf) {
  closing(buf, "", tbreader::kFieldEnd);
}

void head_Make_Text_Ai(CTBFMT_HEAD& head, const CTBFMT_AI* ai, std::string& buf) {
  buf.clear();
  if (!ai) return;
  constexpr int T = tbreader::kAi;
  Line l(buf, "", T);
  l.text(atr(T, "NAME"), sv(ai->ai_Get_constname()));
  if (ai->ai_Get_type() != 0) {
    const CTBFMT_ATRWORD& a = atr(T, "TYPE");
    if (auto k = bit_keyword(a, ai->ai_Get_type()); !k.empty()) l.word(a, k);
  }
  if (!(ai->ai_Get_dcs() & 1)) {
    const CTBFMT_ATRWORD& a = atr(T, "DCS");
    l.word(a, equal_keyword(a, 0));
  }
  uint32_t numbers[10] = {};
  if (ai->ai_Get_zipFLDcnt() != 0) {
    ai->ai_Get_zipno(numbers);
    field_names(l, atr(T, "ZIP"), head, numbers,
                ai->ai_Get_zipFLDcnt() > 3 ? 3 : ai->ai_Get_zipFLDcnt());
  }
  if (ai->ai_Get_yomiFLDcnt() != 0) {
    ai->ai_Get_yomino(numbers);
    field_names(l, atr(T, "YOMI"), head, numbers,
                ai->ai_Get_yomiFLDcnt() > 5 ? 5 : ai->ai_Get_yomiFLDcnt());
  }
  if (ai->ai_Get_knjFLDcnt() != 0) {
    ai->ai_Get_knjno(numbers);
    field_names(l, atr(T, "KANJI"), head, numbers,
                ai->ai_Get_knjFLDcnt() > 10 ? 10 : ai->ai_Get_knjFLDcnt());
  }
  if (ai->ai_Get_prsdiclen() != 0) l.text(atr(T, "DICT"), sv(ai->ai_Get_constprsdic()));
  l.end();
}

// ---- whole files ---------------------------------------------------------------

std::string head_Make_TextBytes(CTBFMT_HEAD& head, uint32_t when) {
  std::string out;
  std::string buf;
  buf.reserve(2560);
  auto emit = [&] { put(out, buf); };

  head_Make_TextHeader(head, when, buf);
  emit();
  head_Make_Text_Body(head, head.head_Get_bodycp(), buf);
  emit();
  head_Make_Text_Ver(head, buf);
  emit();
  head_Make_Text_Unit(head, buf);
  emit();
  head_Make_Text_Model(head, head.head_Get_modelcp(), buf);
  emit();
  head_Make_Text_Ftr(head, head.head_Get_ftrcp(), buf);
  emit();
  const CTBFMT_FSHT* fsht = head.head_Get_fshtcp();
  head_Make_Text_Fsht(head, fsht, buf);
  emit();
  // The position values serve the edge and base-mark methods; a definition
  // found by its pattern keeps none, and its extraction record is written
  // only for the settings it holds besides them.
  const CTBFMT_EXTR* extr = head.head_Get_extrcp();
  if (fsht && (!(fsht->fsht_Get_idrcg() & 1) || (extr && own_settings(*extr)))) {
    head_Make_Text_Extr(head, extr, buf);
    emit();
  }
  head_Make_Text_Uprg(head, head.head_Get_usrprgcp(), buf);
  emit();
  for (const CTBFMT_CMND* c = head.head_Get_cmndfcp(); c; c = c->cmnd_Get_np()) {
    head_Make_Text_Cmnd(head, c, buf);
    emit();
  }
  head_Make_Text_Dcvp(head, head.head_Get_dcvpcp(), buf);
  emit();
  head_Make_Text_Pmark(head, head.head_Get_pmarkcp(), buf);
  emit();
  // The sheet-ID field comes first: a reader opening several forms stops
  // right after it.
  if (const CTBFMT_FIELD* sid = head.head_Get_SIDfieldcp()) field_block(head, sid, buf, out);
  for (const CTBFMT_FIELD* f = head.head_Get_fieldfcp(); f; f = f->fld_Get_np()) {
    if (!(f->fld_Get_id() & 1)) field_block(head, f, buf, out);
  }
  for (const CTBFMT_AI* a = head.head_Get_aifcp(); a; a = a->ai_Get_np()) {
    head_Make_Text_Ai(head, a, buf);
    emit();
  }
  return out;
}

int32_t head_Make_Text_Detail(CTBFMT_HEAD& head, const char* path) {
  if (!path || !*path) return open_code(plat::kErrorPathNotFound);
  std::string target;
  if (uint32_t e = plat::resolve_path(path, target)) return open_code(e);
  std::string bytes;
  try {
    bytes = head_Make_TextBytes(head, plat::unix_time32());
  } catch (const std::bad_alloc&) {
    return code(0xC0000008u);
  } catch (uint32_t) {  // a String that could not get memory
    return code(0xC0000008u);
  }
  plat::AtomicFile file;
  if (uint32_t e = file.open(target)) return open_code(e);
  if (uint32_t e = file.write(bytes.data(), bytes.size())) {
    file.abort();
    return write_code(e);
  }
  if (uint32_t e = file.commit()) return write_code(e);
  return 0;
}

int32_t head_Make_Text(CTBFMT_HEAD& head, const char* path, const char* errpath) {
  trace_file(1, path, errpath);
  int32_t result = 0;
  head.head_AllCheck();
  if (!head.head_Get_errfcp()) {
    if (!path || !*path) {
      result = code(0xE3102600u);
    } else if (int32_t r = head_Make_Text_Detail(head, path)) {
      result = static_cast<int32_t>(static_cast<uint32_t>(r) | 0x03100000u);
    }
  } else if (!errpath || !*errpath) {
    result = code(0xE3102680u);
  } else {
    const int32_t r = tbreader::err_Out_file(head, errpath, 1);
    result =
        r == 0 ? code(0xE3102680u) : static_cast<int32_t>(static_cast<uint32_t>(r) | 0x03100000u);
  }
  trace_file(128, nullptr, nullptr);
  return result;
}

}  // namespace tbwriter
