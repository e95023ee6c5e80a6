// The definition model: a field and its document-imaging and post-check
// records (CTBFMT_FIELD, CTBFMT_DCVF, CTBFMT_POST).
//
// One record group of the model; templex/tbformat.h includes them all.
#pragma once
#include "templex/tbformat/rect.h"

// A field's document-imaging link values (embedded; valid while the field's
// tag flag is set).
class TEMPLEX_API CTBFMT_DCVF {
 public:
  // Constructs the link values of one field's document-imaging record. CTBFMT_FIELD embeds one of
  // these as dcvf_, so the record exists for the field's whole life, and the field's tag bit only
  // decides whether it is handed out.
  CTBFMT_DCVF();
  ~CTBFMT_DCVF() = default;
  // The defaulted copy operations copy fieldp_ unchanged. A copy placed under another field
  // therefore still points at the source's field until dcvf_Put_FIELD_p sets it again.
  CTBFMT_DCVF(const CTBFMT_DCVF&) = default;
  CTBFMT_DCVF& operator=(const CTBFMT_DCVF&) = default;

  // Each of these three getters reads one bit of flags_: bit 0 for key, bit 1 for udic and bit 2
  // for lang. With flags_ 0x0005 they answer 1, 0 and 1. dcvf_Get_flags returns the whole word,
  // including any higher bits.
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
  // The identifier text, whose length is kept separately in identlen_.
  String ident_;
  // Length kept beside ident_ and returned by dcvf_Get_identlen without measuring the String; code
  // that writes ident_ directly must keep the two in step.
  uint16_t identlen_;
  // Back pointer to the field that holds this record. The defaulted destructor never deletes it,
  // and only dcvf_Put_FIELD_p changes it.
  CTBFMT_FIELD* fieldp_;
};

// ---------------------------------------------------------------------------
// A field's post-checks: data check, edit, calculation and function, each with
// an inactive bit in the status word.
class TEMPLEX_API CTBFMT_POST {
 public:
  CTBFMT_POST();
  ~CTBFMT_POST() = default;
  // As with the document-imaging record, the defaulted copy carries fieldp_ along unchanged, so a
  // copied post record still names the source field until post_Put_fieldp is called.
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
  // Stores the whole status word without masking. Bits above the four inactive bits are kept and
  // come back unchanged through post_Get_sts.
  void post_Put_sts(uint16_t w) { sts_ = w; }
  void post_Put_chksts(int v);
  void post_Put_editsts(int v);
  void post_Put_calcsts(int v);
  void post_Put_funcsts(int v);
  // Each of these four getters turns one inactive bit of sts_ into 1 for active: bit 0 for check,
  // bit 1 for edit, bit 2 for calc, bit 3 for func. With sts_ 0x0005, check and calc answer 0, and
  // edit and func answer 1.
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

  // The four post-check texts, each paired with the matching length field below. Code that writes
  // a text must also set its length, because the length getters do not measure.
  String chk_, edit_, calc_, func_;
  uint16_t sts_;
  uint16_t chklen_, editlen_, calclen_, funclen_;
  // Back pointer to the owning field; this record never deletes it.
  CTBFMT_FIELD* fieldp_;
};

// ---------------------------------------------------------------------------
// One field of a form with its reading rectangles.
class TEMPLEX_API CTBFMT_FIELD {
 public:
  // Makes an empty field. Fields are linked to each other and to their children by pointer, and
  // are reached that way from the header.
  CTBFMT_FIELD();
  ~CTBFMT_FIELD();
  // Copying is deleted because a field carries list and child pointers. Contents move from one
  // field to another only through fld_Cpy_field.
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
  // Clears only bit 0 of id_. For example, id_ 0x0007 becomes 0x0006. fld_Rst_AllID below zeroes
  // every bit instead.
  void fld_Rst_sid() { id_ &= static_cast<uint16_t>(~1u); }
  void fld_Rst_AllID() { id_ = 0; }
  int32_t fld_Put_koho(uint16_t n);
  int32_t fld_Put_thres(uint16_t n);
  int32_t fld_Put_cattbl(const char* text);
  int32_t fld_Put_catflg(uint32_t flags);
  int32_t fld_Put_markcnt(uint16_t n);
  int32_t fld_Put_markon(const char* text);
  int32_t fld_Put_postchk_MUKO(uint16_t mode);
  // Sets only bit 0 of dcvftag_. The embedded dcvf_ is not reset, so any values it held earlier
  // reappear through fld_Get_dcvfcp.
  void fld_dcvf_creat() { dcvftag_ |= 1; }

  // These setters assign the value as given, with no check and no update of related state.
  // fld_Put_rectcnt does not touch the rectangle list, and fld_Put_bp or fld_Put_np do not relink
  // the neighbouring fields; the caller must keep counts and links consistent.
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
  // Both return the address of the embedded cat_. The pointer is never null and stays valid as
  // long as the field itself.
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
  // Not a stored value like fld_Get_rectcnt, which returns rectcnt_ exactly as it was last put.
  uint32_t fld_Get_Valid_rectcnt() const;
  uint32_t fld_Get_Invalid_rectcnt() const;
  CTBFMT_HEAD* fld_Get_headp() const { return headp_; }
  CTBFMT_POST* fld_Get_postcp() const { return postcp_; }
  // Null until fld_dcvf_creat has set bit 0 of dcvftag_. fld_Get_dcvf_embedded reaches the same
  // record without this test.
  CTBFMT_DCVF* fld_Get_dcvfcp() { return (dcvftag_ & 1) ? &dcvf_ : nullptr; }
  // Answers only 0 or 1, because bits of dcvftag_ above bit 0 are masked off.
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
  // Length kept beside name_ and returned by fld_Get_namelen as stored. optlen_ and markonlen_
  // below pair with opt_ and markon_ in the same way.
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
  // Embedded category record, reached through fld_Get_Catp or fld_Get_constCatp.
  CTBFMT_CAT cat_;
  uint16_t markmode_;
  uint16_t markcnt_;
  String markon_;
  uint16_t markonlen_;
  uint32_t markform1_, markform2_;
  uint16_t allcols_;
  // Only bit 0 is set or read by the inline members; it marks dcvf_ as present.
  uint32_t dcvftag_;
  // Embedded rather than allocated, so it exists even while the tag bit is clear.
  CTBFMT_DCVF dcvf_;
  uint32_t aino_;
  uint32_t rectcnt_;
  uint32_t rectserial_;
  // Header, post record, rectangle and neighbouring-field pointers. The inline setters store them
  // without linking anything back.
  CTBFMT_HEAD* headp_;
  CTBFMT_POST* postcp_;
  CTBFMT_RECT* rectfp_;
  CTBFMT_RECT* rectap_;
  CTBFMT_RECT* rectlp_;
  CTBFMT_FIELD* bp_;
  CTBFMT_FIELD* np_;

  // Gives rectangle code access to the private list helpers, adjust_cols and the counters of this
  // field.
  friend class CTBFMT_RECT;
};
