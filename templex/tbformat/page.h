// The definition model: the page-level records (CTBFMT_BODY, _MODEL, _FTR,
// _FSHT, _EXTR, _PMARK, _DCVP).
//
// One record group of the model; templex/tbformat.h includes them all.
#pragma once
#include "templex/tbformat/ai.h"

// Page-level records.
class TEMPLEX_API CTBFMT_BODY {
 public:
  // Page title record of one definition. It is held by pointer from its header, and headp_ leads
  // back to that header.
  CTBFMT_BODY();
  ~CTBFMT_BODY() = default;
  // The defaulted copy keeps headp_, so a copy still names the source's header until
  // body_Put_headp is called.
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
  // Length kept beside title_; body_Get_titlelen returns it without measuring the String.
  uint16_t titlelen_;
  CTBFMT_HEAD* headp_;
};

// The same shape as CTBFMT_FTR below: a source path text, its separately kept length and a back
// pointer to the header.
class TEMPLEX_API CTBFMT_MODEL {
 public:
  CTBFMT_MODEL();
  ~CTBFMT_MODEL() = default;
  CTBFMT_MODEL(const CTBFMT_MODEL&) = default;
  CTBFMT_MODEL& operator=(const CTBFMT_MODEL&) = default;

  // Two forms: one returns a 32-bit result, and the other takes a flag word and returns nothing.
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

// Sheet record: two recognition values, two one-byte assist values and a sheet-ID text with its
// length and count.
class TEMPLEX_API CTBFMT_FSHT {
 public:
  CTBFMT_FSHT();
  ~CTBFMT_FSHT() = default;
  CTBFMT_FSHT(const CTBFMT_FSHT&) = default;
  CTBFMT_FSHT& operator=(const CTBFMT_FSHT&) = default;

  int32_t fsht_Chk_rcg(uint16_t idrcg, uint16_t pagercg) const;
  // The assist values are single bytes, so only 0 to 255 can be passed or stored.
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
  // Has a getter only; no inline member of this class changes it.
  uint16_t sidcnt_;
  CTBFMT_HEAD* headp_;
};

class TEMPLEX_API CTBFMT_EXTR {
 public:
  CTBFMT_EXTR();
  ~CTBFMT_EXTR() = default;
  // The copy constructor is deleted while copy assignment is defaulted, so a record can be copied
  // only by assigning into one already made.
  CTBFMT_EXTR(const CTBFMT_EXTR&) = delete;
  CTBFMT_EXTR& operator=(const CTBFMT_EXTR&) = default;

  // Edge and base-mark forms share sx, sy, skew, cnvsx, cnvsy and lrdist. Edge adds swdth and
  // shigh, while base mark adds markw, markh and ubdist, so both sets of values live side by side
  // in one record.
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
  // Takes its limits height first (hmax, hmin, wmax, wmin), unlike extr_Get_ChkSHTsize and
  // extr_Get_ChkMARKsize, which take width first. Callers must keep the arguments in this order.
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
  // Takes exactly the five leading position arguments that the edge and base-mark members share.
  QUORREL_HIDDEN int32_t chk_position(int16_t sx, int16_t sy, int16_t skew, uint16_t cnvsx,
                       uint16_t cnvsy) const;
  QUORREL_HIDDEN uint16_t dpi_x() const;
  QUORREL_HIDDEN uint16_t dpi_y() const;

  // The offsets and skew are signed, while every size and distance below is unsigned.
  int16_t sx_, sy_;
  int16_t skew_;
  uint16_t cnvsx_, cnvsy_;
  uint16_t swdth_, shigh_;
  uint16_t markw_, markh_;
  uint16_t lrdist_, ubdist_;
  // One byte each, so extr_Put_crt accepts only values from 0 to 255.
  uint8_t crtx_, crty_;
  uint16_t layout_;
  uint16_t cntl_;
  uint16_t chkwdth_, chkhigh_;
  CTBFMT_HEAD* headp_;
};

class TEMPLEX_API CTBFMT_PMARK {
 public:
  // Starts with form1_ 0 and no header. CTBFMT_HEAD embeds one as pmark_ and hands it out through
  // head_Get_pmarkcp only after head_pmark_creat has set tag bit 1.
  CTBFMT_PMARK() : form1_(0), headp_(nullptr) {}
  ~CTBFMT_PMARK() = default;
  // Copy construction is deleted; assignment into an existing record copies form1_ and headp_.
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

// CTBFMT_HEAD embeds one as dcvp_ and returns it from head_Get_dcvpcp only while tag bit 0 is set
// by head_dcvp_creat, so its values persist even while it is hidden.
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
  // Length kept beside keyword_ and returned by dcvp_Get_keywordlen as stored.
  uint16_t keywordlen_;
  CTBFMT_HEAD* headp_;
};
