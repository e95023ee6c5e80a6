// VERDICTLIB: the recognition result tree.
//
// A recognition result text (document type OPALITH-PAGE) becomes a tree:
//
//   CRcgResult                 root: the DOCUMENT element and the pages
//     CRRPage                  one page: its CLASS, AI records and FIELDs
//       CRRField               one field: its POST, CHARs or MARKs, undo ring
//         CRRChar / CRRMark    one character with its candidates / one mark
//
// CRcgResult::Analyze parses a text into the tree, WriteString writes it back
// as text and WriteStream in the packed binary form. The review controls
// borrow fields and edit them in place with ChangeString, ChangeCandidate and
// Undo (the newest 20 edits of each field can be undone).
//
// Every node owns what lies below it; deleting a node deletes its subtree.
// The tree is not locked: one thread uses a tree at a time.
//
// Texts are Shift-JIS. The text format has no escape: a quoted value may not
// hold a double quote or a control byte and is at most 1023 bytes. Setters
// that take such a value refuse it (they keep the old value and set the
// thread's last Windows error to 87), so a written text can always be read
// again.
#pragma once
#include <cstddef>
#include <cstdint>

#include "OCX/RRLIB/Bstring.h"
#include "OCX/RRLIB/IndexedTable.h"
#include "OCX/RRLIB/verdictlib_export.h"
#include "common/VeskShare/VeskString.h"
#include "platform/winrect.h"

// A rectangle as the result text gives it: left, right, up, down.
struct XY2 {
  short l;
  short r;
  short u;
  short d;
};
// The four corners of a field: x1..x4 then y1..y4 (1 top-left, 2
// bottom-left, 3 bottom-right, 4 top-right).
struct XY4 {
  short x1, x2, x3, x4;
  short y1, y2, y3, y4;
};

// One row of a keyword table: a keyword and its value. Tables end with a row
// {nullptr, 0}.
struct STRSET {
  const char* str;
  uint32_t value;
};

// Status bits of characters, marks and fields (combined with OR).
inline constexpr unsigned char RR_STATUS_OK = 0;
inline constexpr unsigned char RR_STATUS_REJECT = 1;
inline constexpr unsigned char RR_STATUS_LOGERR = 2;

// Result codes of the parser.
inline constexpr long RR_ERR_UNDEFINED_ATTRIBUTE = -1;
inline constexpr long RR_ERR_STRING_TOO_LONG = -2;
inline constexpr long RR_ERR_NUMBER_TOO_LARGE = -3;
inline constexpr long RR_ERR_SYNTAX = -4;
inline constexpr long RR_ERR_ATTRIBUTE_MISSING = -5;
inline constexpr long RR_ERR_TAG_MISSING = -6;
inline constexpr long RR_ERR_MEMORY = -7;
inline constexpr long RR_ERR_UNDEFINED_KEYWORD = -8;

class CRRPage;
struct PPR_RCGFLD;  // the field record of the logical-check library
struct RRWrite;  // the text and packed writers
struct RRRead;   // the element readers' shared and private steps
struct RREdit;   // the field editing's private steps
struct RRCheck;  // the logical check's private steps
struct RRAi;     // the knowledge processing's private steps
struct RRImage;  // the field image's private steps
struct RRTestAccess;  // tests only: reaches private members

// ---------------------------------------------------------------------------
// The common part of every element: where parsing reached, and the element's
// format version, the document's SPEC value (major in the high byte, minor in the low byte).
//
// The tokenizer members read from a cursor that points at the next unread
// byte and leave it on the next byte not consumed; they keep the line and
// column of that byte in the element. A blank is a space, tab, line feed or
// carriage return.
//
// The part is the four 16-bit words and nothing else: a result holds one
// per element, and what a parse needs besides (the closing-tag index of the
// text, how lines are counted) lives with the parse, not in every element.
class VERDICTLIB_API CRRBase {
  friend struct RRRead;

