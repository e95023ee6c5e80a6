// TEMPLEX: the form-definition record model.
//
// A form definition lives in memory as a tree of format records rooted at one
// CTBFMT_HEAD. The header creates, finds, orders and deletes its children; every
// record checks its own values with exact status codes (0x8000TTEE) and reads
// its defaults from the registry key HKEY_LOCAL_MACHINE
// SOFTWARE\Korvant\Quorrel\TBFormat at each call. Post-check expressions are
// certified through the certification library PROOFRULE, loaded by name.
//
// Contents:
//   RECT_POINT               corners of a reading rectangle, in dots
//   CTBFMT_CAT               character-category set (value semantics)
//   CTBFMT_CHAR, CTBFMT_RECT per-column and reading-rectangle records
//   CTBFMT_DCVF, CTBFMT_POST a field's document-imaging and post-check records
//   CTBFMT_FIELD             one field with its rectangle list
//   CTBFMT_AI                knowledge-processing link between fields
//   CTBFMT_BODY, _MODEL, _FTR, _FSHT, _EXTR, _PMARK, _DCVP   page-level records
//   CTBFMT_USRPRG, _CMND, _ERR                               program, commands, findings
//   CTBFMT_HEAD              the root: lists, counters, whole-definition checks
//
// Conventions shared by every record:
//   - Checks and checked setters return a signed 32-bit code, 0 on success; a
//     refused value leaves the record unchanged unless the member says otherwise.
//   - `Put_X(value, flag)` forms store without any check when flag is 0.
//   - `Get_X(unsigned char* out)` copies a text with its NUL; the caller gives
//     at least `Get_Xlen() + 1` bytes.
//   - A tree is freed by deleting its header. Records that own children (the
//     header, a field, a rectangle) cannot be copied; the category set can.
//   - One thread uses one tree at a time; nothing here locks.
#pragma once
#include <cstdint>
#include <string>

#include "VeskString.h"
#include "outside/PROOFRULE/proofrule.h"
#include "platform/registry.h"
#include "templex/templex_export.h"

class CTBFMT_HEAD;
class CTBFMT_FIELD;
class CTBFMT_RECT;
class CTBFMT_CHAR;
class CTBFMT_POST;
class CMoji_Recog;

// Corners of a rectangle in dots: left X, top Y, right X, bottom Y.
struct RECT_POINT {
  int32_t leftx;
  int32_t lefty;
  int32_t rightx;
  int32_t righty;
};

// Field types, reading kinds and rectangle types.
namespace tbf {
inline constexpr uint16_t RECOG = 1, MARK = 2, IMAGE = 4, BAR_CODE = 8;
inline constexpr uint16_t HAND_ANK = 1, HAND_JPN = 2, PRINT_ANK_B = 4, PRINT_ANK_M = 8,
                          PRINT_ANK_O = 0x10, PRINT_ANK_W = 0x20, PRINT_JPN = 0x100;
inline constexpr uint16_t FIX_HAND_ANK = 1, FREE_HAND_ANK = 2, FIX_PRINT_ANK = 4,
                          FREE_PRINT_ANK = 8, FIX_HAND_JPN = 0x10, FREE_HAND_JPN = 0x20,
                          DCV_PRINT_JPN = 0x40, FREE_TRUE_ANK = 0x100, RECT_INVALID = 0x400,
                          RECT_IMAGE = 0x8000;
}  // namespace tbf

// ---------------------------------------------------------------------------
// Character-category set: category flags plus two bitmaps over the 256
// single-byte codes (code c is bit 0x80 >> (c % 8) of byte c / 8). Voiced kana
// are held as pseudo-codes 0x83, 0x86-0x9E. Layout is fixed: flags, full
// bitmap, chosen bitmap.
class TEMPLEX_API CTBFMT_CAT {
 public:
  CTBFMT_CAT();
  CTBFMT_CAT(const CTBFMT_CAT& other);
  CTBFMT_CAT& operator=(const CTBFMT_CAT& other);
  ~CTBFMT_CAT() = default;
  CTBFMT_CAT operator|(const CTBFMT_CAT& other) const;
  CTBFMT_CAT& operator|=(const CTBFMT_CAT& other);

  uint32_t cat_Get_catflg() const { return catflg_; }
  void cat_Get_catalltbl(unsigned char* out) const;
  void cat_Get_catslcttbl(unsigned char* out) const;
  // Byte length of the characters written out (two per voiced pseudo-code).
  uint32_t cat_Get_catalllen() const;
  uint32_t cat_Get_catslctlen() const;
  uint32_t cat_Get_catlen(const unsigned char* bitmap) const;
  uint32_t cat_Get_catcnt(const unsigned char* bitmap) const;
  // Characters of a bitmap as a NUL-terminated half-width text; room for the
  // byte length plus one.
  void cat_Get_catallchr(unsigned char* out) const;
  void cat_Get_catslctchr(unsigned char* out) const;
  void cat_Get_catchr(const unsigned char* bitmap, unsigned char* out) const;
  // Sets in `out` (cleared by the caller) the bits of characters skip+1 ..
  // skip+count of `text`; the number of bits set, -1 for a forbidden character.
  int cat_Get_outchrTOouttbl(const char* text, int skip, int count, unsigned char* out) const;

  // 0, 0x80009000, 0x80009002 or 0x80009003.
  int32_t cat_Chk_catflg(uint32_t flags, uint16_t type, uint16_t attr) const;
  int32_t cat_Chk_catALL(uint32_t flags, const unsigned char* bitmap) const;
  // -1 when `wanted` holds a bit that `allowed` lacks.
  int cat_Chk_cattblCMPouttbl(const unsigned char* allowed, const unsigned char* wanted) const;

  int32_t cat_Put_catflg(uint32_t flags, uint16_t type, uint16_t attr);
  int32_t cat_Put_cattbl(const char* text, uint16_t type, uint16_t attr);
  void cat_Init_catslcttbl();

  // Whether single-byte code c lies in the full bitmap.
  bool cat_Has(unsigned char c) const;

 private:
  uint32_t catflg_;
  unsigned char catalltbl_[32];
  unsigned char catslcttbl_[32];
};

// ---------------------------------------------------------------------------
class TEMPLEX_API CTBFMT_CHAR {
 public:
  CTBFMT_CHAR();
  ~CTBFMT_CHAR() = default;
  CTBFMT_CHAR(const CTBFMT_CHAR&) = default;
  CTBFMT_CHAR& operator=(const CTBFMT_CHAR&) = default;

  void char_Put_basic(uint32_t no, uint16_t fldtype, uint16_t fldattr);
  int32_t char_Put_cattbl(const char* text);
  int32_t char_Put_catflg(uint32_t flags);
  int32_t char_Chk_idcatBeforeSet(uint32_t flags, const char* text);
  void char_Cpy_char(const CTBFMT_CHAR* source);

  void char_Put_no(uint32_t v) { no_ = v; }
  void char_Put_rectp(CTBFMT_RECT* p) { rectp_ = p; }
  void char_Put_bp(CTBFMT_CHAR* p) { bp_ = p; }
  void char_Put_np(CTBFMT_CHAR* p) { np_ = p; }
  uint32_t char_Get_no() const { return no_; }
  uint16_t char_Get_fldtype() const { return fldtype_; }
  uint16_t char_Get_fldattr() const { return fldattr_; }
  CTBFMT_CAT* char_Get_Catp() { return &cat_; }
  const CTBFMT_CAT* char_Get_constCatp() const { return &cat_; }
  CTBFMT_RECT* char_Get_rectp() const { return rectp_; }
  CTBFMT_CHAR* char_Get_bp() const { return bp_; }
  CTBFMT_CHAR* char_Get_np() const { return np_; }

 private:
  uint32_t no_;
  uint16_t fldtype_;
  uint16_t fldattr_;
  CTBFMT_CAT cat_;
  CTBFMT_RECT* rectp_;
  CTBFMT_CHAR* bp_;
  CTBFMT_CHAR* np_;
};

// ---------------------------------------------------------------------------
// A reading rectangle of a field. Its column count changes only through
// rect_Put_cols (and the members that use it), so the field's and the header's
// column totals always equal the sums.
class TEMPLEX_API CTBFMT_RECT {
 public:
  CTBFMT_RECT();
  ~CTBFMT_RECT();
  CTBFMT_RECT(const CTBFMT_RECT&) = delete;
  CTBFMT_RECT& operator=(const CTBFMT_RECT&) = delete;

  int32_t rect_Chk_rect(const RECT_POINT* points) const;
  int32_t rect_Chk_type(uint16_t type) const;
  int32_t rect_Chk_typeCmb(uint16_t fldtype, uint16_t fldattr, uint16_t type) const;
  int32_t rect_Chk_cols(uint16_t cols) const;
  int32_t rect_Chk_idcols(uint16_t cols) const;
  // Checks a mark output text; never changes the caller's text.
  int32_t rect_Chk_markon(const char* text) const;
  int32_t rect_Chk_markcols() const;
  int32_t rect_Chk_wtafont(uint16_t font) const;

