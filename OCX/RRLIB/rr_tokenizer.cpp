// The tokenizer of the result text parser, in the common base part of every
// element: keywords, quoted strings, numbers, skipping.
//
// Every member reads from a cursor that points at the next unread byte and
// leaves it on the first byte it did not consume. The element keeps the line
// and column of that byte: the line grows at each line feed, after which the
// next byte is column 1; every other byte advances the column by one and a
// tab by four (five after a key, one in front of a tag name).
#include <cstring>
#include <string>

#include "rr_internal.h"

using rrlib::is_blank;
using rrlib::is_control;

namespace {
inline uint8_t at(const char* p) { return static_cast<uint8_t>(*p); }
inline bool starts_with(const char* p, const char* key) { return std::strncmp(p, key, std::strlen(key)) == 0; }
}  // namespace

CRRBase::CRRBase() : m_line(0), m_column(0), m_spare(0), m_spec(0x010A) {}

void CRRBase::StartPosition(const short* line, const short* column) {
  m_line = static_cast<uint16_t>(*line);
  m_column = static_cast<uint16_t>(*column);
}

void CRRBase::EndPosition(short* line, short* column) const {
  *line = static_cast<short>(m_line);
  *column = static_cast<short>(m_column);
}

void CRRBase::Advance(const char** cursor, int tab_width) {
  const uint8_t c = at(*cursor);
  if (c == 0) return;  // never past the end of the text
  if (c == '\n') {
    ++m_line;
    m_column = m_col0_lines ? 0 : 1;
  } else if (c == '\r' && m_col0_lines) {
    // not counted
  } else if (c == '\t') {
    m_column = static_cast<uint16_t>(m_column + tab_width);
  } else {
    ++m_column;
  }
  ++*cursor;
}

void CRRBase::SkipBlanks(const char** cursor, int tab_width) {
  while (is_blank(at(*cursor))) Advance(cursor, tab_width);
}

// ---------------------------------------------------------------------------
long CRRBase::AnalyzeString(const char** cursor, const STRSET* set, long* value) {
  SkipBlanks(cursor, 1);
  if (is_control(at(*cursor))) return RR_ERR_SYNTAX;  // the end of the text included
  for (const STRSET* row = set; row->str != nullptr; ++row) {
    if (RRRead::skip_text(*this, cursor, row->str)) {
      *value = static_cast<long>(static_cast<int32_t>(row->value));
      return 0;
    }
  }
  return RR_ERR_UNDEFINED_KEYWORD;
}

long CRRBase::AnalyzeString(const char** cursor, const STRSET* set, short* value) {
  long v = 0;
  const long r = AnalyzeString(cursor, set, &v);
  if (r == 0) *value = static_cast<short>(v);
  return r;
}

long CRRBase::AnalyzeString(const char** cursor, const STRSET* set, unsigned char* value) {
  long v = 0;
  const long r = AnalyzeString(cursor, set, &v);
  if (r == 0) *value = static_cast<unsigned char>(v);
  return r;
}

long CRRBase::AnalyzeKeyEqual(const char** cursor, const char* key, bool several) {
  if (!RRRead::skip_text(*this, cursor, key)) return kNotThisKey;
  SkipBlanks(cursor, 5);
  if (at(*cursor) != '=') return RR_ERR_SYNTAX;
  Advance(cursor);
  while (several && at(*cursor) == '=') Advance(cursor);
  SkipBlanks(cursor, 5);
  return 0;
}

long CRRBase::AnalyzeKeyString(const char** cursor, const char* key, const STRSET* set, long* value) {
  const long r = AnalyzeKeyEqual(cursor, key, true);
  if (r != 0) return r;
  return AnalyzeString(cursor, set, value);
}

long CRRBase::AnalyzeKeyString(const char** cursor, const char* key, const STRSET* set, short* value) {
  long v = 0;
  const long r = AnalyzeKeyString(cursor, key, set, &v);
  if (r == 0) *value = static_cast<short>(v);
  return r;
}

long CRRBase::AnalyzeKeyString(const char** cursor, const char* key, const STRSET* set,
                               unsigned char* value) {
  long v = 0;
  const long r = AnalyzeKeyString(cursor, key, set, &v);
  if (r == 0) *value = static_cast<unsigned char>(v);
  return r;
}

long CRRBase::AnalyzeString(const char** cursor, String* out) {
  // A tag name that is not known: up to a blank, or to the '>' of a tag
  // written without attributes, which then still ends the start tag.
  const char* start = *cursor;
  while (at(*cursor) != 0 && !is_blank(at(*cursor)) && at(*cursor) != '>') Advance(cursor);
  const std::string name(start, static_cast<size_t>(*cursor - start));
  *out += name.c_str();
  return 0;
}

