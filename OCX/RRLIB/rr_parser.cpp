// The result text parser: CRcgResult::Analyze and the readers of every
// element.
//
// Index (the elements' private reading steps are members of RRRead, the
// readers' friend, so they stay inside the library):
//   CRcgResult::Analyze; RRRead::analyze_text, check_key   the document as a whole
//   CRRDocument::Analyze, CRRClass::Analyze          elements without content
//   CRRPage::Analyze; RRRead::analyze_tag            a page and its children
//   CRRAi::Analyze; RRRead::check_key                knowledge-processing record
//   CRRField::Analyze; RRRead::check_key, analyze_option, analyze_tag, check_field
//   CRRChar::Analyze; RRRead::check_key, analyze_category, analyze_candidates
//   CRRMark::Analyze; RRRead::check_key;  CRRPost::Analyze
//   RRRead::tag, side, attributes, child             steps the readers share
//
// Element readers take the cursor just behind the element's tag name and, on
// success, leave it on the last byte they consumed; the line and column they
// hand back are those of the byte behind the cursor. On a failure the cursor
// and the position are those of the byte where reading stopped. The first
// failure ends the parse; the tree keeps what was read up to there.
#include <cstring>
#include <new>
#include <string>

#include "platform/text.h"
#include "OCX/RRLIB/rr_internal.h"

using rrlib::is_control;
using rrlib::make_element;

namespace {
inline uint8_t at(const char* p) { return static_cast<uint8_t>(*p); }
inline bool starts_with(const char* p, const char* key) { return std::strncmp(p, key, std::strlen(key)) == 0; }
// A key the element does not know after a first letter it does.
inline long undefined_if_other_key(long r) { return r == -100 ? RR_ERR_UNDEFINED_ATTRIBUTE : r; }
// The cursor convention of the element readers (see above).
inline void hand_back(const char** cursor, const char* p, long r) { *cursor = (r == 0) ? p - 1 : p; }

// A new element at the tail of `list`; null when it cannot be had, and then
// the list is as it was.
template <class T, class... A>
T* add_element(IndexedTable<T>* list, A&&... args) {
  T* element = make_element<T>(std::forward<A>(args)...);
  if (element != nullptr && !list->AddTail(element)) {
    delete element;
    return nullptr;
  }
  return element;
}
}  // namespace

// ---------------------------------------------------------------------------
// The readers' shared steps.

long RRRead::tag(CRRBase& e, const char** cursor, const STRSET* set, long* value) {
  *value = 0;
  const long r = e.AnalyzeString(cursor, set, value);
  if (r != RR_ERR_UNDEFINED_KEYWORD) return r;
  String name;
  e.AnalyzeString(cursor, &name);
  return e.SkipUndefTag(cursor, name);
}

long RRRead::side(CRRBase& e, const char** cursor, int16_t* l, int16_t* r, int16_t* u, int16_t* d) {
  static const char* const keys[] = {"L", "R", "U", "D"};
  int16_t* const sides[] = {l, r, u, d};
  const uint8_t c = at(*cursor);
  const int i = c == 'L' ? 0 : c == 'R' ? 1 : c == 'U' ? 2 : 3;
  short v = 0;
  const long result = e.AnalyzeKeyNumber(cursor, keys[i], &v);
  if (result == 0) *sides[i] = v;
  return result;
}

template <class Key, class Close>
long RRRead::attributes(CRRBase& e, const char** cursor, Key key, Close close) {
  const char*& p = *cursor;
  for (;;) {
    SkipBlanks(e, &p);
    if (at(p) == '>') {
      const long r = close();
      if (r == 0) Advance(e, &p);
      return r;
    }
    const long r = key(&p);
    if (r != 0) return r;
  }
}

template <class Element>
long RRRead::child(CRRBase& parent, Element* element, const char** cursor) {
  short line = static_cast<short>(parent.m_line), column = static_cast<short>(parent.m_column);
  element->PutSpec(parent.m_spec);
  const long r = element->Analyze(cursor, &line, &column);
  parent.m_line = static_cast<uint16_t>(line);
  parent.m_column = static_cast<uint16_t>(column);
  return r;
}

// ---------------------------------------------------------------------------
// The document.

