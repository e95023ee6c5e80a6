// The result element classes: construction, accessors and the queries the
// review controls use (texts, rectangles, statuses, candidate order).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/errors.h"
#include "platform/text.h"
#include "OCX/RRLIB/rr_internal.h"

// The exported instantiations; their export mark is on their declarations
// in IndexedTable.h.
template class IndexedTable<CRRChar>;
template class IndexedTable<CRRMark>;
template class IndexedTable<CRRAi>;
template class IndexedTable<CRRField>;
template class IndexedTable<CRRPage>;

namespace {
// Stores `value` in `member` when it can be written as a quoted value; else
// keeps the member and sets the thread's last error to 87.
void put_quoted(String& member, const String& value) {
  if (!rrlib::quotable(value)) {
    plat::SetLastError(plat::kErrorInvalidParameter);
    return;
  }
  member = value;
}
const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// True when a candidate code can stand in a field's text as it is: one byte
// that is neither a control byte nor the lead byte of a two-byte character,
// a two-byte character whose trail byte is one, or two such single bytes.
// Anything else would leave a lead byte without its trail byte (which then
// swallows the next character of the text) or a zero or control byte.
bool single_text_byte(uint8_t b) { return !rrlib::is_control(b) && !plat::sjis_lead(b); }
bool text_character(uint16_t code) {
  const auto hi = static_cast<uint8_t>(code >> 8), lo = static_cast<uint8_t>(code);
  if (hi == 0) return single_text_byte(lo);
  if (plat::sjis_lead(hi)) return plat::sjis_trail(lo);
  return single_text_byte(hi) && single_text_byte(lo);
}
}  // namespace

// ---------------------------------------------------------------------------
CRRDocument::CRRDocument() : m_type(1) {}

CRRClass::CRRClass() = default;
CRRClass::~CRRClass() { delete m_values; }

CRRClass::Values& CRRClass::values() {
  if (m_values == nullptr) m_values = rrlib::make_or_throw<Values>();
  return *m_values;
}

const String* CRRClass::GetLabel() const { return m_values != nullptr ? &m_values->label : &rrlib::empty_text(); }
const String* CRRClass::GetSid() const { return m_values != nullptr ? &m_values->sid : &rrlib::empty_text(); }

// An empty text set where none is held changes nothing and makes nothing.
void CRRClass::PutLabel(String label) {
  if (m_values != nullptr || label.GetLength() != 0) put_quoted(values().label, label);
}
void CRRClass::PutSid(String sid) {
  if (m_values != nullptr || sid.GetLength() != 0) put_quoted(values().sid, sid);
}

CRRAi::CRRAi() : m_type(0) {}
void CRRAi::PutName(String name) { put_quoted(m_name, name); }
void CRRAi::PutDict(String dict) { put_quoted(m_dict, dict); }
void CRRAi::PutZip(String zip) { put_quoted(m_zip, zip); }
void CRRAi::PutYomi(String yomi) { put_quoted(m_yomi, yomi); }
void CRRAi::PutKanji(String kanji) { put_quoted(m_kanji, kanji); }
const String* CRRAi::GetZip() const { return m_zip.GetLength() != 0 ? &m_zip : nullptr; }
const String* CRRAi::GetYomi() const { return m_yomi.GetLength() != 0 ? &m_yomi : nullptr; }
const String* CRRAi::GetKanji() const { return m_kanji.GetLength() != 0 ? &m_kanji : nullptr; }

CRRPost::CRRPost() : m_sw(0) {}
void CRRPost::PutScript(String script) { put_quoted(m_script, script); }

// ---------------------------------------------------------------------------
CRRChar::CRRChar()
    : m_l(0), m_r(0), m_u(0), m_d(0), m_code(rrlib::kCodeSjis), m_status(0), m_candcount(0),
      m_catflag(0), m_cand{}, m_diff{}, m_caret{0, 0} {}

