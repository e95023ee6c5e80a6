// The definition model: per-column and reading-rectangle records
// (CTBFMT_CHAR, CTBFMT_RECT).
//
// One record group of the model; templex/tbformat.h includes them all.
#pragma once
#include "templex/tbformat/cat.h"

// Per-column character records and the reading rectangles that hold them. A rectangle keeps its
// corners, settings, column count, font and mark text, plus a category set for its characters and
// a pointer to its field. It also heads a chain of character records: rect_char_creat makes them,
// rect_char_searchNO finds one by number, and rect_char_ALL_delete removes them in one call. Each
// character record carries its own category set, its field type and attribute, and a rectangle
// pointer. Rectangles cannot be copied, so their contents move only through the two rect_Cpy
// methods, which leave the character chain in place.
class TEMPLEX_API CTBFMT_CHAR {
 public:
  CTBFMT_CHAR();
  ~CTBFMT_CHAR() = default;
  // The default copy takes the category set by value and the pointers as they are, so a copy names
  // the same rectangle and neighbours.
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
  // Both getters return the address of the embedded set, valid while this record lives; the
  // non-const one lets a caller change the set in place.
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
  // With copying deleted, no two rectangles can come to hold the same character-chain pointers
  // through a copy.
  CTBFMT_RECT(const CTBFMT_RECT&) = delete;
  CTBFMT_RECT& operator=(const CTBFMT_RECT&) = delete;

  // The Chk methods are const and only answer a code; nothing is stored until a Put call.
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
  // Gives no status. In the whole-definition test, flag 0 stores even corners with the x values
  // reversed, which head_AllCheck later reports; flag 1 stores nothing.
  void rect_Put_basic(uint32_t no, const RECT_POINT* points, uint16_t type, uint16_t flag);
  int32_t rect_Put_type(uint16_t type);
  int32_t rect_Put_nr(uint16_t n);
  int32_t rect_Put_rows(uint16_t n);
  // The int32_t form answers a code the caller must check; the flag form gives no status at all.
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

  // The new record comes back through out and its number through no. The whole-definition test
  // makes two of them on a three-column rectangle and gets 0x800070E5 for that field.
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
  // CTBFMT_FIELD may call take_image_settings and swap_contents, which no other class can reach.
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
  // The category set for the rectangle's characters is embedded by value, and its getters return
  // its address.
  CTBFMT_CAT charcat_;
  CTBFMT_FIELD* fieldp_;
  // The ends of the character chain, changed here only through their Put methods.
  CTBFMT_CHAR* charfp_;
  CTBFMT_CHAR* charlp_;
  CTBFMT_RECT* bp_;
  CTBFMT_RECT* np_;
};