 public:
  CRRBase();
  unsigned short GetSpec() const { return m_spec; }
  void PutSpec(unsigned short spec) { m_spec = spec; }

 protected:
  // Internal result codes of the tokenizer.
  static constexpr long kNotThisKey = -100;
  static constexpr long kSkipEnd = -101;

  // The whole tag name at the cursor against `set`: blanks, then a keyword.
  long AnalyzeString(const char** cursor, const STRSET* set, long* value);
  long AnalyzeString(const char** cursor, const STRSET* set, short* value);
  long AnalyzeString(const char** cursor, const STRSET* set, unsigned char* value);
  // `key`, blanks, at least one '=', blanks, a keyword of `set`; kNotThisKey
  // (cursor unchanged) when the input does not start with `key`.
  long AnalyzeKeyString(const char** cursor, const char* key, const STRSET* set, long* value);
  long AnalyzeKeyString(const char** cursor, const char* key, const STRSET* set, short* value);
  long AnalyzeKeyString(const char** cursor, const char* key, const STRSET* set,
                        unsigned char* value);
  // Bytes up to the next blank (or '>'), appended to `out`.
  long AnalyzeString(const char** cursor, String* out);
  // `key`, blanks, '=', then a quoted string.
  long AnalyzeKeyQuartedString(const char** cursor, const char* key, String* out);
  // Blanks, then "..."; the bytes between the quotes (at most 1023).
  long AnalyzeQuartedString(const char** cursor, String* out);
  // Blanks, then decimal digits.
  long AnalyzeNumber(const char** cursor, long* value);
  // `key`, blanks, '=', blanks, digits; the short form refuses 65535 and
  // more, the char form 255 and more (-3).
  long AnalyzeKeyNumber(const char** cursor, const char* key, long* value);
  long AnalyzeKeyNumber(const char** cursor, const char* key, short* value);
  long AnalyzeKeyNumber(const char** cursor, const char* key, char* value);
  // Everything up to and including `target`; kSkipEnd (cursor unchanged) at
  // the end of the text, -4 at a control byte other than tab, LF and CR.
  long SkipTo(const char** cursor, const String& target);
  // The rest of an element whose name is not known: to the next '>', then
  // past the next "</name>" when there is one.
  long SkipUndefTag(const char** cursor, const String& name);

  uint16_t m_line;
  uint16_t m_column;
  uint16_t m_spare;
  uint16_t m_spec;
};

// ---------------------------------------------------------------------------
class VERDICTLIB_API CRRDocument : public CRRBase {
  friend struct RRWrite;

 public:
  CRRDocument();
  unsigned short GetType() const { return m_type; }
  unsigned short GetSpec() const { return m_spec; }
  void PutSpec(unsigned short spec) { m_spec = spec; }

  long Analyze(const char** cursor, short* line, short* column);
  long WriteString(String* out);
  long WriteStream(Bstring* out);

 private:
  friend class CRcgResult;
  uint16_t m_type;
};

// The page's CLASS element: the form name and the sheet identifier.
//
// Every page has one, and most hold nothing (a page not yet identified), so
// its values live in a block made when the first of them is set; until then
// the texts read as the empty text.
class VERDICTLIB_API CRRClass : public CRRBase {
  friend struct RRWrite;
  friend struct RRRead;

 public:
  CRRClass();
  ~CRRClass();
  CRRClass(const CRRClass&) = delete;
  CRRClass& operator=(const CRRClass&) = delete;

  const String* GetLabel() const;
  void PutLabel(String label);
  const String* GetSid() const;
  void PutSid(String sid);
  // 1 when the page's form was named by the caller instead of being chosen
  // by identification (IDSYSTEM=ASSUMED), else 0.
  unsigned short GetAssumed() const { return m_values != nullptr ? m_values->assumed : 0; }

  long Analyze(const char** cursor, short* line, short* column);
  long WriteString(String* out);
  long WriteStream(Bstring* out);

