// The per-tag builders: each checks the forms of its tag's attribute values,
// refuses repeats, checks the required attributes, and then creates and fills
// its records through the record operations, which apply their own checks.
// A builder stops at its first fault and answers its code; a record created
// before the failing step stays in the tree.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "reader_internal.h"

namespace tbreader {

namespace {

constexpr int32_t C(uint32_t v) { return static_cast<int32_t>(v); }

// The attribute's position in its tag's list (the table order).
int local(const AttrList::Item& it, int tagrow) {
  return it.row - static_cast<int>(tb_tagwords()[tagrow].atrindex);
}

// Characters of a Shift-JIS text, a double-byte character counting one.
size_t char_count(const std::string& t) {
  size_t n = 0;
  for (size_t i = 0; i < t.size(); ++n) i += is_lead(static_cast<unsigned char>(t[i])) ? 2 : 1;
  return n;
}

bool num16(const AttrList::Item& it, int64_t* out) {
  return form_number(it.value, it.len, 0, 0xFFFF, false, out);
}

// A version or density: any well-formed number. One beyond 16 bits is held
// as 0xFFFF, so that the record refuses it as not supported instead of
// taking its low bits as a supported value.
bool num16_saturated(const AttrList::Item& it, int64_t* out) {
  if (!form_number(it.value, it.len, 0, INT64_MAX, false, out)) {
    // Only the size refused it: 1 to 32 digits and nothing else.
    if (it.len == 0 || it.len > 32) return false;
    for (size_t i = 0; i < it.len; ++i) {
      if (it.value[i] < '0' || it.value[i] > '9') return false;
    }
    *out = 0xFFFF;
  }
  if (*out > 0xFFFF) *out = 0xFFFF;
  return true;
}

// Maps the category set's answers for a field.
int32_t field_cat_code(int32_t rc) {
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
  int64_t ver = -1;
  for (int i = 0; i < a.count; ++i) {
    // A repeat replaces the earlier value.
    if (!num16_saturated(a.items[i], &ver)) return C(0xC0001010u);
  }
  if (ver < 0) return C(0xC0001010u);
  return s.head.head_Put_ver(static_cast<uint16_t>(ver));
}

int32_t head_Make_Class_fmtunit(Scan& s, const AttrList& a) {
  int64_t xy[2] = {-1, -1};
  const uint32_t bad[2] = {0xC0002020u, 0xC0002030u};
  for (int i = 0; i < a.count; ++i) {
    const int k = local(a.items[i], kFmtUnit);
    if (!num16_saturated(a.items[i], &xy[k])) return C(bad[k]);
  }
  for (int k = 0; k < 2; ++k) {
    if (xy[k] < 0) return C(bad[k]);
  }
  return s.head.head_Put_dnst(static_cast<uint16_t>(xy[0]), static_cast<uint16_t>(xy[1]));
}

namespace {

// SRC of IMG and SHEET: 1 to 259 bytes; a repeat replaces.
bool source_name(const AttrList& a, std::string* src) {
  if (a.count == 0) return false;
  for (int i = 0; i < a.count; ++i) {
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
  enum { NAME, TYPE, DICT, KANJI, YOMI, ZIP, DCS };
  bool has[7] = {};
  std::string name, dict;
  std::string group[3];  // ZIP, YOMI, KANJI
  int64_t type = 0;
  int64_t dcs = 1;
  struct GroupCodes { int slot; int most; uint32_t twice, bad, more, none; };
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
        s.head.head_Put_name(name.c_str());
        break;
      case TYPE:
        if (has[k]) return C(0xC0005021u);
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
  if (!has[NAME]) return C(0xC0005010u);
  if (!has[TYPE]) return C(0xC0005020u);
  // The named fields must stand before the AI tag.
  uint32_t numbers[3][11] = {};
  for (int g = 0; g < 3; ++g) {
    if (!has[gc[g].slot]) continue;
    const int rc = head_ai_divide_search(s.head, group[g], numbers[g], gc[g].most);
    if (rc == -1) return C(gc[g].none);
    if (rc == -3) return C(gc[g].more);
  }
  CTBFMT_AI* ai = nullptr;
  uint32_t no = 0;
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
  return ai->ai_Chk_FLDcombi(ai);
}

// ---- FIELD ----------------------------------------------------------------------------

int32_t head_Make_Class_field(Scan& s, const AttrList& a) {
  enum { NAME, SEQ, TYPE, OPT, IMG_TYPE, BAR_TYPE, MARK_TYPE, MARK_COUNT, MARK_ON, RCG_TYPE,
         CAT, KOHO, THRES, BASE, ID, MARK_FORM1, MARK_FORM2, COUNT };
  // The rectangles and checks that follow belong to this field block only:
  // a field that cannot be made leaves no current field behind.
  s.head.head_Put_fieldacp(nullptr);
  bool has[COUNT] = {};
  std::string name, opt, markon;
  int64_t seq = 0, type = 0, imgtype = 0, marktype = 0, markcount = 0, rcgtype = 0;
  int64_t koho = 0, thres = 0, base = 0, id = 0;
  uint32_t form1 = 0, form2 = 0, catflags = 0;
  char catchars[257] = {};
  for (int i = 0; i < a.count; ++i) {
    const AttrList::Item& it = a.items[i];
    const int k = local(it, kField);
    switch (k) {
      case NAME:
        if (has[k]) return C(0xC0006011u);
        if (!form_string(it.value, it.len, 0, &name)) return C(0xC0006010u);
        s.head.head_Put_name(name.c_str());
        break;
      case SEQ:
        if (has[k]) return C(0xC0006021u);
        if (!form_number(it.value, it.len, 0, 0xFFFFFFFF, false, &seq)) return C(0xC0006020u);
        break;
      case TYPE:
        if (has[k]) return C(0xC0006031u);
        type = form_keyword(it.row, it.value, it.len, false, false);
        if (type < 0) return C(0xC0006030u);
        if (type == tbf::BAR_CODE) return C(0xC0006000u);
        break;
      case OPT:
        // These three codes do not follow the scheme of the other
        // attributes; the message table matches them.
        if (has[k]) return C(0xC0006040u);
        if (head_aifld_connect(it.value, it.len, &opt, 0) != 0) return C(0xC0006042u);
        break;
      case IMG_TYPE:
        if (has[k]) return C(0xC00060C1u);
        imgtype = form_keyword(it.row, it.value, it.len, false, false);
        if (imgtype < 0) return C(0xC00060C0u);
        break;
      case BAR_TYPE:
        return C(0xC0006000u);
      case MARK_TYPE:
        if (has[k]) return C(0xC0006091u);
        marktype = form_keyword(it.row, it.value, it.len, false, false);
        if (marktype < 0) return C(0xC0006090u);
        break;
      case MARK_COUNT:
        if (has[k]) return C(0xC00060A1u);
        if (!num16(it, &markcount)) return C(0xC00060A0u);
        break;
      case MARK_ON:
        if (has[k]) return C(0xC00060B1u);
        if (it.len >= 547 || !form_string(it.value, it.len, 0, &markon) ||
            char_count(markon) != 1)
          return C(0xC00060B0u);
        break;
      case RCG_TYPE:
        if (has[k]) return C(0xC0006051u);
        rcgtype = form_keyword(it.row, it.value, it.len, false, false);
        if (rcgtype < 0) return C(0xC0006050u);
        break;
      case CAT: {
        if (has[k]) return C(0xC0006081u);
        const int rc = head_Make_CatInf(it.value, it.len, &catflags, catchars, it.row);
        if (rc == -1) return C(0xC0006083u);
        if (rc == -2) return C(0xC0006084u);
        break;
      }
      case KOHO:
        if (has[k]) return C(0xC0006061u);
        if (!num16(it, &koho)) return C(0xC0006062u);
        break;
      case THRES:
        if (has[k]) return C(0xC0006071u);
        if (!num16(it, &thres)) return C(0xC0006072u);
        break;
      case BASE: {
        // A repeat, an empty value or one of more than 32 bytes is ignored;
        // the leading digits are taken.
        if (has[k] || it.len == 0 || it.len > 32) continue;
        int64_t v = 0;
        size_t n = 0;
        while (n < it.len && it.value[n] >= '0' && it.value[n] <= '9' && v <= 0xFFFF)
          v = v * 10 + (it.value[n++] - '0');
        if (v > 0xFFFF) continue;
        base = v;
        break;
      }
      case ID:
        if (has[k]) return C(0xC00060D1u);
        id = form_keyword(it.row, it.value, it.len, false, false);
        if (id < 0) return C(0xC00060D2u);
        break;
      case MARK_FORM1:
        if (has[k]) return C(0xC0006A11u);
        if (!form_hex(it.value, it.len, &form1)) return C(0xC0006A12u);
        break;
      case MARK_FORM2:
        if (has[k]) return C(0xC0006A21u);
        if (!form_hex(it.value, it.len, &form2)) return C(0xC0006A22u);
        break;
      default:
        break;
    }
    has[k] = true;
  }
  if (!has[NAME]) return C(0xC0006010u);
  if (!has[SEQ]) return C(0xC0006020u);
  if (!has[TYPE]) return C(0xC0006030u);
  if (type == tbf::RECOG && !has[RCG_TYPE]) return C(0xC0006050u);
  if (type == tbf::MARK && !has[MARK_TYPE]) return C(0xC0006090u);
  if (type == tbf::IMAGE && !has[IMG_TYPE]) return C(0xC00060C0u);

  CTBFMT_FIELD* f = nullptr;
  uint32_t no = 0;
  if (int32_t rc = s.head.head_field_creat(name.c_str(), 0, static_cast<uint32_t>(seq),
                                           static_cast<uint16_t>(type), &f, &no))
    return rc;
  s.head.head_Put_fieldacp(f);
  if (type == tbf::RECOG) {
    if (int32_t rc = f->fld_Put_attr(static_cast<uint16_t>(rcgtype))) return rc;
    if (has[ID]) {
      if (int32_t rc = f->fld_Put_id(static_cast<uint16_t>(id))) return rc;
    }
    if (has[KOHO]) {
      if (int32_t rc = f->fld_Put_koho(static_cast<uint16_t>(koho))) return rc;
    }
    if (has[THRES]) {
      if (int32_t rc = f->fld_Put_thres(static_cast<uint16_t>(thres))) return rc;
    }
    if (has[CAT]) {
      CTBFMT_CAT* cat = f->fld_Get_Catp();
      const uint16_t ft = f->fld_Get_type(), fa = f->fld_Get_attr();
      if (int32_t rc = field_cat_code(cat->cat_Put_cattbl(catchars, ft, fa))) return rc;
      if (int32_t rc = field_cat_code(cat->cat_Put_catflg(catflags, ft, fa))) return rc;
    }
  } else if (type == tbf::MARK) {
    if (int32_t rc = f->fld_Put_attr(static_cast<uint16_t>(marktype))) return rc;
    if (has[THRES]) {
      if (int32_t rc = f->fld_Put_thres(static_cast<uint16_t>(thres))) return rc;
    }
    if (has[MARK_ON]) {
      if (int32_t rc = f->fld_Put_markon(markon.c_str())) return rc;
    }
    if (has[MARK_COUNT]) {
      if (int32_t rc = f->fld_Put_markcnt(static_cast<uint16_t>(markcount))) return rc;
    }
    if (has[MARK_FORM1]) f->fld_Put_markform1(form1);
    if (has[MARK_FORM2]) f->fld_Put_markform2(form2);
  } else if (type == tbf::IMAGE) {
    if (int32_t rc = f->fld_Put_attr(static_cast<uint16_t>(imgtype))) return rc;
  }
  if (has[OPT]) {
    if (int32_t rc = f->fld_Put_opt(opt.c_str())) return rc;
  }
  if (base) f->fld_Put_base(static_cast<uint16_t>(base));
  return 0;
}

// ---- RECT, CHAR ----------------------------------------------------------------------------

int32_t head_Make_Class_rect(Scan& s, const AttrList& a) {
  enum { FILTER, PP_ELM, TYPE, ROWS, COLS, NR, U, D, L, R, MARK_ON, MARK_INF1, MARK_INF2, TAFONT,
         COUNT };
  CTBFMT_FIELD* f = s.head.head_Get_fieldacp();
  if (!f) return C(0xC00070EFu);
  f->fld_Put_rectap(nullptr);
  bool has[COUNT] = {};
  int64_t filter = 0, pp = 0, type = 0, rows = 0, cols = 0, nr = 0, tafont = 0;
  int64_t side[4] = {};  // U, D, L, R
  uint32_t inf1 = 0, inf2 = 0;
  std::string markon;
  struct Side { uint32_t bad, twice; };
  const Side sides[4] = {{0xC0007010u, 0xC0007011u}, {0xC0007020u, 0xC0007021u},
                         {0xC0007030u, 0xC0007031u}, {0xC0007040u, 0xC0007041u}};
  for (int i = 0; i < a.count; ++i) {
    const AttrList::Item& it = a.items[i];
    const int k = local(it, kRect);
    switch (k) {
      case FILTER:
        if (has[k]) return C(0xC00070B1u);
        filter = form_keyword(it.row, it.value, it.len, false, false);
        if (filter < 0) return C(0xC00070B2u);
        break;
      case PP_ELM:
        if (has[k]) return C(0xC0007061u);
        pp = form_keyword(it.row, it.value, it.len, false, false);
        if (pp < 0) return C(0xC0007062u);
        break;
      case TYPE: {
        if (has[k]) return C(0xC0007081u);
        bool several = false;
        for (size_t j = 0; j < it.len; ++j) several = several || it.value[j] == ':';
        // Several types joined by ':' are refused as such only when each of
        // them is a type; anything else is a malformed value.
        type = form_keyword(it.row, it.value, it.len, false, several);
        if (type < 0) return C(0xC0007080u);
        if (several) return C(0xC0007089u);
        break;
      }
      case ROWS:
        if (has[k]) return C(0xC0007091u);
        if (!num16(it, &rows)) return C(0xC0007092u);
        break;
      case COLS:
        if (has[k]) return C(0xC00070A1u);
        if (!num16(it, &cols)) return C(0xC00070A2u);
        break;
      case NR:
        if (has[k]) return C(0xC0007071u);
        if (!num16(it, &nr)) return C(0xC0007072u);
        break;
      case U: case D: case L: case R: {
        const Side& sd = sides[k - U];
        if (has[k]) return C(sd.twice);
        if (!form_number(it.value, it.len, 0, 0x7FFFFFFF, false, &side[k - U])) return C(sd.bad);
        break;
      }
      case MARK_ON:
        if (has[k]) return C(0xC00070C1u);
        if (!form_string(it.value, it.len, 272, &markon)) return C(0xC00070C2u);
        break;
      case MARK_INF1:
        if (has[k]) return C(0xC00070D1u);
        if (!form_markfeature(it.value, it.len, &inf1)) return C(0xC00070D2u);
        break;
      case MARK_INF2:
        if (has[k]) return C(0xC00070D8u);
        if (!form_markfeature(it.value, it.len, &inf2)) return C(0xC00070DAu);
        break;
      case TAFONT:
        if (has[k]) return C(0xC0007A11u);
        tafont = form_keyword(it.row, it.value, it.len, false, true);
        if (tafont < 0) return C(0xC0007A12u);
        break;
      default:
        break;
    }
    has[k] = true;
  }
  for (int k = U; k <= R; ++k) {
    if (!has[k]) return C(sides[k - U].bad);
  }
  if (!has[TYPE]) return C(0xC0007080u);
  RECT_POINT pt{static_cast<int32_t>(side[L - U]), static_cast<int32_t>(side[U - U]),
                static_cast<int32_t>(side[R - U]), static_cast<int32_t>(side[D - U])};
  CTBFMT_RECT* r = nullptr;
  uint32_t no = 0;
  if (int32_t rc = f->fld_rect_creat(&pt, static_cast<uint16_t>(type), f->fld_Get_type(),
                                     f->fld_Get_attr(), &r, &no))
    return rc;
  f->fld_Put_rectap(r);
  if (has[PP_ELM]) r->rect_Put_pp(static_cast<uint16_t>(pp));
  if (has[NR] && s.head.head_Get_fmtver() >= 3) {
    if (int32_t rc = r->rect_Put_nr(static_cast<uint16_t>(nr))) return rc;
  }
  if (has[FILTER]) r->rect_Put_filter(static_cast<uint16_t>(filter));
  if (has[ROWS]) {
    if (int32_t rc = r->rect_Put_rows(static_cast<uint16_t>(rows))) return rc;
  }
  const bool mark = f->fld_Get_type() == tbf::MARK;
  if (f->fld_Get_type() == tbf::RECOG && f->fld_Get_attr() == tbf::PRINT_ANK_W && has[TAFONT]) {
    if (int32_t rc = r->rect_Put_wtafont(static_cast<uint16_t>(tafont))) return rc;
  }
  if (mark) {
    const std::string text = has[MARK_ON] ? markon : std::string(f->fld_Get_constmarkon());
    if (int32_t rc = r->rect_Put_markon(text.c_str())) return rc;
    if (has[MARK_INF1]) r->rect_Put_markinf1(inf1);
    if (has[MARK_INF2]) r->rect_Put_markinf2(inf2);
  }
  if (has[COLS]) {
    if (int32_t rc = r->rect_Put_cols(static_cast<uint16_t>(cols))) return rc;
  }
  if (mark) return r->rect_Chk_markcols();
  return 0;
}

int32_t head_Make_Class_char(Scan& s, const AttrList& a) {
  CTBFMT_FIELD* f = s.head.head_Get_fieldacp();
  CTBFMT_RECT* r = f ? f->fld_Get_rectap() : nullptr;
  if (!r) return C(0xC00080EFu);
  bool has = false;
  uint32_t flags = 0;
  char chars[257] = {};
  for (int i = 0; i < a.count; ++i) {
    const AttrList::Item& it = a.items[i];
    if (has) return C(0xC0008011u);
    const int rc = head_Make_CatInf(it.value, it.len, &flags, chars, it.row);
    if (rc == -1) return C(0xC0008013u);
    if (rc == -2) return C(0xC0008014u);
    has = true;
  }
  std::string text;
  if (has) {
    text = chars;
  } else if (f->fld_Get_type() == tbf::RECOG && f->fld_Get_attr() == tbf::HAND_JPN) {
    flags = 0x8000;
  } else {
    const CTBFMT_CAT* cat = f->fld_Get_constCatp();
    flags = cat->cat_Get_catflg();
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
  if (!given) return 0;
  uint32_t type = 0, value = 0, size = sizeof(value);
  const HKEY root = HKEY_LOCAL_MACHINE;
  if (s.head.head_Get_reg(&root, "SOFTWARE\\Korvant\\Quorrel\\TBFormat", "SHWTPRODUCT", &type,
                          &value, &size) != 0 ||
      size != sizeof(value))
    value = 0;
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
      if (!form_string(it.value, it.len, 24, &sid) || char_count(sid) > 12)
        return C(0xC0001252u);
    } else {
      if (has[k]) return C(codes[k].twice);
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
  v[SKEW] = 0x7FFF;
  for (int i = 0; i < a.count; ++i) {
    const AttrList::Item& it = a.items[i];
    const int k = local(it, kExtract);
    if (has[k]) return C(twice[k]);
    bool ok = false;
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
  if (!fsht) return C(0x800015E3u);
  auto all = [&](std::initializer_list<int> ks) {
    for (int k : ks) {
      if (!has[k]) return false;
    }
    return true;
  };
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
    if (k < 4) {
      if (!form_string(it.value, it.len, 0, &text[k])) return C(twice[k] + 1);
    } else {
      off[k - 4] = form_keyword(it.row, it.value, it.len, true, false);
      if (off[k - 4] < 0) return C(twice[k] + 1);
    }
    has[k] = true;
  }
  if (!has[0] && !has[1] && !has[2] && !has[3]) return 0;
  auto p = [&](int k) { return has[k] ? text[k].c_str() : nullptr; };
  CTBFMT_POST* post = nullptr;
  if (int32_t rc = f->fld_post_creat(p(0), p(1), p(2), p(3), &post)) return rc;
  uint16_t sts = 0;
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
  s.head.head_dcvp_creat();
  return s.head.head_Get_dcvpcp()->dcvp_Put_keyword(keyword.c_str());
}

int32_t head_Make_Class_pmark(Scan& s, const AttrList& a) {
  uint32_t form1 = 0;
  bool given = false;
  for (int i = 0; i < a.count; ++i) {
    if (given) return C(0xC0001711u);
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
  if (!any) return 0;
  f->fld_dcvf_creat();
  CTBFMT_DCVF* d = f->fld_Get_dcvfcp();
  if (has[KEY] && v[KEY] == 1) {
    if (int32_t rc = d->dcvf_Put_key(1)) return rc;
  }
  if (has[UDIC] && v[UDIC] == 1) d->dcvf_Put_udic(1);
  if (has[LANG] && v[LANG] == 1) d->dcvf_Put_lang(1);
  if (has[LFORM] && v[LFORM] != 0) d->dcvf_Put_lform(static_cast<uint16_t>(v[LFORM]));
  if (has[IDENT]) {
    if (int32_t rc = d->dcvf_PreChk_ident(ident.c_str())) return rc;
    return d->dcvf_Put_ident(ident.c_str());
  }
  return 0;
}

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
