// The definition model: the root of a definition (CTBFMT_HEAD) and its
// holder of the recognition code tables (CMoji_Recog).
//
// One record group of the model; templex/tbformat.h includes them all.
#pragma once
#include "templex/tbformat/program.h"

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