CRRChar::CRRChar(const CRRChar& other)
    : CRRBase(other), m_l(other.m_l), m_r(other.m_r), m_u(other.m_u), m_d(other.m_d),
      m_code(other.m_code), m_status(other.m_status), m_candcount(other.m_candcount),
      m_catflag(other.m_catflag), m_caret(other.m_caret) {
  std::memcpy(m_cand, other.m_cand, sizeof m_cand);
  std::memcpy(m_diff, other.m_diff, sizeof m_diff);
  if (other.m_catstr != nullptr) {
    // Held apart until whole: a constructor that throws runs no destructor.
    std::unique_ptr<String> copy(rrlib::make_or_throw<String>());
    *copy = *other.m_catstr;
    m_catstr = copy.release();
  }
}

CRRChar::~CRRChar() { delete m_catstr; }

String& CRRChar::catstr() {
  if (m_catstr == nullptr) m_catstr = rrlib::make_or_throw<String>();
  return *m_catstr;
}

const String* CRRChar::GetCatStr() const { return m_catstr != nullptr ? m_catstr : &rrlib::empty_text(); }

void CRRChar::GetXy2(XY2* out) const { *out = XY2{m_l, m_r, m_u, m_d}; }

// A count beyond the ten places would make every reader run past them.
void CRRChar::PutCandCount(char count) {
  m_candcount = static_cast<int8_t>(std::clamp<int>(count, 0, int{kMaxCandidates}));
}

unsigned long CRRChar::GetCatFlag() const {
  if (m_catflag == 0 || (m_catflag & kKnownCategories) != 0) return m_catflag;
  return 0;
}

void CRRChar::PutCatStr(String text) {
  if (!rrlib::bracketable(text)) {
    plat::SetLastError(plat::kErrorInvalidParameter);
    return;
  }
  if (m_catstr != nullptr || text.GetLength() != 0) catstr() = text;
}

unsigned short CRRChar::GetCandAt(int i) const {
  if (i < 0 || i >= m_candcount) return 0x8148;
  return m_cand[i];
}

void CRRChar::PutCandAt(int i, unsigned short code) {
  if (i >= 0 && i < kMaxCandidates) m_cand[i] = code;
}

short CRRChar::GetDiffAt(int i) const {
  if (i < 0 || i >= kMaxCandidates) return 0;
  return static_cast<short>(m_diff[i]);
}

void CRRChar::PutDiffAt(int i, short diff) {
  if (i >= 0 && i < kMaxCandidates) m_diff[i] = static_cast<uint16_t>(diff);
}

void CRRChar::GetCand(char i, unsigned char* out) const {
  if (i < 0 || i >= m_candcount) {
    out[0] = 0x81;
    out[1] = 0x40;
    return;
  }
  out[0] = static_cast<unsigned char>(m_cand[static_cast<int>(i)] >> 8);
  out[1] = static_cast<unsigned char>(m_cand[static_cast<int>(i)] & 0xFF);
}

int CRRChar::ChangeCand(char n) {
  if (n < 0 || n >= m_candcount) return 0;
  const uint16_t code = m_cand[static_cast<int>(n)];
  const uint16_t diff = m_diff[static_cast<int>(n)];
  for (int i = n; i > 0; --i) {
    m_cand[i] = m_cand[i - 1];
    m_diff[i] = m_diff[i - 1];
  }
  m_cand[0] = code;
  m_diff[0] = diff;
  return 1;
}

int CRRChar::ChangeCandUndo(char n) {
  if (n < 0 || n >= m_candcount) return 0;
  const uint16_t code = m_cand[0];
  const uint16_t diff = m_diff[0];
  for (int i = 0; i < n; ++i) {
    m_cand[i] = m_cand[i + 1];
    m_diff[i] = m_diff[i + 1];
  }
  m_cand[static_cast<int>(n)] = code;
  m_diff[static_cast<int>(n)] = diff;
  return 1;
}