long CRcgResult::Analyze(const char* text, short* line, short* column) {
  m_line = 1;
  m_column = 1;
  if (text == nullptr) {
    RRRead::EndPosition(*this, line, column);
    return RR_ERR_SYNTAX;
  }
  const char* p = text;
  long r;
  // The closing-tag index lives for this call only; without memory for it
  // the text is read all the same, by scanning.
  const rrlib::ClosingTagIndex index(text);
  const rrlib::ReadScope scope(rrlib::ReadContext{&index, nullptr});
  try {
    long marker = 0;
    r = AnalyzeString(&p, rrlib::kPackedMarker, &marker);
    if (r == 0) {
      // The packed form is not read back: it is taken as an empty result.
      m_inputformat = 1;
    } else if (r == RR_ERR_UNDEFINED_KEYWORD) {
      r = RRRead::analyze_text(*this, &p);
      if (r == 0) m_inputformat = 2;
    }
  } catch (uint32_t) {  // a String or table that could not grow
    r = RR_ERR_MEMORY;
  } catch (const std::bad_alloc&) {
    r = RR_ERR_MEMORY;
  }
  RRRead::EndPosition(*this, line, column);
  return r;
}

long RRRead::analyze_text(CRcgResult& e, const char** cursor) {
  const char*& p = *cursor;
  for (;;) {
    SkipBlanks(e, &p);
    if (at(p) == 0) break;
    if (at(p) != '<') return RR_ERR_SYNTAX;
    const char* tag_start = p;
    const uint16_t tag_line = e.m_line, tag_column = e.m_column;
    Advance(e, &p);
    long tag = 0;
    long r = RRRead::tag(e, &p, rrlib::kTopTags, &tag);
    if (r != 0) return r;
    if (tag == 0) continue;  // an element of another kind, passed over
    short line = static_cast<short>(e.m_line), column = static_cast<short>(e.m_column);
    if (tag == static_cast<long>(rrlib::kTagDocument)) {
      r = e.m_document.Analyze(&p, &line, &column);
      if (r == 0) e.m_spec = e.m_document.GetSpec();
    } else {
      CRRPage* page = tag == static_cast<long>(rrlib::kTagPage) ? add_element(&e.m_pages)
                                                                 : add_element(&e.m_pages, "");
      if (page == nullptr) return RR_ERR_MEMORY;
      page->PutSpec(e.m_spec);
      if (tag == static_cast<long>(rrlib::kTagPage)) {
        r = page->Analyze(&p, &line, &column, 1);
      } else {
        // A CLASS without a PAGE opens a page that holds it and everything
        // after it.
        p = tag_start;
        line = static_cast<short>(tag_line);
        column = static_cast<short>(tag_column);
        r = page->Analyze(&p, &line, &column, 0);
      }
    }
    e.m_line = static_cast<uint16_t>(line);
    e.m_column = static_cast<uint16_t>(column);
    if (r != 0) return r;
    ++p;
  }
  return check_key(e);
}

long RRRead::check_key(const CRcgResult& e) {
  const uint16_t spec = e.m_document.GetSpec();
  const bool spec_ok = spec == 0x010A || spec == 0x0114 || spec == 0x020A || spec == 0x0214;
  if (e.m_document.GetType() != 1 || !spec_ok || e.m_pages.GetTail() < 0) return RR_ERR_ATTRIBUTE_MISSING;
  return 0;
}

long CRRDocument::Analyze(const char** cursor, short* line, short* column) {
  RRRead::StartPosition(*this, line, column);
  const rrlib::ReadScope col0(rrlib::ReadContext{rrlib::read_context().closers, this});
  const char* p = *cursor;
  const auto key = [this](const char** q) -> long {
    switch (at(*q)) {
      case 'T': {
        short type = 0;
        const long r = undefined_if_other_key(AnalyzeKeyString(q, "TYPE", rrlib::kDocType, &type));
        if (r == 0) m_type = static_cast<uint16_t>(type);
        return r;
      }
      case 'S': {
        long r = undefined_if_other_key(RRRead::AnalyzeKeyEqual(*this, q, "SPEC", false));
        long major = 0, minor = 0;
        if (r == 0) r = AnalyzeNumber(q, &major);
        if (r == 0 && major > 99) r = RR_ERR_NUMBER_TOO_LARGE;
        if (r == 0) {
          if (at(*q) == 0) r = RR_ERR_SYNTAX;
          else RRRead::Advance(*this, q);  // the separator, whatever it is
        }
        if (r == 0) r = AnalyzeNumber(q, &minor);
        if (r == 0 && minor > 99) r = RR_ERR_NUMBER_TOO_LARGE;
        if (r == 0) {
          m_spec = static_cast<uint16_t>(major * 256 + minor);
          if (m_spec == 0x020A) m_spec = 0x0214;  // 02.10 reads as 02.20
        }
        return r;
      }
      case 0: return RR_ERR_SYNTAX;
      default: return RR_ERR_UNDEFINED_ATTRIBUTE;
    }
  };
  const long r = RRRead::attributes(*this, &p, key, [this]() -> long {
    const bool spec_ok = m_spec == 0x010A || m_spec == 0x0114 || m_spec == 0x0214;
    return (m_type != 1 || !spec_ok) ? RR_ERR_ATTRIBUTE_MISSING : 0;
  });
  hand_back(cursor, p, r);
  RRRead::EndPosition(*this, line, column);
  return r;
}

