// Internals shared by the record sources of TEMPLEX: status codes, the
// TBFormat registry readers, trace records, Shift-JIS helpers and the binding
// to the certification library.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "platform/text.h"
#include "templex/tbformat.h"

namespace templex {

// A status code as the records return it (signed 32-bit).
constexpr int32_t code(uint32_t v) { return static_cast<int32_t>(v); }

// ---- Registry: HKEY_LOCAL_MACHINE SOFTWARE\Korvant\Quorrel\TBFormat, read at each call.
inline constexpr const char* kTBFormatKey = "SOFTWARE\\Korvant\\Quorrel\\TBFormat";
// A 32-bit value, or `fallback` when it is missing or not a 32-bit number.
uint32_t reg_dword(const char* value, uint32_t fallback);
// A text value, or `fallback` when missing; at most `limit` bytes are taken.
std::string reg_text(const char* value, const char* fallback, size_t limit);
// A millimetre value stored as a decimal text.
double reg_mm(const char* value, double fallback);
// Millimetres to dots: density x mm / 25.4, cut to a whole number.
uint32_t mm_to_dots(double mm, uint16_t density);

// ---- Trace records (area 2, form B): kind 1 on entry, 128 on exit.
void trace_b(uint32_t operation, uint8_t kind, uint32_t value);
struct TraceScope {
  uint32_t op;
  explicit TraceScope(uint32_t operation, uint32_t entry_value) : op(operation) {
    trace_b(op, 1, entry_value);
  }
  int32_t exit(int32_t result) const {
    trace_b(op, 128, static_cast<uint32_t>(result));
    return result;
  }
};
inline uint32_t trace_ptr(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// A new record, or null when memory ran out (also when a text member of the
// record could not get its area and threw).
template <typename T>
T* make_record() {
  try {
    return new (std::nothrow) T();
  } catch (...) {
    return nullptr;
  }
}

// Runs a setter that may throw when a text cannot get memory; `no_memory`
// when it does.
template <typename F>
int32_t guarded(int32_t no_memory, F&& f) {
  try {
    return f();
  } catch (...) {
    return no_memory;
  }
}

// ---- Shift-JIS.
inline bool is_lead(unsigned char c) { return plat::sjis_lead(c); }
// Characters of a text, a lead byte with a following non-NUL byte counting one.
unsigned int char_count(const char* text);
// Whether a text holds a double-byte character.
bool has_double(const char* text);
inline const char* nz(const char* text) { return text ? text : ""; }
// Copies a stored text with its terminator into a caller's buffer, which the
// record's own length word says is large enough.
inline void copy_text(const String& s, unsigned char* out) {
  std::memcpy(out, static_cast<const char*>(s), s.GetLength() + 1);
}
// Stores a text (null counting as empty) and the length word kept beside it.
inline void put_text(String& s, uint16_t& len, const char* text) {
  s = nz(text);
  len = static_cast<uint16_t>(s.GetLength());
}

// The character tables of the basic categories (KAT, ALP, NUM, SYM, HYP).
bool in_category_table(uint32_t flags, unsigned char c);
// The class of a single-byte code for chosen characters: 0 forbidden, 1 a
// character on its own, 2 a kana that can carry a voiced mark.
int char_class(unsigned char c);

// Whether a code table of the recognition dictionaries accepts a character.
// The holder of those tables comes with the recognition library; until then
// every character is accepted.
bool codetbl_accepts(const void* index, unsigned int code);

// Whether a file path holds a character that file names may not hold (a ':'
// other than as the second byte, or one of < > * ? " |); '/' and '\' separate folders.
bool path_chars_refused(const char* path);

// ---- Certification library, loaded by name ("PROOFRULE.dll").
struct ProofRule {
  PFN_PPR_certify certify = nullptr;
  PFN_PPR_chkfld chkfld = nullptr;
  PFN_Get_PPRPT_Message pt_message = nullptr;
  PFN_Get_PPR_Message message = nullptr;
};
// The bound entry points; null members when the library or an entry is missing.
const ProofRule& proofrule();
// The code answered when the certification library cannot be reached.
inline constexpr int32_t kProofRuleMissing = 126;  // the library could not be loaded

}  // namespace templex