  int32_t rect_Put_basic(uint32_t no, const RECT_POINT* points, uint16_t type);
  void rect_Put_basic(uint32_t no, const RECT_POINT* points, uint16_t type, uint16_t flag);
  int32_t rect_Put_type(uint16_t type);
  int32_t rect_Put_nr(uint16_t n);
  int32_t rect_Put_rows(uint16_t n);
  int32_t rect_Put_cols(uint16_t n);
  void rect_Put_cols(uint16_t n, uint16_t flag);
  int32_t rect_Put_wtafont(uint16_t font);
  int32_t rect_Put_markon(const char* text);
  void rect_Put_pp(uint16_t v) { pp_ = v; }
  void rect_Put_filter(uint16_t v) { filter_ = v; }
  void rect_Put_markinf1(uint32_t v) { markinf1_ = v; }
  void rect_Put_markinf2(uint32_t v) { markinf2_ = v; }
  void rect_Put_charcnt(uint32_t v) { charcnt_ = v; }
  void rect_Put_charserial(uint32_t v) { charserial_ = v; }
  void rect_Put_fieldp(CTBFMT_FIELD* p) { fieldp_ = p; }
  void rect_Put_charfp(CTBFMT_CHAR* p) { charfp_ = p; }
  void rect_Put_charlp(CTBFMT_CHAR* p) { charlp_ = p; }
  void rect_Put_bp(CTBFMT_RECT* p) { bp_ = p; }
  void rect_Put_np(CTBFMT_RECT* p) { np_ = p; }

  int32_t rect_char_creat(uint32_t flags, const char* text, CTBFMT_CHAR** out, uint32_t* no);
  CTBFMT_CHAR* rect_char_searchNO(uint32_t no) const;
  void rect_char_ALL_delete();
  // Copies the settings, type, rows, font and mark text, then the column
  // count (totals follow); corners, number and characters stay.
  void rect_Cpy_rect(const CTBFMT_RECT* source);
  // Copies number, corners, settings, columns (totals follow), font, mark
  // text and mark features; the owner and the character list stay.
  void rect_Cpy_ALL_rect(const CTBFMT_RECT* source);

  uint32_t rect_Get_no() const { return no_; }
  uint16_t rect_Get_leftx() const { return leftx_; }
  uint16_t rect_Get_lefty() const { return lefty_; }
  uint16_t rect_Get_rightx() const { return rightx_; }
  uint16_t rect_Get_righty() const { return righty_; }
  void rect_Get_rect(RECT_POINT* out) const;
  uint16_t rect_Get_pp() const { return pp_; }
  uint16_t rect_Get_filter() const { return filter_; }
  uint16_t rect_Get_nr() const { return nr_; }
  uint16_t rect_Get_rows() const { return rows_; }
  uint16_t rect_Get_cols() const { return cols_; }
  uint16_t rect_Get_type() const { return type_; }
  uint16_t rect_Get_wtafont() const { return wtafont_; }
  void rect_Get_markon(unsigned char* out) const;
  const String& rect_Get_constmarkon() const { return markon_; }
  uint16_t rect_Get_markonlen() const { return markonlen_; }
  uint32_t rect_Get_markinf1() const { return markinf1_; }
  uint32_t rect_Get_markinf2() const { return markinf2_; }
  uint32_t rect_Get_charcnt() const { return charcnt_; }
  uint32_t rect_Get_charserial() const { return charserial_; }
  CTBFMT_FIELD* rect_Get_fieldp() const { return fieldp_; }
  CTBFMT_CAT* rect_Get_charCatp() { return &charcat_; }
  const CTBFMT_CAT* rect_Get_constcharCatp() const { return &charcat_; }
  CTBFMT_CHAR* rect_Get_charfp() const { return charfp_; }
  CTBFMT_CHAR* rect_Get_charlp() const { return charlp_; }
  CTBFMT_RECT* rect_Get_bp() const { return bp_; }
  CTBFMT_RECT* rect_Get_np() const { return np_; }

 private:
  friend class CTBFMT_FIELD;
  QUORREL_HIDDEN void take_image_settings(uint16_t type);
  QUORREL_HIDDEN void swap_contents(CTBFMT_RECT& other);

  uint32_t no_;
  uint16_t leftx_, lefty_, rightx_, righty_;
  uint16_t pp_;
  uint16_t filter_;
  uint16_t nr_;
  uint16_t type_;
  uint16_t rows_;
  uint16_t cols_;
  uint16_t wtafont_;
  String markon_;
  uint16_t markonlen_;
  uint32_t markinf1_, markinf2_;
  uint32_t charcnt_;
  uint32_t charserial_;
  CTBFMT_CAT charcat_;
  CTBFMT_FIELD* fieldp_;
  CTBFMT_CHAR* charfp_;
  CTBFMT_CHAR* charlp_;
  CTBFMT_RECT* bp_;
  CTBFMT_RECT* np_;
};

// ---------------------------------------------------------------------------
// A field's document-imaging link values (embedded; valid while the field's
// tag flag is set).
class TEMPLEX_API CTBFMT_DCVF {
 public:
  CTBFMT_DCVF();
  ~CTBFMT_DCVF() = default;
  CTBFMT_DCVF(const CTBFMT_DCVF&) = default;
  CTBFMT_DCVF& operator=(const CTBFMT_DCVF&) = default;

  uint16_t dcvf_Get_key() const { return flags_ & 1; }
  uint16_t dcvf_Get_udic() const { return (flags_ >> 1) & 1; }
  uint16_t dcvf_Get_lang() const { return (flags_ >> 2) & 1; }
  uint16_t dcvf_Get_lform() const;
  uint16_t dcvf_Get_flags() const { return flags_; }
  int32_t dcvf_Put_key(int value);
  void dcvf_Put_udic(int value);
  void dcvf_Put_lang(int value);
  void dcvf_Put_lform(uint16_t value);
  int32_t dcvf_Chk_key(int value) const;
  int32_t dcvf_PreChk_ident(const char* text) const;
  int32_t dcvf_Chk_ident(const char* text) const;
  int32_t dcvf_Put_ident(const char* text);
  void dcvf_Put_ident(const char* text, uint16_t flag);
  void dcvf_Get_ident(unsigned char* out) const;
  const String& dcvf_Get_constident() const { return ident_; }
  uint16_t dcvf_Get_identlen() const { return identlen_; }
  CTBFMT_FIELD* dcvf_Get_fieldp() const { return fieldp_; }
  void dcvf_Put_FIELD_p(CTBFMT_FIELD* p) { fieldp_ = p; }

 private:
  uint16_t flags_;
  String ident_;
  uint16_t identlen_;
  CTBFMT_FIELD* fieldp_;
};

// ---------------------------------------------------------------------------
// A field's post-checks: data check, edit, calculation and function, each with
// an inactive bit in the status word.
class TEMPLEX_API CTBFMT_POST {
 public:
  CTBFMT_POST();
  ~CTBFMT_POST() = default;
  CTBFMT_POST(const CTBFMT_POST&) = default;
  CTBFMT_POST& operator=(const CTBFMT_POST&) = default;

  // The check and edit pre-checks turn TAB and CR LF of the caller's text
  // into spaces in place before inspecting it.
  int32_t post_PreChk_chk(char* text) const;
  int32_t post_PreChk_edit(char* text) const;
  int32_t post_PreChk_calc(const char* text) const;
  int32_t post_PreChk_func(const char* text) const;
  // Certifies the sentence through the certification library while the data
  // check is active; else clears the finding's first word and answers 0.
  int32_t post_Chk_chk(const char* sentence, PPR_CERTINFO* certinfo) const;
  int32_t post_Chk_edit(const char* text, PPR_CERTINFO* certinfo) const;
  int32_t post_Chk_calc(const char* text, PPR_CERTINFO* certinfo) const;
  int32_t post_Chk_func(const char* text, PPR_CERTINFO* certinfo) const;
  int post_Chk_rechk(const char* text, uint16_t state) const;

  int32_t post_Put_chk(const char* text);
  int32_t post_Put_edit(const char* text);
  int32_t post_Put_calc(const char* text);
  int32_t post_Put_func(const char* text);
  void post_Put_sts(uint16_t w) { sts_ = w; }
  void post_Put_chksts(int v);
  void post_Put_editsts(int v);
  void post_Put_calcsts(int v);
  void post_Put_funcsts(int v);
  uint16_t post_Get_chksts() const { return (sts_ & 1) ? 0 : 1; }
  uint16_t post_Get_editsts() const { return (sts_ & 2) ? 0 : 1; }
  uint16_t post_Get_calcsts() const { return (sts_ & 4) ? 0 : 1; }
  uint16_t post_Get_funcsts() const { return (sts_ & 8) ? 0 : 1; }
  uint16_t post_Get_sts() const { return sts_; }

