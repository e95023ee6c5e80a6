// CRRPage::OutCSV_Rel00: a page's field values as one delimited record.
#include <cstdint>
#include <cstring>

#include "OCX/RRLIB/RcgResult.h"
#include "OCX/RRLIB/rr_internal.h"

namespace {

constexpr long kCannotWrite = -1;
constexpr long kNoRoom = -2;

// Writes into the caller's buffer, or only counts when there is none.
class RecordWriter {
 public:
  RecordWriter(void* buffer, long size)
      : m_out(static_cast<unsigned char*>(buffer)), m_size(buffer != nullptr && size != 0 ? size : -1) {}

  long put(unsigned char byte) {
    if (m_size >= 0) {
      if (m_used >= m_size) return kNoRoom;
      m_out[m_used] = byte;
    }
    ++m_used;
    return 0;
  }
  long put(const char* bytes, long length) {
    if (m_size >= 0) {
      if (length > m_size - m_used) return kNoRoom;
      std::memcpy(m_out + m_used, bytes, static_cast<size_t>(length));
    }
    m_used += length;
    return 0;
  }
  long used() const { return m_used; }

 private:
  unsigned char* m_out;
  long m_size;  // -1: measuring only
  long m_used = 0;
};

// A code read in one-byte form: a byte below 0x100, or a half-width kana
// with its sound mark (no two-byte character starts with 0xA1-0xDF).
bool already_half_width(uint16_t code) {
  const unsigned high = code >> 8;
  return code < 0x100 || (high >= 0xA1 && high <= 0xDF);
}

}  // namespace

// One code of a value: its bytes, after the one-byte conversion when asked.
static long put_code(RecordWriter& w, uint16_t code, bool one_byte,
                     unsigned short (*to_half)(unsigned short)) {
  if (code == 0) return kCannotWrite;  // would put a NUL byte into the record
  if (already_half_width(code)) {
    if (code < 0x100) return w.put(static_cast<unsigned char>(code));
  } else if (one_byte) {
    code = to_half(code);
    if (code == 0) return kCannotWrite;
  }
  if (const long r = w.put(static_cast<unsigned char>(code >> 8)); r != 0) return r;
  if ((code & 0xFF) != 0) return w.put(static_cast<unsigned char>(code & 0xFF));
  return 0;
}

long CRRPage::OutCSV_Rel00(void* buffer, long size, const char* terminator, char separator,
                           char quote) {
  RecordWriter w(buffer, size);
  auto* to_half = &CRRPage::intelligence_MBtoSB;
  for (int i = 0; i <= m_fields.GetTail(); ++i) {
    CRRField* field = m_fields.GetAt(i);
    if (field == nullptr) return kCannotWrite;
    const unsigned type = field->GetType2();
    if (type & 4) continue;  // image fields are left out
    if (w.used() != 0) {
      if (const long r = w.put(static_cast<unsigned char>(separator)); r != 0) return r;
    }
    if (quote != 0) {
      if (const long r = w.put(static_cast<unsigned char>(quote)); r != 0) return r;
    }
    const bool one_byte = std::strstr(*field->GetOption(), "OUT_CODE=JIS8") != nullptr;
    if (type & 1) {
      IndexedTable<CRRChar>* chars = field->GetChars();
      for (int c = 0; c <= chars->GetTail(); ++c) {
        const CRRChar* ch = chars->GetAt(c);
        if (ch == nullptr) return kCannotWrite;
        const uint16_t code = ch->GetCandCount() > 0 ? ch->GetCandAt(0) : 0x8148;
        if (const long r = put_code(w, code, one_byte, to_half); r != 0) return r;
      }
    } else if (type & 2) {
      IndexedTable<CRRMark>* marks = field->GetMarks();
      if (marks->GetTail() < 0) return kCannotWrite;
      for (int m = 0; m <= marks->GetTail(); ++m) {
        const CRRMark* mark = marks->GetAt(m);
        if (mark == nullptr) return kCannotWrite;
        if (mark->GetCheck() == 0) continue;
        const String* text = mark->GetMarkStr();
        if (text->GetLength() != 2) return kCannotWrite;
        const auto* b = reinterpret_cast<const unsigned char*>(static_cast<const char*>(*text));
        const uint16_t code = static_cast<uint16_t>((b[0] << 8) | b[1]);
        if (const long r = put_code(w, code, one_byte, to_half); r != 0) return r;
      }
    } else {
      return kCannotWrite;
    }
    if (quote != 0) {
      if (const long r = w.put(static_cast<unsigned char>(quote)); r != 0) return r;
    }
  }
  if (terminator != nullptr) {
    if (const long r = w.put(terminator, static_cast<long>(std::strlen(terminator))); r != 0) return r;
  }
  return w.used();
}
