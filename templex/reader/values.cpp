// The value forms of the definition text: numbers, hexadecimal and mark
// feature numbers, keywords and keyword lists, quoted strings and string
// lists, and category values. Every form checks its length and characters
// before it converts, and never writes beyond the bounds it is given.
#include <cstring>

#include "templex/reader/reader_internal.h"

namespace tbreader {

namespace {

constexpr size_t kMaxDigits = 32;

bool hexset(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == 'X' ||
         c == 'x';
}

int digit_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

// Digits of `base` from p, up to the first other byte, as strtoul reads
// them; false when the value does not fit 32 bits.
bool read_base(const unsigned char* p, const unsigned char* e, unsigned base, uint32_t* out) {
  uint64_t v = 0;
  for (; p < e; ++p) {
    const int d = digit_value(*p);
    if (d >= static_cast<int>(base)) break;
    v = v * base + static_cast<unsigned>(d);
    if (v > 0xFFFFFFFFull) return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

bool hex_chars(const unsigned char* v, size_t len) {
  if (len == 0 || len > kMaxDigits) return false;
  for (size_t i = 0; i < len; ++i) {
    if (!hexset(v[i])) return false;
  }
  return true;
}

}  // namespace

bool form_number(const unsigned char* v, size_t len, int64_t lo, int64_t hi, bool negative,
                 int64_t* out) {
  bool minus = false;
  if (negative && len > 0 && v[0] == '-') {
    minus = true;
    ++v;
    --len;
  }
  if (len == 0 || len > kMaxDigits) return false;
  int64_t value = 0;
  for (size_t i = 0; i < len; ++i) {
    if (v[i] < '0' || v[i] > '9') return false;
    value = value * 10 + (v[i] - '0');
    // Beyond any record field's range: refused rather than wrapped.
    if (value > (int64_t{1} << 40)) return false;
  }
  if (minus) value = -value;
  if (value < lo || value > hi) return false;
  *out = value;
  return true;
}

bool form_hex(const unsigned char* v, size_t len, uint32_t* out) {
  if (!hex_chars(v, len) || len < 2 || v[0] != '0' || (v[1] != 'x' && v[1] != 'X')) return false;
  if (len == 2) {
    *out = 0;
    return true;
  }
  return read_base(v + 2, v + len, 16, out);
}

bool form_markfeature(const unsigned char* v, size_t len, uint32_t* out) {
  if (!hex_chars(v, len)) return false;
  if (len >= 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    return read_base(v + 2, v + len, 16, out);
  }
  if (v[0] == '0') return read_base(v, v + len, 8, out);
  return read_base(v, v + len, 10, out);
}

int64_t form_keyword(int row, const unsigned char* v, size_t len, bool abbrev, bool list) {
  const CTBFMT_ATRWORD& a = tb_atrwords()[row];
  if (a.valindex < 0 || a.valcnt == 0 || len == 0) return -1;
  auto vals = tb_valwords().subspan(static_cast<size_t>(a.valindex), a.valcnt);
  auto one = [&](const unsigned char* p, size_t n) -> int64_t {
    if (n == 0) return -1;
    for (const CTBFMT_VALWORD& k : vals) {
      if (abbrev ? (n <= k.namelen && ieq(p, k.name, n)) : (n == k.namelen && ieq(p, k.name, n)))
        return k.value;
    }
    return -1;
  };
  if (!list) return one(v, len);
  int64_t all = 0;
  const unsigned char* e = v + len;
  for (const unsigned char* p = v;;) {
    const unsigned char* q = p;
    while (q < e && *q != ':') ++q;
    const int64_t k = one(p, static_cast<size_t>(q - p));
    if (k < 0) return -1;
    all |= k;
    if (q == e) break;
    p = q + 1;
  }
  return all;
}

namespace {

// The quoted text starting at the '"' at p; false without a closing quote,
// or with a NUL byte between the quotes: the records hold texts that end at
// their first NUL, so such a text would be kept cut short without a word.
// `next` gets the byte after the closing quote.
bool quoted(const unsigned char* p, const unsigned char* e, const unsigned char** text,
            size_t* n, const unsigned char** next) {
  if (p >= e || *p != '"') return false;
  const unsigned char* q = p + 1;
  while (q < e && *q != '"') q += is_lead(*q) ? 2 : 1;
  if (q >= e) return false;
  if (std::memchr(p + 1, 0, static_cast<size_t>(q - (p + 1)))) return false;
  *text = p + 1;
  *n = static_cast<size_t>(q - (p + 1));
  *next = q + 1;
  return true;
}

}  // namespace

bool form_string(const unsigned char* v, size_t len, size_t most, std::string* out) {
  const unsigned char* e = v + len;
  const unsigned char* p = v;
  while (p < e && *p != '"') p += is_lead(*p) ? 2 : 1;
  const unsigned char* text = nullptr;
  const unsigned char* next = nullptr;
  size_t n = 0;
  if (!quoted(p, e, &text, &n, &next) || n == 0) return false;
  if (most && n > most) return false;
  out->assign(reinterpret_cast<const char*>(text), n);
  return true;
}

int head_aifld_connect(const unsigned char* v, size_t len, std::string* out, int most) {
  out->clear();
  const unsigned char* e = v + len;
  const unsigned char* p = v;
  int names = 0;
  for (;;) {
    const unsigned char* text = nullptr;
    const unsigned char* next = nullptr;
    size_t n = 0;
    if (!quoted(p, e, &text, &n, &next) || n == 0) return -1;
    if (most && names == most) return -2;
    if (names) out->push_back(':');
    out->append(reinterpret_cast<const char*>(text), n);
    ++names;
    if (next == e) return 0;
    if (*next != ':') return -1;
    p = next + 1;
  }
}

int head_ai_divide_search(const CTBFMT_HEAD& head, const std::string& joined, uint32_t* numbers,
                          int most) {
  int k = 0;
  const char* p = joined.c_str();
  const char* e = p + joined.size();
  while (p < e) {
    const char* q = p;
    while (q < e && *q != ':') q += is_lead(static_cast<unsigned char>(*q)) ? 2 : 1;
    if (q > e) q = e;
    if (k == most) return -3;
    const std::string name(p, static_cast<size_t>(q - p));
    const CTBFMT_FIELD* f = head.head_field_search(name.c_str());
    if (!f) return -1;
    numbers[k++] = f->fld_Get_no();
    p = q + 1;
  }
  numbers[k] = 0;
  return 0;
}

int head_Make_CatInf(const unsigned char* v, size_t len, uint32_t* flags, char* chars, int row) {
  *flags = 0;
  chars[0] = 0;
  const CTBFMT_ATRWORD& a = tb_atrwords()[row];
  if (a.valindex < 0 || a.valcnt == 0) return -2;
  auto vals = tb_valwords().subspan(static_cast<size_t>(a.valindex), a.valcnt);
  const unsigned char* e = v + len;
  const unsigned char* p = v;
  size_t n = 0;
  for (;;) {
    if (p >= e) return -1;  // an empty item
    if (*p == '[') {
      ++p;
      while (p < e && *p != ']') {
        const size_t w = is_lead(*p) ? 2 : 1;
        if (p + w > e) return -1;
        // The selected characters are kept as a text that ends at its first
        // NUL: a NUL in the list would drop the characters after it.
        if (std::memchr(p, 0, w)) return -1;
        // The selected characters of one value are bounded.
        if (n + w > 256) return -1;
        std::memcpy(chars + n, p, w);
        n += w;
        p += w;
      }
      if (p >= e) return -1;  // no closing ']'
      ++p;
    } else {
      bool found = false;
      for (const CTBFMT_VALWORD& k : vals) {
        const size_t kl = k.namelen;
        if (static_cast<size_t>(e - p) < kl || !ieq(p, k.name, kl)) continue;
        // The keyword ends the value or is followed by the next item.
        if (p + kl < e && p[kl] != ':') continue;
        *flags |= k.value;
        p += kl;
        found = true;
        break;
      }
      if (!found) return -2;
    }
    if (p == e) break;
    if (*p != ':') return -1;
    ++p;
  }
  chars[n] = 0;
  return 0;
}

uint32_t head_CAL_mmtodot(const CTBFMT_HEAD& head, double mm, char axis) {
  const double density = axis == 'x' ? head.head_Get_dnstx() : head.head_Get_dnsty();
  const double dots = mm * density / 25.4;
  // Outside 0..2^32-1 (or not a number) the conversion itself would be
  // undefined: such lengths end at the nearest end of the range.
  if (!(dots > 0)) return 0u;
  if (dots >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(dots);
}

}  // namespace tbreader