 private:
  struct Values {
    String label;
    String sid;
    uint16_t assumed = 0;
  };
  // The block, made on first need; throws the status code 8 (as a String
  // does) when it cannot be had.
  QUORREL_HIDDEN Values& values();
  Values* m_values = nullptr;
};

// One knowledge-processing record.
class VERDICTLIB_API CRRAi : public CRRBase {
  friend struct RRWrite;

 public:
  CRRAi();
  // 0x10 ADDRESS, 0x02 NAME, 0x20 PERSONAL; 0 until set.
  unsigned short GetType() const { return m_type; }
  void PutType(unsigned short type) { m_type = type; }
  const String* GetName() const { return &m_name; }
  void PutName(String name);
  const String* GetDict() const { return &m_dict; }
  void PutDict(String dict);
  // Null when empty.
  const String* GetZip() const;
  void PutZip(String zip);
  const String* GetYomi() const;
  void PutYomi(String yomi);
  const String* GetKanji() const;
  void PutKanji(String kanji);

  long Analyze(const char** cursor, short* line, short* column);
  long WriteString(String* out);
  long WriteStream(Bstring* out);

 private:
  friend struct RRRead;
  uint16_t m_type;
  String m_name;
  String m_dict;
  String m_zip;
  String m_yomi;
  String m_kanji;
};

// The check script of a field.
class VERDICTLIB_API CRRPost : public CRRBase {
  friend struct RRWrite;

 public:
  CRRPost();
  // MUKO: -1 TRUE (check switched off), 1 FALSE, 0 when not given.
  short GetSw() const { return m_sw; }
  void PutSw(short sw) { m_sw = sw; }
  const String* GetScript() const { return &m_script; }
  void PutScript(String script);

  long Analyze(const char** cursor, short* line, short* column);
  long WriteString(String* out);
  long WriteStream(Bstring* out);

 private:
  int16_t m_sw;
  String m_script;
};

// One recognised character and its candidates.
class VERDICTLIB_API CRRChar : public CRRBase {
  friend struct RRWrite;

 public:
  static constexpr int kMaxCandidates = 10;
  // The known category bits: HYP SYM NUM ALP KAT HIR NM2 NM1 NAM AD1 ADR ADB ADK.
  static constexpr uint32_t kKnownCategories = 0x18C73F;

  CRRChar();
  CRRChar(const CRRChar& other);
  ~CRRChar();
  CRRChar& operator=(const CRRChar&) = delete;

  void GetXy2(XY2* out) const;
  // Code set: 0x20 S_JIS (two-byte codes) or 1 JIS8 (one-byte codes).
  unsigned short GetCode() const { return m_code; }
  void PutCode(unsigned short code) { m_code = code; }
  unsigned char GetStatus() const { return m_status; }
  void PutStatus(unsigned char status) { m_status = status; }
  char GetCandCount() const { return m_candcount; }
  void PutCandCount(char count);
  // The flags when a known bit is set or when they are 0; flags holding only
  // other bits (IKJ, ISA) read as 0.
  unsigned long GetCatFlag() const;
  void PutCatFlag(unsigned long flags) { m_catflag = static_cast<uint32_t>(flags); }
  const String* GetCatStr() const;
  // Refuses a text holding a control byte or a one-byte ']' (it would end
  // the bracketed text early).
  void PutCatStr(String text);
  // Candidate i when 0 <= i < count; 0x8148 (full-width '?') otherwise.
  unsigned short GetCandAt(int i) const;
  // Positions 0 to 9; others are ignored (0 for GetDiffAt).
  void PutCandAt(int i, unsigned short code);
  short GetDiffAt(int i) const;
  void PutDiffAt(int i, short diff);
  // Candidate i as two bytes, high first; the full-width space when there is
  // no such candidate.
  void GetCand(char i, unsigned char* out) const;
  void Get1stCand(unsigned char* out) const { GetCand(0, out); }
  // Makes candidate n the first; 1, or 0 when n < 0 or n >= count.
  int ChangeCand(char n);
  // Puts candidate 0 back to place n; 1 or 0.
  int ChangeCandUndo(char n);
  // Puts `code` in front of the candidates (moving it there when it is one
  // already); 1.
  int PutCand(unsigned short code);
  // Keeps only the first candidate (the count becomes 1).
  void DeleteCandidate() { m_candcount = 1; }
  void GetCaretXY(POINT* out) const { *out = m_caret; }
  void PutCaretXY(POINT point) { m_caret = point; }

