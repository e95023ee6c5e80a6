// Field editing with undo: CFieldOpeLog, CFieldOpeLogArray and the editing
// members of CRRField (ChangeString, ChangeCandidate, Undo).
//
// An edit is all or nothing: ChangeString gets every object it needs and
// makes every change that can fail before it touches the characters, so a
// refused edit leaves the field and its undo ring as they were. The undo ring
// keeps the 20 newest edits of a field.
#include <memory>
#include <new>
#include <vector>

#include "platform/errors.h"
#include "platform/text.h"
#include "OCX/RRLIB/rr_internal.h"

// ---------------------------------------------------------------------------
CFieldOpeLog::CFieldOpeLog() : m_op(0), m_position(0), m_length(0), m_status(0) {}
CFieldOpeLog::~CFieldOpeLog() = default;

int CFieldOpeLog::PutChars(IndexedTable<CRRChar>* chars) {
  m_chars.RemoveAll();
  if (chars == nullptr) return 1;
  for (int i = chars->GetTail(); i >= 0; --i) {  // the highest first: one growth at most
    CRRChar* ch = chars->GetAt(i);
    if (ch == nullptr) continue;
    if (!m_chars.PutAt(ch, i)) return 0;
    chars->PutAt(nullptr, i);
  }
  chars->RemoveAll();  // only null slots are left: this resets the tail
  return 1;
}

// ---------------------------------------------------------------------------
CFieldOpeLogArray::CFieldOpeLogArray() : m_bottom(-1), m_top(-1), m_slots(nullptr) {}

CFieldOpeLogArray::~CFieldOpeLogArray() {
  if (m_slots == nullptr) return;
  for (int i = 0; i < kSlots; ++i) delete m_slots[i];
  delete[] m_slots;
}

bool RREdit::ready(CFieldOpeLogArray& ring) {
  if (ring.m_slots == nullptr) ring.m_slots = new (std::nothrow) CFieldOpeLog*[CFieldOpeLogArray::kSlots]();
  return ring.m_slots != nullptr;
}

void RREdit::push(CFieldOpeLogArray& ring, CFieldOpeLog* log) {
  if (ring.m_top == -1) {
    ring.m_bottom = ring.m_top = 0;
  } else {
    ring.m_top = (ring.m_top + 1) % CFieldOpeLogArray::kSlots;
    if (ring.m_top == ring.m_bottom) {  // full: the oldest edit drops out
      delete ring.m_slots[ring.m_bottom];
      ring.m_slots[ring.m_bottom] = nullptr;
      ring.m_bottom = (ring.m_bottom + 1) % CFieldOpeLogArray::kSlots;
    }
  }
  ring.m_slots[ring.m_top] = log;
}

void CFieldOpeLogArray::AddLastOpe(unsigned long op, int position, int length, IndexedTable<CRRChar>* chars) {
  if (!RREdit::ready(*this)) return;
  CFieldOpeLog* log = rrlib::make_element<CFieldOpeLog>();
  if (log == nullptr) return;
  log->PutOpeCode(op);
  log->PutTarget(position, length);
  log->PutChars(chars);
  RREdit::push(*this, log);
}

void CFieldOpeLogArray::AddLastOpe(int position, int candidate, unsigned char status) {
  if (!RREdit::ready(*this)) return;
  CFieldOpeLog* log = rrlib::make_element<CFieldOpeLog>();
  if (log == nullptr) return;
  log->PutOpeCode(CFieldOpeLog::kCandidate);
  log->PutTarget(position, candidate);
  log->PutStatus(status);
  RREdit::push(*this, log);
}

CFieldOpeLog* CFieldOpeLogArray::GetLastOpe() {
  if (m_top == -1) return nullptr;
  CFieldOpeLog* log = m_slots[m_top];
  m_slots[m_top] = nullptr;
  if (m_bottom == m_top) {
    m_bottom = m_top = -1;
  } else {
    m_top = (m_top + kSlots - 1) % kSlots;
  }
  return log;
}

// ---------------------------------------------------------------------------
namespace {

// The characters of a Shift-JIS text as two-byte codes: a two-byte character
// as it is, a one-byte one as its full-width form. False when a byte has no
// two-byte form (a control byte, a lead byte without its trail byte).
bool text_codes(const char* text, std::vector<uint16_t>& codes) {
  if (text == nullptr) return true;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  while (*p != 0) {
    if (plat::sjis_lead(*p)) {
      const uint8_t trail = p[1];
      if (!plat::sjis_trail(trail)) return false;
      codes.push_back(static_cast<uint16_t>((p[0] << 8) | trail));
      p += 2;
    } else {
      const unsigned wide = plat::mbbtombc(*p);
      if (wide == *p) return false;  // no full-width form
      codes.push_back(static_cast<uint16_t>(wide));
      ++p;
    }
    if (codes.size() > static_cast<size_t>(CRRField::kMaxChars)) return false;
  }
  return true;
}

}  // namespace