long CRRClass::Analyze(const char** cursor, short* line, short* column) {
  RRRead::StartPosition(*this, line, column);
  const rrlib::ReadScope col0(rrlib::ReadContext{rrlib::read_context().closers, this});
  const char* p = *cursor;
  const auto key = [this](const char** q) -> long {
    switch (at(*q)) {
      case 'L': return undefined_if_other_key(AnalyzeKeyQuartedString(q, "LABEL", &values().label));
      case 'S': return undefined_if_other_key(AnalyzeKeyQuartedString(q, "SID", &values().sid));
      case 'I': {
        // Written for a page whose form the caller named.
        short assumed = 0;
        const long r = undefined_if_other_key(AnalyzeKeyString(q, "IDSYSTEM", rrlib::kIdSystem, &assumed));
        if (r == 0 && (assumed != 0 || m_values != nullptr)) values().assumed = static_cast<uint16_t>(assumed);
        return r;
      }
      case 0: return RR_ERR_SYNTAX;
      default: return RR_ERR_UNDEFINED_ATTRIBUTE;
    }
  };
  const long r = RRRead::attributes(*this, &p, key, []() -> long { return 0; });
  hand_back(cursor, p, r);
  RRRead::EndPosition(*this, line, column);
  return r;
}

// ---------------------------------------------------------------------------
// A page: attributes (NUMBERING) and child elements in any order.

long CRRPage::Analyze(const char** cursor, short* line, short* column, unsigned long closing) {
  RRRead::StartPosition(*this, line, column);
  const char* p = *cursor;
  long r = 0;
  for (;;) {
    RRRead::SkipBlanks(*this, &p);
    const uint8_t c = at(p);
    if (c == '>') {
      RRRead::Advance(*this, &p);
      continue;
    }
    if (c == 'N') {
      r = undefined_if_other_key(AnalyzeKeyQuartedString(&p, "NUMBERING", &numbering()));
    } else if (c == '<') {
      if (RRRead::skip_text(*this, &p, "</PAGE>")) break;
      RRRead::Advance(*this, &p);
      r = RRRead::analyze_tag(*this, &p);
    } else if (c == 0) {
      if (closing == 1) r = RR_ERR_UNDEFINED_ATTRIBUTE;
      break;
    } else {
      r = RR_ERR_UNDEFINED_ATTRIBUTE;
    }
    if (r != 0) break;
  }
  hand_back(cursor, p, r);
  RRRead::EndPosition(*this, line, column);
  return r;
}

long RRRead::analyze_tag(CRRPage& e, const char** cursor) {
  const char*& p = *cursor;
  long tag = 0;
  long r = RRRead::tag(e, &p, rrlib::kPageTags, &tag);
  if (r != 0 || tag == 0) return r;
  if (tag == static_cast<long>(rrlib::kTagPage)) return e.SkipUndefTag(&p, String("PAGE"));
  if (tag == static_cast<long>(rrlib::kTagClass)) {
    r = child(e, &e.m_class, &p);
  } else if (tag == static_cast<long>(rrlib::kTagAi)) {
    CRRAi* ai = add_element(&e.m_ais);
    if (ai == nullptr) return RR_ERR_MEMORY;
    r = child(e, ai, &p);
  } else {
    CRRField* field = add_element(&e.m_fields, &e);
    if (field == nullptr) return RR_ERR_MEMORY;
    r = child(e, field, &p);
  }
  if (r == 0) ++p;
  return r;
}

// ---------------------------------------------------------------------------

