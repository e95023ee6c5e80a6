// Built-in defaults of the registry parameter table.
//
// The first opening on a machine writes these blocks under the user's
// Settings key, and an existing key is never rewritten: every default here
// stays in users' registries for good, so each block is complete. Blocks are
// built at compile time in their stored layout (little-endian fields,
// 24-byte parameter rows).
#include <array>
#include <bit>
#include <span>
#include <cstdint>

#include "Moji_Recog/src/common/param_row.h"
#include "control/common/code_tables.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/glyphcore.h"

namespace glyphcore {
namespace {

// One-byte codes of the library (extended EBCDIC katakana) to their JIS8
// (JIS X 0201) character: the shared conversion table.
using codecnv::kEbcdicToJis8;

// The voiced and semi-voiced one-byte codes and the one-byte code of their
// base kana, in the order of the voiced-kana table (26 pairs).
constexpr uint8_t kVoiced[26] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4,   // pa pi pu pe po
                                 0xB5, 0xB6, 0xB7, 0xB8, 0xB9,   // za .. zo
                                 0xCA, 0xCB, 0xCC, 0xCD, 0xCE,   // ga .. go
                                 0xCF,                           // vu
                                 0xEA, 0xEB, 0xEC, 0xED, 0xEE,   // da .. do
                                 0xFA, 0xFB, 0xFC, 0xFD, 0xFE};  // ba .. bo
constexpr uint8_t kVoicedBase[26] = {0x9D, 0x9E, 0x9F, 0xA2, 0xA3,  // ha .. ho
                                     0x8C, 0x8D, 0x8E, 0x8F, 0x90,  // sa .. so
                                     0x86, 0x87, 0x88, 0x89, 0x8A,  // ka .. ko
                                     0x83,                          // u
                                     0x91, 0x92, 0x93, 0x94, 0x95,  // ta .. to
                                     0x9D, 0x9E, 0x9F, 0xA2, 0xA3}; // ha .. ho
// The semi-voiced codes are exactly the first five entries of kVoiced, 0xB0 to 0xB4, so this range
// test holds only while that table starts with them.
constexpr bool is_semi_voiced(uint8_t c) { return c >= 0xB0 && c <= 0xB4; }
// Answers the position of c in kVoiced, or -1 when c is not voiced; for example 0xCA answers 10,
// and its base is kVoicedBase[10], 0x86.
constexpr int voiced_index(uint8_t c) {
  for (int i = 0; i < 26; ++i)
    if (kVoiced[i] == c) return i;
  return -1;
}

// Large kana with a small form, and the small forms (a i u e o ya yu yo tsu).
constexpr uint8_t kLargeKana[9] = {0x81, 0x82, 0x83, 0x84, 0x85, 0xA9, 0xAA, 0xAC, 0x93};
// kSmallKana[i] is the small form of kLargeKana[i]; the komoji table below pairs the two lists by
// position.
constexpr uint8_t kSmallKana[9] = {0x47, 0x48, 0x49, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56};

// {code, JIS8 character} pairs of every one-byte code, in code order, ended
// by a zero code; a voiced code pairs with its base kana.
constexpr std::array<uint8_t, 512> make_ocr_ebcdic() {
  // Each kept code takes two bytes, so even all 255 codes fill only 510 of the 512 bytes, and the
  // zero-initialised tail always supplies the ending zero code.
  std::array<uint8_t, 512> out{};
  size_t n = 0;
  // Code 0 is never listed, so a zero code in the output can only mean the end of the list.
  for (int c = 1; c < 256; ++c) {
    const uint8_t code = static_cast<uint8_t>(c);
    uint8_t jis = kEbcdicToJis8[c];
    const int v = voiced_index(code);
    // A voiced code takes the character of its base: 0xB0 is voiced index 0, so it pairs with
    // kEbcdicToJis8[0x9D].
    if (v >= 0) jis = kEbcdicToJis8[kVoicedBase[v]];
    // A code with no character in the shared table is left out rather than paired with 0, because
    // a pair holding 0 would read as the end.
    if (jis == 0) continue;
    out[n++] = code;
    out[n++] = jis;
  }
  return out;
}

// Kind bits of a one-byte code: 0x01 special, 0x02 symbol, 0x04 digit,
// 0x08 letter, 0x10 katakana.
constexpr uint8_t kind_bits(uint8_t c) {
  // 0x40 answers all five kind bits at once (0x1F), before any other test is made.
  if (c == 0x40) return 0x1F;
  if (c == 0x60) return 0x01;
  if (c >= 0xF0 && c <= 0xF9) return 0x04;
  // Three separate code ranges count as letters; 0xC5 and 0xE7 also get the special bit, which
  // gives 0x09.
  if ((c >= 0xC1 && c <= 0xC9) || (c >= 0xD1 && c <= 0xD9) || (c >= 0xE2 && c <= 0xE9))
    return (c == 0xC5 || c == 0xE7) ? 0x09 : 0x08;
  // Voiced codes are tested before the character lookup, so they count as katakana whatever their
  // own entry in the conversion table holds.
  if (voiced_index(c) >= 0) return 0x10;
  const uint8_t j = kEbcdicToJis8[c];
  // Otherwise the JIS8 character decides: 0xA6 to 0xDF is katakana, any other non-zero character
  // is a symbol, and a code with no character gets no kind.
  if (j >= 0xA6 && j <= 0xDF) return 0x10;
  if (j != 0) return 0x02;
  return 0;
}

// The built-in character-code table: the stored form with the default kind
// bits for handwriting and print alike.
constexpr std::array<uint8_t, 256> default_kinds() {
  std::array<uint8_t, 256> k{};
  for (int c = 0; c < 256; ++c) k[c] = kind_bits(static_cast<uint8_t>(c));
  return k;
}
constexpr std::array<uint8_t, kCodeTableSize> make_ndfltcst() {
  // The same kind table is passed for both halves; the answer has kCodeTableSize bytes, which must
  // equal the 928 bytes of d_ndfltcst for its initialisation to compile.
  return dic_code_table(default_kinds(), default_kinds());
}

// Attributes of one-byte codes for the field result edit: 0x01 has a small
// form, 0x02 may precede a voiced mark, 0x04 may precede a semi-voiced mark,
// 0x08 voiced kana, 0x10 semi-voiced kana.
constexpr std::array<uint8_t, 256> make_fldedt_ebcdic() {
  std::array<uint8_t, 256> t{};
  // Bits are or-ed because one code can take several roles: 0x83 is both a large kana and the base
  // of vu, so it ends as 0x03.
  for (uint8_t c : kLargeKana) t[c] |= 0x01;
  for (int i = 0; i < 26; ++i) {
    const uint8_t v = kVoiced[i];
    const uint8_t b = kVoicedBase[i];
    if (is_semi_voiced(v)) {
      t[v] |= 0x10;
      // A base shared by a semi-voiced and a voiced code collects both marks: 0x9D is the base of
      // 0xB0 and of 0xFA, so it ends as 0x06.
      t[b] |= 0x04;
    } else {
      t[v] |= 0x08;
      t[b] |= 0x02;
    }
  }
  return t;
}

// A table of two equal halves: the first list, then the second.
template <size_t N>
constexpr std::array<uint8_t, 2 * N> two_halves(const uint8_t (&first)[N], const uint8_t (&second)[N]) {
  std::array<uint8_t, 2 * N> t{};
  for (size_t i = 0; i < N; ++i) {
    // Entry i of the first half and entry N+i of the second describe the same pair, so a lookup
    // goes by index.
    t[i] = first[i];
    t[N + i] = second[i];
  }
  return t;
}

// The 26 voiced codes sit at 0..25 and their bases at 26..51.
constexpr std::array<uint8_t, 52> make_fldedt_dakhan() { return two_halves(kVoiced, kVoicedBase); }

// The nine large kana sit at 0..8 and their small forms at 9..17.
constexpr std::array<uint8_t, 18> make_fldedt_komoji() { return two_halves(kLargeKana, kSmallKana); }

// Copies the listed bytes in order and leaves the rest of the N bytes zero; d_fdedit_val_init, for
// example, gets four codes followed by twenty zero bytes.
template <size_t N>
constexpr std::array<uint8_t, N> bytes(std::initializer_list<uint8_t> v) {
  std::array<uint8_t, N> out{};
  size_t i = 0;
  for (uint8_t b : v) out[i++] = b;
  return out;
}
// Each value takes two bytes through put16, so N must be at least twice the count: words16<8> with
// four values fills all 8 bytes.
template <size_t N>
constexpr std::array<uint8_t, N> words16(std::initializer_list<uint16_t> v) {
  std::array<uint8_t, N> out{};
  size_t i = 0;
  for (uint16_t w : v) {
    put16(&out[i], w);
    i += 2;
  }
  return out;
}

// Handwritten cutting state (188 bytes, u16 fields; the run-time fields
// start at zero).
constexpr std::array<uint8_t, 188> make_hf_param_data() {
  // Every byte not written below stays zero, including offsets 0 to 31 and the gaps at 170 and
  // 184.
  std::array<uint8_t, 188> t{};
  auto w = [&t](size_t off, uint16_t v) { put16(&t[off], v); };
  w(32, 1);       // touching separation allowed
  w(34, 2);       // frame-remnant minimum run count
  w(42, 40);      // cell-mode vertical labelling margin, percent
  w(44, 12);      // categories given the size floor in free mode
  w(64, 0x111);   // vertical search flags
  w(84, 0);       // vertical search control
  constexpr uint16_t k88[24] = {70, 160, 33, 67, 33, 50, 40, 50, 70, 20, 30, 30,
                                50, 50, 50, 50, 50, 33, 50, 34, 30, 70, 50, 34};
  // The 24 words run from 88 to 134, so the next run starts at 136 with no gap; each run's offset
  // plus twice its length gives the start of the next run.
  for (size_t i = 0; i < 24; ++i) w(88 + 2 * i, k88[i]);
  constexpr uint16_t k136[6] = {1, 40, 40, 1, 40, 40};
  for (size_t i = 0; i < 6; ++i) w(136 + 2 * i, k136[i]);
  constexpr uint16_t k148[4] = {10, 20, 10, 20};
  for (size_t i = 0; i < 4; ++i) w(148 + 2 * i, k148[i]);
  constexpr uint16_t k156[6] = {50, 50, 65, 75, 50, 85};
  for (size_t i = 0; i < 6; ++i) w(156 + 2 * i, k156[i]);
  w(168, 90);
  w(172, 60);
  w(174, 45);
  w(176, 30);
  w(178, 40);
  w(180, 34);
  w(182, 120);
  w(186, 12);
  return t;
}

// Line-search parameters: 32 bytes of small numbers, then 26 doubles.
constexpr std::array<uint8_t, 240> make_vecextern() {
  // Bytes 22 to 31 stay zero; the doubles start at 32 and take 8 bytes each, so the last ends at
  // 32 + 26 × 8 = 240, the full block.
  std::array<uint8_t, 240> t{};
  constexpr uint8_t head[22] = {4, 33, 33, 90, 4, 1, 2, 2, 1, 1, 5, 0, 0, 3, 3, 85,
                                66, 1, 2, 40, 60, 60};
  for (size_t i = 0; i < 22; ++i) t[i] = head[i];
  constexpr double d[26] = {1.27,  0.0,  0.0,  1.53, 0.508, 0.508, 0.635, 1.27, 1.8,
                            0.7,   10.16, 0.3, 3.5,  1.27,  2.0,   2.54,  1.27, 5.08,
                            2.54,  0.0,  0.0,  0.0,  0.0,   0.0,   0.0,   0.0};
  for (size_t i = 0; i < 26; ++i) store_f64(&t[32 + 8 * i], d[i]);
  return t;
}

// Pre-pass parameters of framed printed fields: twelve {u32 letter, f32}.
constexpr std::array<uint8_t, 96> make_tk_ext_data() {
  std::array<uint8_t, 96> t{};
  // Entries 5 to 11 have letter 0, yet entries 5 to 8 still carry a non-zero value.
  constexpr uint32_t letter[12] = {'X', 'X', 'Y', 'D', 'E', 0, 0, 0, 0, 0, 0, 0};
  constexpr float value[12] = {2.54f, 1.5f, 1.5f, 4.0f, 4.0f, 2.0f, 3.0f, 4.0f, 4.0f, 0.0f, 0.0f, 0.0f};
  for (size_t i = 0; i < 12; ++i) {
    put32(&t[8 * i], letter[i]);
    // bit_cast stores the float's bit pattern as a 32-bit word, so the block holds the value just
    // as a float in memory would.
    put32(&t[8 * i + 4], std::bit_cast<uint32_t>(value[i]));
  }
  return t;
}

// Mark geometry: 5 layouts of 8 doubles (millimetres).
constexpr std::array<uint8_t, 320> make_omr_mark() {
  std::array<uint8_t, 320> t{};
  constexpr double g[5][8] = {{3.3, 0.8, 1.6, 6.35, 1.2, 4, 4, 6.35},
                              {3.3, 0.9, 1.3, 6.35, 1.2, 4, 4, 6.35},
                              {3, 1, 1.1, 6.35, 1.2, 5.08, 3.175, 6.35},
                              {3.3, 0.9, 1.6, 6.35, 1.1, 4, 4, 6.35},
                              {3.05, 3.05, 1.27, 6.6, 1, 4.7, 4.23, 6.35}};
  // Layout r starts at byte 64 × r, since each layout holds 8 doubles of 8 bytes; the fifth layout
  // ends at 320.
  for (size_t r = 0; r < 5; ++r)
    for (size_t c = 0; c < 8; ++c) store_f64(&t[64 * r + 8 * c], g[r][c]);
  return t;
}

// Jikan code rows: 256 x six i16 {code, score limit, least width, least
// height, width factor percent, flags}.
constexpr std::array<uint8_t, 3072> make_jkn_code_tbl() {
  std::array<uint8_t, 3072> t{};
  auto row = [&t](uint8_t code, uint16_t w1, uint16_t w2, uint16_t w3, uint16_t w4, uint16_t w5) {
    // Row c sits at byte 12 × c, so the table is indexed directly by code; 256 rows of 12 bytes
    // give 3072 bytes.
    uint8_t* p = &t[12 * code];
    // Each written row repeats its code in its first word; rows of codes not listed below stay all
    // zero, code word included.
    put16(p, code);
    put16(p + 2, w1);
    put16(p + 4, w2);
    put16(p + 6, w3);
    put16(p + 8, w4);
    put16(p + 10, w5);
  };
  row(0x4B, 0, 3, 3, 0, 0x40);
  row(0x6B, 0, 3, 3, 0, 0x41);
  for (uint8_t c : {0x4D, 0x5D, 0xC9, 0xF0}) row(c, 0, 0, 0, 0, 0x10);
  for (uint8_t c : {0x5E, 0x7A}) row(c, 0, 3, 3, 0, 0x10);
  for (uint8_t c : {0x60, 0x7E}) row(c, 0, 0, 0, 0, 0x20);
  for (uint8_t c : {0x6C, 0x7F, 0x8D, 0x90, 0x93, 0xA3, 0xBD, 0xBE, 0xBF}) row(c, 0, 3, 3, 0, 0);
  for (uint8_t c : {0xD4, 0xE5}) row(c, 0, 0, 0, 200, 0);
  return t;
}

// ---------------------------------------------------------------------------
// Parameter-row tables
// ---------------------------------------------------------------------------
constexpr ParamRow kBfParatbl[7] = {mm('Y', 1.0), mm('Y', 1.0), mm('X', 5.0), mm('Y', 3.0),
                                    mm('X', 5.08), dots240('X', 3), dots240('X', 3)};

// Each row is stored as 24 bytes, so the row count fixes the stored size: 29 rows give the 696
// bytes of d_fdedit_paratbl_data, and a row added here needs that size changed too.
constexpr ParamRow kFdeditParatbl[29] = {
    plain(10), plain(10),                             // 0, 1 small-ink limits (dots)
    dots240('X', 12), dots240('Y', 12),               // 2, 3
    dots240('X', 15), dots240('Y', 15),               // 4, 5
    area240(40),                                      // 6
    dots240('Y', 24),                                 // 7
    dots240('X', 24), dots240('Y', 24),               // 8, 9
    dots240('X', 18), dots240('Y', 18),               // 10, 11
    dots240('Y', 0),                                  // 12
    plain(12), plain(200), plain(1),                  // 13 .. 15
    plain(50), plain(70), plain(60), plain(43),       // 16 .. 19
    plain(3), plain(300), plain(0x40), plain(0xF1),   // 20 .. 23
    plain(0), plain(0),                               // 24, 25
    dots240('X', 10), dots240('Y', 10),               // 26, 27
    plain(0)};                                        // 28

// Three rows, stored as 72 bytes.
constexpr ParamRow kFldCntl[3] = {plain(63), plain(3840), plain(0)};

// Thirteen rows, stored as 312 bytes.
constexpr ParamRow kFldParatbl[13] = {plain(4),          plain(0),          plain(80),
                                      mm('X', 5.08),     mm('Y', 5.08),     dots240('X', 20),
                                      dots240('Y', 30),  plain(0),          ratio('H', 9),
                                      plain(1000),       dots240('X', 5),   dots240('Y', 5),
                                      area240(20)};

constexpr ParamRow kFldFcut[3] = {mm('X', 0.0), mm('X', 2.54), plain(33)};
constexpr ParamRow kFldTank[3] = {plain(0), mm('X', 2.54), plain(0)};

// Thirty-five rows, stored as the 840 bytes of d_hf_paratbl_data.
constexpr ParamRow kHfParatbl[35] = {
    mm('Y', 1.0),      mm('Y', 1.5),       mm('Y', 1.7),      mm('X', 1.7),      mm('X', 0.3),
    mm('X', 1.1),      mm('Y', 1.1),       mm('X', 0.8),      mm('Y', 1.0),      mm('X', 1.0),
    mm('Y', 0.7),      dots240('Y', 9),    dots240('X', 9),   ratio('W', 333),   ratio('W', 1500),
    ratio('W', 833),   ratio('W', 700),    ratio('W', 1000),  dots240('X', 3),   dots240('Y', 3),
    dots240('Y', 5),   dots240('X', 5),    dots240('X', 10),  dots240('X', 8),   dots240('X', 5),
    dots240('Y', 5),   dots240('Y', 3),    dots240('Y', 3),   dots240('Y', 3),   dots240('X', 3),
    dots240('Y', 3),   dots240('X', 10),   dots240('Y', 10),  dots240('Y', 22),  mm('X', 1.0)};

// Eighteen rows, stored as 432 bytes.
constexpr ParamRow kOmrParatbl[18] = {
    plain(0),          dots240('X', 25),  plain(1),          mm('Y', 1.5),     dots240('X', 8),
    dots240('X', 4),   mm('X', 1.5),      mm('X', 1.0),      plain(0),         mm('X', 1.5),
    mm('Y', 2.2),      plain(60),         mm('X', 0.3),      mm('Y', 3.0),     mm('Y', 2.0),
    mm('Y', 1.0),      dots240('X', 3),   dots240('X', 3)};

// Eleven rows, stored as 264 bytes.
constexpr ParamRow kKnjPst[11] = {mm('X', 0.5), mm('Y', 0.5), mm('X', 2.5), mm('Y', 2.7),
                                  plain(33),    plain(200),   plain(50),    mm('X', 3.6),
                                  mm('Y', 3.6), plain(50),    plain(8)};

// Twelve rows, stored as 288 bytes.
constexpr ParamRow kFldRetry[12] = {dots240('X', 5), dots240('Y', 5), area240(20),
                                    mm('X', 25.0),   mm('Y', 25.0),   plain(256),
                                    plain(0xFFFF),   plain(0xFFFF),   plain(0xFFFF),
                                    plain(0xFFFF),   plain(1),        plain(5)};

// Four rows, stored as 96 bytes.
constexpr ParamRow kFldKankyou[4] = {plain(4), plain(0), plain(0), plain(0)};

// Row 5 is read by no stage; it stays a plain zero.
constexpr ParamRow kFldJikan[35] = {
    dots240('X', 2),  dots240('X', 2),  dots240('X', 2),  dots240('X', 3),  dots240('X', 2),
    plain(0),         dots240('X', 5),  dots240('X', 48), dots240('Y', 48), dots240('X', 20),
    dots240('Y', 24), dots240('X', 3),  dots240('Y', 3),  ratio('H', 25),   ratio('H', 25),
    dots240('X', 10), dots240('Y', 10), plain(150),       ratio('H', 75),   ratio('H', 80),
    mm('X', 3.0),     mm('Y', 4.0),     plain(0),         plain(0),         plain(100),
    plain(10),        plain(80),        mm('X', 1.0),     mm('Y', 1.0),     ratio('W', 200),
    ratio('H', 200),  plain(0),         ratio('H', 150),  ratio('H', 56),   plain(50)};

// Each d_ block is built once at compile time; the mutable copies below and the defaults lookup
// both start from these.
constexpr std::array<uint8_t, 512> d_ocr_ebcdic = make_ocr_ebcdic();

constexpr std::array<uint8_t, 928> d_ndfltcst = make_ndfltcst();

constexpr std::array<uint8_t, 8> d_bf_hokan_data = words16<8>({5, 16, 100, 8});

constexpr std::array<uint8_t, 168> d_bf_paratbl_data = make_rows(kBfParatbl);

constexpr std::array<uint8_t, 12> d_ers_extrn_para = bytes<12>({4, 1, 3, 0, 0, 0, 4, 0, 1, 0, 1, 0});

constexpr std::array<uint8_t, 240> d_vecextern = make_vecextern();

constexpr std::array<uint8_t, 4> d_vec_toku_para = words16<4>({25, 66});

constexpr std::array<uint8_t, 696> d_fdedit_paratbl_data = make_rows(kFdeditParatbl);

constexpr std::array<uint8_t, 24> d_fdedit_val_init = bytes<24>({0xF0, 0xF2, 0xF5, 0xF8});

constexpr std::array<uint8_t, 256> d_fldedt_ebcdic = make_fldedt_ebcdic();

constexpr std::array<uint8_t, 52> d_fldedt_dakhan = make_fldedt_dakhan();

constexpr std::array<uint8_t, 18> d_fldedt_komoji = make_fldedt_komoji();

constexpr std::array<uint8_t, 72> d_fld_cntl_paratbl_data = make_rows(kFldCntl);

constexpr std::array<uint8_t, 312> d_fld_paratbl_data = make_rows(kFldParatbl);

constexpr std::array<uint8_t, 72> d_fld_fcut_paratbl_data = make_rows(kFldFcut);

constexpr std::array<uint8_t, 72> d_fld_tank_paratbl_data = make_rows(kFldTank);

constexpr std::array<uint8_t, 188> d_hf_param_data = make_hf_param_data();

constexpr std::array<uint8_t, 840> d_hf_paratbl_data = make_rows(kHfParatbl);

constexpr std::array<uint8_t, 432> d_omr_paratbl_data = make_rows(kOmrParatbl);

constexpr std::array<uint8_t, 96> d_tk_ext_data = make_tk_ext_data();

// Four records of ten bytes each.
constexpr std::array<uint8_t, 40> d_tk_rcg_route = bytes<40>({0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                                  0x04, 2, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                                  0x1C, 3, 5, 0, 0, 0, 5, 0, 0, 0,  //
                                                  0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0});

constexpr std::array<uint8_t, 11> d_tk_catg =
    bytes<11>({0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0});

constexpr std::array<uint8_t, 11> d_tk_dic4 = bytes<11>({0x01, 0x20, 0, 0x91, 0, 0x01, 0x32, 0xC8, 0, 0, 0});

constexpr std::array<uint8_t, 5> d_tk_to = bytes<5>({2, 0, 4, 6, 2});

// Bytes 0 and 1, then seven little-endian words at 2 to 15, then six single bytes at 16 to 21, for
// 22 bytes in all.
constexpr std::array<uint8_t, 22> d_Init_Typeanks = [] {
  std::array<uint8_t, 22> t{};
  t[0] = 2;
  t[1] = 0;
  constexpr uint16_t w[7] = {16, 8, 8, 16, 8, 8, 0x1810};
  for (size_t i = 0; i < 7; ++i) put16(&t[2 + 2 * i], w[i]);
  t[16] = 1;
  t[17] = 0x42;
  t[18] = 0x3C;
  t[19] = 4;
  t[20] = 3;
  t[21] = 2;
  return t;
}();

// Kept here as a word; its default row uses the four-byte form built from it after the exported
// copies.
constexpr uint32_t d_rec_chngflg = 0x8000007F;

// Ten groups of five bytes, numbered 0 to 9, with shorter groups filled out with zeros.
constexpr std::array<uint8_t, 50> d_rec_chngtbl = bytes<50>({
    0xBB, 0xC4, 0, 0, 0,           // 0
    0x9A, 0x61, 0x5D, 0xC9, 0,     // 1
    0xAA, 0xBD, 0x43, 0xE9, 0xD8,  // 2
    0xAD, 0x46, 0xAC, 0, 0,        // 3
    0x92, 0, 0, 0, 0,              // 4
    0x9E, 0, 0, 0, 0,              // 5
    0, 0, 0, 0, 0,                 // 6
    0x88, 0xBC, 0x9F, 0, 0,        // 7
    0xC2, 0xD7, 0, 0, 0,           // 8
    0x91, 0, 0, 0, 0});            // 9
constexpr std::array<uint8_t, 24> d_rec_symtbl =
    bytes<24>({0x6B, 0x4B, 0x7A, 0x5E, 0x6F, 0x5A, 0x5F, 0x6D, 0x61, 0x4F, 0x7D, 0x4D,
               0x5D, 0x4E, 0x60, 0x7E, 0x4C, 0x6E, 0x5B, 0x6C, 0x7B, 0x50, 0x5C, 0x7C});

constexpr std::array<uint8_t, 264> d_knj_pst_paratbl_data = make_rows(kKnjPst);

constexpr std::array<uint8_t, 288> d_fld_retry_paratbl_data = make_rows(kFldRetry);

constexpr std::array<uint8_t, 96> d_fld_kankyou_paratbl_data = make_rows(kFldKankyou);

constexpr std::array<uint8_t, 840> d_fld_jikan_paratbl_data = make_rows(kFldJikan);

constexpr std::array<uint8_t, 3072> d_jkn_code_tbl = make_jkn_code_tbl();

}  // namespace