  long Analyze(const char** cursor, short* line, short* column);
  long WriteString(String* out);
  long WriteStream(Bstring* out);

 private:
  friend class CRRField;
  friend struct RRRead;
  friend struct RREdit;

  // The category text, made when first set (a result holds many characters
  // and few carry one; null reads as the empty text); throws the status
  // code 8 when it cannot be had.
  QUORREL_HIDDEN String& catstr();

  int16_t m_l, m_r, m_u, m_d;
  uint16_t m_code;
  uint8_t m_status;
  int8_t m_candcount;
  uint32_t m_catflag;
  String* m_catstr = nullptr;
  uint16_t m_cand[kMaxCandidates];
  uint16_t m_diff[kMaxCandidates];
  POINT m_caret;
};

// One mark of a mark field.
class VERDICTLIB_API CRRMark : public CRRBase {
  friend struct RRWrite;

 public:
  CRRMark();
  void GetXy2(XY2* out) const;
  unsigned char GetStatus() const { return m_status; }
  void PutStatus(unsigned char status) { m_status = status; }
  unsigned char GetCheck() const { return m_check; }
  void PutCheck(unsigned char check) { m_check = check; }
  unsigned short GetCode() const { return m_code; }
  void PutCode(unsigned short code) { m_code = code; }
  const String* GetMarkStr() const { return &m_markstr; }
  void PutMarkStr(String text);

  long Analyze(const char** cursor, short* line, short* column);
  long WriteString(String* out);
  long WriteStream(Bstring* out);

 private:
  friend struct RRRead;
  int16_t m_l, m_r, m_u, m_d;
  uint8_t m_status;
  uint8_t m_check;
  uint16_t m_code;
  String m_markstr;
};

// One edit of a field, with what it takes to reverse it.
class VERDICTLIB_API CFieldOpeLog {
 public:
  // Operations.
  static constexpr unsigned long kInsert = 1;
  static constexpr unsigned long kDelete = 2;
  static constexpr unsigned long kReplace = 3;
  static constexpr unsigned long kCandidate = 4;

  CFieldOpeLog();
  ~CFieldOpeLog();
  CFieldOpeLog(const CFieldOpeLog&) = delete;
  CFieldOpeLog& operator=(const CFieldOpeLog&) = delete;

  void PutOpeCode(unsigned long op) { m_op = static_cast<uint32_t>(op); }
  unsigned long GetOpeCode() const { return m_op; }
  void PutTarget(int position, int length) {
    m_position = position;
    m_length = length;
  }
  void GetTarget(int* position, int* length) const {
    *position = m_position;
    *length = m_length;
  }
  void PutStatus(unsigned char status) { m_status = status; }
  unsigned char GetStatus() const { return m_status; }
  // The saved characters (deleted ones for a delete, copies for a replace).
  IndexedTable<CRRChar>* GetChars() { return &m_chars; }
  // Empties the log's table, then takes over every element of `chars` at
  // the same positions and clears `chars`' slots. 1, or 0 when the log's
  // table cannot grow (then `chars` keeps what was not taken).
  int PutChars(IndexedTable<CRRChar>* chars);

 private:
  uint32_t m_op;
  int32_t m_position;
  int32_t m_length;
  uint8_t m_status;
  IndexedTable<CRRChar> m_chars;
};

// The undo ring of a field: its 20 newest edits.
class VERDICTLIB_API CFieldOpeLogArray {
 public:
  static constexpr int kSlots = 20;