int CRRChar::PutCand(unsigned short code) {
  for (int i = 0; i < m_candcount; ++i) {
    if (m_cand[i] == code) return ChangeCand(static_cast<char>(i));
  }
  if (m_candcount < kMaxCandidates) ++m_candcount;
  for (int i = m_candcount - 1; i > 0; --i) {
    m_cand[i] = m_cand[i - 1];
    m_diff[i] = m_diff[i - 1];
  }
  m_cand[0] = code;
  m_diff[0] = 0;
  return 1;
}

// ---------------------------------------------------------------------------
CRRMark::CRRMark() : m_l(0), m_r(0), m_u(0), m_d(0), m_status(0), m_check(0), m_code(rrlib::kCodeSjis) {}
void CRRMark::GetXy2(XY2* out) const { *out = XY2{m_l, m_r, m_u, m_d}; }
void CRRMark::PutMarkStr(String text) { put_quoted(m_markstr, text); }

// ---------------------------------------------------------------------------
CRRField::CRRField()
    : m_seq(0), m_status(0), m_type1(0), m_type2(0), m_type3(0), m_xy{}, m_count(0), m_rsv1(0),
      m_page(nullptr), m_ithandle(nullptr) {
  m_spare = 20;
}

CRRField::CRRField(const char* name, short seq) : CRRField() {
  put_quoted(m_name, String(text_or_empty(name)));
  m_seq = seq;
}

CRRField::CRRField(CRRPage* page) : CRRField() { m_page = page; }

void CRRField::PutImagePath(String path) { put_quoted(m_imagepath, path); }

void CRRField::GetXy2(XY2* out) const {
  if (RREdit::is_xy4(*this)) {
    out->l = std::min(m_xy[0], m_xy[1]);
    out->r = std::max(m_xy[2], m_xy[3]);
    out->u = std::min(m_xy[4], m_xy[7]);
    out->d = std::max(m_xy[5], m_xy[6]);
    return;
  }
  *out = XY2{m_xy[0], m_xy[1], m_xy[2], m_xy[3]};
}

void CRRField::GetXy4(XY4* out) const {
  if (RREdit::is_xy4(*this)) {
    *out = XY4{m_xy[0], m_xy[1], m_xy[2], m_xy[3], m_xy[4], m_xy[5], m_xy[6], m_xy[7]};
    return;
  }
  const short l = m_xy[0], r = m_xy[1], u = m_xy[2], d = m_xy[3];
  *out = XY4{l, l, r, r, u, d, d, u};
}

bool RREdit::is_xy4(const CRRField& f) {
  return (f.m_type2 & 4) != 0 && rrlib::written_value(rrlib::kImgType, f.m_type3) == rrlib::kImgXy4;
}

void CRRField::GetText(String* out) const {
  std::string text;
  if (m_type2 & 1) {
    for (int i = 0; i <= m_chars.GetTail(); ++i) {
      const CRRChar* ch = m_chars.GetAt(i);
      if (ch == nullptr) continue;
      const uint16_t code = ch->GetCandCount() > 0 ? ch->m_cand[0] : 0;
      if (code == 0) {
        text += "\x81\x40";  // no candidate: the full-width space
      } else if (!text_character(code)) {
        text += "\x81\x48";  // a code that cannot be text: the full-width '?'
      } else if (code < 0x100) {
        text += static_cast<char>(code);  // a one-byte (JIS8) code is one byte of text
      } else {
        text += static_cast<char>(code >> 8);
        text += static_cast<char>(code & 0xFF);
      }
    }
  } else if (m_type2 & 2) {
    for (int i = 0; i <= m_marks.GetTail(); ++i) {
      const CRRMark* mark = m_marks.GetAt(i);
      if (mark != nullptr && mark->GetCheck() == 1) text += static_cast<const char*>(*mark->GetMarkStr());
    }
  }
  *out = text.c_str();
}

unsigned short RREdit::chars_status(const CRRField& f) {
  unsigned short status = 0;
  for (int i = 0; i <= f.m_chars.GetTail(); ++i) {
    if (const CRRChar* ch = f.m_chars.GetAt(i)) status |= ch->GetStatus();
  }
  return status;
}