long CRRAi::Analyze(const char** cursor, short* line, short* column) {
  RRRead::StartPosition(*this, line, column);
  const char* p = *cursor;
  const auto complete = [this]() -> long {
    return (m_name.GetLength() == 0 || m_type == 0) ? RR_ERR_ATTRIBUTE_MISSING : 0;
  };
  const long r = RRRead::attributes(*this, &p, [this](const char** q) { return RRRead::check_key(*this, q); }, complete);
  hand_back(cursor, p, r);
  RRRead::EndPosition(*this, line, column);
  return r;
}

long RRRead::check_key(CRRAi& e, const char** cursor) {
  switch (at(*cursor)) {
    case 'N': return undefined_if_other_key(e.AnalyzeKeyQuartedString(cursor, "NAME", &e.m_name));
    case 'K': return undefined_if_other_key(e.AnalyzeKeyQuartedString(cursor, "KANJI", &e.m_kanji));
    case 'Y': return undefined_if_other_key(e.AnalyzeKeyQuartedString(cursor, "YOMI", &e.m_yomi));
    case 'Z': return undefined_if_other_key(e.AnalyzeKeyQuartedString(cursor, "ZIP", &e.m_zip));
    case 'D': return undefined_if_other_key(e.AnalyzeKeyQuartedString(cursor, "DICT", &e.m_dict));
    case 'T': {
      short type = 0;
      const long r = undefined_if_other_key(e.AnalyzeKeyString(cursor, "TYPE", rrlib::kAiType, &type));
      if (r == 0) e.m_type = static_cast<uint16_t>(type);
      return r;
    }
    case 0: return RR_ERR_SYNTAX;
    default: return RR_ERR_UNDEFINED_ATTRIBUTE;
  }
}

// ---------------------------------------------------------------------------
// A field.

long CRRField::Analyze(const char** cursor, short* line, short* column) {
  RRRead::StartPosition(*this, line, column);
  const char* p = *cursor;
  const auto key = [this](const char** q) { return RRRead::check_key(*this, q); };
  long r = RRRead::attributes(*this, &p, key, [this] { return RRRead::check_field(*this); });
  while (r == 0) {  // content
    RRRead::SkipBlanks(*this, &p);
    const uint8_t c = at(p);
    if (c == '<') {
      if (RRRead::skip_text(*this, &p, "</FIELD>")) break;
      RRRead::Advance(*this, &p);
      r = RRRead::analyze_tag(*this, &p);
    } else {
      r = RR_ERR_SYNTAX;  // text between elements, or the end of the text
    }
  }
  hand_back(cursor, p, r);
  RRRead::EndPosition(*this, line, column);
  return r;
}

long RRRead::check_key(CRRField& e, const char** cursor) {
  const char*& p = *cursor;
  long r;
  switch (at(p)) {
    case 'N':
      return undefined_if_other_key(e.AnalyzeKeyQuartedString(&p, "NAME", &e.m_name));
    case 'S': {
      short v = 0;
      r = e.AnalyzeKeyNumber(&p, "SEQ", &v);
      if (r == 0) e.m_seq = v;
      if (r != -100) return r;
      r = e.AnalyzeKeyQuartedString(&p, "SRC", &e.m_imagepath);
      if (r != -100) return r;
      r = e.AnalyzeKeyString(&p, "STATUS", rrlib::kStatus, &v);
      if (r == 0) e.m_status = static_cast<uint16_t>(v);
      return undefined_if_other_key(r);
    }
    case 'L':
    case 'R':
    case 'U':
    case 'D':
      return side(e, &p, &e.m_xy[0], &e.m_xy[1], &e.m_xy[2], &e.m_xy[3]);
    case 'X':
    case 'Y': {
      const uint8_t n = at(p + 1);
      if (n < '1' || n > '4') {
        Advance(e, &p);
        return RR_ERR_SYNTAX;
      }
      const char key[3] = {static_cast<char>(at(p)), static_cast<char>(n), 0};
      const int i = (at(p) == 'X' ? 0 : 4) + (n - '1');
      short v = 0;
      r = e.AnalyzeKeyNumber(&p, key, &v);
      if (r == 0) e.m_xy[i] = v;
      return r;
    }
    case 'T': {
      unsigned char v = 0;
      r = e.AnalyzeKeyString(&p, "TYPE", rrlib::kFieldType, &v);
      if (r == 0) e.m_type2 = v;
      return undefined_if_other_key(r);
    }
    case 'I': {
      short v = 0;
      r = e.AnalyzeKeyString(&p, "IMG_TYPE", rrlib::kImgType, &v);
      if (r == 0) e.m_type3 = static_cast<uint16_t>(v);
      if (r != -100) return r;
      unsigned char id = 0;
      r = e.AnalyzeKeyString(&p, "ID", rrlib::kIdType, &id);
      if (r == 0) e.m_type1 = id;
      return undefined_if_other_key(r);
    }
    case 'M': {
      if (!starts_with(p, "MARK_")) {
        Advance(e, &p);
        return RR_ERR_SYNTAX;
      }
      unsigned char type = 0;
      r = e.AnalyzeKeyString(&p, "MARK_TYPE", rrlib::kMarkType, &type);
      if (r == 0) e.m_type3 = static_cast<uint16_t>((e.m_type3 & 0xFF00) | type);
      if (r != -100) return r;
      char count = 0;
      r = e.AnalyzeKeyNumber(&p, "MARK_COUNT", &count);
      if (r == 0) e.m_type3 = static_cast<uint16_t>((e.m_type3 & 0x00FF) | (static_cast<uint8_t>(count) << 8));
      if (r != -100) return r;
      String dropped;  // the mark-on text is not kept
      return undefined_if_other_key(e.AnalyzeKeyQuartedString(&p, "MARK_ON", &dropped));
    }
    case 'O':
      return undefined_if_other_key(analyze_option(e, &p));
    case 0:
      return RR_ERR_SYNTAX;
    default:
      return RR_ERR_UNDEFINED_ATTRIBUTE;
  }
}

