// PROOFRULE: certification and evaluation of field data checks.
//
// The form-definition model, the page API and the result library hand this
// library the data-check expression of a field (the `CHK` text of a post-check)
// to certify it (is it well formed, does it name only fields of the form?) or to
// evaluate it over the recognised data of a page. The library learns the fields
// only through the callbacks registered with PPR_init; its registration is
// process-wide (PPR_init ... PPR_end), as its callers expect.
//
// Contents
//   Records      PPR_RCGFLD (field description), PPA_AILIST (knowledge-field
//                list entry), PPR_CERTINFO (certification finding)
//   Callbacks    PPR_FIELD_DESCRIBER, PPR_FIELD_LISTER, PPR_KNOWLEDGE_LISTER
//   Entry points PPR_init, PPR_eval, PPR_end, PPR_certify, PPR_chkfld,
//                Get_PPR_Message, Get_PPRPT_Message (+ pointer typedefs for
//                callers that load "PROOFRULE.dll" by name)
//   Codes        PPR_E_... (results), PPR_F_... (findings)
//
// ---------------------------------------------------------------------------
// The expression language
//
//   check    := <empty> | or                 an empty or blank check always holds
//   or       := and { OR and }
//   and      := not { AND not }
//   not      := NOT not | compare
//   compare  := sum [ ( = | <> | < | <= | > | >= ) sum ]
//   sum      := product { ( + | - ) product }
//   product  := unary { ( * | / ) unary }
//   unary    := ( - | + ) unary | primary
//   primary  := number | 'text' | name | [name] | function ( or ) | ( or )
//   function := LEN | ISNUM | NUM
//
//   * A field is referred to by its name. A name made only of ASCII letters,
//     digits and '_' (not starting with a digit), half-width katakana and
//     two-byte Shift-JIS characters may be written bare; any other name is
//     written in brackets: [Amount-1]. Field names never hold '[' or ']'.
//     Two-byte characters are read as one unit, so a trail byte 0x5B/0x5D/0x5C
//     never ends or escapes anything.
//   * AND, OR, NOT and the function names are keywords regardless of ASCII
//     case; a field with such a name is written in brackets. A function name
//     is a keyword only when '(' follows it.
//   * 'text' is a text literal; '' inside it stands for one quote. (Double
//     quotes cannot occur in a stored check.)
//   * number: digits with an optional fraction (12, 0.5). Numbers are decimal
//     fixed point with six places; a fraction beyond six places is cut.
//   * Whitespace: space, TAB, CR, LF. Any other byte below 0x20, and the bytes
//     0x80, 0xA0 and 0xFD-0xFF outside quotes, are findings; so is, anywhere,
//     a lead byte not followed by a trail byte (0x40-0x7E, 0x80-0xFC).
//
// Types are known from the text alone: a field's value and a text literal are
// text, numbers, arithmetic, LEN and NUM are numeric, comparisons, AND, OR,
// NOT and ISNUM are conditions. The whole check must be a condition.
//   * + - * / and unary minus take numbers or texts (a text is converted).
//   * A comparison of two texts compares their bytes; when either side is a
//     number, both sides are compared as numbers. Conditions are not compared.
//   * LEN(text) counts characters (a two-byte character is one); ISNUM(text)
//     holds when the text is [sign] digits [ . digits ], blanks around it
//     allowed, whatever the number of digits; NUM(text or number) is its
//     numeric value (invalid beyond 26 integer digits).
//   * Texts are compared after folding the full-width forms of the one-byte
//     characters (ASCII 0x20-0x7E and the half-width katakana, each widened
//     on its own as code page 932 does, so a voiced half-width kana is two
//     full-width characters) to their one-byte forms,
//     so a field handed over as full-width codes compares equal to the same
//     field handed over in one-byte form, and to a one-byte literal. Nothing
//     is trimmed.
//   * A text that is not a number where a number is needed, a division by zero
//     or an overflow makes the value invalid; an invalid value makes every
//     operator that uses it invalid, and an invalid check does not hold. AND
//     and OR look at their right side only when the left does not decide, so
//     ISNUM(A) AND A > 5 is false, not invalid, for a non-numeric A.
//   Examples:  Amount >= 0 AND Amount <= 99999
//              LEN([Postal-Code]) = 7 AND ISNUM([Postal-Code])
//              Sex = '1' OR Sex = '2'           NUM(Total) = A + B + C
//
// Limits: an expression of at most PPR_MAX_EXPRESSION bytes and at most
// PPR_MAX_NESTING levels of parentheses, unary operators and function calls.
//
// Left out: the knowledge-field lister is stored but the language has no use
// for it; a field's column count and its keyword and category texts are not
// read; there are no data-edit or data-calculation expressions.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/export.h"

