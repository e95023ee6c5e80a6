// Internals of the definition reader: the state of one scan, the attribute
// lists handed to the builders, the value forms and the builders.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/text.h"
#include "templex/tbformat.h"
#include "templex/reader/tbtables.h"

namespace tbreader {

constexpr int32_t code(uint32_t v) { return static_cast<int32_t>(v); }
inline bool is_lead(unsigned char c) { return plat::sjis_lead(c); }
inline bool is_sep(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether the n bytes at p spell name, ASCII letters compared without case.
inline bool ieq(const unsigned char* p, const char* name, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char a = p[i];
    unsigned char b = static_cast<unsigned char>(name[i]);
    if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

// One tag holds at most this many attributes, repeats included.
inline constexpr int kMaxAttrs = 31;

// The attributes of one tag as the parser split them: table row, value start
// and value length, in the order written.
struct AttrList {
  struct Item {
    int row;  // index into tb_atrwords()
    const unsigned char* value;
    size_t len;
  };
  Item items[kMaxAttrs];
  int count = 0;
};

// The state of one read.
struct Scan {
  CTBFMT_HEAD& head;
  const unsigned char* text;
  const unsigned char* end;
  uint32_t tagstate = 0;
  // The memory-error word: set once an error record could not be made or a
  // finding of memory shortage was recorded.
  int32_t memerr = 0;
  // Error records already judged by head_errcode_judge.
  CTBFMT_ERR* judged = nullptr;
  // Where the line counter has counted up to inside the current tag.
  const unsigned char* counted = nullptr;

  void add_line() { head.head_Put_TextLine(head.head_Get_TextLine() + 1); }
  // Counts every CR in [counted, to) once and moves the mark to `to`.
  void count_lines_to(const unsigned char* to);
};

// ---- the walk ------------------------------------------------------------------
// Order and nesting of one tag against the scan's tag state: 0 (the tag's bit
// is added), 0xC000TT00 for a once-only tag seen again, 0xC0000010 for a
// block out of place (the blocks concerned are ended).
int32_t head_ChkAndEntry_everyTag(int row, uint32_t* state);
// 0, or 0xE3002605..0xE3002608 for the first required tag missing.
int32_t head_Chk_necessaryTag(const CTBFMT_HEAD& head, uint32_t state);
int32_t head_Chk_Basicerr(const CTBFMT_HEAD& head, int32_t c);
int head_errcode_judge(Scan& s, int32_t* stop);
int head_Text_analysis(Scan& s, const unsigned char* pos, const unsigned char* gt, int row,
                       int32_t* result);

// ---- value forms -----------------------------------------------------------
// Each answers false for a malformed value. Numbers out of the range of the
// record field they fill are malformed, never cut.
bool form_number(const unsigned char* v, size_t len, int64_t lo, int64_t hi, bool negative,
                 int64_t* out);
bool form_hex(const unsigned char* v, size_t len, uint32_t* out);
bool form_markfeature(const unsigned char* v, size_t len, uint32_t* out);
// The keyword value of the attribute row; -1 when none matches. `abbrev`
// takes the first keyword that begins with the value; `list` ORs keywords
// joined by ':'.
int64_t form_keyword(int row, const unsigned char* v, size_t len, bool abbrev, bool list);
// The text between the value's first double quote and the next one (at least
// one byte, at most `most` bytes; 0 for no limit; no NUL byte).
bool form_string(const unsigned char* v, size_t len, size_t most, std::string* out);

// Quoted names joined by ':' copied into `out` joined by ':'; -1 malformed
// (also a NUL byte inside a name),
// -2 more than `most` names (0: no limit), else 0.
int head_aifld_connect(const unsigned char* v, size_t len, std::string* out, int most);
// Splits joined names at single-byte ':' and finds each field by its exact
// name, writing the field numbers and a closing 0 to `numbers` (room for
// most + 1); -1 for a name that is no field, -3 for more than `most`, else 0.
int head_ai_divide_search(const CTBFMT_HEAD& head, const std::string& joined, uint32_t* numbers,
                          int most);
// A category value: flags ORed from keywords, selected characters collected
// (at most 256) as a NUL-terminated text in `chars` (257 bytes). -1 bad
// separator, a NUL byte in a list or too many characters, -2 undefined
// keyword.
int head_Make_CatInf(const unsigned char* v, size_t len, uint32_t* flags, char* chars, int row);
// Millimetres to dots with the header's X density for axis 'x', else Y.
uint32_t head_CAL_mmtodot(const CTBFMT_HEAD& head, double mm, char axis);

// ---- builders ----------------------------------------------------------------
// Each builds the records of one tag from its attributes and answers 0 or a
// status code (0xC000TTEE of its own, or a record operation's code).
int32_t head_Make_Class_fmtver(Scan& s, const AttrList& a);
int32_t head_Make_Class_fmtunit(Scan& s, const AttrList& a);
int32_t head_Make_Class_img(Scan& s, const AttrList& a);
int32_t head_Make_Class_sheet(Scan& s, const AttrList& a);
int32_t head_Make_Class_ai(Scan& s, const AttrList& a);
int32_t head_Make_Class_field(Scan& s, const AttrList& a);
int32_t head_Make_Class_rect(Scan& s, const AttrList& a);
int32_t head_Make_Class_char(Scan& s, const AttrList& a);
int32_t head_Make_Class_fmtbody(Scan& s, const AttrList& a);
int32_t head_Make_Class_fsht(Scan& s, const AttrList& a);
int32_t head_Make_Class_usrprg(Scan& s, const AttrList& a);
int32_t head_Make_Class_cmnd(Scan& s, const AttrList& a);
int32_t head_Make_Class_extract(Scan& s, const AttrList& a);
int32_t head_Make_Class_post(Scan& s, const AttrList& a);
int32_t head_Make_Class_dcvp(Scan& s, const AttrList& a);
int32_t head_Make_Class_pmark(Scan& s, const AttrList& a);
int32_t head_Make_Class_dcvf(Scan& s, const AttrList& a);

// The builder of a tag row (null for the closing tags).
using Builder = int32_t (*)(Scan&, const AttrList&);
Builder builder_of(int tagrow);

// Trace records of the reader (area 2, form A).
void trace_a(uint32_t status, uint8_t kind, uint32_t first, uint32_t second);

}  // namespace tbreader
