// Support routines of TEMPLEX: registry readers, trace records, Shift-JIS
// helpers, the category character tables and the certification binding.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/VeskShare/basekit.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "templex/codetbl.h"
#include "templex/tbinternal.h"

namespace templex {

uint32_t reg_dword(const char* value, uint32_t fallback) {
  // Read from HKEY_LOCAL_MACHINE at every call, so a changed setting applies to the next call.
  return plat::reg_get_dword(HKEY_LOCAL_MACHINE, kTBFormatKey, value, fallback);
}

std::string reg_text(const char* value, const char* fallback, size_t limit) {
  std::string text = plat::reg_get_string(HKEY_LOCAL_MACHINE, kTBFormatKey, value, fallback);
  // Cut at the first NUL and at limit bytes. Example: a stored "abc", NUL, "x" gives "abc".
  text.resize(std::min({strnlen(text.c_str(), text.size()), text.size(), limit}));  // up to its first NUL
  return text;
}

double reg_mm(const char* value, double fallback) {
  // Read the same whatever locale the hosting program has set: a setting
  // holds "2.5", never "2,5".
  const std::string text = reg_text(value, "", 64);
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  // std::from_chars accepts neither leading blanks nor '+', so they are skipped here, and text
  // after the number is ignored. Example: " +2.5mm" gives 2.5, while "mm" gives the fallback.
  if (p < end && *p == '+') ++p;
  double v = 0;
  const auto [stop, ec] = std::from_chars(p, end, v, std::chars_format::general);
  if (ec != std::errc() || stop == p) return fallback;
  return v;
}

uint32_t mm_to_dots(double mm, uint16_t density) {
  // Example: 25.4 mm at density 200 gives 200 dots. Fractions are cut toward zero, values of zero
  // or below give 0, and huge values saturate at 0xFFFFFFFF.
  double dots = static_cast<double>(density) * mm / 25.4;
  if (dots <= 0) return 0;
  if (dots >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(dots);
}

void trace_b(uint32_t operation, uint8_t kind, uint32_t value) {
  uint8_t data[24] = {};
  // Builds a 24-byte record with the kind in byte 0 and the value little-endian in bytes 20 to 23.
  // The operation's low 12 bits go to the upper half of the log code.
  data[0] = static_cast<uint8_t>(kind | 0x20);
  // First and second values (16 bits each) are 0; the third is the value.
  data[20] = static_cast<uint8_t>(value);
  data[21] = static_cast<uint8_t>(value >> 8);
  data[22] = static_cast<uint8_t>(value >> 16);
  data[23] = static_cast<uint8_t>(value >> 24);
  common_log((operation & 0xFFFu) << 16, data, sizeof(data), 2);
}

unsigned int char_count(const char* text) {
  if (!text) return 0;
  // Counts characters, not bytes; a null text counts 0.
  return CTBFMT_HEAD::head_mbslen(reinterpret_cast<const unsigned char*>(text));
}

bool has_double(const char* text) {
  if (!text) return false;
  // Any lead byte counts, found by scanning byte by byte without skipping trail bytes.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (is_lead(*p)) return true;
  }
  return false;
}

namespace {

bool in_kat(unsigned char c) {
  return c == 0x2D || c == 0x83 || (c >= 0x86 && c <= 0x9E) || c == 0xA2 || c == 0xA3 ||
         c == 0xA6 || (c >= 0xB1 && c <= 0xDF);
}
bool in_sym(unsigned char c) {
  return c == 0x21 || c == 0x23 || (c >= 0x25 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
         c == 0x5C || c == 0x5E || c == 0x5F || c == 0x7C;
}

}  // namespace

bool in_category_table(uint32_t flags, unsigned char c) {
  // Each flag bit adds one group, and a code passes if any selected group holds it. Example: flags
  // 0x04 accept only '0' to '9'.
  if ((flags & 0x01) && c == 0x2D) return true;
  if ((flags & 0x02) && in_sym(c)) return true;
  if ((flags & 0x04) && c >= 0x30 && c <= 0x39) return true;
  if ((flags & 0x08) && c >= 0x41 && c <= 0x5A) return true;
  if ((flags & 0x10) && in_kat(c)) return true;
  return false;
}

int char_class(unsigned char c) {
  // Class 2 is tested first, so a code listed there never reaches class 1. A code in neither list
  // gives 0.
  if (c == 0xB3 || (c >= 0xB6 && c <= 0xC4) || (c >= 0xCA && c <= 0xCE)) return 2;
  if (c == 0x21 || c == 0x23 || (c >= 0x25 && c <= 0x5A) || c == 0x5C || c == 0x5E ||
      c == 0x5F || c == 0x7C || c == 0xA2 || c == 0xA3 || c == 0xA6 || c == 0xB1 || c == 0xB2 ||
      c == 0xB4 || c == 0xB5 || (c >= 0xC5 && c <= 0xC9) || (c >= 0xCF && c <= 0xDF))
    return 1;
  return 0;
}

bool codetbl_accepts(const void* index, unsigned int code) { return codetbl_index_accepts(index, code); }

const ProofRule& proofrule() {
  // The library's state is process-wide, so one binding serves every tree.
  static ProofRule bound;
  static std::once_flag once;
  // The library is loaded once per process. A failed load returns early and is not tried again.
  std::call_once(once, [] {
    plat::Module m = plat::load_library("PROOFRULE.dll");
    if (!m) return;
    bound.certify = reinterpret_cast<decltype(bound.certify)>(plat::get_proc(m, "PPR_certify"));
    bound.chkfld = reinterpret_cast<decltype(bound.chkfld)>(plat::get_proc(m, "PPR_chkfld"));
    bound.pt_message =
        reinterpret_cast<decltype(bound.pt_message)>(plat::get_proc(m, "Get_PPRPT_Message"));
    bound.message = reinterpret_cast<decltype(bound.message)>(plat::get_proc(m, "Get_PPR_Message"));
  });
  return bound;
}

}  // namespace templex