unsigned short CRRField::GetMarksStatus() const {
  unsigned short status = 0;
  for (int i = 0; i <= m_marks.GetTail(); ++i) {
    if (const CRRMark* mark = m_marks.GetAt(i)) status |= mark->GetStatus();
  }
  return status;
}

void CRRField::DeleteCandidate() {
  for (int i = 0; i <= m_chars.GetTail(); ++i) {
    if (CRRChar* ch = m_chars.GetAt(i)) ch->DeleteCandidate();
  }
}

// ---------------------------------------------------------------------------
CRRPage::CRRPage() : m_logcheck_owner(0) { m_spare = 20; }

CRRPage::CRRPage(const char* numbering) : m_logcheck_owner(0) { PutNumbering(String(text_or_empty(numbering))); }

// A page that registered with the logical-check library gives up its
// registration; the last such page ends and unloads the library. The
// knowledge libraries hold nothing between groups and are unloaded. The
// fields go before the display engine, whose handles they release; the
// engine is unloaded once no field of any page holds one.
CRRPage::~CRRPage() {
  rrlib::logical_check_page_gone(*this);
  rrlib::sage_release();
  m_fields.RemoveAll();
  rrlib::display_engine_release();
  delete m_numbering;
}

String& CRRPage::numbering() {
  if (m_numbering == nullptr) m_numbering = rrlib::make_or_throw<String>();
  return *m_numbering;
}

const String* CRRPage::GetNumbering() const { return m_numbering != nullptr ? m_numbering : &rrlib::empty_text(); }

void CRRPage::PutNumbering(String numbering) {
  if (m_numbering != nullptr || numbering.GetLength() != 0) put_quoted(this->numbering(), numbering);
}

CRRField* CRRPage::FindField(const char* name) {
  if (name == nullptr) return nullptr;
  for (int i = m_fields.GetTail(); i >= 0; --i) {
    CRRField* field = m_fields.GetAt(i);
    if (field != nullptr && std::strcmp(*field->GetName(), name) == 0) return field;
  }
  return nullptr;
}

CRRField* CRRPage::AddField(const char* name, short seq) {
  if (!rrlib::quotable(name)) {
    plat::SetLastError(plat::kErrorInvalidParameter);
    return nullptr;
  }
  CRRField* field = rrlib::make_element<CRRField>(name, seq);
  if (field == nullptr) return nullptr;
  if (!m_fields.AddTail(field)) {
    delete field;
    return nullptr;
  }
  field->m_page = this;
  return field;
}

unsigned short CRRPage::GetStatus() const {
  unsigned short status = 0;
  for (int i = 0; i <= m_fields.GetTail(); ++i) {
    const CRRField* field = m_fields.GetAt(i);
    if (field == nullptr) continue;
    if (field->GetStatus() == RR_STATUS_LOGERR) {
      status |= RR_STATUS_LOGERR | RREdit::chars_status(*field) | field->GetMarksStatus();
    } else {
      status |= field->GetStatus();
    }
  }
  return status;
}

void CRRPage::DeleteCandidate() {
  for (int i = 0; i <= m_fields.GetTail(); ++i) {
    if (CRRField* field = m_fields.GetAt(i)) field->DeleteCandidate();
  }
}

// ---------------------------------------------------------------------------
CRcgResult::CRcgResult() : m_inputformat(0) {}
CRcgResult::~CRcgResult() = default;

CRRPage* CRcgResult::AddPage(const char* numbering) {
  if (!rrlib::quotable(numbering)) {
    plat::SetLastError(plat::kErrorInvalidParameter);
    return nullptr;
  }
  CRRPage* page = rrlib::make_element<CRRPage>(numbering);
  if (page == nullptr) return nullptr;
  if (!m_pages.AddTail(page)) {
    delete page;
    return nullptr;
  }
  return page;
}

void CRcgResult::DeleteCandidate() {
  for (int i = 0; i <= m_pages.GetTail(); ++i) {
    if (CRRPage* page = m_pages.GetAt(i)) page->DeleteCandidate();
  }
}