// OPT="a":"b":... is kept as written, each value with its quotes. A value
// list that ends in ':' (the page writer's form of an option text ending in
// ':') keeps that ':'.
long RRRead::analyze_option(CRRField& e, const char** cursor) {
  const char*& p = *cursor;
  long r = AnalyzeKeyEqual(e, &p, "OPT", false);
  if (r != 0) return r;
  // Collected in one growing buffer: a String grows to the exact length at
  // every append, and a long list of values would be copied over and over.
  std::string option;
  for (;;) {
    String value;
    r = e.AnalyzeQuartedString(&p, &value);
    if (r != 0) return r;
    option += '"';
    option += static_cast<const char*>(value);
    option += '"';
    if (at(p) != ':') break;
    Advance(e, &p);
    option += ':';
    const char* q = p;
    while (rrlib::is_blank(at(q))) ++q;
    if (at(q) != '"') break;
  }
  e.m_option = option.c_str();
  return 0;
}

long RRRead::check_field(const CRRField& e) {
  if (e.m_name.GetLength() == 0 || e.m_seq == 0 || e.m_type2 == 0) return RR_ERR_ATTRIBUTE_MISSING;
  if (e.m_type2 == 4) {
    const uint32_t img = rrlib::written_value(rrlib::kImgType, e.m_type3);
    if (img == 0) return RR_ERR_ATTRIBUTE_MISSING;
    if (img == rrlib::kImgXy4) {
      bool any = false;
      for (int16_t v : e.m_xy) any = any || v != 0;
      if (!any) return RR_ERR_ATTRIBUTE_MISSING;
    }
    if ((img == rrlib::kImgBmp || img == rrlib::kImgTiff) && e.m_imagepath.GetLength() == 0) {
      return RR_ERR_ATTRIBUTE_MISSING;
    }
    return 0;
  }
  if (e.m_xy[0] == 0 && e.m_xy[1] == 0 && e.m_xy[2] == 0 && e.m_xy[3] == 0) return RR_ERR_ATTRIBUTE_MISSING;
  return 0;
}

long RRRead::analyze_tag(CRRField& e, const char** cursor) {
  const char*& p = *cursor;
  long tag = 0;
  long r = RRRead::tag(e, &p, rrlib::kFieldTags, &tag);
  if (r != 0 || tag == 0) return r;
  if (tag == static_cast<long>(rrlib::kTagChar)) {
    CRRChar* ch = add_element(&e.m_chars);
    if (ch == nullptr) return RR_ERR_MEMORY;
    ++e.m_count;
    r = child(e, ch, &p);
  } else if (tag == static_cast<long>(rrlib::kTagMark)) {
    CRRMark* mark = add_element(&e.m_marks);
    if (mark == nullptr) return RR_ERR_MEMORY;
    ++e.m_count;
    r = child(e, mark, &p);
  } else {
    r = child(e, &e.m_post, &p);
  }
  if (r == 0) ++p;
  return r;
}