// The exported blocks are working copies that other code may change; parameter_default answers the
// d_ constants instead, so changes to these never alter the defaults it gives.
std::array<uint8_t, 512> ocr_ebcdic = d_ocr_ebcdic;
std::array<uint8_t, 928> ndfltcst = d_ndfltcst;
std::array<uint8_t, 8> bf_hokan_data = d_bf_hokan_data;
std::array<uint8_t, 168> bf_paratbl_data = d_bf_paratbl_data;
std::array<uint8_t, 12> ers_extrn_para = d_ers_extrn_para;
std::array<uint8_t, 240> vecextern = d_vecextern;
std::array<uint8_t, 4> vec_toku_para = d_vec_toku_para;
std::array<uint8_t, 696> fdedit_paratbl_data = d_fdedit_paratbl_data;
std::array<uint8_t, 24> fdedit_val_init = d_fdedit_val_init;
std::array<uint8_t, 256> fldedt_ebcdic = d_fldedt_ebcdic;
std::array<uint8_t, 52> fldedt_dakhan = d_fldedt_dakhan;
std::array<uint8_t, 18> fldedt_komoji = d_fldedt_komoji;
std::array<uint8_t, 72> fld_cntl_paratbl_data = d_fld_cntl_paratbl_data;
std::array<uint8_t, 312> fld_paratbl_data = d_fld_paratbl_data;
std::array<uint8_t, 72> fld_fcut_paratbl_data = d_fld_fcut_paratbl_data;
std::array<uint8_t, 72> fld_tank_paratbl_data = d_fld_tank_paratbl_data;
std::array<uint8_t, 188> hf_param_data = d_hf_param_data;
std::array<uint8_t, 840> hf_paratbl_data = d_hf_paratbl_data;
std::array<uint8_t, 432> omr_paratbl_data = d_omr_paratbl_data;
std::array<uint8_t, 96> tk_ext_data = d_tk_ext_data;
std::array<uint8_t, 40> tk_rcg_route = d_tk_rcg_route;
std::array<uint8_t, 11> tk_catg = d_tk_catg;
std::array<uint8_t, 11> tk_dic4 = d_tk_dic4;
std::array<uint8_t, 5> tk_to = d_tk_to;
std::array<uint8_t, 22> Init_Typeanks = d_Init_Typeanks;
uint32_t rec_chngflg = d_rec_chngflg;
std::array<uint8_t, 50> rec_chngtbl = d_rec_chngtbl;
std::array<uint8_t, 24> rec_symtbl = d_rec_symtbl;
std::array<uint8_t, 264> knj_pst_paratbl_data = d_knj_pst_paratbl_data;
std::array<uint8_t, 288> fld_retry_paratbl_data = d_fld_retry_paratbl_data;
std::array<uint8_t, 96> fld_kankyou_paratbl_data = d_fld_kankyou_paratbl_data;
std::array<uint8_t, 840> fld_jikan_paratbl_data = d_fld_jikan_paratbl_data;
std::array<uint8_t, 3072> jkn_code_tbl = d_jkn_code_tbl;