  void post_Get_chk(unsigned char* out) const;
  void post_Get_edit(unsigned char* out) const;
  void post_Get_calc(unsigned char* out) const;
  void post_Get_func(unsigned char* out) const;
  const String& post_Get_constchk() const { return chk_; }
  const String& post_Get_constedit() const { return edit_; }
  const String& post_Get_constcalc() const { return calc_; }
  const String& post_Get_constfunc() const { return func_; }
  uint16_t post_Get_chklen() const { return chklen_; }
  uint16_t post_Get_editlen() const { return editlen_; }
  uint16_t post_Get_calclen() const { return calclen_; }
  uint16_t post_Get_funclen() const { return funclen_; }
  CTBFMT_FIELD* post_Get_fieldp() const { return fieldp_; }
  void post_Put_fieldp(CTBFMT_FIELD* p) { fieldp_ = p; }

 private:
  QUORREL_HIDDEN void put_bit(int bit, int v);
  QUORREL_HIDDEN int32_t knowledge_linked(uint32_t code) const;

  String chk_, edit_, calc_, func_;
  uint16_t sts_;
  uint16_t chklen_, editlen_, calclen_, funclen_;
  CTBFMT_FIELD* fieldp_;
};

// ---------------------------------------------------------------------------
// One field of a form with its reading rectangles.
class TEMPLEX_API CTBFMT_FIELD {
 public:
  CTBFMT_FIELD();
  ~CTBFMT_FIELD();
  CTBFMT_FIELD(const CTBFMT_FIELD&) = delete;
  CTBFMT_FIELD& operator=(const CTBFMT_FIELD&) = delete;

  int32_t fld_Chk_name(const char* name) const;
  int32_t fld_Chk_name_toLast(const CTBFMT_FIELD* first, const char* name) const;
  int fld_Chk_rename(const char* name) const;
  int32_t fld_Chk_seq(const CTBFMT_FIELD* first, uint32_t seq) const;
  int32_t fld_Chk_type(uint16_t type) const;
  int32_t fld_Chk_opt(const char* text) const;
  int32_t fld_Chk_attr(uint16_t attr) const;
  int32_t fld_Chk_id(uint16_t id) const;
  int32_t fld_Chk_idcnt() const;
  int32_t fld_Chk_idCAT(uint16_t id) const;
  int32_t fld_Chk_idcatBeforeSet(uint32_t flags, const char* text) const;
  int32_t fld_Chk_cut(uint16_t recttype) const;
  int32_t fld_Chk_markcnt(uint16_t count) const;
  int32_t fld_Chk_markon(const char* text) const;
  int32_t fld_Chk_cols(uint16_t cols) const;
  int32_t fld_Chk_postchk(uint16_t mode) const;
  // 0 or -1: whether an identification code can be read and output by this
  // field, character by character against its columns.
  int fld_Chk_outerchr(const char* text) const;

  int32_t fld_Put_name(const char* name);
  void fld_Put_name(const char* name, uint16_t flag);
  int32_t fld_Put_type(uint16_t type);
  void fld_Put_type(uint16_t type, uint16_t flag);
  int32_t fld_Put_opt(const char* text);
  int32_t fld_Put_attr(uint16_t attr);
  void fld_Put_attr(uint16_t attr, uint16_t flag);
  int32_t fld_Put_id(uint16_t id);
  void fld_Put_id(uint16_t id, uint16_t flag);
  void fld_Rst_sid() { id_ &= static_cast<uint16_t>(~1u); }
  void fld_Rst_AllID() { id_ = 0; }
  int32_t fld_Put_koho(uint16_t n);
  int32_t fld_Put_thres(uint16_t n);
  int32_t fld_Put_cattbl(const char* text);
  int32_t fld_Put_catflg(uint32_t flags);
  int32_t fld_Put_markcnt(uint16_t n);
  int32_t fld_Put_markon(const char* text);
  int32_t fld_Put_postchk_MUKO(uint16_t mode);
  void fld_dcvf_creat() { dcvftag_ |= 1; }

  void fld_Put_markform1(uint32_t v) { markform1_ = v; }
  void fld_Put_markform2(uint32_t v) { markform2_ = v; }
  void fld_Put_allcols(uint16_t v) { allcols_ = v; }
  void fld_Put_aino(uint32_t v) { aino_ = v; }
  void fld_Put_rectcnt(uint32_t v) { rectcnt_ = v; }
  void fld_Put_rectserial(uint32_t v) { rectserial_ = v; }
  void fld_Put_no(uint32_t v) { no_ = v; }
  void fld_Put_seq(uint32_t v) { seq_ = v; }
  void fld_Put_sts(uint16_t v) { sts_ = v; }
  void fld_Put_base(uint16_t v) { base_ = v; }
  void fld_Put_headp(CTBFMT_HEAD* p) { headp_ = p; }
  void fld_Put_postcp(CTBFMT_POST* p) { postcp_ = p; }
  void fld_Put_rectfp(CTBFMT_RECT* p) { rectfp_ = p; }
  void fld_Put_rectap(CTBFMT_RECT* p) { rectap_ = p; }
  void fld_Put_rectlp(CTBFMT_RECT* p) { rectlp_ = p; }
  void fld_Put_bp(CTBFMT_FIELD* p) { bp_ = p; }
  void fld_Put_np(CTBFMT_FIELD* p) { np_ = p; }

  int32_t fld_rect_creat(const RECT_POINT* points, uint16_t type, uint16_t fldtype,
                         uint16_t fldattr, CTBFMT_RECT** out, uint32_t* no);
  CTBFMT_RECT* fld_rect_searchNO(uint32_t no) const;
  int32_t fld_rect_delete(uint32_t no);
  void fld_rect_ALL_delete();
  void fld_rect_reorder(CTBFMT_RECT* after, CTBFMT_RECT* rect);
  // Exchanges the contents of two rectangles (characters included); list
  // positions and owners stay, column totals stay right.
  void fld_rect_swap(CTBFMT_RECT* a, CTBFMT_RECT* b);

  int32_t fld_post_creat(const char* chk, const char* edit, const char* calc, const char* func,
                         CTBFMT_POST** out, PPR_CERTINFO* certinfo);
  int32_t fld_post_creat(const char* chk, const char* edit, const char* calc, const char* func,
                         CTBFMT_POST** out);
  void fld_post_delete();
  void fld_Cpy_field(const CTBFMT_FIELD* source);

  uint32_t fld_Get_no() const { return no_; }
  void fld_Get_name(unsigned char* out) const;
  const String& fld_Get_constname() const { return name_; }
  uint16_t fld_Get_namelen() const { return namelen_; }
  uint16_t fld_Get_sts() const { return sts_; }
  uint32_t fld_Get_seq() const { return seq_; }
  uint16_t fld_Get_base() const { return base_; }
  uint16_t fld_Get_type() const { return type_; }
  void fld_Get_opt(unsigned char* out) const;
  const String& fld_Get_constopt() const { return opt_; }
  uint16_t fld_Get_optlen() const { return optlen_; }
  uint16_t fld_Get_attr() const { return attr_; }
  uint16_t fld_Get_id() const { return id_; }
  uint16_t fld_Get_koho() const { return koho_; }
  uint16_t fld_Get_thres() const { return thres_; }
  CTBFMT_CAT* fld_Get_Catp() { return &cat_; }
  const CTBFMT_CAT* fld_Get_constCatp() const { return &cat_; }
  uint16_t fld_Get_markmode() const { return markmode_; }
  uint16_t fld_Get_markcnt() const { return markcnt_; }
  void fld_Get_markon(unsigned char* out) const;
  const String& fld_Get_constmarkon() const { return markon_; }
  uint16_t fld_Get_markonlen() const { return markonlen_; }
  uint32_t fld_Get_markform1() const { return markform1_; }
  uint32_t fld_Get_markform2() const { return markform2_; }
  uint16_t fld_Get_allcols() const { return allcols_; }
  uint32_t fld_Get_aino() const { return aino_; }
  uint32_t fld_Get_rectcnt() const { return rectcnt_; }
  uint32_t fld_Get_rectserial() const { return rectserial_; }
  uint32_t fld_Get_Valid_rectcnt() const;
  uint32_t fld_Get_Invalid_rectcnt() const;
  CTBFMT_HEAD* fld_Get_headp() const { return headp_; }
  CTBFMT_POST* fld_Get_postcp() const { return postcp_; }
  CTBFMT_DCVF* fld_Get_dcvfcp() { return (dcvftag_ & 1) ? &dcvf_ : nullptr; }
  uint32_t fld_Get_dcvfTagStatus() const { return dcvftag_ & 1; }
  CTBFMT_RECT* fld_Get_rectfp() const { return rectfp_; }
  CTBFMT_RECT* fld_Get_rectap() const { return rectap_; }
  CTBFMT_RECT* fld_Get_rectlp() const { return rectlp_; }
  CTBFMT_FIELD* fld_Get_bp() const { return bp_; }
  CTBFMT_FIELD* fld_Get_np() const { return np_; }
  // The embedded document-imaging record whatever its tag flag says.
  CTBFMT_DCVF* fld_Get_dcvf_embedded() { return &dcvf_; }
  const CTBFMT_DCVF* fld_Get_dcvf_embedded() const { return &dcvf_; }