long CRRBase::AnalyzeKeyQuartedString(const char** cursor, const char* key, String* out) {
  const long r = AnalyzeKeyEqual(cursor, key, false);
  if (r != 0) return r;
  return AnalyzeQuartedString(cursor, out);
}

long CRRBase::AnalyzeQuartedString(const char** cursor, String* out) {
  SkipBlanks(cursor);
  if (at(*cursor) != '"') return RR_ERR_SYNTAX;
  Advance(cursor);
  char buf[rrlib::kMaxQuoted + 1];
  unsigned n = 0;
  for (;;) {
    const uint8_t c = at(*cursor);
    if (c == '"') break;
    if (c == '\r') {  // line ends inside a value are not part of it
      Advance(cursor);
      continue;
    }
    if (is_control(c)) return RR_ERR_SYNTAX;  // tab, line feed, the end of the text
    if (n == rrlib::kMaxQuoted) return RR_ERR_STRING_TOO_LONG;
    buf[n++] = static_cast<char>(c);
    Advance(cursor);
  }
  Advance(cursor);
  buf[n] = 0;
  *out = buf;
  return 0;
}

long CRRBase::AnalyzeNumber(const char** cursor, long* value) {
  SkipBlanks(cursor);
  uint8_t c = at(*cursor);
  if (c < '0' || c > '9') return RR_ERR_SYNTAX;
  uint64_t v = 0;
  while (c >= '0' && c <= '9') {
    if (v >= 429496729u) return RR_ERR_NUMBER_TOO_LARGE;
    v = v * 10 + (c - '0');
    Advance(cursor);
    c = at(*cursor);
  }
  *value = static_cast<long>(v);
  return 0;
}

long CRRBase::AnalyzeKeyNumber(const char** cursor, const char* key, long* value) {
  const long r = AnalyzeKeyEqual(cursor, key, false);
  if (r != 0) return r;
  return AnalyzeNumber(cursor, value);
}

long RRRead::key_number_below(CRRBase& e, const char** cursor, const char* key, long limit, long* value) {
  long r = e.AnalyzeKeyEqual(cursor, key, false);
  if (r != 0) return r;
  const uint16_t line = e.m_line, column = e.m_column;
  const char* start = *cursor;
  r = e.AnalyzeNumber(cursor, value);
  if (r != 0) return r;
  if (*value >= limit) {  // reported at the number
    *cursor = start;
    e.m_line = line;
    e.m_column = column;
    return RR_ERR_NUMBER_TOO_LARGE;
  }
  return 0;
}

long CRRBase::AnalyzeKeyNumber(const char** cursor, const char* key, short* value) {
  long v = 0;
  const long r = RRRead::key_number_below(*this, cursor, key, 65535, &v);
  if (r == 0) *value = static_cast<short>(v);
  return r;
}

long CRRBase::AnalyzeKeyNumber(const char** cursor, const char* key, char* value) {
  long v = 0;
  const long r = RRRead::key_number_below(*this, cursor, key, 255, &v);
  if (r == 0) *value = static_cast<char>(v);
  return r;
}

long CRRBase::SkipTo(const char** cursor, const String& target) {
  const char* t = target;
  const size_t tn = std::strlen(t);
  const char* start = *cursor;
  const uint16_t line = m_line, column = m_column;
  for (;;) {
    const uint8_t c = at(*cursor);
    if (c == 0) {
      *cursor = start;
      m_line = line;
      m_column = column;
      return kSkipEnd;
    }
    if (tn != 0 && RRRead::skip_text(*this, cursor, t)) return 0;
    if (is_control(c) && c != '\t' && c != '\n' && c != '\r') return RR_ERR_SYNTAX;
    Advance(cursor);
  }
}

bool RRRead::skip_text(CRRBase& e, const char** cursor, const char* text) {
  if (!starts_with(*cursor, text)) return false;
  for (size_t i = std::strlen(text); i > 0; --i) e.Advance(cursor);
  return true;
}

long CRRBase::SkipUndefTag(const char** cursor, const String& name) {
  long r = SkipTo(cursor, String(">"));
  if (r == kSkipEnd) return RR_ERR_SYNTAX;
  if (r != 0) return r;
  String closing("</");
  closing += name;
  closing += ">";
  r = SkipTo(cursor, closing);
  return r == kSkipEnd ? 0 : r;
}
