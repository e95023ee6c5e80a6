// The tokenizer of the result text parser, in the common base part of every
// element: keywords, quoted strings, numbers, skipping.
//
// Every member reads from a cursor that points at the next unread byte and
// leaves it on the first byte it did not consume. The element keeps the line
// and column of that byte: the line grows at each line feed, after which the
// next byte is column 1; every other byte advances the column by one and a
// tab by four (five after a key, one in front of a tag name).
#include <algorithm>
#include <cstring>
#include <string>

#include "OCX/RRLIB/rr_internal.h"

using rrlib::is_blank;
using rrlib::is_control;

namespace {
inline uint8_t at(const char* p) { return static_cast<uint8_t>(*p); }
inline bool starts_with(const char* p, const char* key) { return std::strncmp(p, key, std::strlen(key)) == 0; }
}  // namespace

CRRBase::CRRBase() : m_line(0), m_column(0), m_spare(0), m_spec(0x010A) {}

void RRRead::StartPosition(CRRBase& e, const short* line, const short* column) {
  e.m_line = static_cast<uint16_t>(*line);
  e.m_column = static_cast<uint16_t>(*column);
}

void RRRead::EndPosition(const CRRBase& e, short* line, short* column) {
  *line = static_cast<short>(e.m_line);
  *column = static_cast<short>(e.m_column);
}

void RRRead::Advance(CRRBase& e, const char** cursor, int tab_width) {
  const uint8_t c = at(*cursor);
  if (c == 0) return;  // never past the end of the text
  if (c == '\n') {
    ++e.m_line;
    e.m_column = rrlib::read_context().col0_lines == &e ? 0 : 1;
  } else if (c == '\r' && rrlib::read_context().col0_lines == &e) {
    // not counted
  } else if (c == '\t') {
    e.m_column = static_cast<uint16_t>(e.m_column + tab_width);
  } else {
    ++e.m_column;
  }
  ++*cursor;
}

void RRRead::SkipBlanks(CRRBase& e, const char** cursor, int tab_width) {
  while (is_blank(at(*cursor))) Advance(e, cursor, tab_width);
}

// ---------------------------------------------------------------------------
long CRRBase::AnalyzeString(const char** cursor, const STRSET* set, long* value) {
  RRRead::SkipBlanks(*this, cursor, 1);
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

long RRRead::AnalyzeKeyEqual(CRRBase& e, const char** cursor, const char* key, bool several) {
  if (!skip_text(e, cursor, key)) return CRRBase::kNotThisKey;
  SkipBlanks(e, cursor, 5);
  if (at(*cursor) != '=') return RR_ERR_SYNTAX;
  Advance(e, cursor);
  while (several && at(*cursor) == '=') Advance(e, cursor);
  SkipBlanks(e, cursor, 5);
  return 0;
}

long CRRBase::AnalyzeKeyString(const char** cursor, const char* key, const STRSET* set, long* value) {
  const long r = RRRead::AnalyzeKeyEqual(*this, cursor, key, true);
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
  while (at(*cursor) != 0 && !is_blank(at(*cursor)) && at(*cursor) != '>') RRRead::Advance(*this, cursor);
  const std::string name(start, static_cast<size_t>(*cursor - start));
  *out += name.c_str();
  return 0;
}

long CRRBase::AnalyzeKeyQuartedString(const char** cursor, const char* key, String* out) {
  const long r = RRRead::AnalyzeKeyEqual(*this, cursor, key, false);
  if (r != 0) return r;
  return AnalyzeQuartedString(cursor, out);
}

long CRRBase::AnalyzeQuartedString(const char** cursor, String* out) {
  RRRead::SkipBlanks(*this, cursor);
  if (at(*cursor) != '"') return RR_ERR_SYNTAX;
  RRRead::Advance(*this, cursor);
  char buf[rrlib::kMaxQuoted + 1];
  unsigned n = 0;
  for (;;) {
    const uint8_t c = at(*cursor);
    if (c == '"') break;
    if (c == '\r') {  // line ends inside a value are not part of it
      RRRead::Advance(*this, cursor);
      continue;
    }
    if (is_control(c)) return RR_ERR_SYNTAX;  // tab, line feed, the end of the text
    if (n == rrlib::kMaxQuoted) return RR_ERR_STRING_TOO_LONG;
    buf[n++] = static_cast<char>(c);
    RRRead::Advance(*this, cursor);
  }
  RRRead::Advance(*this, cursor);
  buf[n] = 0;
  *out = buf;
  return 0;
}

long CRRBase::AnalyzeNumber(const char** cursor, long* value) {
  RRRead::SkipBlanks(*this, cursor);
  uint8_t c = at(*cursor);
  if (c < '0' || c > '9') return RR_ERR_SYNTAX;
  uint64_t v = 0;
  while (c >= '0' && c <= '9') {
    if (v >= 429496729u) return RR_ERR_NUMBER_TOO_LARGE;
    v = v * 10 + (c - '0');
    RRRead::Advance(*this, cursor);
    c = at(*cursor);
  }
  *value = static_cast<long>(v);
  return 0;
}

long CRRBase::AnalyzeKeyNumber(const char** cursor, const char* key, long* value) {
  const long r = RRRead::AnalyzeKeyEqual(*this, cursor, key, false);
  if (r != 0) return r;
  return AnalyzeNumber(cursor, value);
}

long RRRead::key_number_below(CRRBase& e, const char** cursor, const char* key, long limit, long* value) {
  long r = AnalyzeKeyEqual(e, cursor, key, false);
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

namespace {
// A byte at which a skip stops with a syntax error.
inline bool stops_skip(uint8_t c) { return is_control(c) && c != '\t' && c != '\n' && c != '\r'; }
}  // namespace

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
    if (tn != 0 && std::strncmp(*cursor, t, tn) == 0) {
      for (size_t i = 0; i < tn; ++i) RRRead::Advance(*this, cursor);
      return 0;
    }
    if (stops_skip(c)) return RR_ERR_SYNTAX;
    RRRead::Advance(*this, cursor);
  }
}