namespace {
// Kept in the unnamed namespace and copied into the C-linkage omr_mark at the end of the file.
constexpr auto d_omr_mark = make_omr_mark();
// Turns the flag word into its four stored bytes with put32, so it can sit in the span table like
// the other blocks.
constexpr std::array<uint8_t, 4> d_rec_chngflg_bytes = [] {
  std::array<uint8_t, 4> b{};
  put32(b.data(), d_rec_chngflg);
  return b;
}();
// Defaults of rows 4 .. 37 (the first three rows are words that start at 0).
constexpr std::span<const uint8_t> kDefaults[34] = {
    d_ocr_ebcdic,
    d_ndfltcst,
    d_bf_hokan_data,
    d_bf_paratbl_data,
    d_ers_extrn_para,
    d_vecextern,
    d_vec_toku_para,
    d_fdedit_paratbl_data,
    d_fdedit_val_init,
    d_fldedt_ebcdic,
    d_fldedt_dakhan,
    d_fldedt_komoji,
    d_fld_cntl_paratbl_data,
    d_fld_paratbl_data,
    d_fld_fcut_paratbl_data,
    d_fld_tank_paratbl_data,
    d_hf_param_data,
    d_hf_paratbl_data,
    d_omr_paratbl_data,
    d_omr_mark,
    d_tk_ext_data,
    d_tk_rcg_route,
    d_tk_catg,
    d_tk_dic4,
    d_tk_to,
    d_Init_Typeanks,
    d_rec_chngflg_bytes,
    d_rec_chngtbl,
    d_rec_symtbl,
    d_knj_pst_paratbl_data,
    d_fld_retry_paratbl_data,
    d_fld_kankyou_paratbl_data,
    d_fld_jikan_paratbl_data,
    d_jkn_code_tbl,
};
// The answer for rows 0 to 2: four zero bytes, one word each.
constexpr std::array<uint8_t, 4> kZeroWord{};
}  // namespace

// The answer views data with static storage, so it stays valid for the program's life; an
// out-of-range row answers an empty span, and callers must check its size.
std::span<const uint8_t> parameter_default(int row) {
  if (row < 0 || row >= kParameterRows) return {};
  if (row < 3) return kZeroWord;
  // Row 3 answers kDefaults[0], d_ocr_ebcdic, and row 4 answers d_ndfltcst; the order of kDefaults
  // is the row order, so inserting a block shifts every later row.
  return kDefaults[row - 3];
}

}  // namespace glyphcore

extern "C" {
// Defined with C linkage outside the glyphcore namespace, unlike the other blocks, and initialised
// from the same compile-time layout.
std::array<uint8_t, 320> omr_mark = glyphcore::d_omr_mark;
}
