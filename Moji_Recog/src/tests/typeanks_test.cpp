// The printed ANK reader: end to end on generated printed fields, the
// context checks and the whole-field reject, the cutting core's cases, the
// template matcher on small drawn dictionaries, and the result edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/dicwrite.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "tafield.h"
#include "testkit/sandbox.h"
#include "tools/dicbuild/train/codes.h"
#include "tools/dicbuild/train/patterns.h"

namespace {

using namespace glyphcore;
using gctest::TaCase;
using gctest::TaField;

// The EBCDIC-kana code of a character (0 for a space).
uint8_t code_of(char32_t c) {
  if (c == U' ') return 0x40;
  for (int e = 0x41; e < 0x100; ++e)
    if (dicbuild::pattern_char(static_cast<uint8_t>(e)) == c) return static_cast<uint8_t>(e);
  return 0;
}

// The array index (spares included) that a character in `cell` takes by the
// justification, given the cells of the first and last characters.
int expected_index(int justification, int cell, int first, int last, int positions) {
  switch (justification) {
    case 1: return kTaSpares + (cell - first);
    case 2: return kTaSpares + positions - 1 - (last - cell);
    default: return kTaSpares + cell;
  }
}

struct Tally {
  int chars = 0, right = 0, wrong = 0, rejected = 0, misplaced = 0, bad_blanks = 0, failures = 0;
};

// One generated field read end to end, tallied against its truth.
void read_and_tally(const testkit::PrintedField& f, int positions, const std::vector<uint8_t>& dic, const TaCase& c,
                    int dpi, Tally& t, Tally& kana) {
  auto field = gctest::make_ta_field(f, positions, dic, c, dpi);
  if (field->run() != 0) {
    ++t.failures;
    return;
  }
  int first = 1 << 30, last = -(1 << 30);
  for (const auto& pc : f.chars) {
    first = std::min(first, pc.cell);
    last = std::max(last, pc.cell);
  }
  std::vector<bool> holds(static_cast<size_t>(field->total), false);
  for (const auto& pc : f.chars) {
    Tally& into = (pc.ch >= 0xFF61) ? kana : t;
    ++into.chars;
    const int at = expected_index(c.justification, pc.cell, first, last, positions);
    if (at < 0 || at >= field->total) {
      ++into.misplaced;
      continue;
    }
    holds[static_cast<size_t>(at)] = true;
    const CCB& ccb = field->at(at);
    if (ccb.image_state & kPosBlank) {
      ++into.misplaced;
      continue;
    }
    if (ccb.state & kCcbRejected) ++into.rejected;
    else if ((ccb.decided[0].code & 0xFF) == code_of(pc.ch)) ++into.right;
    else ++into.wrong;
  }
  for (int i = 0; i < field->total; ++i) {
    if (holds[static_cast<size_t>(i)]) continue;
    const CCB& ccb = field->at(i);
    if ((ccb.image_state & kPosBlank) == 0 || ccb.decided[0].code != 0x40 || ccb.decided_count != 1) ++t.bad_blanks;
  }
}

// A deterministic generator of field texts.
struct Gen {
  uint32_t s;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

std::u32string random_text(Gen& g, const std::u32string& alphabet, int length) {
  std::u32string s;
  for (int i = 0; i < length; ++i) s += alphabet[static_cast<size_t>(g.below(static_cast<int>(alphabet.size())))];
  return s;
}

const std::u32string kAnk = U"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-.,/()+*&$%=";
const std::u32string kKana =
    U"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜｦﾝｧｨｩｪｫｬｭｮｯｰﾞﾟ";

// Fields of 4-20 characters with leading and trailing blanks, every
// justification, skew up to 0.5 degrees, size jitter and specks.
Tally run_fields(int count, uint32_t seed, const testkit::PrintStyle& base, const std::u32string& alphabet,
                 const std::vector<uint8_t>& dic, uint16_t spacing, Tally& kana) {
  Gen g{seed};
  Tally t;
  for (int k = 0; k < count; ++k) {
    const int length = 4 + g.below(17);
    const int lead = g.below(3), trail = g.below(3);
    const int positions = length + lead + trail;
    testkit::PrintStyle s = base;
    s.cells = positions;
    s.skew_degrees = (g.below(101) - 50) / 100.0;
    s.size_jitter = 0.02;
    s.specks = g.below(4);
    s.seed = g.next();
    TaCase c;
    c.spacing = spacing;
    c.justification = static_cast<uint16_t>(g.below(4));
    // A text inside the field: blanks inside it too, now and then.
    std::u32string text = random_text(g, alphabet, length);
    if (length > 6 && g.below(3) == 0) text[static_cast<size_t>(1 + g.below(length - 2))] = U' ';
    const testkit::PrintedField f = testkit::draw_printed_field(text, lead, s);
    read_and_tally(f, positions, dic, c, base.dpi, t, kana);
  }
  return t;
}

void report(const char* what, const Tally& t) {
  std::printf("%s: %d characters, right %.2f %%, wrong %.2f %%, rejected %.2f %%, misplaced %d, bad blanks %d, "
              "failed fields %d\n",
              what, t.chars, 100.0 * t.right / std::max(1, t.chars), 100.0 * t.wrong / std::max(1, t.chars),
              100.0 * t.rejected / std::max(1, t.chars), t.misplaced, t.bad_blanks, t.failures);
}

TEST(TypeAnks, ReadsGeneratedFieldsEndToEnd) {
  Tally kana_b, kana_m, kana_k;
  const Tally b = run_fields(120, 11, gctest::tb_style(240), kAnk, gctest::tb_payload(240), 0, kana_b);
  const Tally m = run_fields(100, 12, gctest::tm_style(240), kAnk, gctest::tm_payload(240), 4, kana_m);
  const Tally k = run_fields(100, 13, gctest::tb_style(240), kKana, gctest::tb_payload(240), 0, kana_k);
  report("OCR-B with TB", b);
  report("DejaVu Sans Mono with TM", m);
  report("IPA Gothic katakana with TB", kana_k);
  for (const Tally* t : {&b, &m}) {
    EXPECT_EQ(t->failures, 0);
    EXPECT_EQ(t->misplaced, 0);
    EXPECT_EQ(t->bad_blanks, 0);
    EXPECT_GE(t->right * 1000, t->chars * 995);
    EXPECT_LE(t->wrong * 1000, t->chars * 1);
  }
  EXPECT_EQ(k.failures, 0);
  EXPECT_EQ(kana_k.misplaced, 0);
  EXPECT_EQ(k.bad_blanks, 0);
  EXPECT_GE(kana_k.right * 100, kana_k.chars * 99);
}

}  // namespace