  CFieldOpeLogArray();
  ~CFieldOpeLogArray();
  CFieldOpeLogArray(const CFieldOpeLogArray&) = delete;
  CFieldOpeLogArray& operator=(const CFieldOpeLogArray&) = delete;

  // Logs an edit of operation 1 to 3, taking the characters over (the table
  // is left empty). Does nothing when the log cannot be allocated.
  void AddLastOpe(unsigned long op, int position, int length, IndexedTable<CRRChar>* chars);
  // Logs a candidate change (operation 4).
  void AddLastOpe(int position, int candidate, unsigned char status);
  // Takes the newest log out of the ring; the caller deletes it. Null when
  // the ring is empty.
  CFieldOpeLog* GetLastOpe();
  int CanIUndo() const { return (m_bottom != -1 && m_top != -1) ? 1 : 0; }

 private:
  friend class CRRField;
  friend struct RREdit;

  int32_t m_bottom;
  int32_t m_top;
  CFieldOpeLog** m_slots;  // kSlots logs, or null before the first edit
};

// One field of a page.
class VERDICTLIB_API CRRField : public CRRBase {
  friend struct RRWrite;

 public:
  // At most this many characters in a field.
  static constexpr int kMaxChars = 4000;

  CRRField();
  CRRField(const char* name, short seq);
  explicit CRRField(CRRPage* page);
  ~CRRField();
  CRRField(const CRRField&) = delete;
  CRRField& operator=(const CRRField&) = delete;

  const String* GetName() const { return &m_name; }
  short GetSeq() const { return m_seq; }
  unsigned short GetStatus() const { return m_status; }
  void PutStatus(unsigned short status) { m_status = status; }
  // Identifier flags (0x80: the sheet-identifier field).
  unsigned short GetType1() const { return m_type1; }
  // 1 RECOG, 2 MARK, 4 IMAGE.
  unsigned short GetType2() const { return m_type2; }
  unsigned char GetMarkType() const { return static_cast<unsigned char>(m_type3 & 0xFF); }
  unsigned char GetMarkCount() const { return static_cast<unsigned char>(m_type3 >> 8); }
  short GetImgType() const { return static_cast<short>(m_type3); }
  void PutImgType(short type) { m_type3 = static_cast<uint16_t>(type); }
  long GetCount() const { return m_count; }
  void PutCount(long count) { m_count = static_cast<int32_t>(count); }
  long GetRsv1() const { return m_rsv1; }
  // OPT as written in the text: each value with its quotes, joined by ':'.
  const String* GetOption() const { return &m_option; }
  const String* GetImagePath() const { return &m_imagepath; }
  void PutImagePath(String path);
  const unsigned char* GetImage() const { return m_image.GetString(); }
  unsigned int GetImageLength() const { return m_image.GetLength(); }
  const void* GetIThandle() const { return m_ithandle; }
  CRRPage* GetPage() const { return m_page; }

  // L, R, U, D; for an XY4 image field the bounding box of its corners.
  void GetXy2(XY2* out) const;
  // The corners of an XY4 image field; else those of the rectangle.
  void GetXy4(XY4* out) const;
  // RECOG: the first candidate of every character (the full-width space for
  // one without candidates; a one-byte code as one byte; the full-width '?'
  // for a code that is no well-formed character, so that the text never
  // holds a lead byte without its trail byte). MARK: the mark strings of the
  // checked marks. Other types: empty.
  void GetText(String* out) const;
  unsigned short GetMarksStatus() const;
  void DeleteCandidate();

  // The characters and marks (the controls walk them with GetAt/GetTail).
  IndexedTable<CRRChar>* GetChars() { return &m_chars; }
  IndexedTable<CRRMark>* GetMarks() { return &m_marks; }
  CRRPost* GetPost() { return &m_post; }

