// Character-level text routines of CTBFMT_HEAD over Shift-JIS: comparisons,
// character scans, the inspections that decide which characters a kind of
// text may hold, and the control-code conversion of post-check expressions.
// None of them reads the header; a lead byte followed by the terminator ends
// every scan.
#include <cctype>
#include <cstring>

#include "templex/tbinternal.h"

using templex::is_lead;

namespace {

// Single-byte characters that names may not hold.
bool bad_name_byte(unsigned char c) {
  return c < 0x20 || c == ' ' || c == '!' || c == '"' || c == '$' || c == '.' || c == '<' ||
         c == '=' || c == '>' || c == '[' || c == ']' || c == '`';
}

// Inspects a text that may mix both widths: every two-byte character passes,
// a single-byte one fails the text (-1) when `bad` holds for it. An empty
// text fails; a lead byte without its second byte ends the scan as passed.
template <class Bad>
int inspect_mixed(const char* text, Bad bad) {
  if (!text || !*text) return -1;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    if (is_lead(*p)) {
      if (!p[1]) return 0;
      p += 2;
      continue;
    }
    if (bad(*p)) return -1;
    ++p;
  }
  return 0;
}

}  // namespace

int CTBFMT_HEAD::head_strnicmp(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int ca = std::tolower(static_cast<unsigned char>(a[i]));
    int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

int CTBFMT_HEAD::head_mbsbtype(const unsigned char* text, size_t i) {
  return is_lead(text[i]) ? 1 : 0;
}

const unsigned char* CTBFMT_HEAD::head_mbschr_S(const unsigned char* text, unsigned int c) {
  for (const unsigned char* p = text; *p;) {
    if (is_lead(*p)) {
      if (!p[1]) return nullptr;
      p += 2;
      continue;
    }
    if (*p == (c & 0xFF)) return p;
    ++p;
  }
  return nullptr;
}

const unsigned char* CTBFMT_HEAD::head_mbschr_W(const unsigned char* text, unsigned int code) {
  const unsigned char hi = static_cast<unsigned char>(code >> 8);
  const unsigned char lo = static_cast<unsigned char>(code);
  for (const unsigned char* p = text; *p;) {
    if (is_lead(*p)) {
      if (!p[1]) return nullptr;
      if (p[0] == hi && p[1] == lo) return p;
      p += 2;
    } else {
      ++p;
    }
  }
  return nullptr;
}

unsigned int CTBFMT_HEAD::head_mbslen(const unsigned char* text) {
  unsigned int n = 0;
  for (const unsigned char* p = text; *p; ++n) {
    if (is_lead(*p) && p[1]) {
      p += 2;
    } else {
      ++p;
    }
  }
  return n;
}

unsigned char* CTBFMT_HEAD::head_mbscpy(unsigned char* dst, const unsigned char* src) {
  std::memcpy(dst, src, std::strlen(reinterpret_cast<const char*>(src)) + 1);
  return dst;
}

int CTBFMT_HEAD::head_INSPECTION_Single_Chr(const char* text) {
  if (!text || !*text) return -1;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (is_lead(*p) || bad_name_byte(*p)) return -1;
  }
  return 0;
}

int CTBFMT_HEAD::head_INSPECTION_Wide_Chr(const char* text) {
  return inspect_mixed(text, bad_name_byte);
}

int CTBFMT_HEAD::head_INSPECTION_Post_Chk_edit_calc(const char* text) {
  return inspect_mixed(text, [](unsigned char c) { return c < 0x20 || c == '"' || c == '$'; });
}

int CTBFMT_HEAD::head_INSPECTION_Chk_sentence(const char* text) {
  if (!text) return 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (is_lead(*p)) return -1;
  }
  return 0;
}

int CTBFMT_HEAD::head_INSPECTION_Chk_sentence_Wide_Only(const char* text) {
  if (!text) return 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    if (!is_lead(*p)) return -1;
    if (!p[1]) return 0;
    p += 2;
  }
  return 0;
}

void CTBFMT_HEAD::head_CntlCodeToSp(char* text) {
  if (!text) return;
  unsigned char* p = reinterpret_cast<unsigned char*>(text);
  while (*p) {
    if (is_lead(*p)) {
      if (!p[1]) return;
      p += 2;
      continue;
    }
    if (*p == '\t') {
      *p = ' ';
    } else if (*p == '\r' && p[1] == '\n') {
      *p = ' ';
      std::memmove(p + 1, p + 2, std::strlen(reinterpret_cast<char*>(p + 2)) + 1);
    }
    ++p;
  }
}
