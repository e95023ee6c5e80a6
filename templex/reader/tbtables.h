// The tag, attribute and keyword tables of the definition text.
//
// One set of tables drives reading (the scanner, the attribute parser and the
// per-tag builders) and writing (names of tags, attributes and keywords), so
// both sides always agree on spelling and values. The rows live in constant
// data; nothing here changes at run time.
//
//   CTBFMT_TAGWORD, CTBFMT_ATRWORD, CTBFMT_VALWORD   one row of each table
//   tb_tagwords, tb_atrwords, tb_valwords             the tables
//   TagRow, AtrKind                                   names for rows and kinds
//   tb_tag_tt                                         the TT of a tag's codes
#pragma once
#include <cstdint>
#include <span>

namespace tbreader {

// A tag row. The tag table ends with a row whose tag bit is 0.
struct CTBFMT_TAGWORD {
  uint32_t tagbit;
  uint32_t atrindex;  // first attribute row
  uint32_t atrcnt;    // attribute rows of the tag
  uint16_t reserved;
  uint16_t namelen;
  char name[32];
};

// An attribute row.
struct CTBFMT_ATRWORD {
  uint32_t atrbit;   // unique within its tag
  uint16_t valcnt;   // keyword rows
  uint16_t kind;     // AtrKind
  int32_t valindex;  // first keyword row, -1 none
  uint16_t reserved;
  uint16_t namelen;
  char name[32];
};

// A keyword row.
struct CTBFMT_VALWORD {
  uint32_t value;
  uint32_t reserved1;
  uint32_t reserved2;
  uint16_t dispindex;  // not used by reading or writing
  uint16_t namelen;
  char name[32];
};

enum AtrKind : uint16_t { kNumber = 1, kKeyword = 2, kString = 4, kCategory = 8 };

// Tag rows in table order (the order in which names are tried).
enum TagRow : int {
  kFmtVer, kFmtUnit, kImg, kSheet, kAi, kField, kFieldEnd, kRect, kRectEnd, kChar,
  kFmtBody, kFmtSht, kUsrprg, kCmnd, kExtract, kPost, kPostEnd, kDcvPage, kPmark,
  kDcvFld, kDcvFldEnd, kTagRows
};

// The tables; the tag table's span includes its closing zero row.
std::span<const CTBFMT_TAGWORD> tb_tagwords();
std::span<const CTBFMT_ATRWORD> tb_atrwords();
std::span<const CTBFMT_VALWORD> tb_valwords();

// The two-digit tag number (TT of 0xC000TTEE); 0 for the closing tags.
uint32_t tb_tag_tt(int tagrow);

}  // namespace tbreader