// ---------------------------------------------------------------------------
// A character.

long CRRChar::Analyze(const char** cursor, short* line, short* column) {
  RRRead::StartPosition(*this, line, column);
  const char* p = *cursor;
  const auto complete = [this]() -> long {
    return (m_l < 0 || m_r < 0 || m_u < 0 || m_d < 0) ? RR_ERR_ATTRIBUTE_MISSING : 0;
  };
  long r = RRRead::attributes(*this, &p, [this](const char** q) { return RRRead::check_key(*this, q); }, complete);
  if (r == 0) r = RRRead::analyze_candidates(*this, &p);
  hand_back(cursor, p, r);
  RRRead::EndPosition(*this, line, column);
  return r;
}

long RRRead::check_key(CRRChar& e, const char** cursor) {
  const char*& p = *cursor;
  long r;
  switch (at(p)) {
    case 'L':
    case 'R':
    case 'U':
    case 'D':
      return side(e, &p, &e.m_l, &e.m_r, &e.m_u, &e.m_d);
    case 'S':
      return undefined_if_other_key(e.AnalyzeKeyString(&p, "STATUS", rrlib::kStatus, &e.m_status));
    case 'C': {
      short code = 0;
      r = e.AnalyzeKeyString(&p, "CODE", rrlib::kCodeSet, &code);
      if (r == 0) e.m_code = static_cast<uint16_t>(code);
      if (r != -100) return r;
      return undefined_if_other_key(analyze_category(e, &p));
    }
    case 0:
      return RR_ERR_SYNTAX;
    default:
      return RR_ERR_UNDEFINED_ATTRIBUTE;
  }
}

// CAT=KW:KW...[text] or CAT=[text]: keywords ORed into the flags, then the
// bracketed text, read by characters (a lead byte takes its trail byte).
long RRRead::analyze_category(CRRChar& e, const char** cursor) {
  const char*& p = *cursor;
  long r = AnalyzeKeyEqual(e, &p, "CAT", false);
  if (r != 0) return r;
  for (;;) {
    long v = 0;
    r = e.AnalyzeString(&p, rrlib::kCategory, &v);
    if (r != 0) return r;
    if (v == 0) break;  // '[' read as a keyword: the text follows
    e.m_catflag |= static_cast<uint32_t>(v);
    if (at(p) == '[') {
      Advance(e, &p);
      break;
    }
    if (at(p) != ':') return 0;
    Advance(e, &p);
  }
  char buf[rrlib::kMaxQuoted + 1];
  unsigned n = 0;
  for (;;) {
    const uint8_t c = at(p);
    if (c == ']') break;
    if (is_control(c)) return RR_ERR_SYNTAX;  // the end of the text included
    const bool lead = plat::sjis_lead(c);
    if (lead && is_control(at(p + 1))) {
      Advance(e, &p);
      return RR_ERR_SYNTAX;
    }
    if (n + (lead ? 2u : 1u) > rrlib::kMaxQuoted) return RR_ERR_STRING_TOO_LONG;
    buf[n++] = static_cast<char>(c);
    Advance(e, &p);
    if (lead) {
      buf[n++] = *p;
      Advance(e, &p);
    }
  }
  Advance(e, &p);
  buf[n] = 0;
  if (n != 0 || e.m_catstr != nullptr) e.catstr() = buf;
  return 0;
}