bool RRRead::skip_text(CRRBase& e, const char** cursor, const char* text) {
  if (!starts_with(*cursor, text)) return false;
  for (size_t i = std::strlen(text); i > 0; --i) Advance(e, cursor);
  return true;
}

long CRRBase::SkipUndefTag(const char** cursor, const String& name) {
  long r = SkipTo(cursor, String(">"));
  if (r == kSkipEnd) return RR_ERR_SYNTAX;
  if (r != 0) return r;
  const rrlib::ClosingTagIndex* closers = rrlib::read_context().closers;
  if (closers != nullptr && closers->ready(*cursor)) {
    // What SkipTo would find, looked up: the closing tag when it comes
    // before any byte that stops a skip, else that byte (-4), else nothing
    // (the cursor stays behind the start tag).
    const char* closing = closers->find(*cursor, name, name.GetLength());
    const char* stop = closers->first_stop(*cursor);
    const bool found = closing != nullptr && (stop == nullptr || closing < stop);
    if (!found && stop == nullptr) return 0;
    const char* end = found ? closing + name.GetLength() + 3 : stop;
    while (*cursor < end && at(*cursor) != 0) RRRead::Advance(*this, cursor);
    return found ? 0 : RR_ERR_SYNTAX;
  }
  String closing("</");
  closing += name;
  closing += ">";
  r = SkipTo(cursor, closing);
  return r == kSkipEnd ? 0 : r;
}

// ---------------------------------------------------------------------------
// The closing-tag index.

namespace rrlib {

ReadContext& read_context() {
  static thread_local ReadContext context;
  return context;
}

const String& empty_text() {
  static const String empty;
  return empty;
}

namespace {
// Polynomial hash modulo the prime 2^61 - 1, the last byte of a name taken
// first: the hash of every name that ends before the same '>' then comes
// from its neighbour's in one step.
constexpr uint64_t kPrime = (uint64_t{1} << 61) - 1;
constexpr uint64_t kBase = 1000003;
uint64_t mulmod(uint64_t a, uint64_t b) {
  const unsigned __int128 x = static_cast<unsigned __int128>(a) * b;
  uint64_t r = static_cast<uint64_t>(x & kPrime) + static_cast<uint64_t>(x >> 61);
  r = (r & kPrime) + (r >> 61);
  return r >= kPrime ? r - kPrime : r;
}
}  // namespace

uint64_t ClosingTagIndex::hash_step(uint64_t hash, uint8_t byte) {
  const uint64_t r = mulmod(hash, kBase) + byte + 1u;
  return r >= kPrime ? r - kPrime : r;
}

bool ClosingTagIndex::ready(const char* p) const {
  if (m_state == State::kUnbuilt) {
    try {
      build();
      m_state = State::kBuilt;
    } catch (...) {
      m_closers.clear();
      m_stops.clear();
      m_state = State::kFailed;
    }
  }
  return m_state == State::kBuilt && p >= m_text && p <= m_end;
}

void ClosingTagIndex::build() const {
  m_end = m_text + std::strlen(m_text);
  const size_t n = static_cast<size_t>(m_end - m_text);
  // Walking backwards, `next[k]` describes position i + 1 + k: the hash of
  // its bytes up to the next '>' and that '>''s offset (n when none).
  struct Tail {
    uint64_t hash = 0;
    size_t gt = 0;
  };
  Tail next[2] = {{0, n}, {0, n}};
  for (size_t i = n; i-- > 0;) {
    const uint8_t c = at(m_text + i);
    const Tail here = c == '>' ? Tail{0, i} : Tail{hash_step(next[0].hash, c), next[0].gt};
    if (c == '<' && i + 1 < n && m_text[i + 1] == '/' && i + 2 <= n && next[1].gt < n) {
      // "</" at i: its name runs from i + 2 to the next '>'.
      m_closers[next[1].hash].push_back(Closer{i, next[1].gt - (i + 2)});
    }
    if (stops_skip(c)) m_stops.push_back(i);
    next[1] = next[0];
    next[0] = here;
  }
  for (auto& [hash, list] : m_closers) std::reverse(list.begin(), list.end());
  std::reverse(m_stops.begin(), m_stops.end());
}

const char* ClosingTagIndex::find(const char* from, const char* name, size_t length) const {
  uint64_t hash = 0;
  for (size_t k = length; k-- > 0;) hash = hash_step(hash, static_cast<uint8_t>(name[k]));
  const auto it = m_closers.find(hash);
  if (it == m_closers.end()) return nullptr;
  const size_t offset = static_cast<size_t>(from - m_text);
  const std::vector<Closer>& list = it->second;
  auto c = std::lower_bound(list.begin(), list.end(), offset,
                            [](const Closer& closer, size_t o) { return closer.offset < o; });
  for (; c != list.end(); ++c) {
    if (c->length == length && std::memcmp(m_text + c->offset + 2, name, length) == 0) return m_text + c->offset;
  }
  return nullptr;
}

const char* ClosingTagIndex::first_stop(const char* from) const {
  const auto it = std::lower_bound(m_stops.begin(), m_stops.end(), static_cast<size_t>(from - m_text));
  return it == m_stops.end() ? nullptr : m_text + *it;
}

}  // namespace rrlib
