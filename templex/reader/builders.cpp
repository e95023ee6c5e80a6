// The per-tag builders: each checks the forms of its tag's attribute values,
// refuses repeats, checks the required attributes, and then creates and fills
// its records through the record operations, which apply their own checks.
// A builder stops at its first fault and answers its code; a record created
// before the failing step stays in the tree.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "templex/reader/reader_internal.h"

namespace tbreader {

namespace {

// Turns a 32-bit code into the builders' signed answer. Codes with the top bit set, such as
// 0xC0001010, come out negative.
constexpr int32_t C(uint32_t v) { return static_cast<int32_t>(v); }

// The attribute's position in its tag's list (the table order).
int local(const AttrList::Item& it, int tagrow) {
  // The item's row is its index in the whole attribute table, and atrindex is the first row of its
  // tag. If a tag starts at row 40, an item of row 42 is that tag's attribute 2.
  return it.row - static_cast<int>(tb_tagwords()[tagrow].atrindex);
}

// Characters of a Shift-JIS text, a double-byte character counting one.
size_t char_count(const std::string& t) {
  size_t n = 0;
  // A lead byte advances two bytes and a single byte one, so "A" followed by one double-byte
  // character is 3 bytes and 2 characters.
  for (size_t i = 0; i < t.size(); ++n) i += is_lead(static_cast<unsigned char>(t[i])) ? 2 : 1;
  return n;
}

bool num16(const AttrList::Item& it, int64_t* out) {
  // Plain digits from 0 to 0xFFFF, with no sign.
  return form_number(it.value, it.len, 0, 0xFFFF, false, out);
}

// A version or density: any well-formed number. One beyond 16 bits is held
// as 0xFFFF, so that the record refuses it as not supported instead of
// taking its low bits as a supported value.
bool num16_saturated(const AttrList::Item& it, int64_t* out) {
  // The first try accepts any number up to INT64_MAX. The digit check below then separates a
  // number too long for that range from text that is not a number.
  if (!form_number(it.value, it.len, 0, INT64_MAX, false, out)) {
    // Only the size refused it: 1 to 32 digits and nothing else.
    if (it.len == 0 || it.len > 32) return false;
    for (size_t i = 0; i < it.len; ++i) {
      if (it.value[i] < '0' || it.value[i] > '9') return false;
    }
    *out = 0xFFFF;
  }
  // So "70000" and a 20-digit number both become 0xFFFF, while "-1", "" or "12a" are refused.
  if (*out > 0xFFFF) *out = 0xFFFF;
  return true;
}

// Maps the category set's answers for a field.
int32_t field_cat_code(int32_t rc) {
  // 0 and 0x80009000 both count as success. Each other listed code has its own field code, and any
  // unlisted answer becomes 0x80006088.
  switch (static_cast<uint32_t>(rc)) {
    case 0: case 0x80009000u: return 0;
    case 0x80009004u: return C(0x8000608Cu);
    case 0x80009002u: return C(0x8000608Au);
    case 0x80009003u: return C(0x8000608Bu);
    default: return C(0x80006088u);
  }
}

}  // namespace

// ---- FMT_VER, FMT_UNIT, IMG, SHEET ------------------------------------------------

int32_t head_Make_Class_fmtver(Scan& s, const AttrList& a) {
  // -1 marks "not given", since every value taken is at least 0.
  int64_t ver = -1;
  for (int i = 0; i < a.count; ++i) {
    // A repeat replaces the earlier value.
    if (!num16_saturated(a.items[i], &ver)) return C(0xC0001010u);
  }
  // With no VER attribute, the answer is the same code as for a malformed value.
  if (ver < 0) return C(0xC0001010u);
  return s.head.head_Put_ver(static_cast<uint16_t>(ver));
}

int32_t head_Make_Class_fmtunit(Scan& s, const AttrList& a) {
  // Indexed by the attribute's position in the tag: 0 is X and 1 is Y. Each keeps -1 until a value
  // is taken, and each has its own code, both for a bad value and for a missing one.
  int64_t xy[2] = {-1, -1};
  const uint32_t bad[2] = {0xC0002020u, 0xC0002030u};
  for (int i = 0; i < a.count; ++i) {
    const int k = local(a.items[i], kFmtUnit);
    if (!num16_saturated(a.items[i], &xy[k])) return C(bad[k]);
  }
  for (int k = 0; k < 2; ++k) {
    if (xy[k] < 0) return C(bad[k]);
  }
  // The head record refuses densities it does not support, including the 0xFFFF that stands for an
  // oversized value.
  return s.head.head_Put_dnst(static_cast<uint16_t>(xy[0]), static_cast<uint16_t>(xy[1]));
}

namespace {

// SRC of IMG and SHEET: 1 to 259 bytes; a repeat replaces.
bool source_name(const AttrList& a, std::string* src) {
  // With no SRC at all, the answer is the tag's malformed-value code.
  if (a.count == 0) return false;
  for (int i = 0; i < a.count; ++i) {
    // Each value must be 1 to 259 bytes. A later value overwrites src, so the last one is used.
    if (!form_string(a.items[i].value, a.items[i].len, 259, src)) return false;
  }
  return true;
}

}  // namespace

int32_t head_Make_Class_img(Scan& s, const AttrList& a) {
  std::string src;
  if (!source_name(a, &src)) return C(0xC0003010u);
  return s.head.head_model_creat(src.c_str());
}

int32_t head_Make_Class_sheet(Scan& s, const AttrList& a) {
  std::string src;
  if (!source_name(a, &src)) return C(0xC0004010u);
  return s.head.head_ftr_creat(src.c_str());
}

// ---- AI -----------------------------------------------------------------------------

int32_t head_Make_Class_ai(Scan& s, const AttrList& a) {
  // The enumerators follow the AI tag's attribute order, since local() positions index has[]
  // directly.
  enum { NAME, TYPE, DICT, KANJI, YOMI, ZIP, DCS };
  bool has[7] = {};
  std::string name, dict;
  // group[g] belongs to gc[g]: index 0 holds ZIP names, 1 YOMI, 2 KANJI.
  std::string group[3];  // ZIP, YOMI, KANJI
  int64_t type = 0;
  int64_t dcs = 1;
  struct GroupCodes { int slot; int most; uint32_t twice, bad, more, none; };
  // Each row gives the has[] slot, the most names allowed, and the codes for a repeat, a malformed
  // list, too many names and a name with no field.
  const GroupCodes gc[3] = {{ZIP, 3, 0xC0005031u, 0xC0005030u, 0x80005038u, 0x8000503Au},
                            {YOMI, 5, 0xC0005041u, 0xC0005040u, 0x80005048u, 0x8000504Au},
                            {KANJI, 10, 0xC0005051u, 0xC0005050u, 0x80005058u, 0x8000505Au}};
  for (int i = 0; i < a.count; ++i) {
    const AttrList::Item& it = a.items[i];
    const int k = local(it, kAi);
    switch (k) {
      case NAME:
        if (has[k]) return C(0xC0005011u);
        if (!form_string(it.value, it.len, 0, &name)) return C(0xC0005010u);
        // The name is put at once, before the remaining attributes are checked.
        s.head.head_Put_name(name.c_str());
        break;
      case TYPE:
        if (has[k]) return C(0xC0005021u);
        // TYPE and DCS are single keywords; form_keyword answers a negative value when the text is
        // not one.
        type = form_keyword(it.row, it.value, it.len, false, false);
        if (type < 0) return C(0xC0005020u);
        break;
      case DICT:
        if (has[k]) return C(0xC0005071u);
        if (!form_string(it.value, it.len, 259, &dict)) return C(0xC0005070u);
        break;
      case DCS:
        // These two codes are the other way round from every other attribute;
        // the message table matches them.
        if (has[k]) return C(0xC0005060u);
        dcs = form_keyword(it.row, it.value, it.len, false, false);
        if (dcs < 0) return C(0xC0005061u);
        break;
      default:
        // ZIP, YOMI and KANJI share this path. The loop finds the gc row for this slot, and
        // head_aifld_connect answers -1 for a malformed list and -2 for more than the row's most
        // names.
        for (int g = 0; g < 3; ++g) {
          if (gc[g].slot != k) continue;
          if (has[k]) return C(gc[g].twice);
          const int rc = head_aifld_connect(it.value, it.len, &group[g], gc[g].most);
          if (rc == -1) return C(gc[g].bad);
          if (rc == -2) return C(gc[g].more);
        }
        break;
    }
    has[k] = true;
  }
  // A missing NAME or TYPE is answered with its malformed-value code.
  if (!has[NAME]) return C(0xC0005010u);
  if (!has[TYPE]) return C(0xC0005020u);
  // The named fields must stand before the AI tag.
  uint32_t numbers[3][11] = {};
  for (int g = 0; g < 3; ++g) {
    if (!has[gc[g].slot]) continue;
    // Each joined name list is resolved against fields the head already holds. -1 means a name
    // matches no field, and -3 means too many.
    const int rc = head_ai_divide_search(s.head, group[g], numbers[g], gc[g].most);
    if (rc == -1) return C(gc[g].none);
    if (rc == -3) return C(gc[g].more);
  }
  CTBFMT_AI* ai = nullptr;
  uint32_t no = 0;
  // The record is created only after every check above has passed. Its puts follow in the order
  // ZIP, YOMI, KANJI, DICT, and the first failing put ends the builder.
  if (int32_t rc = s.head.head_ai_creat(name.c_str(), static_cast<uint16_t>(type),
                                        static_cast<uint16_t>(dcs), &ai, &no))
    return rc;
  if (has[ZIP]) {
    if (int32_t rc = ai->ai_Put_zipno(numbers[0])) return rc;
  }
  if (has[YOMI]) {
    if (int32_t rc = ai->ai_Put_yomino(numbers[1])) return rc;
  }
  if (has[KANJI]) {
    if (int32_t rc = ai->ai_Put_knjno(numbers[2])) return rc;
  }
  if (has[DICT]) {
    if (int32_t rc = ai->ai_Put_prsdic(dict.c_str())) return rc;
  }
  // The last step checks the combination of fields now attached to the record.
  return ai->ai_Chk_FLDcombi(ai);
}

// ---- attribute rules ------------------------------------------------------------------
//
// The field and rectangle builders read their attributes through one table
// each: a row per attribute, in the tag's table order, with the code of a
// repeat, the code of a malformed value and the parser that takes the value
// into the builder's values. One loop applies them in the order written, so
// the first fault, and so the finding, is the one the text shows first.

namespace {

// What a parser answers besides a code of its own (a finding): the value was
// taken, it is malformed (the row's bad-value code), or it is passed over as
// if it had not been written.
enum : int32_t { kTaken = 0, kBad = 1, kPassOver = 2 };

// One row of a tag's rule table: the place, the codes and the parser that apply to one attribute.
template <class Values>
struct AttrRule {
  int attr;        // the attribute's place in its tag's list
  uint32_t twice;  // the code of a repeat; 0: a repeat is passed over
  uint32_t bad;    // the code of a malformed value
  // Answers kTaken, kBad or kPassOver. Any other value is a finding of its own, passed up
  // unchanged.
  int32_t (*parse)(Scan& s, const AttrList::Item& it, Values& v);
};

// Applies `rules` (one row per attribute, at its place) to the attributes of
// one tag, marking in `has` those taken. 0, or the first finding.
template <class Values, size_t N>
int32_t apply_rules(Scan& s, const AttrList& a, int tagrow, const AttrRule<Values> (&rules)[N],
                    Values& v, bool (&has)[N]) {
  // Attributes are handled in the order written, and each attribute is looked up by its position
  // in the tag.
  for (int i = 0; i < a.count; ++i) {
    const AttrList::Item& it = a.items[i];
    const int k = local(it, tagrow);
    // A position outside the table has no rule, so its attribute is skipped.
    if (k < 0 || static_cast<size_t>(k) >= N) continue;
    const AttrRule<Values>& rule = rules[k];
    if (has[k]) {
      // With twice 0, a repeat is ignored and the first value taken stays.
      if (rule.twice == 0) continue;
      return C(rule.twice);
    }
    const int32_t rc = rule.parse(s, it, v);
    if (rc == kBad) return C(rule.bad);
    // A passed-over value leaves has[k] unset, so a later occurrence of the same attribute is
    // parsed as if it were the first.
    if (rc == kPassOver) continue;
    if (rc != kTaken) return rc;
    has[k] = true;
  }
  return 0;
}

// The value forms, each into one member of the builder's values.
template <class V, int64_t V::*M>
int32_t keyword(Scan&, const AttrList::Item& it, V& v) {
  // The result is stored even when it is negative; only a value that is taken also marks has[].
  v.*M = form_keyword(it.row, it.value, it.len, false, false);
  return v.*M < 0 ? kBad : kTaken;
}
template <class V, int64_t V::*M>
int32_t keywords(Scan&, const AttrList::Item& it, V& v) {  // several joined by ':'
  // The last argument lets several keywords be joined by ':'.
  v.*M = form_keyword(it.row, it.value, it.len, false, true);
  return v.*M < 0 ? kBad : kTaken;
}
template <class V, int64_t V::*M>
int32_t number16(Scan&, const AttrList::Item& it, V& v) {
  return num16(it, &(v.*M)) ? kTaken : kBad;
}
template <class V, int64_t V::*M, int64_t Most>
int32_t number(Scan&, const AttrList::Item& it, V& v) {
  // Accepts digits from 0 to Most, with no sign; Most is 0xFFFFFFFF for SEQ and 0x7FFFFFFF for
  // rectangle coordinates.
  return form_number(it.value, it.len, 0, Most, false, &(v.*M)) ? kTaken : kBad;
}
template <class V, uint32_t V::*M>
int32_t hex(Scan&, const AttrList::Item& it, V& v) {
  return form_hex(it.value, it.len, &(v.*M)) ? kTaken : kBad;
}
template <class V, uint32_t V::*M>
int32_t mark_feature(Scan&, const AttrList::Item& it, V& v) {
  return form_markfeature(it.value, it.len, &(v.*M)) ? kTaken : kBad;
}
template <class V, std::string V::*M, size_t Most>
int32_t text(Scan&, const AttrList::Item& it, V& v) {
  return form_string(it.value, it.len, Most, &(v.*M)) ? kTaken : kBad;
}
// A category value: a malformed one (-1) is the row's code, too many
// characters (-2) the code given.
template <class V, uint32_t TooMany>
int32_t category(Scan&, const AttrList::Item& it, V& v) {
  // Fills the flags and the 257-byte character buffer in the builder's values.
  const int rc = head_Make_CatInf(it.value, it.len, &v.catflags, v.catchars, it.row);
  if (rc == -1) return kBad;
  if (rc == -2) return C(TooMany);
  return kTaken;
}
template <class V, uint32_t Code>
int32_t refused(Scan&, const AttrList::Item&, V&) {
  // Always answers Code, so merely writing the attribute makes the tag fail.
  return C(Code);
}

// ---- FIELD ----------------------------------------------------------------------------

enum FieldAttr { F_NAME, F_SEQ, F_TYPE, F_OPT, F_IMG_TYPE, F_BAR_TYPE, F_MARK_TYPE, F_MARK_COUNT,
                 F_MARK_ON, F_RCG_TYPE, F_CAT, F_KOHO, F_THRES, F_BASE, F_ID, F_MARK_FORM1,
                 F_MARK_FORM2, F_COUNT };

// Holds every FIELD attribute until the field is created. Fields of a kind other than the field's
// TYPE are checked for form but never put.
struct FieldValues {
  std::string name, opt, markon;
  int64_t seq = 0, type = 0, imgtype = 0, marktype = 0, markcount = 0, rcgtype = 0;
  int64_t koho = 0, thres = 0, base = 0, id = 0;
  uint32_t form1 = 0, form2 = 0, catflags = 0;
  char catchars[257] = {};
};
using FV = FieldValues;

// NAME becomes the current name at once, so findings after it carry it.
int32_t field_name(Scan& s, const AttrList::Item& it, FV& v) {
  if (!form_string(it.value, it.len, 0, &v.name)) return kBad;
  s.head.head_Put_name(v.name.c_str());
  return kTaken;
}
int32_t field_type(Scan& s, const AttrList::Item& it, FV& v) {
  if (keyword<FV, &FV::type>(s, it, v) == kBad) return kBad;
  return v.type == tbf::BAR_CODE ? C(0xC0006000u) : kTaken;
}
int32_t field_opt(Scan&, const AttrList::Item& it, FV& v) {
  return head_aifld_connect(it.value, it.len, &v.opt, 0) != 0 ? kBad : kTaken;
}
int32_t field_markon(Scan&, const AttrList::Item& it, FV& v) {
  // The value is capped at 546 bytes and must then be exactly one character: a double-byte
  // character of 2 bytes is taken, "AB" is refused.
  if (it.len >= 547 || !form_string(it.value, it.len, 0, &v.markon)) return kBad;
  return char_count(v.markon) == 1 ? kTaken : kBad;
}
// An empty value or one of more than 32 bytes is passed over; the leading
// digits are taken, and a number beyond 16 bits is passed over too.
int32_t field_base(Scan&, const AttrList::Item& it, FV& v) {
  // Digits are read until the first other byte. "12x" gives 12, "abc" gives 0, and "70000" stops
  // at 70000 > 0xFFFF and is passed over.
  if (it.len == 0 || it.len > 32) return kPassOver;
  int64_t n = 0;
  size_t i = 0;
  while (i < it.len && it.value[i] >= '0' && it.value[i] <= '9' && n <= 0xFFFF)
    n = n * 10 + (it.value[i++] - '0');
  if (n > 0xFFFF) return kPassOver;
  v.base = n;
  return kTaken;
}

// The repeat and malformed-value codes are those of the message table,
// attribute by attribute; OPT's, KOHO's and THRES's do not follow the scheme
// of the others (repeat = malformed + 1).
constexpr AttrRule<FV> kFieldRules[F_COUNT] = {
    {F_NAME, 0xC0006011u, 0xC0006010u, field_name},
    {F_SEQ, 0xC0006021u, 0xC0006020u, number<FV, &FV::seq, 0xFFFFFFFF>},
    {F_TYPE, 0xC0006031u, 0xC0006030u, field_type},
    {F_OPT, 0xC0006040u, 0xC0006042u, field_opt},
    {F_IMG_TYPE, 0xC00060C1u, 0xC00060C0u, keyword<FV, &FV::imgtype>},
    {F_BAR_TYPE, 0xC0006000u, 0xC0006000u, refused<FV, 0xC0006000u>},
    {F_MARK_TYPE, 0xC0006091u, 0xC0006090u, keyword<FV, &FV::marktype>},
    {F_MARK_COUNT, 0xC00060A1u, 0xC00060A0u, number16<FV, &FV::markcount>},
    {F_MARK_ON, 0xC00060B1u, 0xC00060B0u, field_markon},
    {F_RCG_TYPE, 0xC0006051u, 0xC0006050u, keyword<FV, &FV::rcgtype>},
    {F_CAT, 0xC0006081u, 0xC0006083u, category<FV, 0xC0006084u>},
    {F_KOHO, 0xC0006061u, 0xC0006062u, number16<FV, &FV::koho>},
    {F_THRES, 0xC0006071u, 0xC0006072u, number16<FV, &FV::thres>},
    {F_BASE, 0, 0, field_base},
    {F_ID, 0xC00060D1u, 0xC00060D2u, keyword<FV, &FV::id>},
    {F_MARK_FORM1, 0xC0006A11u, 0xC0006A12u, hex<FV, &FV::form1>},
    {F_MARK_FORM2, 0xC0006A21u, 0xC0006A22u, hex<FV, &FV::form2>},
};

// ---- RECT -----------------------------------------------------------------------------

enum RectAttr { R_FILTER, R_PP_ELM, R_TYPE, R_ROWS, R_COLS, R_NR, R_U, R_D, R_L, R_R, R_MARK_ON,
                R_MARK_INF1, R_MARK_INF2, R_TAFONT, R_COUNT };

struct RectValues {
  int64_t filter = 0, pp = 0, type = 0, rows = 0, cols = 0, nr = 0, tafont = 0;
  int64_t u = 0, d = 0, l = 0, r = 0;
  uint32_t inf1 = 0, inf2 = 0;
  std::string markon;
};
using RV = RectValues;

// Several types joined by ':' are refused as such only when each of them is
// a type; anything else is a malformed value.
int32_t rect_type(Scan&, const AttrList::Item& it, RV& v) {
  // A ':' anywhere makes form_keyword read a list. "A:B" in which both are types answers
  // 0xC0007089; if either is not a type, the value is malformed.
  bool several = false;
  for (size_t j = 0; j < it.len; ++j) several = several || it.value[j] == ':';
  v.type = form_keyword(it.row, it.value, it.len, false, several);
  if (v.type < 0) return kBad;
  return several ? C(0xC0007089u) : kTaken;
}

// The coordinates stop at 0x7FFFFFFF so that they fit the int32 fields of RECT_POINT. MARK_ON
// allows up to 272 bytes, and TAFONT allows keywords joined by ':'.
constexpr AttrRule<RV> kRectRules[R_COUNT] = {
    {R_FILTER, 0xC00070B1u, 0xC00070B2u, keyword<RV, &RV::filter>},
    {R_PP_ELM, 0xC0007061u, 0xC0007062u, keyword<RV, &RV::pp>},
    {R_TYPE, 0xC0007081u, 0xC0007080u, rect_type},
    {R_ROWS, 0xC0007091u, 0xC0007092u, number16<RV, &RV::rows>},
    {R_COLS, 0xC00070A1u, 0xC00070A2u, number16<RV, &RV::cols>},
    {R_NR, 0xC0007071u, 0xC0007072u, number16<RV, &RV::nr>},
    {R_U, 0xC0007011u, 0xC0007010u, number<RV, &RV::u, 0x7FFFFFFF>},
    {R_D, 0xC0007021u, 0xC0007020u, number<RV, &RV::d, 0x7FFFFFFF>},
    {R_L, 0xC0007031u, 0xC0007030u, number<RV, &RV::l, 0x7FFFFFFF>},
    {R_R, 0xC0007041u, 0xC0007040u, number<RV, &RV::r, 0x7FFFFFFF>},
    {R_MARK_ON, 0xC00070C1u, 0xC00070C2u, text<RV, &RV::markon, 272>},
    {R_MARK_INF1, 0xC00070D1u, 0xC00070D2u, mark_feature<RV, &RV::inf1>},
    {R_MARK_INF2, 0xC00070D8u, 0xC00070DAu, mark_feature<RV, &RV::inf2>},
    {R_TAFONT, 0xC0007A11u, 0xC0007A12u, keywords<RV, &RV::tafont>},
};

// Every row stands at its attribute's place.
constexpr bool rows_in_place(const auto& rules) {
  // apply_rules picks rules[k] by the attribute's position k, so row k must describe attribute k.
  // The static_assert below checks this at compile time.
  for (size_t k = 0; k < std::size(rules); ++k) {
    if (rules[k].attr != static_cast<int>(k)) return false;
  }
  return true;
}
static_assert(rows_in_place(kFieldRules) && rows_in_place(kRectRules));

}  // namespace

// Every attribute is read first. Then NAME, SEQ and TYPE are required, together with RCG_TYPE,
// MARK_TYPE or IMG_TYPE as TYPE asks, and only after that is the field created. A missing
// attribute answers its own malformed-value code.
int32_t head_Make_Class_field(Scan& s, const AttrList& a) {
  // The rectangles and checks that follow belong to this field block only:
  // a field that cannot be made leaves no current field behind.
  s.head.head_Put_fieldacp(nullptr);
  bool has[F_COUNT] = {};
  FieldValues v;
  if (int32_t rc = apply_rules(s, a, kField, kFieldRules, v, has)) return rc;
  if (!has[F_NAME]) return C(0xC0006010u);
  if (!has[F_SEQ]) return C(0xC0006020u);
  if (!has[F_TYPE]) return C(0xC0006030u);
  if (v.type == tbf::RECOG && !has[F_RCG_TYPE]) return C(0xC0006050u);
  if (v.type == tbf::MARK && !has[F_MARK_TYPE]) return C(0xC0006090u);
  if (v.type == tbf::IMAGE && !has[F_IMG_TYPE]) return C(0xC00060C0u);

  CTBFMT_FIELD* f = nullptr;
  uint32_t no = 0;
  // SEQ was limited to 0xFFFFFFFF, so it fits the uint32 argument.
  if (int32_t rc = s.head.head_field_creat(v.name.c_str(), 0, static_cast<uint32_t>(v.seq),
                                           static_cast<uint16_t>(v.type), &f, &no))
    return rc;
  // The field becomes current as soon as it exists, so it stays current for later RECT, CHAR and
  // POST tags even if one of the puts below fails.
  s.head.head_Put_fieldacp(f);
  if (v.type == tbf::RECOG) {
    if (int32_t rc = f->fld_Put_attr(static_cast<uint16_t>(v.rcgtype))) return rc;
    if (has[F_ID]) {
      if (int32_t rc = f->fld_Put_id(static_cast<uint16_t>(v.id))) return rc;
    }
    if (has[F_KOHO]) {
      if (int32_t rc = f->fld_Put_koho(static_cast<uint16_t>(v.koho))) return rc;
    }
    if (has[F_THRES]) {
      if (int32_t rc = f->fld_Put_thres(static_cast<uint16_t>(v.thres))) return rc;
    }
    if (has[F_CAT]) {
      CTBFMT_CAT* cat = f->fld_Get_Catp();
      // The category table is put before the flags, both against the field's stored type and
      // attribute. Their answers are mapped by field_cat_code.
      const uint16_t ft = f->fld_Get_type(), fa = f->fld_Get_attr();
      if (int32_t rc = field_cat_code(cat->cat_Put_cattbl(v.catchars, ft, fa))) return rc;
      if (int32_t rc = field_cat_code(cat->cat_Put_catflg(v.catflags, ft, fa))) return rc;
    }
  } else if (v.type == tbf::MARK) {
    if (int32_t rc = f->fld_Put_attr(static_cast<uint16_t>(v.marktype))) return rc;
    if (has[F_THRES]) {
      if (int32_t rc = f->fld_Put_thres(static_cast<uint16_t>(v.thres))) return rc;
    }
    if (has[F_MARK_ON]) {
      if (int32_t rc = f->fld_Put_markon(v.markon.c_str())) return rc;
    }
    if (has[F_MARK_COUNT]) {
      if (int32_t rc = f->fld_Put_markcnt(static_cast<uint16_t>(v.markcount))) return rc;
    }
    if (has[F_MARK_FORM1]) f->fld_Put_markform1(v.form1);
    if (has[F_MARK_FORM2]) f->fld_Put_markform2(v.form2);
  } else if (v.type == tbf::IMAGE) {
    if (int32_t rc = f->fld_Put_attr(static_cast<uint16_t>(v.imgtype))) return rc;
  }
  if (has[F_OPT]) {
    if (int32_t rc = f->fld_Put_opt(v.opt.c_str())) return rc;
  }
  // A BASE of 0, whether written or absent, is not put.
  if (v.base) f->fld_Put_base(static_cast<uint16_t>(v.base));
  return 0;
}

int32_t head_Make_Class_rect(Scan& s, const AttrList& a) {
  CTBFMT_FIELD* f = s.head.head_Get_fieldacp();
  // A RECT needs a current field; without one it answers 0xC00070EF.
  if (!f) return C(0xC00070EFu);
  // The current rectangle is cleared first, so a RECT that fails leaves no rectangle for a
  // following CHAR.
  f->fld_Put_rectap(nullptr);
  bool has[R_COUNT] = {};
  RectValues v;
  if (int32_t rc = apply_rules(s, a, kRect, kRectRules, v, has)) return rc;
  // Missing coordinates are reported in U, D, L, R order, each with its malformed-value code,
  // before a missing TYPE.
  for (int k : {R_U, R_D, R_L, R_R}) {
    if (!has[k]) return C(kRectRules[k].bad);
  }
  if (!has[R_TYPE]) return C(0xC0007080u);
  // RECT_POINT takes left, top, right, bottom: U=40 D=65 L=360 R=420 gives {360, 40, 420, 65}.
  RECT_POINT pt{static_cast<int32_t>(v.l), static_cast<int32_t>(v.u), static_cast<int32_t>(v.r),
                static_cast<int32_t>(v.d)};
  CTBFMT_RECT* r = nullptr;
  uint32_t no = 0;
  if (int32_t rc = f->fld_rect_creat(&pt, static_cast<uint16_t>(v.type), f->fld_Get_type(),
                                     f->fld_Get_attr(), &r, &no))
    return rc;
  f->fld_Put_rectap(r);
  if (has[R_PP_ELM]) r->rect_Put_pp(static_cast<uint16_t>(v.pp));
  // NR is put only when the head's format version is 3 or higher; otherwise it is read and
  // dropped.
  if (has[R_NR] && s.head.head_Get_fmtver() >= 3) {
    if (int32_t rc = r->rect_Put_nr(static_cast<uint16_t>(v.nr))) return rc;
  }
  if (has[R_FILTER]) r->rect_Put_filter(static_cast<uint16_t>(v.filter));
  if (has[R_ROWS]) {
    if (int32_t rc = r->rect_Put_rows(static_cast<uint16_t>(v.rows))) return rc;
  }
  const bool mark = f->fld_Get_type() == tbf::MARK;
  // TAFONT is used only by a RECOG field whose attribute is PRINT_ANK_W.
  if (f->fld_Get_type() == tbf::RECOG && f->fld_Get_attr() == tbf::PRINT_ANK_W && has[R_TAFONT]) {
    if (int32_t rc = r->rect_Put_wtafont(static_cast<uint16_t>(v.tafont))) return rc;
  }
  if (mark) {
    // A mark rectangle without its own MARK_ON takes the field's MARK_ON text.
    const std::string text = has[R_MARK_ON] ? v.markon : std::string(f->fld_Get_constmarkon());
    if (int32_t rc = r->rect_Put_markon(text.c_str())) return rc;
    if (has[R_MARK_INF1]) r->rect_Put_markinf1(v.inf1);
    if (has[R_MARK_INF2]) r->rect_Put_markinf2(v.inf2);
  }
  if (has[R_COLS]) {
    if (int32_t rc = r->rect_Put_cols(static_cast<uint16_t>(v.cols))) return rc;
  }
  // For mark fields the column check runs last, after MARK_ON and COLS have been put.
  if (mark) return r->rect_Chk_markcols();
  return 0;
}

// ---- CHAR ----------------------------------------------------------------------------------

int32_t head_Make_Class_char(Scan& s, const AttrList& a) {
  CTBFMT_FIELD* f = s.head.head_Get_fieldacp();
  CTBFMT_RECT* r = f ? f->fld_Get_rectap() : nullptr;
  // A CHAR needs a current field with a current rectangle; otherwise it answers 0xC00080EF.
  if (!r) return C(0xC00080EFu);
  bool has = false;
  uint32_t flags = 0;
  char chars[257] = {};
  for (int i = 0; i < a.count; ++i) {
    const AttrList::Item& it = a.items[i];
    // Positions are not looked at, so any second attribute counts as a repeat.
    if (has) return C(0xC0008011u);
    const int rc = head_Make_CatInf(it.value, it.len, &flags, chars, it.row);
    if (rc == -1) return C(0xC0008013u);
    if (rc == -2) return C(0xC0008014u);
    has = true;
  }
  std::string text;
  // The character set comes from the tag's own value if given. Failing that, a RECOG HAND_JPN
  // field uses flags 0x8000 with empty text, and any other field copies its field's category.
  if (has) {
    text = chars;
  } else if (f->fld_Get_type() == tbf::RECOG && f->fld_Get_attr() == tbf::HAND_JPN) {
    flags = 0x8000;
  } else {
    const CTBFMT_CAT* cat = f->fld_Get_constCatp();
    flags = cat->cat_Get_catflg();
    // The vector starts zeroed and is one byte longer than the selected length, so the text read
    // from it ends within it.
    std::vector<unsigned char> buf(cat->cat_Get_catslctlen() + 1u);
    cat->cat_Get_catslctchr(buf.data());
    text = reinterpret_cast<const char*>(buf.data());
  }
  CTBFMT_CHAR* c = nullptr;
  uint32_t no = 0;
  return r->rect_char_creat(flags, text.c_str(), &c, &no);
}

// ---- page-level tags --------------------------------------------------------------------

namespace {

// One string attribute that may be given once: 0, or the tag's twice or
// malformed code.
int32_t single_string(const AttrList& a, uint32_t twice, uint32_t bad, std::string* out,
                      bool* given) {
  *given = false;
  for (int i = 0; i < a.count; ++i) {
    // Only one attribute of any name may be given; the second is a repeat.
    if (*given) return C(twice);
    if (!form_string(a.items[i].value, a.items[i].len, 0, out)) return C(bad);
    *given = true;
  }
  return 0;
}

}  // namespace

int32_t head_Make_Class_fmtbody(Scan& s, const AttrList& a) {
  std::string title;
  bool given = false;
  if (int32_t rc = single_string(a, 0xC0001111u, 0xC0001112u, &title, &given)) return rc;
  // Without a TITLE no body record is made, and the tag succeeds.
  if (!given) return 0;
  uint32_t type = 0, value = 0, size = sizeof(value);
  const HKEY root = HKEY_LOCAL_MACHINE;
  // The registry value is read as 32 bits. A failed read, or a size other than 4, counts as 0.
  if (s.head.head_Get_reg(&root, "SOFTWARE\\Korvant\\Quorrel\\TBFormat", "SHWTPRODUCT", &type,
                          &value, &size) != 0 ||
      size != sizeof(value))
    value = 0;
  // A nonzero value selects the other body constructor, which receives a writable, null-terminated
  // copy of the title.
  if (value != 0) {
    std::vector<char> buf(title.begin(), title.end());
    buf.push_back('\0');
    CTBFMT_BODY* b = nullptr;
    return s.head.head_body_creat_For_Docuvane(buf.data(), &b);
  }
  CTBFMT_BODY* b = nullptr;
  return s.head.head_body_creat(title.c_str(), &b);
}

int32_t head_Make_Class_fsht(Scan& s, const AttrList& a) {
  enum { ID_RCG, PAGE_RCG, ID_ASSIST, PAGE_ASSIST, SID, COUNT };
  bool has[COUNT] = {};
  int64_t v[4] = {};
  std::string sid;
  struct Codes { uint32_t twice, bad; bool abbrev, list; };
  const Codes codes[4] = {{0xC0001211u, 0xC0001212u, true, false},
                          {0xC0001221u, 0xC0001222u, true, false},
                          {0xC0001231u, 0xC0001232u, false, true},
                          {0xC0001241u, 0xC0001242u, false, true}};
  for (int i = 0; i < a.count; ++i) {
    const AttrList::Item& it = a.items[i];
    const int k = local(it, kFmtSht);
    if (k == SID) {
      if (has[k]) return C(0xC0001251u);
      // SID may be up to 24 bytes and 12 characters. Twelve double-byte characters pass; thirteen
      // single-byte ones are refused.
      if (!form_string(it.value, it.len, 24, &sid) || char_count(sid) > 12)
        return C(0xC0001252u);
    } else {
      if (has[k]) return C(codes[k].twice);
      // Each codes row says whether its keyword may be abbreviated (the two RCG methods) or given
      // as a ':'-joined list (the two ASSIST values).
      v[k] = form_keyword(it.row, it.value, it.len, codes[k].abbrev, codes[k].list);
      if (v[k] < 0) return C(codes[k].bad);
    }
    has[k] = true;
  }
  if (!has[ID_RCG]) return C(0xC0001210u);
  if (!has[PAGE_RCG]) return C(0xC0001220u);
  CTBFMT_FSHT* f = nullptr;
  if (int32_t rc = s.head.head_fsht_creat(static_cast<uint16_t>(v[ID_RCG]),
                                          static_cast<uint16_t>(v[PAGE_RCG]), &f))
    return rc;
  // If either ASSIST value is given, both are put, and the one not given goes as 0.
  if (has[ID_ASSIST] || has[PAGE_ASSIST]) {
    if (int32_t rc = f->fsht_Put_assist(static_cast<uint8_t>(v[ID_ASSIST]),
                                        static_cast<uint8_t>(v[PAGE_ASSIST])))
      return rc;
  }
  if (has[SID]) return f->fsht_Put_sid(sid.c_str());
  return 0;
}

int32_t head_Make_Class_usrprg(Scan& s, const AttrList& a) {
  // Table order: FUNC1, ARG1, FUNC2, ARG2, FUNC3, ARG3.
  const uint32_t twice[6] = {0xC0001311u, 0xC0001341u, 0xC0001321u,
                             0xC0001351u, 0xC0001331u, 0xC0001361u};
  bool has[6] = {};
  std::string text[6];
  for (int i = 0; i < a.count; ++i) {
    const AttrList::Item& it = a.items[i];
    const int k = local(it, kUsrprg);
    if (has[k]) return C(twice[k]);
    // A malformed value answers the repeat code plus 1.
    if (!form_string(it.value, it.len, 0, &text[k])) return C(twice[k] + 1);
    has[k] = true;
  }
  bool any = false;
  for (int n = 0; n < 3; ++n) {
    // An argument without its function is the function's fault.
    if (has[2 * n + 1] && !has[2 * n]) return C(twice[2 * n] + 1);
    any = any || has[2 * n] || has[2 * n + 1];
  }
  if (!any) return 0;
  // Absent functions and arguments are passed as nullptr.
  auto p = [&](int k) { return has[k] ? text[k].c_str() : nullptr; };
  CTBFMT_USRPRG* u = nullptr;
  return s.head.head_usrprg_creat(p(0), p(1), p(2), p(3), p(4), p(5), &u);
}

int32_t head_Make_Class_cmnd(Scan& s, const AttrList& a) {
  std::string order;
  bool given = false;
  if (int32_t rc = single_string(a, 0xC0001411u, 0xC0001412u, &order, &given)) return rc;
  if (!given) return 0;
  CTBFMT_CMND* c = nullptr;
  uint32_t no = 0;
  return s.head.head_cmnd_creat(order.c_str(), &c, &no);
}

int32_t head_Make_Class_extract(Scan& s, const AttrList& a) {
  enum { SX, SY, SKEW, CNV_SX, CNV_SY, SWDTH, SHIGH, MARK_W, MARK_H, LR_DIST, UB_DIST, CRT_X,
         CRT_Y, LAYOUT, CHK_WDTH, CHK_HIGH, ROTATE, COUNT };
  const uint32_t twice[COUNT] = {0xC0001511u, 0xC0001519u, 0xC0001521u, 0xC0001531u, 0xC0001539u,
                                 0xC0001541u, 0xC0001549u, 0xC0001551u, 0xC0001559u, 0xC0001561u,
                                 0xC0001569u, 0xC0001571u, 0xC0001579u, 0xC0001581u, 0xC0001591u,
                                 0xC0001599u, 0xC0001589u};
  bool has[COUNT] = {};
  int64_t v[COUNT] = {};
  // SKEW defaults to 0x7FFF when not given; every other value defaults to 0.
  v[SKEW] = 0x7FFF;
  for (int i = 0; i < a.count; ++i) {
    const AttrList::Item& it = a.items[i];
    const int k = local(it, kExtract);
    if (has[k]) return C(twice[k]);
    bool ok = false;
    // LAYOUT and ROTATE are keywords. SX, SY and SKEW are signed 16-bit, CRT_X and CRT_Y run from
    // 0 to 255, and the rest are unsigned 16-bit. Each malformed value answers twice[k] + 1.
    if (k == LAYOUT || k == ROTATE) {
      v[k] = form_keyword(it.row, it.value, it.len, false, false);
      ok = v[k] >= 0;
    } else if (k == SX || k == SY || k == SKEW) {
      ok = form_number(it.value, it.len, -32768, 32767, true, &v[k]);
    } else if (k == CRT_X || k == CRT_Y) {
      ok = form_number(it.value, it.len, 0, 255, false, &v[k]);
    } else {
      ok = num16(it, &v[k]);
    }
    if (!ok) return C(twice[k] + 1);
    has[k] = true;
  }
  const CTBFMT_FSHT* fsht = s.head.head_Get_fshtcp();
  // EXTRACT needs an FSHT record made before it.
  if (!fsht) return C(0x800015E3u);
  auto all = [&](std::initializer_list<int> ks) {
    for (int k : ks) {
      if (!has[k]) return false;
    }
    return true;
  };
  // Both the ID method and the page method are checked. Method 2 requires the seven skew and size
  // values, and method 4 requires the eight skew and mark values.
  const uint16_t methods[2] = {fsht->fsht_Get_idrcg(), fsht->fsht_Get_pagercg()};
  for (uint16_t m : methods) {
    if (m == 2 && !all({SX, SY, SKEW, CNV_SX, CNV_SY, SWDTH, SHIGH})) return C(0x800015E1u);
    if (m == 4 && !all({SX, SY, SKEW, CNV_SX, CNV_SY, MARK_W, MARK_H, LR_DIST}))
      return C(0x800015E2u);
  }
  auto u16 = [&](int k) { return static_cast<uint16_t>(v[k]); };
  auto s16 = [&](int k) { return static_cast<int16_t>(v[k]); };
  CTBFMT_EXTR* e = nullptr;
  if (int32_t rc = s.head.head_extr_creat(methods[0], methods[1], s16(SX), s16(SY), s16(SKEW),
                                          u16(CNV_SX), u16(CNV_SY), u16(SWDTH), u16(SHIGH),
                                          u16(MARK_W), u16(MARK_H), u16(LR_DIST), u16(UB_DIST), &e))
    return rc;
  // If either CRT value is given, both are put, and the one not given goes as 0.
  if (has[CRT_X] || has[CRT_Y]) {
    if (int32_t rc = e->extr_Put_crt(static_cast<uint8_t>(v[CRT_X]), static_cast<uint8_t>(v[CRT_Y])))
      return rc;
  }
  if (has[LAYOUT]) {
    if (int32_t rc = e->extr_Put_layout(u16(LAYOUT))) return rc;
  }
  if (has[ROTATE]) {
    if (int32_t rc = e->extr_Put_cntl(u16(ROTATE))) return rc;
  }
  if (has[CHK_WDTH] || has[CHK_HIGH]) return e->extr_Put_chksize(u16(CHK_WDTH), u16(CHK_HIGH));
  return 0;
}

// ---- POST, DOCUVANE_PAGE, FMT_PMARK, DOCUVANE_FLD ----------------------------------------------

int32_t head_Make_Class_post(Scan& s, const AttrList& a) {
  CTBFMT_FIELD* f = s.head.head_Get_fieldacp();
  // POST attaches to the current field and fails without one.
  if (!f) return C(0xC00061EFu);
  // CHK, EDIT, CALC, FUNC, then their four ...MUKO switches.
  const uint32_t twice[8] = {0xC0006111u, 0xC0006121u, 0xC0006131u, 0xC0006141u,
                             0xC0006151u, 0xC0006161u, 0xC0006171u, 0xC0006181u};
  bool has[8] = {};
  std::string text[4];
  int64_t off[4] = {};
  for (int i = 0; i < a.count; ++i) {
    const AttrList::Item& it = a.items[i];
    const int k = local(it, kPost);
    if (has[k]) return C(twice[k]);
    // Positions 0 to 3 are texts. Positions 4 to 7 are switch keywords, which may be abbreviated.
    if (k < 4) {
      if (!form_string(it.value, it.len, 0, &text[k])) return C(twice[k] + 1);
    } else {
      off[k - 4] = form_keyword(it.row, it.value, it.len, true, false);
      if (off[k - 4] < 0) return C(twice[k] + 1);
    }
    has[k] = true;
  }
  // Switches given without any of the four texts create nothing.
  if (!has[0] && !has[1] && !has[2] && !has[3]) return 0;
  auto p = [&](int k) { return has[k] ? text[k].c_str() : nullptr; };
  CTBFMT_POST* post = nullptr;
  if (int32_t rc = f->fld_post_creat(p(0), p(1), p(2), p(3), &post)) return rc;
  uint16_t sts = 0;
  // Bit k is set when switch k has the keyword value 1; for example, the first and third switches
  // on give sts = 5.
  for (int k = 0; k < 4; ++k) {
    if (off[k] == 1) sts = static_cast<uint16_t>(sts | (1u << k));
  }
  post->post_Put_sts(sts);
  f->fld_Put_postcp(post);
  return 0;
}

int32_t head_Make_Class_dcvp(Scan& s, const AttrList& a) {
  std::string keyword;
  bool given = false;
  if (int32_t rc = single_string(a, 0xC0001611u, 0xC0001612u, &keyword, &given)) return rc;
  if (!given) return 0;
  // The record is created and then reached through the head to set its keyword.
  s.head.head_dcvp_creat();
  return s.head.head_Get_dcvpcp()->dcvp_Put_keyword(keyword.c_str());
}

int32_t head_Make_Class_pmark(Scan& s, const AttrList& a) {
  uint32_t form1 = 0;
  bool given = false;
  for (int i = 0; i < a.count; ++i) {
    if (given) return C(0xC0001711u);
    // Only one attribute is read, and its value is hexadecimal.
    if (!form_hex(a.items[i].value, a.items[i].len, &form1)) return C(0xC0001712u);
    given = true;
  }
  if (!given) return 0;
  s.head.head_pmark_creat();
  s.head.head_Get_pmarkcp()->pmark_Put_form1(form1);
  return 0;
}

int32_t head_Make_Class_dcvf(Scan& s, const AttrList& a) {
  enum { KEY, IDENT, UDIC, LANG, LFORM, COUNT };
  CTBFMT_FIELD* f = s.head.head_Get_fieldacp();
  if (!f) return C(0xC00061EFu);
  const uint32_t twice[COUNT] = {0xC0006211u, 0xC0006221u, 0xC0006231u, 0xC0006241u, 0xC0006251u};
  bool has[COUNT] = {};
  int64_t v[COUNT] = {};
  std::string ident;
  for (int i = 0; i < a.count; ++i) {
    const AttrList::Item& it = a.items[i];
    const int k = local(it, kDcvFld);
    if (has[k]) return C(twice[k]);
    if (k == IDENT) {
      if (!form_string(it.value, it.len, 0, &ident)) return C(twice[k] + 1);
    } else {
      v[k] = form_keyword(it.row, it.value, it.len, false, false);
      if (v[k] < 0) return C(twice[k] + 1);
    }
    has[k] = true;
  }
  bool any = false;
  for (bool h : has) any = any || h;
  // Nothing is created unless at least one attribute was given.
  if (!any) return 0;
  f->fld_dcvf_creat();
  CTBFMT_DCVF* d = f->fld_Get_dcvfcp();
  // KEY, UDIC and LANG are put only for the keyword value 1, and LFORM only when it is nonzero.
  if (has[KEY] && v[KEY] == 1) {
    if (int32_t rc = d->dcvf_Put_key(1)) return rc;
  }
  if (has[UDIC] && v[UDIC] == 1) d->dcvf_Put_udic(1);
  if (has[LANG] && v[LANG] == 1) d->dcvf_Put_lang(1);
  if (has[LFORM] && v[LFORM] != 0) d->dcvf_Put_lform(static_cast<uint16_t>(v[LFORM]));
  if (has[IDENT]) {
    // The identifier is checked before it is put; a refusal there ends the builder without putting
    // it.
    if (int32_t rc = d->dcvf_PreChk_ident(ident.c_str())) return rc;
    return d->dcvf_Put_ident(ident.c_str());
  }
  return 0;
}

// Gives the builder for a tag row, or nullptr for a row that has none.
Builder builder_of(int tagrow) {
  switch (tagrow) {
    case kFmtVer: return head_Make_Class_fmtver;
    case kFmtUnit: return head_Make_Class_fmtunit;
    case kImg: return head_Make_Class_img;
    case kSheet: return head_Make_Class_sheet;
    case kAi: return head_Make_Class_ai;
    case kField: return head_Make_Class_field;
    case kRect: return head_Make_Class_rect;
    case kChar: return head_Make_Class_char;
    case kFmtBody: return head_Make_Class_fmtbody;
    case kFmtSht: return head_Make_Class_fsht;
    case kUsrprg: return head_Make_Class_usrprg;
    case kCmnd: return head_Make_Class_cmnd;
    case kExtract: return head_Make_Class_extract;
    case kPost: return head_Make_Class_post;
    case kDcvPage: return head_Make_Class_dcvp;
    case kPmark: return head_Make_Class_pmark;
    case kDcvFld: return head_Make_Class_dcvf;
    default: return nullptr;
  }
}

}  // namespace tbreader