  // Replaces `length` characters from `position` with the characters of the
  // Shift-JIS `text` (null or empty: deletes). Either the whole edit is made
  // and logged, or nothing changes and nothing is logged. Results: 0 done;
  // -1 bad arguments (range, 4000-character limit, nothing to do, a text
  // byte that has no two-byte character form, a field whose count does not
  // match its characters) or a failed table operation; -2 memory shortage.
  long ChangeString(int position, int length, const char* text);
  // Makes candidate `candidate` of the character at `position` its first
  // and the character OK. 0; -1 position or candidate out of range; -3 a
  // negative candidate (nothing changes or is logged).
  long ChangeCandidate(int position, char candidate);
  // Reverses the newest edit and reports the range it restored; (0, 0) and
  // no change when there is nothing to undo, or when the edit cannot be
  // reversed now: the restore cannot get memory (last Windows error 8) or
  // the field's count no longer matches its characters (87). Such an edit
  // stays in the ring.
  void Undo(int* position, int* length);
  int CanIUndo() const { return m_oplog.CanIUndo(); }

  // Has the logical-check library evaluate the field's check (its POST's
  // script) over the values of the owner page, and hands back the field's
  // status in `status`. A failed check makes the status LOGERR (2); a check
  // that holds makes it the OR of the characters' (RECOG) or marks' (MARK)
  // statuses. With MUKO=TRUE nothing is evaluated. Results: 0; the Windows
  // error code when the library cannot be loaded or lacks an entry; 87 for
  // a field that belongs to no page. An expression the library cannot
  // evaluate is reported on the trace console and leaves the status alone.
  unsigned long LogicalCheck(long* status);

  long Analyze(const char** cursor, short* line, short* column);
  long WriteString(String* out);
  long WriteStream(Bstring* out);

 private:
  friend class CRRPage;
  friend struct RRRead;
  friend struct RREdit;
  friend struct RRCheck;
  friend struct RRAi;
  friend struct RRImage;
  friend struct RRTestAccess;

  // Hands the field's image bytes to the display engine SHOWCORE (loaded
  // by name once per process) through the field's temporary image file,
  // and keeps the handle it gives. A handle held already is released first;
  // a field without image bytes then ends with none. Results: 0; the
  // Windows error code when the engine cannot be loaded, lacks an entry or
  // cannot expand the file; what ts_end answered when it refused the old
  // handle; 82 when the file cannot be made or written. The temporary file
  // lives in the state folder and keeps its name for the field's life; the
  // field deletes it when destroyed.
  unsigned long PutIThandle();

  int16_t m_seq;
  uint16_t m_status;
  uint8_t m_type1;
  uint8_t m_type2;
  uint16_t m_type3;  // image type, or mark type (low byte) and mark count (high byte)
  int16_t m_xy[8];   // L R U D (or X1..X4), then Y1..Y4
  int32_t m_count;
  int32_t m_rsv1;
  String m_name;
  String m_option;
  Bstring m_image;
  CRRPage* m_page;
  CFieldOpeLogArray m_oplog;
  String m_imagepath;
  void* m_ithandle;
  String m_tmpimage;  // empty until the image is written to a temporary file
  CRRPost m_post;
  IndexedTable<CRRChar> m_chars;
  IndexedTable<CRRMark> m_marks;
};

// One page of a result.
class VERDICTLIB_API CRRPage : public CRRBase {
  friend struct RRWrite;

 public:
  CRRPage();
  explicit CRRPage(const char* numbering);
  ~CRRPage();
  CRRPage(const CRRPage&) = delete;
  CRRPage& operator=(const CRRPage&) = delete;

  const String* GetNumbering() const;
  void PutNumbering(String numbering);
  // The last field named `name` (byte comparison); null when none.
  CRRField* FindField(const char* name);
  // Appends a field made with CRRField(name, seq) owned by this page; null
  // when memory runs out or the name cannot be written as a quoted value.
  CRRField* AddField(const char* name, short seq);
  unsigned short GetStatus() const;
  void DeleteCandidate();