// The candidates [code]difference up to "</CHAR>"; places beyond the tenth
// are read and dropped.
long RRRead::analyze_candidates(CRRChar& e, const char** cursor) {
  const char*& p = *cursor;
  for (;;) {
    SkipBlanks(e, &p);
    const uint8_t c = at(p);
    if (c == '[') {
      Advance(e, &p);
      uint16_t code = 0;
      int bytes = e.m_code == rrlib::kCodeJis8 ? 1 : 2;
      // The page writer's empty template declares S_JIS even when it writes
      // one-byte characters ("[1]0"); a byte that cannot start a two-byte
      // character, followed by ']', is such a one-byte code.
      if (bytes == 2 && !plat::sjis_lead(at(p)) && at(p) != 0 && at(p + 1) == ']') bytes = 1;
      // Under JIS8 a mark field's text in the character form is half-width,
      // so a voiced or semi-voiced kana comes as the kana and its mark; the
      // two bytes are kept together as one code.
      if (bytes == 1 && at(p) != 0 && (at(p + 1) == 0xDE || at(p + 1) == 0xDF) && at(p + 2) == ']') bytes = 2;
      for (int i = 0; i < bytes; ++i) {
        if (at(p) == 0) return RR_ERR_SYNTAX;
        code = static_cast<uint16_t>((code << 8) | at(p));
        Advance(e, &p);
      }
      if (at(p) != ']') return RR_ERR_SYNTAX;
      Advance(e, &p);
      const char* number = p;
      const uint16_t line = e.m_line, column = e.m_column;
      long diff = 0;
      const long r = e.AnalyzeNumber(&p, &diff);
      if (r != 0) return r;
      if (diff >= 65536) {
        p = number;
        e.m_line = line;
        e.m_column = column;
        return RR_ERR_NUMBER_TOO_LARGE;
      }
      if (e.m_candcount < CRRChar::kMaxCandidates) {
        e.m_cand[e.m_candcount] = code;
        e.m_diff[e.m_candcount] = static_cast<uint16_t>(diff);
        ++e.m_candcount;
      }
    } else if (c == '<' && skip_text(e, &p, "</CHAR>")) {
      return 0;
    } else {
      return RR_ERR_SYNTAX;
    }
  }
}

// ---------------------------------------------------------------------------

long CRRMark::Analyze(const char** cursor, short* line, short* column) {
  RRRead::StartPosition(*this, line, column);
  const char* p = *cursor;
  const auto complete = [this]() -> long {
    return (m_l == 0 && m_r == 0 && m_u == 0 && m_d == 0) ? RR_ERR_ATTRIBUTE_MISSING : 0;
  };
  long r = RRRead::attributes(*this, &p, [this](const char** q) { return RRRead::check_key(*this, q); }, complete);
  if (r == 0) r = AnalyzeQuartedString(&p, &m_markstr);
  if (r == 0) {
    RRRead::SkipBlanks(*this, &p);
    if (RRRead::skip_text(*this, &p, "CHECKED")) {
      m_check = 1;
      RRRead::SkipBlanks(*this, &p);
    }
    if (!RRRead::skip_text(*this, &p, "</MARK>")) r = RR_ERR_SYNTAX;
  }
  hand_back(cursor, p, r);
  RRRead::EndPosition(*this, line, column);
  return r;
}

long RRRead::check_key(CRRMark& e, const char** cursor) {
  const char*& p = *cursor;
  switch (at(p)) {
    case 'L':
    case 'R':
    case 'U':
    case 'D':
      return side(e, &p, &e.m_l, &e.m_r, &e.m_u, &e.m_d);
    case 'S':
      return undefined_if_other_key(e.AnalyzeKeyString(&p, "STATUS", rrlib::kStatus, &e.m_status));
    case 'C': {
      short code = 0;
      const long r = undefined_if_other_key(e.AnalyzeKeyString(&p, "CODE", rrlib::kCodeSet, &code));
      if (r == 0) e.m_code = static_cast<uint16_t>(code);
      return r;
    }
    case 0:
      return RR_ERR_SYNTAX;
    default:
      return RR_ERR_UNDEFINED_ATTRIBUTE;
  }
}

long CRRPost::Analyze(const char** cursor, short* line, short* column) {
  RRRead::StartPosition(*this, line, column);
  const char* p = *cursor;
  const auto key = [this](const char** q) -> long {
    switch (at(*q)) {
      case 'C': return undefined_if_other_key(AnalyzeKeyQuartedString(q, "CHK", &m_script));
      case 'M': {
        short sw = 0;
        const long r = undefined_if_other_key(AnalyzeKeyString(q, "MUKO", rrlib::kMuko, &sw));
        if (r == 0) m_sw = sw;
        return r;
      }
      case 0: return RR_ERR_SYNTAX;
      default: return RR_ERR_UNDEFINED_ATTRIBUTE;
    }
  };
  // An empty check text is accepted: the page writer emits one for a check
  // record without text. It is kept as empty and not written back.
  const auto complete = [this]() -> long { return m_sw == 0 ? RR_ERR_TAG_MISSING : 0; };
  long r = RRRead::attributes(*this, &p, key, complete);
  if (r == 0) {
    RRRead::SkipBlanks(*this, &p);
    if (!RRRead::skip_text(*this, &p, "</POST>")) r = RR_ERR_SYNTAX;
  }
  hand_back(cursor, p, r);
  RRRead::EndPosition(*this, line, column);
  return r;
}