 private:
  QUORREL_HIDDEN void fld_rect_ListDlt(CTBFMT_RECT* rect);
  QUORREL_HIDDEN void fld_rect_ListAdd(CTBFMT_RECT* prev, CTBFMT_RECT* rect, CTBFMT_RECT* next);
  QUORREL_HIDDEN int32_t build_post(const char* chk, const char* edit, const char* calc, const char* func,
                     CTBFMT_POST** out);
  QUORREL_HIDDEN void adjust_cols(int delta);

  uint32_t no_;
  String name_;
  uint16_t namelen_;
  uint16_t sts_;
  uint16_t base_;
  uint32_t seq_;
  uint16_t type_;
  String opt_;
  uint16_t optlen_;
  uint16_t attr_;
  uint16_t id_;
  uint16_t koho_;
  uint16_t thres_;
  CTBFMT_CAT cat_;
  uint16_t markmode_;
  uint16_t markcnt_;
  String markon_;
  uint16_t markonlen_;
  uint32_t markform1_, markform2_;
  uint16_t allcols_;
  uint32_t dcvftag_;
  CTBFMT_DCVF dcvf_;
  uint32_t aino_;
  uint32_t rectcnt_;
  uint32_t rectserial_;
  CTBFMT_HEAD* headp_;
  CTBFMT_POST* postcp_;
  CTBFMT_RECT* rectfp_;
  CTBFMT_RECT* rectap_;
  CTBFMT_RECT* rectlp_;
  CTBFMT_FIELD* bp_;
  CTBFMT_FIELD* np_;

  friend class CTBFMT_RECT;
};

// ---------------------------------------------------------------------------
// Knowledge-processing link: up to 3 postal-code, 5 reading and 10 kanji
// fields, held as field numbers and as their names joined by ':'.
class TEMPLEX_API CTBFMT_AI {
 public:
  CTBFMT_AI();
  ~CTBFMT_AI() = default;
  CTBFMT_AI(const CTBFMT_AI&) = default;
  CTBFMT_AI& operator=(const CTBFMT_AI&) = default;

  int32_t ai_Chk_name(const char* name) const;
  int32_t ai_Chk_name_toLast(const CTBFMT_AI* first, const char* name) const;
  int32_t ai_Chk_type(uint16_t type) const;
  int32_t ai_Chk_prsdict(const char* path) const;
  int32_t ai_Chk_FLDcombi(const CTBFMT_AI* record) const;
  int ai_Chk_overlap(uint32_t fieldno) const;
  int32_t ai_Chk_postchk() const;

  int32_t ai_Put_name(const char* name);
  void ai_Put_name(const char* name, uint16_t flag);
  int32_t ai_Put_type(uint16_t type);
  void ai_Put_type(uint16_t type, uint16_t flag);
  int32_t ai_Put_dcs(uint16_t value);
  void ai_Put_dcs(uint16_t value, uint16_t flag);
  int32_t ai_Put_prsdic(const char* path);
  // Groups from field-number lists ended by 0. A refused list leaves the
  // group as it was before the call.
  int32_t ai_Put_zipno(const uint32_t* numbers);
  int32_t ai_Put_yomino(const uint32_t* numbers);
  int32_t ai_Put_knjno(const uint32_t* numbers);
  int32_t ai_Put_postchk_MUKO();
  void ai_Put_no(uint32_t v) { no_ = v; }
  void ai_Put_headp(CTBFMT_HEAD* p) { headp_ = p; }
  void ai_Put_bp(CTBFMT_AI* p) { bp_ = p; }
  void ai_Put_np(CTBFMT_AI* p) { np_ = p; }

  void ai_Get_zip(unsigned char* out) const;
  void ai_Get_yomi(unsigned char* out) const;
  void ai_Get_knj(unsigned char* out) const;
  void ai_Get_zipno(uint32_t* out) const;
  void ai_Get_yomino(uint32_t* out) const;
  void ai_Get_knjno(uint32_t* out) const;
  uint16_t ai_Get_zipFLDcnt() const { return grp_[0].count; }
  uint16_t ai_Get_yomiFLDcnt() const { return grp_[1].count; }
  uint16_t ai_Get_knjFLDcnt() const { return grp_[2].count; }
  uint16_t ai_Get_ziplen() const { return grp_[0].joinedlen; }
  uint16_t ai_Get_yomilen() const { return grp_[1].joinedlen; }
  uint16_t ai_Get_knjlen() const { return grp_[2].joinedlen; }
  uint16_t ai_Get_prsdiclen() const { return prsdiclen_; }
  uint32_t ai_Get_no() const { return no_; }
  void ai_Get_name(unsigned char* out) const;
  const String& ai_Get_constname() const { return name_; }
  uint16_t ai_Get_namelen() const { return namelen_; }
  uint16_t ai_Get_type() const { return type_; }
  uint16_t ai_Get_dcs() const { return dcs_; }
  void ai_Get_prsdic(unsigned char* out) const;
  const String& ai_Get_constprsdic() const { return prsdic_; }
  CTBFMT_HEAD* ai_Get_headp() const { return headp_; }
  CTBFMT_AI* ai_Get_bp() const { return bp_; }
  CTBFMT_AI* ai_Get_np() const { return np_; }
  // The i-th name (1 for the first) of a group out of its joined text.
  int32_t ai_Get_APzip(int i, unsigned char* out) const;
  int32_t ai_Get_APyomi(int i, unsigned char* out) const;
  int32_t ai_Get_APknj(int i, unsigned char* out) const;
  uint16_t ai_Get_APziplen(int i) const;
  uint16_t ai_Get_APyomilen(int i) const;
  uint16_t ai_Get_APknjlen(int i) const;

 private:
  struct Group {
    String joined;
    uint32_t numbers[10];
    uint16_t lens[10];
    uint16_t count;
    uint16_t joinedlen;
  };
  QUORREL_HIDDEN int32_t put_group(int g, const uint32_t* numbers);
  QUORREL_HIDDEN int32_t get_ap(int g, int i, unsigned char* out) const;
  QUORREL_HIDDEN bool holds(uint32_t fieldno) const;
  template <typename F>
  QUORREL_HIDDEN int32_t for_linked_fields(F&& f) const;

  uint32_t no_;
  String name_;
  uint16_t namelen_;
  uint16_t type_;
  uint16_t dcs_;
  Group grp_[3];  // postal code, reading, kanji
  String prsdic_;
  uint16_t prsdiclen_;
  CTBFMT_HEAD* headp_;
  CTBFMT_AI* bp_;
  CTBFMT_AI* np_;
};

// ---------------------------------------------------------------------------
// Page-level records.
class TEMPLEX_API CTBFMT_BODY {
 public:
  CTBFMT_BODY();
  ~CTBFMT_BODY() = default;
  CTBFMT_BODY(const CTBFMT_BODY&) = default;
  CTBFMT_BODY& operator=(const CTBFMT_BODY&) = default;

  int32_t body_Chk_title(const char* title) const;
  int32_t body_Put_title(const char* title);
  // Removes TAB, double quote, '$' and control bytes from the caller's text in
  // place, then stores it unchecked.
  void body_Put_title_For_Docuvane(char* title);
  void body_Get_title(unsigned char* out) const;
  const String& body_Get_consttitle() const { return title_; }
  uint16_t body_Get_titlelen() const { return titlelen_; }
  CTBFMT_HEAD* body_Get_headp() const { return headp_; }
  void body_Put_headp(CTBFMT_HEAD* p) { headp_ = p; }

 private:
  String title_;
  uint16_t titlelen_;
  CTBFMT_HEAD* headp_;
};

class TEMPLEX_API CTBFMT_MODEL {
 public:
  CTBFMT_MODEL();
  ~CTBFMT_MODEL() = default;
  CTBFMT_MODEL(const CTBFMT_MODEL&) = default;
  CTBFMT_MODEL& operator=(const CTBFMT_MODEL&) = default;

  int32_t model_Put_basic(const char* path);
  void model_Put_basic(const char* path, uint16_t flag);
  void model_Get_src(unsigned char* out) const;
  const String& model_Get_constsrc() const { return src_; }
  uint16_t model_Get_srclen() const { return srclen_; }
  CTBFMT_HEAD* model_Get_headp() const { return headp_; }
  void model_Put_headp(CTBFMT_HEAD* p) { headp_ = p; }

 private:
  uint16_t srclen_;
  String src_;
  CTBFMT_HEAD* headp_;
};

class TEMPLEX_API CTBFMT_FTR {
 public:
  CTBFMT_FTR();
  ~CTBFMT_FTR() = default;
  CTBFMT_FTR(const CTBFMT_FTR&) = default;
  CTBFMT_FTR& operator=(const CTBFMT_FTR&) = default;

  int32_t ftr_Put_basic(const char* path);
  void ftr_Put_basic(const char* path, uint16_t flag);
  void ftr_Get_src(unsigned char* out) const;
  const String& ftr_Get_constsrc() const { return src_; }
  uint16_t ftr_Get_srclen() const { return srclen_; }
  CTBFMT_HEAD* ftr_Get_headp() const { return headp_; }
  void ftr_Put_headp(CTBFMT_HEAD* p) { headp_ = p; }