#if defined(PROOFRULE_BUILD)
#define PROOFRULE_API QUORREL_EXPORT
#else
#define PROOFRULE_API QUORREL_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------
// Records

// A field's description, filled by the field describer. Offsets:
//   0 u32 columns | 4 u32 reserved | 8 char[65] keyword | 73 char[257] category
//   | 330 char[272] data
// Only `data` is read: the field's value, up to 272 bytes, ended by a NUL or by
// the end of the area (a describer may fill all 272 bytes without a NUL).
// The library zeroes the record before each call.
typedef struct PPR_RCGFLD {
  uint32_t columns;  // total columns of the field (or characters written)
  uint32_t reserved;
  char keyword[65];    // recognition-method or type keyword
  char category[257];  // category text
  char data[272];      // the field's value (Shift-JIS bytes or two-byte codes)
} PPR_RCGFLD;

// One entry of the knowledge-field list: on the first entry of each list the
// number of fields in that list, 0 on the others; then the field name.
typedef struct PPA_AILIST {
  uint16_t count;
  char name[34];
} PPA_AILIST;

// A certification finding (516 bytes; callers keep arrays and step by 516).
//   0 i32 code | 4 i32 position | 8 i32 length | 12 u32 reserved
//   | 16 char[248] token | 264 char[252] field
typedef struct PPR_CERTINFO {
  int32_t code;      // 0: no finding; else a PPR_F_... code
  int32_t position;  // byte offset of the finding in the expression, -1 none
  int32_t length;    // bytes of the offending token (0 at the end of the text)
  uint32_t reserved;
  char token[248];  // the offending token, NUL-terminated, cut at a character
  char field[252];  // the certified field's name, NUL-terminated, cut likewise
} PPR_CERTINFO;

#ifdef __cplusplus
static_assert(sizeof(PPR_CERTINFO) == 516, "PPR_CERTINFO is 516 bytes");
static_assert(offsetof(PPR_RCGFLD, columns) == 0, "PPR_RCGFLD layout");
static_assert(offsetof(PPR_RCGFLD, keyword) == 8, "PPR_RCGFLD layout");
static_assert(offsetof(PPR_RCGFLD, category) == 73, "PPR_RCGFLD layout");
static_assert(offsetof(PPR_RCGFLD, data) == 330, "PPR_RCGFLD layout");
static_assert(sizeof(PPA_AILIST) == 36 && offsetof(PPA_AILIST, name) == 2, "PPA_AILIST layout");
#endif

// ---------------------------------------------------------------------------
// Callbacks. Each gets, as first argument, the context word registered with it.

// Describes the field `name`: 0 on success, any other value when there is no
// such field or it cannot be described.
typedef long (*PPR_FIELD_DESCRIBER)(void* context, char* name, PPR_RCGFLD* field);
// Lists the field names: stores up to `capacity` pointers into `buffer`
// (`bufferSize` bytes) and the number of names in *count; 0 on success, -2 when
// the space is too small (the library retries with more), other values fail.
typedef long (*PPR_FIELD_LISTER)(void* context, long* count, char** names, long capacity,
                                 char* buffer, unsigned int bufferSize);
// Lists the knowledge-field entries (stored, not used by this library).
typedef long (*PPR_KNOWLEDGE_LISTER)(void* context, PPA_AILIST* entries, long* count,
                                     long capacity);

// An entry of the callback table of PPR_init (cast from the types above).
typedef void (*PPR_CALLBACK)(void);

// ---------------------------------------------------------------------------
// Codes: bits 31-30 severity, 29 own message number, 27-16 module 0x0E5.

#define PPR_OK ((int)0x00000000u)
#define PPR_E_PARAM ((int)0xC0E50057u)    // a required argument is null
#define PPR_E_MEMORY ((int)0xC0E50008u)   // no memory left
#define PPR_E_NOTINIT ((int)0xE0E50001u)  // no PPR_init, or the callback needed is missing
#define PPR_E_LISTER ((int)0xE0E50002u)   // the field lister failed or answered nonsense
#define PPR_E_FIELD ((int)0xE0E50003u)    // the field describer does not know a name