  // Reads one PAGE element; with closing 1 the "</PAGE>" is required.
  long Analyze(const char** cursor, short* line, short* column, unsigned long closing);
  long WriteString(String* out);
  long WriteStream(Bstring* out);

  // The page's field values as one delimited record, in field-table order,
  // written into `buffer` (`size` bytes; not zero-terminated). Image fields
  // are left out. Each other field's value is preceded by `separator`
  // (unless nothing has been written yet) and enclosed in `quote` (when it is
  // not 0); `terminator` (may be null) ends the record. Values: the first
  // candidate of each character (the full-width '?' for a character without
  // candidates), or the mark strings of the checked marks. With the field
  // option OUT_CODE=JIS8 full-width codes are written in their half-width
  // form. Codes read in one-byte form (CODE=JIS8: a byte, or a kana and its
  // sound mark) are half-width already and are written as they are, with or
  // without the option; a record never holds a NUL byte from a value.
  //
  // A null buffer or a size of 0 only measures. Results: the record's length
  // in bytes; -1 for data that cannot be written (a missing element, a MARK
  // field without marks or with a checked mark string that is not two bytes,
  // a field of another type, a candidate of 0, a code without half-width
  // form under OUT_CODE=JIS8); -2 when the record does not fit. On -1 or -2
  // the bytes written so far stay in the buffer.
  //
  // Note for readers of the record: with quote 0 the separator is written
  // only once something has been written, so an empty first field writes
  // nothing and the next value follows with no separator before it (the
  // record then has one value fewer than the page has fields). Outside
  // readers rely on this form; it is kept as it is.
  long OutCSV_Rel00(void* buffer, long size, const char* terminator, char separator, char quote);

  // Loads the logical-check library PROOFRULE (once per process, by full
  // path from the system's library folder) and registers this page's field
  // callbacks with it. 0, or the Windows error code of a failed load or
  // entry look-up (a failed load is also reported on the trace console with
  // the library's path). The library keeps only the latest registration, so
  // a page registers again whenever another page was registered after it.
  // The library is ended and unloaded when the last page that registered
  // is destroyed.
  unsigned long LogicalCheckInit();
  // The logical-check library's callbacks; `page` is the page registered.
  // The named field's text as two-byte codes (one-byte characters widened
  // to full width): a 32-bit character count at offset 0 and at most 136
  // codes, first byte high, at offset 330, with one zero byte after them
  // when fewer are written. 0, or -1 when the page has no such field.
  static long PPA_getfield(void* page, char* name, PPR_RCGFLD* out);
  // The names of all fields, copied one after the other into `buffer` and
  // pointed at by `names`. 0, or -2 when there are more than `maxNames`
  // fields or the names and their terminators would reach `bufferSize`.
  static long PPA_getlist(void* page, long* count, char** names, long maxNames, char* buffer,
                          unsigned int bufferSize);

  // Knowledge processing: runs each AI record's group of fields (the
  // written form in KANJI, its reading in YOMI, an address's postal code in
  // ZIP) through its outside library, NAMESAGE for names, ADDRSAGE for
  // addresses, PERSONSAGE for personal data (with the record's DICT), each
  // loaded by name once per process, and writes the corrected candidates
  // back into the fields the record names. A name group whose fields both
  // start with a typed character (difference 0) is passed over.
  //
  // Result 0 when every record was handled, else the error word of the
  // first failure (later records are not run; fields written back by
  // earlier records stay changed): bits 31-24 the class, 23-16 the kind
  // (0x10 address, 0x20 personal data, 0x02 otherwise; not in classes 0x10
  // and 0x11), 15-0 the record's index. Classes: 0x10 record missing, 0x11
  // KANJI field missing, 0x12 ZIP field missing, 0x13 YOMI field missing,
  // 0x20 memory, 0x31/0x32/0x33 the written form, postal code or reading
  // cannot be handed over (a field too long for the 16-bit counts of the
  // exchange), 0x01 the library would not open (missing library or entry
  // included), 0x02 the library failed, 0x41/0x43 the written form or
  // reading it gave back cannot be written into the field.
  long intelligence();