 private:
  uint16_t srclen_;
  String src_;
  CTBFMT_HEAD* headp_;
};

class TEMPLEX_API CTBFMT_FSHT {
 public:
  CTBFMT_FSHT();
  ~CTBFMT_FSHT() = default;
  CTBFMT_FSHT(const CTBFMT_FSHT&) = default;
  CTBFMT_FSHT& operator=(const CTBFMT_FSHT&) = default;

  int32_t fsht_Chk_rcg(uint16_t idrcg, uint16_t pagercg) const;
  int32_t fsht_Chk_assist(uint8_t idast, uint8_t pageast) const;
  int32_t fsht_Chk_sid(const char* sid) const;
  int32_t fsht_Put_rcg(uint16_t idrcg, uint16_t pagercg);
  int32_t fsht_Put_assist(uint8_t idast, uint8_t pageast);
  int32_t fsht_Put_sid(const char* sid);
  void fsht_Rst_sid();

  uint16_t fsht_Get_idrcg() const { return idrcg_; }
  uint16_t fsht_Get_pagercg() const { return pagercg_; }
  uint8_t fsht_Get_idast() const { return idast_; }
  uint8_t fsht_Get_pageast() const { return pageast_; }
  void fsht_Get_sid(unsigned char* out) const;
  const String& fsht_Get_constsid() const { return sid_; }
  uint16_t fsht_Get_sidlen() const { return sidlen_; }
  uint16_t fsht_Get_sidcnt() const { return sidcnt_; }
  CTBFMT_HEAD* fsht_Get_headp() const { return headp_; }
  void fsht_Put_headp(CTBFMT_HEAD* p) { headp_ = p; }

 private:
  uint16_t idrcg_;
  uint16_t pagercg_;
  uint8_t idast_;
  uint8_t pageast_;
  String sid_;
  uint16_t sidlen_;
  uint16_t sidcnt_;
  CTBFMT_HEAD* headp_;
};

class TEMPLEX_API CTBFMT_EXTR {
 public:
  CTBFMT_EXTR();
  ~CTBFMT_EXTR() = default;
  CTBFMT_EXTR(const CTBFMT_EXTR&) = delete;
  CTBFMT_EXTR& operator=(const CTBFMT_EXTR&) = default;

  int32_t extr_Chk_edge(int16_t sx, int16_t sy, int16_t skew, uint16_t cnvsx, uint16_t cnvsy,
                        uint16_t swdth, uint16_t shigh, uint16_t lrdist) const;
  int32_t extr_Chk_basemark(int16_t sx, int16_t sy, int16_t skew, uint16_t cnvsx,
                            uint16_t cnvsy, uint16_t markw, uint16_t markh, uint16_t lrdist,
                            uint16_t ubdist) const;
  int32_t extr_Put_edge(int16_t sx, int16_t sy, int16_t skew, uint16_t cnvsx, uint16_t cnvsy,
                        uint16_t swdth, uint16_t shigh, uint16_t lrdist);
  int32_t extr_Put_basemark(int16_t sx, int16_t sy, int16_t skew, uint16_t cnvsx,
                            uint16_t cnvsy, uint16_t markw, uint16_t markh, uint16_t lrdist,
                            uint16_t ubdist);
  int32_t extr_Chk_crt(uint8_t x, uint8_t y) const;
  int32_t extr_Put_crt(uint8_t x, uint8_t y);
  int32_t extr_Chk_layout(uint16_t d) const;
  int32_t extr_Put_layout(uint16_t d);
  int32_t extr_Put_cntl(uint16_t r);
  int extr_Chk_chksize(uint16_t w, uint16_t h) const;
  int32_t extr_Put_chksize(uint16_t w, uint16_t h);
  void extr_Get_MaxPixel(uint32_t* x, uint32_t* y) const;
  void extr_Get_ChkSHTsize(uint32_t* wmax, uint32_t* wmin, uint32_t* hmax, uint32_t* hmin) const;
  void extr_Get_ChkMARKsize(uint32_t* wmax, uint32_t* wmin, uint32_t* hmax,
                            uint32_t* hmin) const;
  void extr_Get_ChkSizeFlg(uint32_t* hmax, uint32_t* hmin, uint32_t* wmax, uint32_t* wmin) const;
  void extr_Get_ChkDistFlg(uint32_t* lrmax, uint32_t* lrmin, uint32_t* ubmax,
                           uint32_t* ubmin) const;

  int16_t extr_Get_sx() const { return sx_; }
  int16_t extr_Get_sy() const { return sy_; }
  int16_t extr_Get_skew() const { return skew_; }
  uint16_t extr_Get_cnvsx() const { return cnvsx_; }
  uint16_t extr_Get_cnvsy() const { return cnvsy_; }
  uint16_t extr_Get_swdth() const { return swdth_; }
  uint16_t extr_Get_shigh() const { return shigh_; }
  uint16_t extr_Get_markw() const { return markw_; }
  uint16_t extr_Get_markh() const { return markh_; }
  uint16_t extr_Get_lrdist() const { return lrdist_; }
  uint16_t extr_Get_ubdist() const { return ubdist_; }
  uint8_t extr_Get_crtx() const { return crtx_; }
  uint8_t extr_Get_crty() const { return crty_; }
  uint16_t extr_Get_layout() const { return layout_; }
  uint16_t extr_Get_cntl() const { return cntl_; }
  uint16_t extr_Get_chkwdth() const { return chkwdth_; }
  uint16_t extr_Get_chkhigh() const { return chkhigh_; }
  CTBFMT_HEAD* extr_Get_headp() const { return headp_; }
  void extr_Put_headp(CTBFMT_HEAD* p) { headp_ = p; }

 private:
  QUORREL_HIDDEN int32_t chk_position(int16_t sx, int16_t sy, int16_t skew, uint16_t cnvsx,
                       uint16_t cnvsy) const;
  QUORREL_HIDDEN uint16_t dpi_x() const;
  QUORREL_HIDDEN uint16_t dpi_y() const;

  int16_t sx_, sy_;
  int16_t skew_;
  uint16_t cnvsx_, cnvsy_;
  uint16_t swdth_, shigh_;
  uint16_t markw_, markh_;
  uint16_t lrdist_, ubdist_;
  uint8_t crtx_, crty_;
  uint16_t layout_;
  uint16_t cntl_;
  uint16_t chkwdth_, chkhigh_;
  CTBFMT_HEAD* headp_;
};

class TEMPLEX_API CTBFMT_PMARK {
 public:
  CTBFMT_PMARK() : form1_(0), headp_(nullptr) {}
  ~CTBFMT_PMARK() = default;
  CTBFMT_PMARK(const CTBFMT_PMARK&) = delete;
  CTBFMT_PMARK& operator=(const CTBFMT_PMARK&) = default;
  void pmark_Put_form1(uint32_t v) { form1_ = v; }
  uint32_t pmark_Get_form1() const { return form1_; }
  void pmark_Put_headp(CTBFMT_HEAD* p) { headp_ = p; }
  CTBFMT_HEAD* pmark_Get_headp() const { return headp_; }

 private:
  uint32_t form1_;
  CTBFMT_HEAD* headp_;
};

class TEMPLEX_API CTBFMT_DCVP {
 public:
  CTBFMT_DCVP();
  ~CTBFMT_DCVP() = default;
  CTBFMT_DCVP(const CTBFMT_DCVP&) = default;
  CTBFMT_DCVP& operator=(const CTBFMT_DCVP&) = default;

  int32_t dcvp_Chk_keyword(const char* text) const;
  int32_t dcvp_Put_keyword(const char* text);
  void dcvp_Get_keyword(unsigned char* out) const;
  const String& dcvp_Get_constkeyword() const { return keyword_; }
  uint16_t dcvp_Get_keywordlen() const { return keywordlen_; }
  CTBFMT_HEAD* dcvp_Get_headp() const { return headp_; }
  void dcvp_Put_headp(CTBFMT_HEAD* p) { headp_ = p; }

 private:
  String keyword_;
  uint16_t keywordlen_;
  CTBFMT_HEAD* headp_;
};

// ---------------------------------------------------------------------------
class TEMPLEX_API CTBFMT_USRPRG {
 public:
  CTBFMT_USRPRG();
  ~CTBFMT_USRPRG() = default;
  CTBFMT_USRPRG(const CTBFMT_USRPRG&) = default;
  CTBFMT_USRPRG& operator=(const CTBFMT_USRPRG&) = default;

  // -1 bad function name, -2 bad argument, else 0.
  int usrprg_Chk_funcANDarg(const char* function, const char* argument) const;
  // A bad argument is stored as the empty text; the caller's text is left.
  int32_t usrprg_Put_func1(const char* function, const char* argument);
  int32_t usrprg_Put_func2(const char* function, const char* argument);
  int32_t usrprg_Put_func3(const char* function, const char* argument);