// Finding codes (PPR_CERTINFO.code). PPR_eval returns them with severity 3
// (PPR_EVAL_CODE) when the expression cannot be evaluated.
#define PPR_F_SYNTAX ((int)0xA0E50101u)            // unexpected token
#define PPR_F_UNKNOWN_FIELD ((int)0xA0E50102u)     // a name that is not a field of the form
#define PPR_F_TYPE ((int)0xA0E50103u)              // an operand of the wrong kind
#define PPR_F_UNTERMINATED ((int)0xA0E50104u)      // a text or bracketed name without its end
#define PPR_F_BAD_CHAR ((int)0xA0E50105u)          // a byte the language does not admit
#define PPR_F_TOO_COMPLEX ((int)0xA0E50106u)       // too long or nested too deeply
#define PPR_F_NUMBER ((int)0xA0E50107u)            // a number literal out of range
#define PPR_F_NOT_CONDITION ((int)0xA0E50108u)     // the check is not a condition
#define PPR_F_UNKNOWN_FUNCTION ((int)0xA0E50109u)  // name( with a name that is no function

#define PPR_EVAL_CODE(finding) ((int)((unsigned)(finding) | 0xC0000000u))

#define PPR_MAX_EXPRESSION 4096
#define PPR_MAX_NESTING 32

// ---------------------------------------------------------------------------
// Entry points

// Registers the callbacks, process-wide, replacing any earlier registration.
// `callbacks` is read up to its first null entry (at most three):
// [0] field describer, [1] field lister, [2] knowledge-field lister; `contexts`
// holds one context word per non-null callback. Returns 0, or PPR_E_PARAM when
// `callbacks` is null or `contexts` is null while a callback is given.
PROOFRULE_API int PPR_init(const PPR_CALLBACK* callbacks, void* const* contexts);

// Evaluates `expression` over the data that the field describer hands over.
// `field` (the checked field's name) is not needed by the language and may be
// null. *result is 0 when the check holds and 1 when it does not (also when
// the function fails). Returns 0 when the expression was evaluated (an invalid
// value is a check that does not hold, not a failure), PPR_E_PARAM (null
// result or expression), PPR_EVAL_CODE(finding) for an expression that fails
// certification apart from field names, PPR_E_NOTINIT (no describer),
// PPR_E_FIELD (the describer refused a name), PPR_E_MEMORY.
PROOFRULE_API int PPR_eval(int32_t* result, const char* field, const char* expression);

// Releases the registration. Without a preceding PPR_init it does nothing.
PROOFRULE_API int PPR_end(void);

// Certifies `expression`, the check of the field `field`: syntax, kinds, and
// that every name is listed by the field lister. `info` is always cleared
// first; a finding sets info->code (and position, token, field) and still
// returns 0. Returns PPR_E_PARAM (null argument), PPR_E_NOTINIT (no lister),
// PPR_E_LISTER, PPR_E_MEMORY. An empty or blank expression has no finding.
PROOFRULE_API int PPR_certify(PPR_CERTINFO* info, const char* field, const char* expression);

// Tells whether `expression` refers to one of the fields in `names` (a
// null-terminated list). Works on the tokens alone, so it needs no PPR_init
// and reads an expression with a syntax error up to its first unreadable byte.
// result[0]: 0 when the expression refers to a listed field, else 1;
// result[1]: the number of such references. Returns 0, or PPR_E_PARAM.
PROOFRULE_API int PPR_chkfld(int32_t result[2], const char* const* names, const char* expression);

// Writes the text of a finding (`info`), or of a code, into `buffer`, cut to
// `size` - 1 bytes at a character boundary and always NUL-terminated. Returns
// the number of bytes written before the NUL, or -1 when `buffer` or `info` is
// null or `size` is below 1 (nothing written). An unknown code gets a general
// text with the code in hexadecimal.
PROOFRULE_API int Get_PPRPT_Message(const PPR_CERTINFO* info, char* buffer, int size);
PROOFRULE_API int Get_PPR_Message(int code, char* buffer, int size);

// Pointer types for callers that load the library by name.
typedef int (*PFN_PPR_init)(const PPR_CALLBACK*, void* const*);
typedef int (*PFN_PPR_eval)(int32_t*, const char*, const char*);
typedef int (*PFN_PPR_end)(void);
typedef int (*PFN_PPR_certify)(PPR_CERTINFO*, const char*, const char*);
typedef int (*PFN_PPR_chkfld)(int32_t*, const char* const*, const char*);
typedef int (*PFN_Get_PPRPT_Message)(const PPR_CERTINFO*, char*, int);
typedef int (*PFN_Get_PPR_Message)(int, char*, int);

#ifdef __cplusplus
}
#endif
