// Single-code conversions and their tables.
//
//   kEbcdicToJis8            (code_tables.h) the 256-entry EBCDIC-to-JIS8 table
//   kVoiced                  the EBCDIC codes that stand for a kana and its mark
//   kMoved                   JIS X 0208 characters whose internal code is not
//                            JIS + 0x8080, from which both exception tables
//                            are made
//   kAdditional              the code's own additional internal codes
//   code_* routines          in the order of the header
#include <algorithm>
#include <array>
#include <cstddef>

#include "control/common/code_cnv.h"
#include "control/common/code_tables.h"
#include "platform/text.h"

namespace codecnv {
namespace {


// EBCDIC codes for a kana with its sound mark: `count` codes from `first`
// stand for the kana from `kana` on, each followed by `mark`.
struct VoicedRun {
  unsigned char first, count, kana, mark;
};
constexpr VoicedRun kVoiced[] = {
    {0xB0, 3, 0xCA, 0xDF},  // ﾊﾟ ﾋﾟ ﾌﾟ
    {0xB3, 2, 0xCD, 0xDF},  // ﾍﾟ ﾎﾟ
    {0xB5, 5, 0xBB, 0xDE},  // ｻﾞ .. ｿﾞ
    {0xCA, 5, 0xB6, 0xDE},  // ｶﾞ .. ｺﾞ
    {0xCF, 1, 0xB3, 0xDE},  // ｳﾞ
    {0xEA, 5, 0xC0, 0xDE},  // ﾀﾞ .. ﾄﾞ
    {0xFA, 3, 0xCA, 0xDE},  // ﾊﾞ ﾋﾞ ﾌﾞ
    {0xFD, 2, 0xCD, 0xDE},  // ﾍﾞ ﾎﾞ
};

// JIS X 0208 characters whose internal code is not JIS + 0x8080: the
// ideographic space is the code's blank; the row-2 symbols after 0x222E and
// the row-8 box pieces, whose plain codes fall into the stretches that
// code_KanjiCodeToSjis refuses, live in 0x7Fxx; row 84, whose plain codes
// lie above the plain range, keeps JIS + 0x8080 through the tables.
struct MovedRun {
  unsigned short jis_first, jis_last, internal_first;
};
constexpr MovedRun kMoved[] = {
    {0x2121, 0x2121, 0x4040}, {0x223A, 0x2241, 0x7FD0}, {0x224A, 0x2250, 0x7FD8},
    {0x225C, 0x226A, 0x7FDF}, {0x2272, 0x2279, 0x7FEE}, {0x227E, 0x227E, 0x7FF6},
    {0x2821, 0x2840, 0x7FA1}, {0x7421, 0x7426, 0xF4A1},
};

struct CodePair {
  unsigned short from, to;
};

constexpr size_t moved_count() {
  size_t n = 0;
  for (const MovedRun& r : kMoved) n += r.jis_last - r.jis_first + 1u;
  return n;
}

// {JIS code, internal code}, ordered by JIS code.
constexpr auto kSjisSide = [] {
  std::array<CodePair, moved_count()> t{};
  size_t i = 0;
  for (const MovedRun& r : kMoved)
    for (unsigned j = r.jis_first; j <= r.jis_last; ++j)
      t[i++] = {static_cast<unsigned short>(j), static_cast<unsigned short>(r.internal_first + (j - r.jis_first))};
  std::sort(t.begin(), t.end(), [](CodePair a, CodePair b) { return a.from < b.from; });
  return t;
}();

// {internal code, JIS code}, ordered by internal code.
constexpr auto kInternalSide = [] {
  std::array<CodePair, moved_count()> t{};
  for (size_t i = 0; i < kSjisSide.size(); ++i) t[i] = {kSjisSide[i].to, kSjisSide[i].from};
  std::sort(t.begin(), t.end(), [](CodePair a, CodePair b) { return a.from < b.from; });
  return t;
}();

// {replacement internal code, additional internal code}, ordered by the
// second member. The code has no additional codes of its own yet; the
// lookup stays so that one added here converts at once.
constexpr std::array<CodePair, 0> kAdditional{};

template <size_t N>
const CodePair* find_by(const std::array<CodePair, N>& table, unsigned short key, bool by_second) {
  const auto key_of = [by_second](const CodePair& p) { return by_second ? p.to : p.from; };
  size_t lo = 0, hi = N;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (key_of(table[mid]) < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < N && key_of(table[lo]) == key ? &table[lo] : nullptr;
}

// Internal codes that code_SjisToKanjiCode takes from its table; every other
// table entry gives way to JIS + 0x8080.
bool kept_from_table(unsigned short internal) {
  return internal == 0x4040 || internal == 0x47C8 || internal == 0x54C4 || internal == 0x59A2 ||
         internal == 0x70EB || internal == 0x70FC || internal == 0x78CF || internal == 0x78D5 ||
         (internal >= 0x77C9 && internal <= 0x77D2) || internal > 0x7F00;
}

// Internal codes below 0x7F00 that convert without an additional-table entry.
bool low_but_convertible(unsigned short code) {
  return code == 0x4040 || code == 0x78CF || code == 0x78D5 || (code >= 0x77C9 && code <= 0x77D2);
}

// Stretches of plain internal codes that hold no JIS X 0208 character.
constexpr CodePair kRefused[] = {
    {0xA2AF, 0xA3AF}, {0xA3BA, 0xA3C0}, {0xA3DB, 0xA3E0}, {0xA3FB, 0xA4A0}, {0xA4F4, 0xA5A0},
    {0xA5F7, 0xA6A0}, {0xA6B9, 0xA6C0}, {0xA6D9, 0xA7A0}, {0xA7C2, 0xA7D0}, {0xA7F2, 0xB0A0},
};

unsigned short jis_to_sjis(unsigned short jis) {
  const unsigned row = jis >> 8, cell = jis & 0xFF;
  unsigned lead = ((row - 0x21) >> 1) + 0x81;
  if (lead > 0x9F) lead += 0x40;
  unsigned trail;
  if (row & 1) {
    trail = cell + (cell >= 0x60 ? 0x20 : 0x1F);
  } else {
    trail = cell + 0x7E;
  }
  return static_cast<unsigned short>((lead << 8) | trail);
}

unsigned short sjis_to_jis(unsigned short sjis) {
  unsigned lead = sjis >> 8, trail = sjis & 0xFF;
  if (lead >= 0xE0) lead -= 0x40;
  unsigned row = (lead - 0x81) * 2 + 0x21;
  unsigned cell;
  if (trail >= 0x9F) {
    ++row;
    cell = trail - 0x7E;
  } else {
    cell = trail - (trail >= 0x80 ? 0x20 : 0x1F);
  }
  return static_cast<unsigned short>((row << 8) | cell);
}

// Full-width katakana that take a sound mark (Shift-JIS): ガ..ド, バ..ボ, ヴ
// take the voiced mark, パ..ポ the semi-voiced one.
bool is_voiced_kana(unsigned c) {
  switch (c) {
    case 0x834B: case 0x834D: case 0x834F: case 0x8351: case 0x8353:  // ガギグゲゴ
    case 0x8355: case 0x8357: case 0x8359: case 0x835B: case 0x835D:  // ザジズゼゾ
    case 0x835F: case 0x8361: case 0x8364: case 0x8366: case 0x8368:  // ダヂヅデド
    case 0x836F: case 0x8372: case 0x8375: case 0x8378: case 0x837B:  // バビブベボ
    case 0x8394:                                                      // ヴ
      return true;
    default:
      return false;
  }
}
bool is_semivoiced_kana(unsigned c) {
  return c == 0x8370 || c == 0x8373 || c == 0x8376 || c == 0x8379 || c == 0x837C;  // パピプペポ
}

constexpr unsigned kKanaU = 0xB3;         // ｳ
constexpr unsigned kWideU = 0x8345;       // ウ
constexpr unsigned kWideVu = 0x8394;      // ヴ

}  // namespace

bool sjis_double(const unsigned char* p) {
  if (!plat::sjis_lead(p[0])) return false;
  const unsigned char t = p[1];
  return (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC);
}

bool takes_voiced(unsigned char b) { return b == kKanaU || (b >= 0xB6 && b <= 0xC4) || (b >= 0xCA && b <= 0xCE); }
bool takes_semivoiced(unsigned char b) { return b >= 0xCA && b <= 0xCE; }

unsigned narrow(unsigned sjis, unsigned char* mark) {
  unsigned plain = sjis;
  unsigned char m = 0;
  if (is_voiced_kana(sjis)) {
    plain = sjis == kWideVu ? kWideU : sjis - 1;
    m = 0xDE;
  } else if (is_semivoiced_kana(sjis)) {
    plain = sjis - 2;
    m = 0xDF;
  }
  const unsigned one = plat::mbctombb(plain);
  if (mark != nullptr) *mark = one == plain ? 0 : m;
  return one == plain ? sjis : one;
}

unsigned widen(unsigned char b, unsigned char mark) {
  const unsigned wide = plat::mbbtombc(b);
  if (wide == b) return b;
  if (mark == 0xDE && takes_voiced(b)) return b == kKanaU ? kWideVu : wide + 1;
  if (mark == 0xDF && takes_semivoiced(b)) return wide + 2;
  return wide;
}

}  // namespace codecnv

using namespace codecnv;

unsigned char code_EbcdicToJis8(unsigned char c) { return kEbcdicToJis8[c]; }

unsigned short code_Jis8ToEbcdic(unsigned char c) {
  for (unsigned e = 0; e < 256; ++e)
    if (kEbcdicToJis8[e] == c) return static_cast<unsigned short>(e);
  return 256;
}

unsigned short code_EbcdicToHankana(unsigned char c) {
  for (const VoicedRun& r : kVoiced)
    if (c >= r.first && c < r.first + r.count)
      return static_cast<unsigned short>(((r.kana + (c - r.first)) << 8) | r.mark);
  return kEbcdicToJis8[c];
}

unsigned short code_HankanaToEbcdic(const unsigned char* p, int* two_bytes) {
  if (two_bytes != nullptr) *two_bytes = 0;
  const unsigned char b = p[0];
  if (b != 0 && (p[1] == 0xDE || p[1] == 0xDF)) {
    for (const VoicedRun& r : kVoiced) {
      if (r.mark == p[1] && b >= r.kana && b < r.kana + r.count) {
        if (two_bytes != nullptr) *two_bytes = 1;
        return static_cast<unsigned short>(r.first + (b - r.kana));
      }
    }
  }
  return code_Jis8ToEbcdic(b);
}

unsigned char code_HankanaPairToEbcdic(unsigned short pair) {
  const unsigned char text[3] = {static_cast<unsigned char>(pair >> 8), static_cast<unsigned char>(pair), 0};
  return static_cast<unsigned char>(code_HankanaToEbcdic(text, nullptr));
}

unsigned short code_EbcdicToZenkaku(unsigned char c) {
  // Where the full-width form is not simply the widened character.
  switch (c) {
    case 0x00:
      return 0;
    case 0x40:  // the blank is the code's own
      return 0x4040;
    case 0x41: case 0x44: case 0x45: case 0x58: case 0x79: case 0xC0: case 0xD0: case 0xE0:
      return 0;
    default:
      break;
  }
  const unsigned short h = code_EbcdicToHankana(c);
  const unsigned char kana = (h >> 8) != 0 ? static_cast<unsigned char>(h >> 8) : static_cast<unsigned char>(h);
  const unsigned char mark = (h >> 8) != 0 ? static_cast<unsigned char>(h) : 0;
  if (kana == 0) return 0;
  const unsigned wide = widen(kana, mark);
  if (wide <= 0xFF) return 0;
  return code_SjisToKanjiCode(static_cast<unsigned short>(wide));
}

unsigned short code_SjisToKanjiCode(unsigned short sjis) {
  constexpr unsigned short kGeta = 0xA2AE;
  const unsigned lead = sjis >> 8, trail = sjis & 0xFF;
  if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEA))) return kGeta;
  // 0x7F and 0xFD..0xFE are no trail bytes of Shift-JIS; the arithmetic
  // would give them the code of a neighbour or a cell outside the row.
  if (trail < 0x40 || trail > 0xFC || trail == 0x7F) return kGeta;
  if (sjis < 0x8140 || sjis > 0xEAC0) return kGeta;
  const unsigned short jis = sjis_to_jis(sjis);
  if (const CodePair* p = find_by(kSjisSide, jis, false); p != nullptr && kept_from_table(p->to)) return p->to;
  return static_cast<unsigned short>(jis + 0x8080);
}

unsigned short code_KanjiCodeToSjis(unsigned short code) {
  if (const CodePair* p = find_by(kAdditional, code, true); p != nullptr) {
    code = p->from;
  } else if (code < 0x7F00 && !low_but_convertible(code)) {
    return 0;
  }
  if (const CodePair* p = find_by(kInternalSide, code, false); p != nullptr) return jis_to_sjis(p->to);
  const unsigned hi = code >> 8, lo = code & 0xFF;
  if (lo < 0xA1 || lo > 0xFE || hi < 0xA1 || hi > 0xF3) return 0;
  if (code < 0xA1A2 || code > 0xF3FE) return 0;
  for (const CodePair& r : kRefused)
    if (code >= r.from && code <= r.to) return 0;
  return jis_to_sjis(static_cast<unsigned short>(code - 0x8080));
}

int code_HexToWord(const char* text, unsigned short* word) {
  unsigned value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return -1;
    }
    value = ((value << 4) | d) & 0xFFFF;
  }
  *word = static_cast<unsigned short>(value);
  return 0;
}