  void usrprg_Get_func1(unsigned char* out) const;
  void usrprg_Get_func2(unsigned char* out) const;
  void usrprg_Get_func3(unsigned char* out) const;
  void usrprg_Get_arg1(unsigned char* out) const;
  void usrprg_Get_arg2(unsigned char* out) const;
  void usrprg_Get_arg3(unsigned char* out) const;
  const String& usrprg_Get_constfunc1() const { return func_[0]; }
  const String& usrprg_Get_constfunc2() const { return func_[1]; }
  const String& usrprg_Get_constfunc3() const { return func_[2]; }
  const String& usrprg_Get_constarg1() const { return arg_[0]; }
  const String& usrprg_Get_constarg2() const { return arg_[1]; }
  const String& usrprg_Get_constarg3() const { return arg_[2]; }
  uint16_t usrprg_Get_func1len() const { return funclen_[0]; }
  uint16_t usrprg_Get_func2len() const { return funclen_[1]; }
  uint16_t usrprg_Get_func3len() const { return funclen_[2]; }
  uint16_t usrprg_Get_arg1len() const { return arglen_[0]; }
  uint16_t usrprg_Get_arg2len() const { return arglen_[1]; }
  uint16_t usrprg_Get_arg3len() const { return arglen_[2]; }
  CTBFMT_HEAD* usrprg_Get_headp() const { return headp_; }
  void usrprg_Put_headp(CTBFMT_HEAD* p) { headp_ = p; }

 private:
  QUORREL_HIDDEN int32_t put_func(int i, const char* function, const char* argument, int32_t code);

  String func_[3];
  String arg_[3];
  uint16_t funclen_[3];
  uint16_t arglen_[3];
  CTBFMT_HEAD* headp_;
};

class TEMPLEX_API CTBFMT_CMND {
 public:
  CTBFMT_CMND();
  ~CTBFMT_CMND() = default;
  CTBFMT_CMND(const CTBFMT_CMND&) = default;
  CTBFMT_CMND& operator=(const CTBFMT_CMND&) = default;

  int32_t cmnd_Chk_order(const char* text) const;
  int32_t cmnd_Put_order(const char* text);
  void cmnd_Get_order(unsigned char* out) const;
  const String& cmnd_Get_constorder() const { return order_; }
  uint16_t cmnd_Get_orderlen() const { return orderlen_; }
  uint32_t cmnd_Get_no() const { return no_; }
  CTBFMT_HEAD* cmnd_Get_headp() const { return headp_; }
  CTBFMT_CMND* cmnd_Get_bp() const { return bp_; }
  CTBFMT_CMND* cmnd_Get_np() const { return np_; }
  void cmnd_Put_no(uint32_t v) { no_ = v; }
  void cmnd_Put_headp(CTBFMT_HEAD* p) { headp_ = p; }
  void cmnd_Put_bp(CTBFMT_CMND* p) { bp_ = p; }
  void cmnd_Put_np(CTBFMT_CMND* p) { np_ = p; }

 private:
  uint32_t no_;
  String order_;
  uint16_t orderlen_;
  CTBFMT_HEAD* headp_;
  CTBFMT_CMND* bp_;
  CTBFMT_CMND* np_;
};

class TEMPLEX_API CTBFMT_ERR {
 public:
  CTBFMT_ERR();
  ~CTBFMT_ERR() = default;
  CTBFMT_ERR(const CTBFMT_ERR&) = default;
  CTBFMT_ERR& operator=(const CTBFMT_ERR&) = default;

  void err_Put_code(int32_t code) { code_ = code; }
  void err_Put_name(const char* text);
  void err_Put_TextLine(uint32_t line) { line_ = line; }
  void err_Put_bp(CTBFMT_ERR* p) { bp_ = p; }
  void err_Put_np(CTBFMT_ERR* p) { np_ = p; }
  int32_t err_Get_code() const { return code_; }
  void err_Get_name(unsigned char* out) const;
  const String& err_Get_constname() const { return name_; }
  uint16_t err_Get_namelen() const { return namelen_; }
  uint32_t err_Get_TextLine() const { return line_; }
  CTBFMT_ERR* err_Get_bp() const { return bp_; }
  CTBFMT_ERR* err_Get_np() const { return np_; }

 private:
  int32_t code_;
  String name_;
  uint16_t namelen_;
  uint32_t line_;
  CTBFMT_ERR* bp_;
  CTBFMT_ERR* np_;
};

// ---------------------------------------------------------------------------
// The holder of the recognition code tables: the recognition context and six
// class-table indexes, made by head_CMojiRecog_creat over the recognition
// library. A header without one passes the code-table tests.
class TEMPLEX_API CMoji_Recog {
 public:
  void* context = nullptr;
  uint32_t open_flag = 0;
  void* a4_s = nullptr;
  void* a4_a = nullptr;
  void* t2_s = nullptr;
  void* t2_a = nullptr;
  void* k2_s = nullptr;
  void* n2_s = nullptr;
};

// ---------------------------------------------------------------------------
// The root of one form definition.
class TEMPLEX_API CTBFMT_HEAD {
 public:
  CTBFMT_HEAD();
  ~CTBFMT_HEAD();
  CTBFMT_HEAD(const CTBFMT_HEAD&) = delete;
  CTBFMT_HEAD& operator=(const CTBFMT_HEAD&) = delete;

  // Scalars.
  uint16_t head_Get_fmtver() const { return fmtver_; }
  int32_t head_Put_ver(uint16_t ver);
  void head_Put_ver(uint16_t ver, uint16_t flag);
  uint16_t head_Get_dnstx() const { return dnstx_; }
  uint16_t head_Get_dnsty() const { return dnsty_; }
  int32_t head_Put_dnst(uint16_t x, uint16_t y);
  void head_Put_dnst(uint16_t x, uint16_t y, uint16_t flag);
  uint16_t head_Get_sts() const { return sts_; }
  void head_Put_sts(uint16_t sts) { sts_ = sts & 0x8001; }
  uint32_t head_Get_cmndcnt() const { return cmndcnt_; }
  uint32_t head_Get_aicnt() const { return aicnt_; }
  uint32_t head_Get_fldcnt() const { return fldcnt_; }
  void head_Put_cmndcnt(uint32_t v) { cmndcnt_ = v; }
  void head_Put_aicnt(uint32_t v) { aicnt_ = v; }
  void head_Put_fldcnt(uint32_t v) { fldcnt_ = v; }
  uint32_t head_Get_cmndserial() const { return cmndserial_; }
  uint32_t head_Get_aiserial() const { return aiserial_; }
  uint32_t head_Get_fldserial() const { return fldserial_; }
  void head_Put_cmndserial(uint32_t v) { cmndserial_ = v; }
  void head_Put_aiserial(uint32_t v) { aiserial_ = v; }
  void head_Put_fldserial(uint32_t v) { fldserial_ = v; }
  uint32_t head_Get_allcols() const { return allcols_; }
  void head_Put_allcols(uint32_t v) { allcols_ = v; }
  uint32_t head_Get_maxseq() const { return maxseq_; }
  uint32_t head_Get_errcnt() const { return errcnt_; }
  uint32_t head_Get_fatal() const { return fatal_; }
  uint32_t head_Get_TextLine() const { return textline_; }
  void head_Put_TextLine(uint32_t v) { textline_ = v; }
  const String& head_Get_constname() const { return curname_; }
  void head_Put_name(const char* name);