bool RREdit::chars_consistent(const CRRField& f) {
  if (f.m_count < 0 || f.m_chars.GetTail() != f.m_count - 1) return false;
  for (int i = 0; i < f.m_count; ++i) {
    if (f.m_chars.GetAt(i) == nullptr) return false;
  }
  return true;
}

// The steps of a change of characters. Everything that can fail comes
// first (the log with copies of what is replaced, the new characters, the
// room for them), so that a failure leaves the field as it was; then the
// change itself, which cannot fail.

bool RREdit::change_fits(const CRRField& f, int position, int length, int n) {
  const int count = f.m_count;
  // In 64 bits: the caller's position and length come from outside and their
  // sum may not fit an int.
  if (position < 0 || position > count || length < 0 || static_cast<int64_t>(position) + length > count) return false;
  if (static_cast<int64_t>(n) - length + count > CRRField::kMaxChars) return false;
  if (length == 0 && n == 0) return false;
  return chars_consistent(f);
}

bool RREdit::save_replaced(const CRRField& f, CFieldOpeLog& log, int position, int length) {
  IndexedTable<CRRChar>* saved = log.GetChars();
  if (length > 0 && !saved->PutAt(nullptr, length - 1)) return false;  // room for every saved character
  if (log.GetOpeCode() != CFieldOpeLog::kReplace) return true;
  for (int i = 0; i < length; ++i) {
    CRRChar* copy = rrlib::make_element<CRRChar>(*f.m_chars.GetAt(position + i));
    if (copy == nullptr) return false;  // the log deletes the copies made so far
    saved->PutAt(copy, i);
  }
  return true;
}

// The new characters take the first character's categories.
bool RREdit::make_fresh(const CRRField& f, int d, std::vector<std::unique_ptr<CRRChar>>& fresh) {
  try {
    const CRRChar* model = f.m_chars.GetAt(0);
    for (int i = 0; i < d; ++i) {
      std::unique_ptr<CRRChar> ch(rrlib::make_element<CRRChar>());
      if (!ch) return false;
      if (model != nullptr) {
        ch->m_catflag = model->m_catflag;
        if (model->m_catstr != nullptr) ch->catstr() = *model->m_catstr;
      }
      fresh.push_back(std::move(ch));
    }
  } catch (...) {
    return false;
  }
  return true;
}

long RREdit::open_room(CRRField& f, int position, int length, int d, std::vector<std::unique_ptr<CRRChar>>& fresh) {
  if (d <= 0) return 0;
  const int count = f.m_count;
  if (position + length == count) {
    // Appending: the highest slot first, so that the index grows once.
    if (!f.m_chars.PutAt(fresh[d - 1].get(), count + d - 1)) return -2;
    fresh[d - 1].release();
    return 0;
  }
  return f.m_chars.ShiftBackward(position + length, d) ? 0 : -1;
}

void RREdit::apply_change(CRRField& f, CFieldOpeLog& log, int position, int length,
                          const std::vector<uint16_t>& codes, std::vector<std::unique_ptr<CRRChar>>& fresh) {
  const int n = static_cast<int>(codes.size());
  const int d = n - length;
  if (log.GetOpeCode() == CFieldOpeLog::kDelete) {
    IndexedTable<CRRChar>* saved = log.GetChars();
    for (int i = 0; i < length; ++i) {
      saved->PutAt(f.m_chars.GetAt(position + i), i);
      f.m_chars.PutAt(nullptr, position + i);
    }
    f.m_chars.ShiftFoward(position, length);
  } else {
    if (d < 0) {
      for (int i = position + n; i < position + length; ++i) f.m_chars.RemoveAt(i);
      f.m_chars.ShiftFoward(position + n, -d);  // nothing to close when they were the last
    }
    for (int i = 0; i < d; ++i) {
      if (fresh[i]) f.m_chars.PutAt(fresh[i].release(), position + length + i);
    }
    for (int i = 0; i < n; ++i) {
      CRRChar* ch = f.m_chars.GetAt(position + i);
      ch->PutCand(codes[i]);
      ch->m_code = rrlib::kCodeSjis;
      ch->m_status = RR_STATUS_OK;
    }
  }
  f.m_count += d;
}

