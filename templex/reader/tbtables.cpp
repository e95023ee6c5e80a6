// The rows of the definition text's tag, attribute and keyword tables.
#include "templex/reader/tbtables.h"

#include <array>
#include <cstddef>

namespace tbreader {
namespace {

// Copies the name's characters without its closing NUL. The callers pass a name array that is
// value-initialized by {}, so the bytes after the name stay zero. The assert allows at most 31
// characters, which always leaves byte 31 as a zero terminator.
template <size_t N>
constexpr void put_name(char (&dst)[32], const char (&src)[N]) {
  static_assert(N <= 32, "names fit their 32-byte field");
  for (size_t i = 0; i < N - 1; ++i) dst[i] = src[i];
}

// Builds a keyword row. namelen is the literal's length less its NUL, so val("ADDRESS", 0x1) gets
// namelen 7; both reserved words and dispindex are zero.
template <size_t N>
constexpr CTBFMT_VALWORD val(const char (&name)[N], uint32_t value) {
  CTBFMT_VALWORD r{value, 0, 0, 0, static_cast<uint16_t>(N - 1), {}};
  put_name(r.name, name);
  return r;
}

// Builds an attribute row. Number and string rows keep valindex -1 and valcnt 0. Keyword and
// category rows pass the first row of their group in kVal and the group's row count.
template <size_t N>
constexpr CTBFMT_ATRWORD atr(const char (&name)[N], uint32_t bit, uint16_t kind,
                             int32_t valindex = -1, uint16_t valcnt = 0) {
  CTBFMT_ATRWORD r{bit, valcnt, kind, valindex, 0, static_cast<uint16_t>(N - 1), {}};
  put_name(r.name, name);
  return r;
}

// Builds a tag row whose attributes are kAtr[first] to kAtr[first + count - 1]; rows_consistent
// below checks those ranges at compile time.
template <size_t N>
constexpr CTBFMT_TAGWORD tag(const char (&name)[N], uint32_t bit, uint32_t first,
                             uint32_t count) {
  CTBFMT_TAGWORD r{bit, first, count, 0, static_cast<uint16_t>(N - 1), {}};
  put_name(r.name, name);
  return r;
}

// Keyword rows. The first row of each group is named so that the attribute
// rows below can point at it.
enum : int32_t {
  // Each value is the kVal row where a group starts, and the gap to the next value is the group's
  // size. For example, vRcgType 9 to vMarkType 16 gives the 7 rows HAND_ANK to PRINT_ANK_W,
  // matching RCG_TYPE's count of 7. vRows is the total and sizes kVal, so a row added without
  // moving the later offsets makes the initializer too long and the build fails.
  vAiType = 0, vOnOff = 3, vFldType = 5, vRcgType = 9, vMarkType = 16, vImgType = 19,
  vBarType = 23, vId = 29, vCat = 30, vFilter = 50, vRectType = 51, vTafont = 61,
  vRcg = 63, vAssist = 66, vLayout = 68, vMuko = 72, vLform = 74, vCompare = 77, vRows = 79
};

// A name may appear in two groups with different values: IMAGE is 0x4 at row 7 among the field
// types and 0x8000 at row 51 among the rectangle types. A keyword row is therefore tied to the
// range that its attribute row points at.
constexpr std::array<CTBFMT_VALWORD, vRows> kVal = {{
    val("ADDRESS", 0x1), val("NAME", 0x2), val("PERSONAL", 0x4),
    val("ON", 0x1), val("OFF", 0x0),
    val("RECOG", 0x1), val("MARK", 0x2), val("IMAGE", 0x4), val("BAR_CODE", 0x8),
    val("HAND_ANK", 0x1), val("HAND_JPN", 0x2), val("PRINT_ANK_B", 0x4),
    val("PRINT_ANK_M", 0x8), val("PRINT_ANK_O", 0x10), val("PRINT_JPN", 0x100),
    val("PRINT_ANK_W", 0x20),
    val("CHECK", 0x1), val("ROUND", 0x2), val("NUMBER", 0x4),
    val("XY2", 0x4), val("XY4", 0x8), val("TIF", 0x2), val("BMP", 0x1),
    val("JANNML", 0x1), val("JANSHT", 0x2), val("NW7", 0x4), val("CODE39", 0x8),
    val("CODE128", 0x10), val("ITS", 0x20),
    val("SID", 0x1),
    val("ADR", 0x800), val("AD1", 0x400), val("ADK", 0x100000), val("ADB", 0x80000),
    val("NAM", 0x300), val("NM1", 0x200), val("NM2", 0x100), val("HIR", 0x20),
    val("KAT", 0x10), val("ALP", 0x8), val("NUM", 0x4), val("SYM", 0x2), val("HYP", 0x1),
    val("IKJ", 0x80000000), val("INM", 0x40000000), val("ILA", 0x20000000),
    val("ISA", 0x10000000), val("IKT", 0x8000000), val("IHR", 0x4000000),
    val("ISM", 0x2000000),
    val("SMOOTH", 0x1),
    val("IMAGE", 0x8000), val("FIX_HAND_ANK", 0x1), val("FREE_HAND_ANK", 0x2),
    val("FIX_PRINT_ANK", 0x4), val("FREE_PRINT_ANK", 0x8), val("FIX_HAND_JPN", 0x10),
    val("FREE_HAND_JPN", 0x20), val("DCV_PRINT_JPN", 0x40), val("FREE_TRUE_ANK", 0x100),
    val("INVALID", 0x400),
    val("MS_MIN", 0x2), val("MS_GOTH", 0x4),
    val("PATTERN", 0x1), val("EDGE", 0x2), val("BASEMARK", 0x4),
    val("LIN_MK", 0x1), val("FIX_MK", 0x2),
    val("IMG_NORL", 0x1), val("IMG_R90", 0x2), val("IMG_R180", 0x4), val("IMG_R270", 0x8),
    val("TRUE", 0x1), val("FALSE", 0x0),
    val("YOKO", 0x8), val("TATE", 0x10), val("AUTO", 0x0),
    // Two comparison rows that no attribute refers to.
    val("=", 0x2000), val("<=", 0x6000),
}};

// Single-letter aliases of the AtrKind values, used as the kind argument of the rows below.
constexpr uint16_t N = kNumber, K = kKeyword, S = kString, C = kCategory;

// Attribute rows, tag by tag in tag-table order.
constexpr std::array<CTBFMT_ATRWORD, 93> kAtr = {{
    // FMT_VER (0)
    atr("VER", 0x1, N),
    // FMT_UNIT (1)
    atr("X", 0x1, N), atr("Y", 0x2, N),
    // IMG (3), SHEET (4)
    atr("SRC", 0x1, S),
    atr("SRC", 0x1, S),
    // AI (5)
    atr("NAME", 0x4000, S), atr("TYPE", 0x2000, K, vAiType, 3), atr("DICT", 0x80, S),
    atr("KANJI", 0x8, S), atr("YOMI", 0x4, S), atr("ZIP", 0x2, S),
    atr("DCS", 0x1, K, vOnOff, 2),
    // FIELD (12)
    atr("NAME", 0x2000, S), atr("SEQ", 0x1000, N), atr("TYPE", 0x800, K, vFldType, 4),
    atr("OPT", 0x400, S), atr("IMG_TYPE", 0x200, K, vImgType, 4),
    atr("BAR_TYPE", 0x100, K, vBarType, 6), atr("MARK_TYPE", 0x80, K, vMarkType, 3),
    atr("MARK_COUNT", 0x40, K), atr("MARK_ON", 0x20, S), atr("RCG_TYPE", 0x8, K, vRcgType, 7),
    atr("CAT", 0x4, C, vCat, 20), atr("KOHO", 0x2, N), atr("THRES", 0x1, N),
    atr("BASE", 0x10, N), atr("ID", 0x10000, K, vId, 1), atr("MARK_FORM1", 0x80000, N),
    atr("MARK_FORM2", 0x40000, N),
    // /FIELD (29)
    atr("/FIELD", 0x4000, S),
    // RECT (30)
    atr("FILTER", 0x4, K, vFilter, 1), atr("PP_ELM", 0x1, K, vOnOff, 2),
    atr("TYPE", 0x80, K, vRectType, 10), atr("ROWS", 0x40, N), atr("COLS", 0x20, N),
    atr("NR", 0x2, N), atr("U", 0x800, N), atr("D", 0x400, N), atr("L", 0x200, N),
    atr("R", 0x100, N), atr("MARK_ON", 0x40000, S), atr("MARK_INF1", 0x10000, N),
    atr("MARK_INF2", 0x20000, N), atr("TAFONT", 0x10, K, vTafont, 2),
    // /RECT (44)
    atr("/RECT", 0x4000, S),
    // CHAR (45)
    atr("CAT", 0x1, C, vCat, 20),
    // FMT_BODY (46)
    atr("TITLE", 0x1, S),
    // FMT_SHT (47)
    atr("ID_RCG", 0x1, K, vRcg, 3), atr("PAGE_RCG", 0x2, K, vRcg, 3),
    atr("ID_ASSIST", 0x4, K, vAssist, 2), atr("PAGE_ASSIST", 0x8, K, vAssist, 2),
    atr("SID", 0x100, S),
    // USRPRG (52)
    atr("FUNC1", 0x1, S), atr("ARG1", 0x2, S), atr("FUNC2", 0x4, S), atr("ARG2", 0x8, S),
    atr("FUNC3", 0x10, S), atr("ARG3", 0x20, S),
    // CMND (58)
    atr("ORDER", 0x1, S),
    // EXTRACT (59)
    atr("SX", 0x1, N), atr("SY", 0x2, N), atr("SKEW", 0x4, N), atr("CNV_SX", 0x8, N),
    atr("CNV_SY", 0x10, N), atr("SWDTH", 0x20, N), atr("SHIGH", 0x40, N),
    atr("MARK_W", 0x100, N), atr("MARK_H", 0x200, N), atr("LR_DIST", 0x400, N),
    atr("UB_DIST", 0x800, N), atr("CRT_X", 0x2000, N), atr("CRT_Y", 0x4000, N),
    atr("LAYOUT", 0x10000, K, vLayout, 4), atr("CHK_WDTH", 0x20000, N),
    atr("CHK_HIGH", 0x40000, N), atr("ROTATE", 0x80000, K, vOnOff, 2),
    // POST (76)
    atr("CHK", 0x1, S), atr("EDIT", 0x2, S), atr("CALC", 0x4, S), atr("FUNC", 0x8, S),
    atr("CHKMUKO", 0x10, K, vMuko, 2), atr("EDITMUKO", 0x20, K, vMuko, 2),
    atr("CALCMUKO", 0x40, K, vMuko, 2), atr("FUNCMUKO", 0x80, K, vMuko, 2),
    // /POST (84)
    atr("/POST", 0x4000, S),
    // DOCUVANE_PAGE (85)
    atr("KEYWORD", 0x1, S),
    // FMT_PMARK (86)
    atr("FORM1", 0x1, N),
    // DOCUVANE_FLD (87)
    atr("KEY", 0x1, K, vOnOff, 2), atr("IDENT", 0x2, S), atr("UDIC", 0x4, K, vOnOff, 2),
    atr("LANG", 0x8, K, vOnOff, 2), atr("LFORM", 0x10, K, vLform, 3),
    // /DOCUVANE_FLD (92)
    atr("/DOCUVANE_FLD", 0x4000, S),
}};

// Tag bits are single bits falling from 0x80000000 to 0x800 in TagRow order. Each row's first
// attribute row is the previous row's first plus its count. The closing all-zero row is the end
// marker that the header describes.
constexpr std::array<CTBFMT_TAGWORD, kTagRows + 1> kTag = {{
    tag("FMT_VER", 0x80000000, 0, 1),
    tag("FMT_UNIT", 0x40000000, 1, 2),
    tag("IMG", 0x20000000, 3, 1),
    tag("SHEET", 0x10000000, 4, 1),
    tag("AI", 0x8000000, 5, 7),
    tag("FIELD", 0x4000000, 12, 17),
    tag("/FIELD", 0x2000000, 29, 1),
    tag("RECT", 0x1000000, 30, 14),
    tag("/RECT", 0x800000, 44, 1),
    tag("CHAR", 0x400000, 45, 1),
    tag("FMT_BODY", 0x200000, 46, 1),
    tag("FMT_SHT", 0x100000, 47, 5),
    tag("USRPRG", 0x80000, 52, 6),
    tag("CMND", 0x40000, 58, 1),
    tag("EXTRACT", 0x20000, 59, 17),
    tag("POST", 0x10000, 76, 8),
    tag("/POST", 0x8000, 84, 1),
    tag("DOCUVANE_PAGE", 0x4000, 85, 1),
    tag("FMT_PMARK", 0x2000, 86, 1),
    tag("DOCUVANE_FLD", 0x1000, 87, 5),
    tag("/DOCUVANE_FLD", 0x800, 92, 1),
    CTBFMT_TAGWORD{0, 0, 0, 0, 0, {}},
}};

// Indexed by TagRow; the four zeros sit at kFieldEnd, kRectEnd, kPostEnd and kDcvFldEnd. The TT is
// the middle byte of a tag's codes 0xC000TTEE: FMT_SHT at row 11 has 0x12, and the reader tests
// expect 0xC0001211 for its duplicate ID_RCG.
constexpr uint32_t kTT[kTagRows] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0,    0x70, 0,    0x80, 0x11,
                                    0x12, 0x13, 0x14, 0x15, 0x61, 0,    0x16, 0x17, 0x62, 0};

// 93, the number of attribute rows, which the check below requires the tags to cover exactly.
constexpr size_t kAtrUsed = kAtr.size();

// Every tag's attribute rows lie inside the used part of the table, one
// after the other.
constexpr bool rows_consistent() {
  // Walks the tags in order and requires each to start where the previous one ended. FMT_VER
  // covers row 0, so FMT_UNIT must start at 1, and with its 2 rows IMG must start at 3. The sum
  // must end on 93, so no attribute row is skipped or shared; the closing zero row lies outside
  // the loop.
  uint32_t next = 0;
  for (int i = 0; i < kTagRows; ++i) {
    if (kTag[i].atrindex != next) return false;
    next += kTag[i].atrcnt;
  }
  return next == kAtrUsed;
}
// A gap or overlap fails the build, so a tag can never be given another tag's attribute rows.
static_assert(rows_consistent());

}  // namespace

// The tag span has kTagRows + 1 rows, including the zero end row. All three spans view constant
// arrays with static storage.
std::span<const CTBFMT_TAGWORD> tb_tagwords() { return kTag; }
std::span<const CTBFMT_ATRWORD> tb_atrwords() { return kAtr; }
std::span<const CTBFMT_VALWORD> tb_valwords() { return kVal; }
// A row outside 0 to kTagRows - 1 answers 0, the same as a closing tag, so 0 alone does not tell
// the two apart.
uint32_t tb_tag_tt(int tagrow) {
  return tagrow >= 0 && tagrow < kTagRows ? kTT[tagrow] : 0;
}

}  // namespace tbreader