  // Single children.
  CTBFMT_BODY* head_Get_bodycp() const { return bodycp_; }
  CTBFMT_MODEL* head_Get_modelcp() const { return modelcp_; }
  CTBFMT_FTR* head_Get_ftrcp() const { return ftrcp_; }
  CTBFMT_FSHT* head_Get_fshtcp() const { return fshtcp_; }
  CTBFMT_EXTR* head_Get_extrcp() const { return extrcp_; }
  CTBFMT_USRPRG* head_Get_usrprgcp() const { return usrprgcp_; }
  void head_Put_bodycp(CTBFMT_BODY* p) { bodycp_ = p; }
  void head_Put_modelcp(CTBFMT_MODEL* p) { modelcp_ = p; }
  void head_Put_ftrcp(CTBFMT_FTR* p) { ftrcp_ = p; }
  void head_Put_fshtcp(CTBFMT_FSHT* p) { fshtcp_ = p; }
  void head_Put_extrcp(CTBFMT_EXTR* p) { extrcp_ = p; }
  void head_Put_usrprgcp(CTBFMT_USRPRG* p) { usrprgcp_ = p; }
  CTBFMT_CMND* head_Get_cmndfcp() const { return cmndfcp_; }
  CTBFMT_CMND* head_Get_cmndlcp() const { return cmndlcp_; }
  void head_Put_cmndfcp(CTBFMT_CMND* p) { cmndfcp_ = p; }
  CTBFMT_AI* head_Get_aifcp() const { return aifcp_; }
  CTBFMT_AI* head_Get_ailcp() const { return ailcp_; }
  void head_Put_aifcp(CTBFMT_AI* p) { aifcp_ = p; }
  void head_Put_ailcp(CTBFMT_AI* p) { ailcp_ = p; }
  CTBFMT_FIELD* head_Get_fieldfcp() const { return fieldfcp_; }
  CTBFMT_FIELD* head_Get_fieldlcp() const { return fieldlcp_; }
  CTBFMT_FIELD* head_Get_fieldacp() const { return fieldacp_; }
  void head_Put_fieldfcp(CTBFMT_FIELD* p) { fieldfcp_ = p; }
  void head_Put_fieldlcp(CTBFMT_FIELD* p) { fieldlcp_ = p; }
  void head_Put_fieldacp(CTBFMT_FIELD* p) { fieldacp_ = p; }
  CTBFMT_ERR* head_Get_errfcp() const { return errfcp_; }
  CTBFMT_ERR* head_Get_errlcp() const { return errlcp_; }
  uint32_t head_Get_dcvpTagStatus() const { return tagflags_ & 1; }
  uint32_t head_Get_pmarkTagStatus() const { return (tagflags_ >> 1) & 1; }
  void head_dcvp_creat() { tagflags_ |= 1; }
  void head_pmark_creat() { tagflags_ |= 2; }
  CTBFMT_DCVP* head_Get_dcvpcp() { return (tagflags_ & 1) ? &dcvp_ : nullptr; }
  CTBFMT_PMARK* head_Get_pmarkcp() { return (tagflags_ & 2) ? &pmark_ : nullptr; }
  CTBFMT_FIELD* head_Get_SIDfieldcp() const;
  CMoji_Recog* head_Get_CMojiRecogcp() const { return cmojirecog_; }
  // Makes the code-table holder over a newly opened recognition context
  // (replacing one made before); the field checks then test characters
  // against the dictionaries' class tables.
  void head_CMojiRecog_creat();
  void head_CMojiRecog_delete();

  int32_t head_body_creat(const char* title, CTBFMT_BODY** out);
  int32_t head_body_creat_For_Docuvane(char* title, CTBFMT_BODY** out);
  int32_t head_model_creat(const char* path);
  int32_t head_ftr_creat(const char* path);
  int32_t head_fsht_creat(uint16_t idrcg, uint16_t pagercg, CTBFMT_FSHT** out);
  int32_t head_extr_creat(uint16_t method, uint16_t ignored, int16_t sx, int16_t sy,
                          int16_t skew, uint16_t cnvsx, uint16_t cnvsy, uint16_t swdth,
                          uint16_t shigh, uint16_t markw, uint16_t markh, uint16_t lrdist,
                          uint16_t ubdist, CTBFMT_EXTR** out);
  int32_t head_usrprg_creat(const char* f1, const char* a1, const char* f2, const char* a2,
                            const char* f3, const char* a3, CTBFMT_USRPRG** out);
  int32_t head_cmnd_creat(const char* order, CTBFMT_CMND** out, uint32_t* no);
  int32_t head_ai_creat(const char* name, uint16_t type, uint16_t dcs, CTBFMT_AI** out,
                        uint32_t* no);
  int32_t head_field_creat(const char* name, uint16_t ignored, uint32_t seq, uint16_t type,
                           CTBFMT_FIELD** out, uint32_t* no);

  CTBFMT_CMND* head_cmnd_searchNO(uint32_t no) const;
  CTBFMT_AI* head_ai_searchNO(uint32_t no) const;
  CTBFMT_FIELD* head_field_searchNO(uint32_t no) const;
  CTBFMT_FIELD* head_field_search(uint32_t seq) const;
  CTBFMT_AI* head_ai_search(const char* name) const;
  CTBFMT_FIELD* head_field_search(const char* name) const;

  int32_t head_cmnd_delete(uint32_t no);
  int32_t head_ai_delete(uint32_t no);
  int32_t head_field_delete(uint32_t no);
  void head_body_delete();
  void head_model_delete();
  void head_ftr_delete();
  void head_fsht_delete();
  void head_extr_delete();
  void head_usrprg_delete();
  void head_cmnd_ALL_delete();
  void head_ai_ALL_delete();
  void head_field_ALL_delete();
  void head_err_ALL_delete();
  int32_t head_field_reseq(CTBFMT_FIELD* field, uint32_t seq);
  void head_err_creat(int32_t code);
  void head_Put_AllMarkNoRjct();
  // Reads one registry value; 0, or -1 when the key or value cannot be read.
  int head_Get_reg(const HKEY* root, const char* key, const char* value, uint32_t* type,
                   void* buffer, uint32_t* size) const;

  // Whole-definition checks.
  int32_t head_Chk_ver(uint16_t ver) const;
  int32_t head_Chk_dnst(uint16_t x, uint16_t y) const;
  int32_t head_Chk_allcols(uint32_t add) const;
  int32_t head_AllCheck();
  int32_t head_ChkOrSet_BeforeSave();
  int32_t head_Chk_MUKOPOST_inquiry() const;
  int32_t head_ChkOrSet_postchk(PPR_CERTINFO* findings, int capacity, int mode, int* count);
  int head_ChkOrSet_postchk_sentence(const char* fieldname, int mode, int scope);

  // Certification messages, forwarded to the certification library.
  int head_Get_PPR_Message(int32_t code, char* buffer, int size) const;
  int head_Get_PPRPT_Message(const PPR_CERTINFO* info, char* buffer, int size) const;
  // The model's text for a record-level code, or null (defined with the
  // message tables).
  static const char* head_Get_errmsg(int32_t code);

  // ---- reading a definition text ----
  // Reads the definition file `path` into this header, which must be newly
  // made (status bits 0 and 15 may be set: bit 0 with bit 15 stops after the
  // sheet-ID field, bit 15 alone after the first field). Every finding
  // becomes an error record with its line; when findings were recorded and
  // `errpath` is given and not empty, the error list is written there.
  // Paths are stored-path texts: `\` counts as `/`, drive letters go through
  // DriveMap. Returns:
  //   0            read and checked without findings
  //   0xE3002600   no path, or no such file       0xE3002601  access denied
  //   0xE3002602   the path is not valid (also longer than 519 bytes)
  //   0xE3002603   any other failure to open or map the file (a 0-byte file too)
  //   0xE3002605..0xE3002608  FMT_VER, FMT_UNIT, IMG or SHEET missing or wrong
  //   0xE3002660   opened with others (status bit 0) and no sheet ID
  //   0xE3002680   findings were recorded
  //   0xC3000008   memory ran short
  //   otherwise    the code of err_Out_file
  // The caller owns the header and every record read into it.
  int32_t head_Make_Class(const char* path, const char* errpath);
  // Scans the text [start, end) into this header as head_Make_Class does
  // after mapping the file; the same codes, without the file-level ones
  // 0xE3002600..0xE3002603 and without writing an error list.
  int32_t head_Text_search(const unsigned char* start, const unsigned char* end);
  // Writes the error list of this header to `path`: mode 0 asks for the
  // reading form (with line numbers), which is used only while the current
  // text line is not 0; any other mode gives the writing form. The file
  // replaces an existing one only when complete. Returns 0, or 0xE4BC2611
  // (bad path), 0xE4BC2610 (access denied), 0xC4BC0070 (disk full),
  // 0xE4BC2612 (other).
  int32_t err_Out_file(const char* path, int mode);
  // The bytes err_Out_file writes (Shift-JIS, CR LF line ends).
  std::string head_Make_ErrList(int mode) const;
  // A text dump of every record of the tree and of its error records, one
  // value per `name=value` item, in list order (Shift-JIS, LF line ends).
  std::string head_Dump_Tree();
  // The first byte in [start, end) that is neither a blank nor a TAB; null
  // for an empty or all-blank range.
  static const char* head_TextDel_sptag(const char* start, const char* end);
  // The length of the word at `start` up to the first TAB, LF, CR, blank or
  // '=' (or `end`).
  static int head_TextGetLengthRSV_chr(const char* start, const char* end);