  // Read directly by the callers.
  CRRClass m_class;
  IndexedTable<CRRAi> m_ais;
  IndexedTable<CRRField> m_fields;

 private:
  friend struct RRRead;
  friend struct RRCheck;
  friend struct RRAi;
  friend struct RRImage;
  friend struct RRTestAccess;
  // One field's data for the knowledge libraries: a 16-bit byte count and a
  // slot of `candidates` units (8 unless 1 to 8 is given) per character,
  // the written form ('S', two-byte units) or the one-byte reading ('A').
  // `data` receives a block that the caller frees with delete[]. 0,
  // 0x20000000 memory, 0x30000000 data that the count cannot hold.
  QUORREL_HIDDEN long intelligence_set(CRRField* field, void*& data, char kind, short candidates);
  // Writes processed data back into the field's characters. 0, 0x20000000
  // memory, 0x40000000 bad data (nothing is changed then).
  QUORREL_HIDDEN long intelligence_put(unsigned short mode, CRRField* field, void* data, char kind);
  // 1 when the mode is at most 2 and the field's first character starts
  // with a typed candidate (difference 0), else 0.
  QUORREL_HIDDEN int intelligence_skip(unsigned short mode, CRRField* field);
  // The half-width form of a full-width code (first byte high, second byte
  // or 0 low); 0 for 0 or a code that has none.
  static unsigned short intelligence_MBtoSB(unsigned short code);
  // The full-width code of a half-width form given the same way; 0 when
  // there is none.
  static unsigned short intelligence_SBtoMB(unsigned short code);
  // The numbering text, made on first need (most pages have none; null
  // reads as the empty text); throws the status code 8 when it cannot be
  // had.
  QUORREL_HIDDEN String& numbering();
  String* m_numbering = nullptr;
  uint32_t m_logcheck_owner;
};

// The root of a result.
class VERDICTLIB_API CRcgResult : public CRRBase {
  friend struct RRWrite;

 public:
  CRcgResult();
  ~CRcgResult();
  CRcgResult(const CRcgResult&) = delete;
  CRcgResult& operator=(const CRcgResult&) = delete;

  // Parses the NUL-terminated Shift-JIS `text` into this (empty) result.
  // Returns 0 or a negative code (-1 to -8, see RR_ERR_*), with the line and
  // column where reading stopped (both from 1). On a failure the tree keeps
  // what was read up to there. A text that starts with PACKEDRR is taken as
  // the packed form: nothing is read and the result is 0.
  long Analyze(const char* text, short* line, short* column);
  // 0 before a successful parse; 1 packed marker, 2 result text.
  unsigned short GetInputFormat() const { return m_inputformat; }
  // Appends a page; null when memory runs out or the numbering cannot be
  // written as a quoted value.
  CRRPage* AddPage(const char* numbering);
  void DeleteCandidate();

  // The whole result as text (the string is emptied first); 0.
  long WriteString(String* out);
  // The same text handed to `put` a piece at a time instead of held whole,
  // for a writer of a large result: each piece ends where an element ends
  // and holds about 64 KB (more only by the one element that passed that).
  // `put` answers 0 to go on; anything else stops the writing. Answers 0
  // when every piece was taken, what `put` answered when it stopped, or -1
  // for a null `put`. Memory that runs short throws as WriteString does.
  long WriteText(long (*put)(const char* data, size_t size, void* context), void* context);
  // The whole result in the packed form (the buffer is cleared first); 0.
  long WriteStream(Bstring* out);

  CRRDocument m_document;
  IndexedTable<CRRPage> m_pages;

 private:
  friend struct RRRead;
  uint16_t m_inputformat;
};

// Reports a parse failure to the person at the machine. There is no message
// box on this system: the title and text go to the trace console, and the
// call returns as if the box had been dismissed.
VERDICTLIB_API void RRLIB_MessageBox(long code, short line, short column);