long CRRField::ChangeString(int position, int length, const char* text) {
  std::vector<uint16_t> codes;
  try {
    if (!text_codes(text, codes)) return -1;
  } catch (...) {
    return -2;
  }
  const int n = static_cast<int>(codes.size());
  if (!RREdit::change_fits(*this, position, length, n)) return -1;
  const unsigned long op = length == 0 ? CFieldOpeLog::kInsert : n == 0 ? CFieldOpeLog::kDelete
                                                                        : CFieldOpeLog::kReplace;
  std::unique_ptr<CFieldOpeLog> log(rrlib::make_element<CFieldOpeLog>());
  if (!log || !RREdit::ready(m_oplog)) return -2;
  log->PutOpeCode(op);
  log->PutTarget(position, n);
  if (!RREdit::save_replaced(*this, *log, position, length)) return -2;
  std::vector<std::unique_ptr<CRRChar>> fresh;
  if (!RREdit::make_fresh(*this, n - length, fresh)) return -2;
  if (long rc = RREdit::open_room(*this, position, length, n - length, fresh)) return rc;
  RREdit::apply_change(*this, *log, position, length, codes, fresh);
  RREdit::push(m_oplog, log.release());
  if (m_status == RR_STATUS_REJECT) m_status = RREdit::chars_status(*this);
  return 0;
}

long CRRField::ChangeCandidate(int position, char candidate) {
  if (position < 0 || position >= m_count || !RREdit::chars_consistent(*this)) return -1;
  CRRChar* ch = m_chars.GetAt(position);
  if (candidate >= ch->m_candcount) return -1;
  if (candidate < 0) return -3;
  if (!RREdit::ready(m_oplog)) return -3;  // the candidate is not moved without its undo record
  CFieldOpeLog* log = rrlib::make_element<CFieldOpeLog>();
  if (log == nullptr) return -3;
  log->PutOpeCode(CFieldOpeLog::kCandidate);
  log->PutTarget(position, candidate);
  log->PutStatus(ch->m_status);
  RREdit::push(m_oplog, log);
  ch->ChangeCand(candidate);
  ch->m_status = RR_STATUS_OK;
  if (m_status == RR_STATUS_REJECT) m_status = RREdit::chars_status(*this);
  return 0;
}

void CRRField::Undo(int* position, int* length) {
  *position = 0;
  *length = 0;
  CFieldOpeLog* log = m_oplog.GetLastOpe();
  if (log == nullptr) return;
  auto keep = [&](uint32_t why) {  // the edit cannot be reversed now: it stays the newest
    RREdit::push(m_oplog, log);
    plat::SetLastError(why);
  };
  if (!RREdit::chars_consistent(*this)) {
    keep(plat::kErrorInvalidParameter);
    return;
  }
  int pos = 0, n = 0;
  log->GetTarget(&pos, &n);
  switch (log->GetOpeCode()) {
    case CFieldOpeLog::kInsert: {
      for (int i = pos + n - 1; i >= pos; --i) m_chars.RemoveAt(i);
      m_chars.ShiftFoward(pos, n);
      m_count -= n;
      *position = pos;
      *length = 0;
      break;
    }
    case CFieldOpeLog::kDelete:
    case CFieldOpeLog::kReplace: {
      IndexedTable<CRRChar>* saved = log->GetChars();
      const int s = saved->GetTail() + 1;
      const int d = n - s;
      if (d < 0 && pos < m_count && !m_chars.ShiftBackward(pos, -d)) {
        keep(plat::kErrorNotEnoughMemory);
        return;
      }
      if (d > 0) {
        for (int i = pos + d - 1; i >= pos; --i) m_chars.RemoveAt(i);
        m_chars.ShiftFoward(pos, d);
      }
      for (int i = 0; i < s; ++i) {
        m_chars.RemoveAt(pos + i);
        m_chars.PutAt(saved->GetAt(i), pos + i);  // within the capacity the field once had
        saved->PutAt(nullptr, i);
      }
      m_count -= d;
      *position = pos;
      *length = s;
      break;
    }
    case CFieldOpeLog::kCandidate: {
      CRRChar* ch = m_chars.GetAt(pos);
      if (ch != nullptr) {
        ch->ChangeCandUndo(static_cast<char>(n));
        ch->m_status = log->GetStatus();
      }
      *position = pos;
      *length = 1;
      break;
    }
    default:
      break;
  }
  if (m_status != RR_STATUS_LOGERR) m_status = RREdit::chars_status(*this);
  delete log;
}