  // ---- writing a definition text ----
  // Checks the whole definition (head_AllCheck, which rebuilds the error
  // list) and writes it to `path` when the check found nothing. Returns:
  //   0            written
  //   0xE3102600   no findings, but `path` is null or empty
  //   0xE3102680   findings: no definition file was touched; the error list
  //                was written to `errpath` when that is given and not empty
  //   the error list writer's failure code | 0x03100000 when that failed
  //   head_Make_Text_Detail's failure code | 0x03100000: 0xE3102602 bad path,
  //   0xE3102601 access denied, 0xC3100070 disk full, 0xE3102604 another
  //   write failure, 0xC3100008 no memory, or 0x031000nn for another cause nn.
  // Every failure leaves a file that was at `path` as it was.
  int32_t head_Make_Text(const char* path, const char* errpath);
  // Writes the definition text to `path` without checking it. The text is
  // Shift-JIS with CR LF line ends; it goes to a temporary file in the same
  // folder that replaces `path` only once it is complete. `path` is a
  // stored-path text (`\` counts as `/`, drive letters go through DriveMap).
  // Returns 0, or: 0xE0002602 bad path (no such folder, unmapped drive, name
  // too long), 0xE0002601 access denied, 0xC0000070 disk full, 0xE0002604
  // any other failure while writing or replacing, 0xC0000008 no memory, or
  // the cause number of another open failure (1 generic, 2 not found, 4 too
  // many open files, 11 sharing violation, ...). The old file stays on every
  // failure.
  int32_t head_Make_Text_Detail(const char* path);
  // The bytes head_Make_Text_Detail writes, with the date comment of `when`
  // (seconds since 1970, shown in local time).
  std::string head_Make_TextBytes(uint32_t when);
  // The line writers. Each replaces `buf` with one line ending in a line
  // feed (the file gets CR LF), or empties it when the record writes no
  // line. Values are spelled as the reader reads them, so every value read
  // survives a read-write-read. The header line carries the date comment of
  // now, or of `when`.
  void head_Make_TextHeader(std::string& buf);
  void head_Make_TextHeader(uint32_t when, std::string& buf);
  void head_Make_Text_Body(const CTBFMT_BODY* body, std::string& buf);
  void head_Make_Text_Ver(std::string& buf);
  void head_Make_Text_Unit(std::string& buf);
  void head_Make_Text_Model(const CTBFMT_MODEL* model, std::string& buf);
  void head_Make_Text_Ftr(const CTBFMT_FTR* ftr, std::string& buf);
  void head_Make_Text_Fsht(const CTBFMT_FSHT* fsht, std::string& buf);
  void head_Make_Text_Extr(const CTBFMT_EXTR* extr, std::string& buf);
  void head_Make_Text_Uprg(const CTBFMT_USRPRG* usrprg, std::string& buf);
  void head_Make_Text_Cmnd(const CTBFMT_CMND* cmnd, std::string& buf);
  void head_Make_Text_Dcvp(const CTBFMT_DCVP* dcvp, std::string& buf);
  void head_Make_Text_Pmark(const CTBFMT_PMARK* pmark, std::string& buf);
  void head_Make_Text_Field(const CTBFMT_FIELD* field, std::string& buf);
  void head_Make_Text_Post(const CTBFMT_POST* post, std::string& buf);
  void head_Make_Text_Post_End(std::string& buf);
  void head_Make_Text_Rect(const CTBFMT_RECT* rect, std::string& buf);
  void head_Make_Text_Char(const CTBFMT_CHAR* chr, std::string& buf);
  void head_Make_Text_Rect_End(std::string& buf);
  void head_Make_Text_Dcvf(const CTBFMT_DCVF* dcvf, std::string& buf);
  void head_Make_Text_Dcvf_End(std::string& buf);
  void head_Make_Text_Field_End(std::string& buf);
  void head_Make_Text_Ai(const CTBFMT_AI* ai, std::string& buf);

  // ---- the certification callbacks ----
  // Registered with PPR_init, each with a CTBFMT_HEAD pointer as its context
  // word; their types are those of proofrule.h, so no cast changes a
  // signature. Results: 0 success, -9 a null argument, -2 the caller's space
  // is too small, -1 (PPA_getfield) no field of that name.
  //
  // PPA_getlist: the field names in list order, copied one after the other,
  // each with its NUL, into `buffer` (`size` bytes), with a pointer to each
  // in `names` (room for `capacity`). *count is 0 until every name fitted.
  static long PPA_getlist(void* head, long* count, char** names, long capacity, char* buffer,
                          unsigned int size);
  // PPA_getailist: the linked fields of every knowledge record: its
  // postal-code, reading and kanji lists in that order, one entry per field,
  // the list's field count on its first entry and 0 on the others. *count is
  // set only on success. A name of 34 bytes or more does not fit its slot:
  // the entry holds the name cut after its last whole character within 33
  // bytes, NUL-terminated.
  static long PPA_getailist(void* head, PPA_AILIST* entries, long* count, long capacity);
  // PPA_getfield: describes the field `name`: its columns, its method or
  // type keyword and its category text; the data text is left empty for the
  // caller's describer. The category text holds the category keywords, then
  // the individually selected characters in brackets. When they do not fit
  // the 257-byte slot, the bracket holds the selected characters that fit
  // whole (a voiced kana with its mark counts as one) and is still closed,
  // so the text stays readable; the rest are left out.
  static long PPA_getfield(void* head, char* name, PPR_RCGFLD* field);

  // Text routines over Shift-JIS; they read nothing of the header.
  static int head_strnicmp(const char* a, const char* b, size_t n);
  static int head_mbsbtype(const unsigned char* text, size_t i);
  static const unsigned char* head_mbschr_S(const unsigned char* text, unsigned int c);
  static const unsigned char* head_mbschr_W(const unsigned char* text, unsigned int code);
  static unsigned int head_mbslen(const unsigned char* text);
  static unsigned char* head_mbscpy(unsigned char* dst, const unsigned char* src);
  static int head_INSPECTION_Single_Chr(const char* text);
  static int head_INSPECTION_Wide_Chr(const char* text);
  static int head_INSPECTION_Post_Chk_edit_calc(const char* text);
  static int head_INSPECTION_Chk_sentence(const char* text);
  static int head_INSPECTION_Chk_sentence_Wide_Only(const char* text);
  static void head_CntlCodeToSp(char* text);

 private:
  QUORREL_HIDDEN void head_cmnd_ListDlt(CTBFMT_CMND* p);
  QUORREL_HIDDEN void head_ai_ListDlt(CTBFMT_AI* p);
  QUORREL_HIDDEN void head_field_ListDlt(CTBFMT_FIELD* p);
  QUORREL_HIDDEN void head_field_ListAdd(CTBFMT_FIELD* before, CTBFMT_FIELD* after, CTBFMT_FIELD* f);
  QUORREL_HIDDEN int32_t all_check_fields();
  QUORREL_HIDDEN int32_t all_check_knowledge();

  uint32_t tagflags_;
  uint16_t fmtver_;
  uint16_t sts_;
  uint16_t dnstx_;
  uint16_t dnsty_;
  uint32_t aicnt_;
  uint32_t fldcnt_;
  uint32_t allcols_;
  uint32_t cmndcnt_;
  uint32_t cmndserial_;
  uint32_t aiserial_;
  uint32_t fldserial_;
  uint32_t maxseq_;
  CTBFMT_DCVP dcvp_;
  CTBFMT_PMARK pmark_;
  CTBFMT_BODY* bodycp_;
  CTBFMT_MODEL* modelcp_;
  CTBFMT_FTR* ftrcp_;
  CTBFMT_FSHT* fshtcp_;
  CTBFMT_EXTR* extrcp_;
  CTBFMT_USRPRG* usrprgcp_;
  CTBFMT_CMND* cmndfcp_;
  CTBFMT_CMND* cmndlcp_;
  CTBFMT_AI* aifcp_;
  CTBFMT_AI* ailcp_;
  CTBFMT_FIELD* fieldfcp_;
  CTBFMT_FIELD* fieldacp_;
  CTBFMT_FIELD* fieldlcp_;
  CTBFMT_ERR* errfcp_;
  CTBFMT_ERR* errlcp_;
  uint32_t errcnt_;
  uint32_t fatal_;
  uint32_t textline_;
  String curname_;
  CMoji_Recog* cmojirecog_;
};

// ---------------------------------------------------------------------------
// The definition file handle.
// Holds at most one definition, read from a file and owned by the handle.
// Handles cannot be copied: two copies would delete one definition twice.
class TEMPLEX_API CTBFMT_LYTINF {
 public:
  CTBFMT_LYTINF();
  ~CTBFMT_LYTINF();
  CTBFMT_LYTINF(const CTBFMT_LYTINF&) = delete;
  CTBFMT_LYTINF& operator=(const CTBFMT_LYTINF&) = delete;

  // Reads the definition file `path` into a new header and holds it whatever
  // the reading answered; answers the reading's code (0 read without
  // findings). With a definition already held: 0, and nothing changes (close
  // first). No memory for the header: 0x800010FF.
  int32_t lytinf_Open(const char* path);
  // Replaces the file names of the IMG record (when `image` is not null) and
  // of the SHEET record (when `sheet` is not null). 1 on success; 0 when
  // nothing is held, a record is missing, or a name is refused by the file
  // name rules (a refused image name leaves the sheet name unchanged).
  int lytinf_Chg_ImgAndSheet(const char* image, const char* sheet);
  // Writes the held definition to `path` after the whole-definition check;
  // 1 when written, 0 when nothing is held or the check or the write failed
  // (no error list is written; the old file stays on every failure).
  int lytinf_Write(const char* path);
  // Deletes the held definition; then nothing is held.
  void lytinf_Close();
  // The held CTBFMT_HEAD, or null. It stays owned by the handle.
  void* lytinf_Get_headp() const { return headp_; }

 private:
  CTBFMT_HEAD* headp_;
  [[maybe_unused]] uint32_t valid_;  // set to 1 by the constructor; nothing reads it
};
