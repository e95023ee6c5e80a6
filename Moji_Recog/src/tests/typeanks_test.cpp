// The printed ANK reader: end to end on generated printed fields, the
// context checks and the whole-field reject, the cutting core's cases, the
// template matcher on small drawn dictionaries, and the result edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/dicwrite.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "dicset.h"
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
  // A space maps to 0x40. Any other character takes the lowest code from 0x41 up whose pattern
  // character matches, and 0 when none matches.
  if (c == U' ') return 0x40;
  for (int e = 0x41; e < 0x100; ++e)
    if (dicbuild::pattern_char(static_cast<uint8_t>(e)) == c) return static_cast<uint8_t>(e);
  return 0;
}

// The array index (spares included) that a character in `cell` takes by the
// justification, given the cells of the first and last characters.
int expected_index(int justification, int cell, int first, int last, int positions) {
  // Justification 1 packs the characters from the first array position, 2 ends them at the last
  // position, and any other value keeps each cell. For example, with 8 positions, first 2, last 5
  // and cell 3: case 1 gives kTaSpares + 1 and case 2 gives kTaSpares + 5.
  switch (justification) {
    case 1: return kTaSpares + (cell - first);
    case 2: return kTaSpares + positions - 1 - (last - cell);
    default: return kTaSpares + cell;
  }
}

// Counts for one run: characters seen, read right, read wrong, rejected, found out of place, blank
// positions holding something other than a lone space, and fields whose run failed.
struct Tally {
  int chars = 0, right = 0, wrong = 0, rejected = 0, misplaced = 0, bad_blanks = 0, failures = 0;
};

// One generated field read end to end, tallied against its truth.
void read_and_tally(const testkit::PrintedField& f, int positions, const std::vector<uint8_t>& dic, const TaCase& c,
                    int dpi, Tally& t, Tally& kana) {
  auto field = gctest::make_ta_field(f, positions, dic, c, dpi);
  // A failed run counts once for the field, and none of its characters are tallied.
  if (field->run() != 0) {
    ++t.failures;
    return;
  }
  // The cells of the first and last characters feed expected_index; a field with no characters
  // never reads these values.
  int first = 1 << 30, last = -(1 << 30);
  for (const auto& pc : f.chars) {
    first = std::min(first, pc.cell);
    last = std::max(last, pc.cell);
  }
  // Marks the positions expected to carry a character, so that the blank check below skips exactly
  // those.
  std::vector<bool> holds(static_cast<size_t>(field->total), false);
  for (const auto& pc : f.chars) {
    // Halfwidth katakana from U+FF61 up are tallied in kana, everything else in t; blanks always
    // count in t.
    Tally& into = (pc.ch >= 0xFF61) ? kana : t;
    ++into.chars;
    const int at = expected_index(c.justification, pc.cell, first, last, positions);
    // An index outside the array, such as a shift into spares the array does not have, counts as
    // misplaced.
    if (at < 0 || at >= field->total) {
      ++into.misplaced;
      continue;
    }
    holds[static_cast<size_t>(at)] = true;
    const CCB& ccb = field->at(at);
    // A blank where a character was expected counts as misplaced, not as rejected.
    if (ccb.image_state & kPosBlank) {
      ++into.misplaced;
      continue;
    }
    // A rejection counts before the code is compared; only the low byte of the first decided code
    // is compared.
    if (ccb.state & kCcbRejected) ++into.rejected;
    else if ((ccb.decided[0].code & 0xFF) == code_of(pc.ch)) ++into.right;
    else ++into.wrong;
  }
  for (int i = 0; i < field->total; ++i) {
    if (holds[static_cast<size_t>(i)]) continue;
    const CCB& ccb = field->at(i);
    // Every position without a character must be a blank whose only decided code is 0x40.
    if ((ccb.image_state & kPosBlank) == 0 || ccb.decided[0].code != 0x40 || ccb.decided_count != 1) ++t.bad_blanks;
  }
}

using Gen = testkit::XorShift;

std::u32string random_text(Gen& g, const std::u32string& alphabet, int length) {
  std::u32string s;
  // Each character is drawn uniformly from the alphabet, advancing the generator once.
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
  // The seed fixes the whole sequence of lengths, styles and texts, so a failing run can be
  // repeated.
  Gen g{seed};
  Tally t;
  for (int k = 0; k < count; ++k) {
    // Text length is 4-20, with 0-2 blank cells before and after, and the field has exactly that
    // many positions.
    const int length = 4 + g.below(17);
    const int lead = g.below(3), trail = g.below(3);
    const int positions = length + lead + trail;
    testkit::PrintStyle s = base;
    s.cells = positions;
    // Skew runs from -0.5 to 0.5 degrees in steps of 0.01.
    s.skew_degrees = (g.below(101) - 50) / 100.0;
    s.size_jitter = 0.02;
    s.specks = g.below(4);
    s.seed = g.next();
    TaCase c;
    c.spacing = spacing;
    // Justification is 0-3; 3 falls to the default branch in expected_index, like 0.
    c.justification = static_cast<uint16_t>(g.below(4));
    // A text inside the field: blanks inside it too, now and then.
    std::u32string text = random_text(g, alphabet, length);
    // In one field of three longer than 6, one inner character becomes a space: index 1..length-2,
    // never the first or last, so first and last cells stay those of real characters.
    if (length > 6 && g.below(3) == 0) text[static_cast<size_t>(1 + g.below(length - 2))] = U' ';
    // `lead` is the cell of the first character, so leading blanks are the cells before it.
    const testkit::PrintedField f = testkit::draw_printed_field(text, lead, s);
    read_and_tally(f, positions, dic, c, base.dpi, t, kana);
  }
  return t;
}

void report(const char* what, const Tally& t) {
  // max(1, chars) keeps the percentages defined for a tally with no characters.
  std::printf("%s: %d characters, right %.2f %%, wrong %.2f %%, rejected %.2f %%, misplaced %d, bad blanks %d, "
              "failed fields %d\n",
              what, t.chars, 100.0 * t.right / std::max(1, t.chars), 100.0 * t.wrong / std::max(1, t.chars),
              100.0 * t.rejected / std::max(1, t.chars), t.misplaced, t.bad_blanks, t.failures);
}

TEST(TypeAnks, ReadsGeneratedFieldsEndToEnd) {
  Tally kana_b, kana_m, kana_k;
  // The runs differ in style, alphabet, dictionary and the spacing value (0 or 4). In the two ANK
  // runs no character reaches U+FF61, so kana_b and kana_m stay empty.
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
    // At least 99.5 % right and at most 0.1 % wrong, compared in integers.
    EXPECT_GE(t->right * 1000, t->chars * 995);
    EXPECT_LE(t->wrong * 1000, t->chars * 1);
  }
  // In the katakana run every character goes to kana_k, so failures and bad blanks are read from
  // k, and misplaced and right from kana_k; at least 99 % must be right.
  EXPECT_EQ(k.failures, 0);
  EXPECT_EQ(kana_k.misplaced, 0);
  EXPECT_EQ(k.bad_blanks, 0);
  EXPECT_GE(kana_k.right * 100, kana_k.chars * 99);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Validation and the whole-field reject.
// ---------------------------------------------------------------------------

testkit::PrintedField ocr_field(const std::u32string& text, int first, int cells, int dpi = 240) {
  // Takes the TB style at the given resolution; `first` is the cell of the first character and
  // `cells` the number of positions.
  testkit::PrintStyle s = gctest::tb_style(dpi);
  s.cells = cells;
  return testkit::draw_printed_field(text, first, s);
}

TEST(TypeAnks, AFieldAtAnotherResolutionThanItsDictionaryIsRejectedWithSteppedBoxes) {
  // The field is drawn at 200 dpi, but its dictionary is the 240 dpi one.
  const testkit::PrintedField f = ocr_field(U"AB12", 1, 6, 200);
  auto t = gctest::make_ta_field(f, 6, gctest::tb_payload(240), TaCase{}, 200);
  // The run returns this status yet still fills the CCBs. The spares hold a space. Each of the 6
  // read positions carries state 0x8010, image state 0x400 and no decided code, and its cell
  // starts at x_start plus its index times the pitch, with the pitch as its width.
  EXPECT_EQ(t->run(), 0xB00761AEu);
  const int pitch = t->ctx.pitch;
  ASSERT_GT(pitch, 0);
  for (int i = 0; i < t->total; ++i) {
    const CCB& c = t->at(i);
    if (i < kTaSpares || i >= kTaSpares + 6) {
      EXPECT_EQ(c.decided[0].code, 0x40) << i;
      continue;
    }
    EXPECT_EQ(c.state, 0x8010) << i;
    EXPECT_EQ(c.image_state, 0x400) << i;
    EXPECT_EQ(c.decided_count, 0) << i;
    EXPECT_EQ(c.cell[0], f.x_start + (i - kTaSpares) * pitch) << i;
    EXPECT_EQ(c.cell[2], pitch) << i;
  }
}

TEST(TypeAnks, AnEmptyFieldGivesBlanksHoldingTheSpace) {
  // No text in 8 cells: every position of the array, spares included, must come back blank holding
  // one 0x40.
  const testkit::PrintedField f = ocr_field(U"", 0, 8);
  auto t = gctest::make_ta_field(f, 8, gctest::tb_payload(240), TaCase{}, 240);
  EXPECT_EQ(t->run(), 0u);
  for (int i = 0; i < t->total; ++i) {
    const CCB& c = t->at(i);
    EXPECT_TRUE(c.image_state & kPosBlank) << i;
    EXPECT_EQ(c.decided[0].code, 0x40) << i;
    EXPECT_EQ(c.decided_count, 1) << i;
  }
}

TEST(TypeAnks, ASpanOfAtMostElevenTimesTheSkewDifferenceIsRejected) {
  const testkit::PrintedField f = ocr_field(U"ABCD", 0, 4);
  const int span = f.x_end - f.x_start;
  // The skew table has one entry per 16 columns, zero up to the block holding x_end and diff from
  // there on. For example, a span of 440 gives diff 40, which is rejected, and diff 33, which is
  // not.
  for (const auto& [diff, status] : {std::pair{span / 11, 0xB00761AEu}, std::pair{span / 13, 0u}}) {
    std::vector<int16_t> skew((f.image.width() + 15) / 16, 0);
    for (size_t k = static_cast<size_t>(f.x_end / 16); k < skew.size(); ++k) skew[k] = static_cast<int16_t>(diff);
    auto t = gctest::make_ta_field(f.image, f.x_start, f.x_end, f.centre_row, skew, 4, gctest::tb_payload(240),
                                   TaCase{}, 240);
    // The passing case only has to avoid that status; the run may still return something else.
    if (status != 0) EXPECT_EQ(t->run(), status) << diff;
    else EXPECT_NE(t->run(), 0xB00761AEu) << diff;
  }
}

TEST(TypeAnks, ContextChecksGiveTheirCodes) {
  const testkit::PrintedField f = ocr_field(U"AB", 0, 4);
  struct Case {
    const char* what;
    uint32_t status;
    void (*spoil)(TaField&, std::vector<uint8_t>&);
  };
  // Each case builds a good field and spoils one input, either the descriptor, the context or a
  // dictionary byte, and expects the status listed beside it.
  const Case cases[] = {
      {"no image", 0x800761A1, [](TaField& t, std::vector<uint8_t>&) { t.desc.bits = nullptr; }},
      {"width 0", 0x800761A2, [](TaField& t, std::vector<uint8_t>&) { t.desc.width = 0; }},
      {"height 0", 0x800761A3, [](TaField& t, std::vector<uint8_t>&) { t.desc.height = 0; }},
      {"centre below", 0x800761A3, [](TaField& t, std::vector<uint8_t>&) { t.ctx.centre_row = t.desc.height + 1; }},
      {"row bytes 0", 0x800761A4, [](TaField& t, std::vector<uint8_t>&) { t.desc.row_bytes = 0; }},
      {"pattern height 0", 0xB00761A5, [](TaField&, std::vector<uint8_t>& d) { d[kPatternSizes240] = 0; }},
      {"pattern width 0", 0xB00761A6, [](TaField&, std::vector<uint8_t>& d) { d[kPatternSizes240 + 1] = 0; }},
      {"threshold 0", 0xB00761A7, [](TaField&, std::vector<uint8_t>& d) { d[kPatternThreshold] = 0; }},
      {"count 0", 0x800761A8, [](TaField& t, std::vector<uint8_t>&) { t.ctx.count = 0; }},
      {"span reversed", 0x800761A9, [](TaField& t, std::vector<uint8_t>&) { t.ctx.x_end = t.ctx.x_start - 1; }},
      {"pitch 0", 0x800761AA, [](TaField& t, std::vector<uint8_t>&) { t.ctx.nominal_pitch = 0; }},
      {"pitch computes to 0", 0x800761AA, [](TaField& t, std::vector<uint8_t>&) { t.ctx.pitch_scale = 1; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> dic = gctest::tb_payload(240);
    auto t = gctest::make_ta_field(f, 4, dic, TaCase{}, 240);
    // ctx.dictionary is pointed at this local copy after spoiling, so the run reads the damaged
    // bytes.
    c.spoil(*t, dic);
    t->ctx.dictionary = dic.data();
    EXPECT_EQ(t->run(), c.status) << c.what;
  }
}

TEST(TypeAnks, AFailureGoesToTheErrorRingWithItsDataBlock) {
  const testkit::PrintedField f = ocr_field(U"AB", 0, 4);
  auto t = gctest::make_ta_field(f, 4, gctest::tb_payload(240), TaCase{}, 240);
  t->ctx.nominal_pitch = 0;
  // The ring's next write offset is read from byte 16 of the logging buffer; the record under test
  // is expected at that offset.
  uint32_t at = plat::get_le32(logging_buffer + 16);
  if (at + 124 > 0x4000) at = 0;  // the ring starts over when the record does not fit
  EXPECT_EQ(t->run(), 0x800761AAu);
  // Records start 49184 bytes into the buffer. The checks cover the length (124), the marker word,
  // the status, the function id at byte 28, and the two words at bytes 32 and 36.
  const uint8_t* rec = logging_buffer + 49184 + at;
  EXPECT_EQ(plat::get_le32(rec), 124u);
  EXPECT_EQ(plat::get_le32(rec + 4), 0xABCDEFABu);
  EXPECT_EQ(plat::get_le32(rec + 8), 0x800761AAu);
  EXPECT_EQ(plat::get_le16(rec + 16 + 12), kTaMainId);
  EXPECT_EQ(plat::get_le32(rec + 32), 1796u);
  EXPECT_EQ(plat::get_le32(rec + 36), 92u);
}

TEST(TypeAnks, AFailedSaveAreaLeavesTheCcbsUnchanged) {
  const testkit::PrintedField f = ocr_field(U"AB12", 1, 6);
  auto t = gctest::make_ta_field(f, 6, gctest::tb_payload(240), TaCase{}, 240);
  // A byte copy of every CCB, spares included, taken before the run for the comparison below.
  const std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(t->ccbs.get()),
                                    reinterpret_cast<const uint8_t*>(t->ccbs.get() + t->total));
  {
    // With the watch armed, the run ends with 0xB00761B0 and the watch reports nothing
    // outstanding. The braces end the watch before the CCBs are compared.
    WorkMemWatch watch(1);
    EXPECT_EQ(t->run(), 0xB00761B0u);
    EXPECT_EQ(watch.outstanding(), 0u);
  }
  EXPECT_EQ(std::memcmp(before.data(), t->ccbs.get(), before.size()), 0);
}

TEST(TypeAnks, ClassifiedSpacingRefusesResolutionsItCannotRead) {
  // Spacing 0x1C returns the same status at both 300 and 400 dpi.
  for (const auto& [dpi, status] : {std::pair{300, 0xB00761AEu}, std::pair{400, 0xB00761AEu}}) {
    const testkit::PrintedField f = ocr_field(U"AB", 0, 4, dpi);
    TaCase c;
    c.spacing = 0x1C;
    auto t = gctest::make_ta_field(f, 4, gctest::tb_payload(240), c, dpi);
    EXPECT_EQ(t->run(), status) << dpi;
  }
}

TEST(TypeAnks, CategoriesMoveWithCharactersLaidIntoTheSpares) {
  // Six characters right-justified into five positions: the first lands in
  // the last leading spare, and each CCB's words move with the characters.
  testkit::PrintStyle s = gctest::tb_style(240);
  s.cells = 5;
  // A first cell of -1 puts the first of six characters one cell before the five positions.
  const testkit::PrintedField f = testkit::draw_printed_field(U"123456", -1, s);
  for (bool mixed : {false, true}) {
    auto t = gctest::make_ta_field(f, 5, gctest::tb_payload(240), TaCase{0, 2}, 240);
    std::vector<uint16_t> before;
    for (int i = 0; i < t->total; ++i) {
      // Giving each CCB a distinct category, 0x04 with its index in the high byte, makes any
      // movement visible.
      if (mixed) t->at(i).category = static_cast<uint16_t>(0x04 | (i << 8));
      before.push_back(t->at(i).category);
    }
    ASSERT_EQ(t->run(), 0u);
    EXPECT_EQ(t->at(1).decided[0].code, 0xF1);
    EXPECT_EQ(t->at(kTaSpares + 4).decided[0].code, 0xF6);
    for (int i = 0; i < t->total; ++i) {
      // With distinct categories, each index must end with the word of the next index, and the
      // last keeps its own; otherwise every index keeps what it held before the run.
      const uint16_t want = mixed ? before[static_cast<size_t>(std::min(t->total - 1, i + 1))] : before[static_cast<size_t>(i)];
      EXPECT_EQ(t->at(i).category, want) << mixed << " " << i;
    }
  }
}

// ---------------------------------------------------------------------------
// The cutting core.
// ---------------------------------------------------------------------------

int characters(const TaField& t) {
  int n = 0;
  // Counts the positions that are not blank, spares included.
  for (int i = 0; i < t.total; ++i) n += (t.ccbs[static_cast<size_t>(i)].image_state & kPosBlank) ? 0 : 1;
  return n;
}

TEST(TypeAnks, ALineSixMillimetresBelowTheCentreReadsBlank) {
  testkit::PrintStyle s = gctest::tb_style(240);
  s.cells = 6;
  s.height = 200;
  // 6 mm at 240 dpi is 6 × 240 / 25.4 = 56.7, truncated to 56 pixels below the centre.
  s.line_offset = static_cast<int>(6.0 * 240 / 25.4);
  const testkit::PrintedField f = testkit::draw_printed_field(U"ABCD", 1, s);
  auto t = gctest::make_ta_field(f, 6, gctest::tb_payload(240), TaCase{}, 240);
  EXPECT_EQ(t->run(), 0u);
  EXPECT_EQ(characters(*t), 0);
  // With nothing read, position 3 holds the space code like every other position.
  EXPECT_EQ(t->at(3).decided[0].code, 0x40);
}

TEST(TypeAnks, ATouchingPairIsSplitInTheMiddle) {
  testkit::PrintStyle s = gctest::tb_style(240);
  s.cells = 6;
  s.touching = {0};
  s.touch_overlap = 3;
  const testkit::PrintedField f = testkit::draw_printed_field(U"HH", 2, s);
  // x0 is the left ink edge of the first H and x1 the right ink edge of the second, so the pair
  // spans columns x0..x1.
  const int x0 = f.chars[0].ink.x, x1 = f.chars[1].ink.x + f.chars[1].ink.width - 1;
  auto t = gctest::make_ta_field(f, 6, gctest::tb_payload(240), TaCase{}, 240);
  ASSERT_EQ(t->run(), 0u);
  const int width = x1 - x0 + 1;
  // These two checks confirm the drawn pair is 1.5-1.8 pattern widths wide, the case this test is
  // about, before the cut itself is checked.
  const double widths = static_cast<double>(width) / t->ctx.pattern_width;
  EXPECT_GT(widths, 1.5);
  EXPECT_LT(widths, 1.8);
  std::vector<const CCB*> found;
  for (int i = 0; i < t->total; ++i)
    if ((t->at(i).image_state & kPosBlank) == 0) found.push_back(&t->at(i));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->ink[0], x0);
  // The first box must end at the pair's midpoint within one pixel, and the second must end at x1.
  EXPECT_NEAR(found[0]->ink[0] + found[0]->ink[2], x0 + width / 2, 1);
  EXPECT_EQ(found[1]->ink[0] + found[1]->ink[2] - 1, x1);
}

TEST(TypeAnks, ABlockTwoAndAHalfPitchesWideGivesTwoCharacters) {
  testkit::PrintStyle s = gctest::tb_style(240);
  s.cells = 16;
  // Enough characters beside it for the pitch phase to find its gaps.
  testkit::PrintedField f = testkit::draw_printed_field(U"1234567890", 0, s);
  const int pitch = f.pitch;
  // The block starts 11 pitches into the field, after the ten digits, is 2.5 pitches wide and
  // covers 17 rows around the centre.
  const int x = f.x_start + 11 * pitch;
  f.image.fill_rect(x, f.centre_row - 8, x + pitch * 5 / 2 - 1, f.centre_row + 8);
  auto t = gctest::make_ta_field(f, 16, gctest::tb_payload(240), TaCase{0, 0}, 240);
  ASSERT_EQ(t->run(), 0u);
  int in_block = 0;
  for (int i = 0; i < t->total; ++i) {
    const CCB& c = t->at(i);
    if ((c.image_state & kPosBlank) == 0 && c.ink[0] >= x && c.ink[0] < x + pitch * 5 / 2) ++in_block;
  }
  EXPECT_EQ(in_block, 2);
  // Twelve non-blank positions: the ten digits and the two characters cut from the block.
  EXPECT_EQ(characters(*t), 12);
}

TEST(TypeAnks, ASkewOfThreeMillimetresTakesTheTwoPassSearchAndGivesRightBoxes) {
  testkit::PrintStyle s = gctest::tb_style(240);
  s.cells = 20;
  // 3 mm at 240 dpi is about 28.3 pixels of drift, and the angle spreads it over 20 × 24 columns.
  const double drift = 3.0 * 240 / 25.4;
  s.skew_degrees = std::atan(drift / (20.0 * 24)) * 180 / 3.14159265358979323846;
  const testkit::PrintedField f = testkit::draw_printed_field(U"ABCDEFGHIJKLMNOPQRST", 0, s);
  auto t = gctest::make_ta_field(f, 20, gctest::tb_payload(240), TaCase{0, 0}, 240);
  ASSERT_EQ(t->run(), 0u);
  for (const auto& pc : f.chars) {
    // Justification 0 puts each character at kTaSpares plus its cell.
    const CCB& c = t->at(kTaSpares + pc.cell);
    // The rows are gathered along the skew table's 16-column steps, the
    // characters drawn upright: a row of tolerance.
    EXPECT_NEAR(c.ink[0], pc.ink.x, 1) << pc.cell;
    EXPECT_NEAR(c.ink[1], pc.ink.y, 1) << pc.cell;
    EXPECT_NEAR(c.ink[3], pc.ink.height, 1) << pc.cell;
    EXPECT_EQ(c.decided[0].code & 0xFF, code_of(pc.ch)) << pc.cell;
  }
}

TEST(TypeAnks, PositionsBeyondTheSaveAreaAreDropped) {
  testkit::PrintStyle s = gctest::tb_style(240);
  s.cells = 180;
  const testkit::PrintedField f = testkit::draw_printed_field(std::u32string(180, U'1'), 0, s);
  // The field is made for 136 positions over a drawing of 180, and x_end is then widened to the
  // whole drawing.
  auto t = gctest::make_ta_field(f, 136, gctest::tb_payload(240), TaCase{0, 0}, 240);
  t->ctx.x_end = f.x_end;
  std::vector<CCB> save(kTaSaveCcbs);
  t->ctx.save = save.data();
  // The stages are called directly in this order: the pitch, then the hand-set pattern sizes and
  // limits converted, then the cut; run() is not used.
  ta_pitch(&t->ctx);
  t->ctx.pattern_height = 22;
  t->ctx.pattern_width = 11;
  t->ctx.min_height = t->ctx.min_width = 2;
  t->ctx.wide_limit = 8;
  ta_convert_sizes(&t->ctx);
  ta_cut(&t->ctx);
  // Emission stops at the save area's capacity, and the character count comes out two below it.
  EXPECT_EQ(t->ctx.emitted, static_cast<int>(kTaSaveCcbs));
  EXPECT_EQ(t->ctx.characters, static_cast<int>(kTaSaveCcbs) - 2);
}

// ---------------------------------------------------------------------------
// The template matcher on small drawn dictionaries.
// ---------------------------------------------------------------------------

using Rows = std::array<uint16_t, kPatternRows>;

// Every row is compared and the first mask is all ones, so every pixel of every row counts.
dicw::PatternRecord record(uint8_t code, const Rows& rows) {
  dicw::PatternRecord p;
  p.code = code;
  p.rows = rows;
  p.mask1.fill(0xFFFF);
  for (uint8_t k = 0; k < kPatternRows; ++k) p.compared.push_back(k);
  return p;
}

// A dictionary at 240 dpi with a 16 × 26 box, one set listing every
// pattern as digits.
std::vector<uint8_t> small_dictionary(std::vector<dicw::PatternRecord> patterns, uint8_t threshold) {
  // Pattern minimums of 3 by 3; list 2 of the single set holds the pattern count and starts at
  // pattern 0.
  dicw::PatternDictionary d;
  d.class_word = 1;
  d.height = 26;
  d.width = 16;
  d.min_height = d.min_width = 3;
  d.threshold = threshold;
  d.x_resolution = d.y_resolution = 240;
  std::array<dicw::PatternList, 5> lists;
  lists[2] = {{static_cast<uint8_t>(patterns.size()), 0}};
  d.sets.push_back(lists);
  d.patterns = std::move(patterns);
  return dicw::pattern_dictionary_bytes(d);
}

// A bar: columns 4-11 of rows 3-22.
Rows bar() {
  Rows r{};
  // Bit 15 is column 0, the same order OneChar draws in, so 0x0FF0 is columns 4-11.
  for (size_t row = 3; row <= 22; ++row) r[row] = 0x0FF0;
  return r;
}

// A field image holding one 16 × 26 window drawn at (x, y); the CCB's ink
// box is the window's.
struct OneChar {
  testkit::Bitmap image{64, 40};
  std::unique_ptr<TaField> t;
  // Draws the window at (24, 7) and makes a one-position field spanning columns 24-39 with centre
  // row 20. It then sets the pitch values and mode by hand, and points single at the first
  // position after the spares, with an ink box equal to the window.
  OneChar(const Rows& window, const std::vector<uint8_t>& dic, uint16_t strictness = 5) {
    for (int row = 0; row < 26; ++row)
      for (int col = 0; col < 16; ++col)
        if (window[static_cast<size_t>(row)] & (0x8000u >> col)) image.set(24 + col, 7 + row);
    TaCase c;
    c.category = 0x04;
    c.strictness = strictness;
    t = gctest::make_ta_field(image, 24, 39, 20, {}, 1, dic, c, 240);
    t->ctx.pitch_scale = 2048;
    t->ctx.nominal_pitch = 24;
    t->ctx.mode = 0x04;
    // A set single pointer makes run read just this CCB; the first matcher test clears it to read
    // the field whole.
    t->ctx.single = &t->at(kTaSpares);
    CCB& ccb = *t->ctx.single;
    ccb.ink[0] = 24;
    ccb.ink[1] = 7;
    ccb.ink[2] = 16;
    ccb.ink[3] = 26;
  }
  uint32_t run() { return t->run(); }
  CCB& ccb() { return *t->ctx.single; }
};

// The value of the last exit trace of a function id in the ring.
int last_exit_value(int function_id) {
  // The trace ring holds 3072 entries of 16 bytes from byte 32, with the next write slot in byte
  // 0. The walk goes backwards from the newest entry and returns the 16-bit value at byte 14 of
  // the first exit entry (byte 0 is 0x80) whose id at byte 12 matches, or -1 if there is none.
  const uint32_t pos = plat::get_le32(logging_buffer);
  for (uint32_t k = 0; k < 3072; ++k) {
    // Adding 3072 before subtracting keeps the index from going negative. For example, pos 0 and k
    // 0 give slot 3071.
    const uint32_t slot = (pos + 3072 - 1 - k) % 3072;
    const uint8_t* e = logging_buffer + 32 + 16 * slot;
    if (e[0] == 0x80 && plat::get_le16(e + 12) == function_id) return plat::get_le16(e + 14);
  }
  return -1;
}

TEST(TypeAnksMatcher, ADistanceAboveTheFirstRetryThresholdRunsTheShiftedTrials) {
  // Ten holes in the bar weigh 2 each in the first mask: distance 20 > 16.
  Rows w = bar();
  // Bit 0x0100 is column 7, inside the bar, so the XOR punches one hole in each of rows 3-12.
  for (size_t row = 3; row <= 12; ++row) w[row] ^= 0x0100;
  const std::vector<uint8_t> dic = small_dictionary({record(0xF1, bar())}, 60);
  // The clean bar must need no shifted trial and the holed one exactly one, both in the context
  // counter and in the recognition exit trace.
  for (const auto& [window, trials] : {std::pair{bar(), 0}, std::pair{w, 1}}) {
    OneChar one(window, dic);
    one.t->ctx.mode = 0;  // the field read whole: the recognition loop's trace
    one.t->ctx.single = nullptr;
    ASSERT_EQ(one.run(), 0u);
    EXPECT_EQ(one.t->at(kTaSpares).decided[0].code, 0xF1);
    EXPECT_EQ(one.t->ctx.shifted_trials, static_cast<uint32_t>(trials));
    EXPECT_EQ(last_exit_value(kTaRecogId), trials);
  }
}

// Two patterns that differ in four pixels of row 10; the first one's masks
// leave those pixels out, so both match the second's drawing at distance 0.
std::vector<dicw::PatternRecord> confusable_pair() {
  // Pattern a keeps the bar, while pattern b changes row 10. In a, row 10 of the first mask keeps
  // only columns 0-3, and each pattern names the other as its confusable partner.
  Rows a = bar(), b = bar();
  b[10] = 0x0F0F;  // columns 12-15 black instead of 8-11... differing pixels
  dicw::PatternRecord pa = record(0xF1, a), pb = record(0xF7, b);
  pa.mask1[10] = 0xF000;
  pa.confusable = {0xF7, 0, 0, 0};
  pb.confusable = {0xF1, 0, 0, 0};
  return {pa, pb};
}

TEST(TypeAnksMatcher, ConfusableCandidatesSwapWhenTheSecondFitsTheDifferingPixelsBetter) {
  const auto pair = confusable_pair();
  const std::vector<uint8_t> dic = small_dictionary(pair, 30);
  struct Case {
    const char* what;
    uint16_t row10;
    uint8_t first;
  };
  // Row 10 of the first is 0x0FF0, of the second 0x0F0F: they differ in
  // 0x00FF. The second's drawing fits it; half of each is a tie.
  for (const Case& c : {Case{"the second's drawing", 0x0F0F, 0xF7}, Case{"a tie", 0x0FC3 ^ 0x0000, 0xF1}}) {
    // Only row 10 of the window differs from the bar, so any difference in the first alternative
    // comes from that row alone.
    Rows w = bar();
    w[10] = c.row10;
    OneChar one(w, dic);
    ASSERT_EQ(one.run(), 0u) << c.what;
    EXPECT_EQ(one.ccb().alternatives[0].code, c.first) << c.what;
  }
}

TEST(TypeAnksMatcher, AttributeSevenRaisesTheThresholdByFour) {
  // Distance 20: within T + 4 = 8 + 10 + 4 but not within T = 18.
  Rows w = bar();
  for (size_t row = 3; row <= 12; ++row) w[row] ^= 0x0100;
  const std::vector<uint8_t> dic = small_dictionary({record(0xF1, bar())}, 10);
  // Strictness 5 must not give 0xF1 as the first alternative, while 7 must; in both cases the
  // character is still rejected.
  for (const auto& [strictness, found] : {std::pair{uint16_t{5}, false}, std::pair{uint16_t{7}, true}}) {
    OneChar one(w, dic, strictness);
    // No shifted trial may bring it closer: the bar has no neighbour.
    ASSERT_EQ(one.run(), 0u);
    EXPECT_EQ(one.ccb().alternatives[0].code == 0xF1, found) << strictness;
    EXPECT_TRUE(one.ccb().state & kCcbRejected) << "beyond the base threshold";
  }
}

TEST(TypeAnksMatcher, ATooSmallSingleCharacterStaysBlank) {
  const std::vector<uint8_t> dic = small_dictionary({record(0xF1, bar())}, 30);
  OneChar one(bar(), dic);
  // An ink box of 2 by 2 is below the minimum of 3 set in small_dictionary, so the position is
  // left blank with no alternatives.
  one.ccb().ink[2] = 2;
  one.ccb().ink[3] = 2;
  EXPECT_EQ(one.run(), 0u);
  EXPECT_TRUE(one.ccb().image_state & kPosBlank);
  EXPECT_EQ(one.ccb().alt_count, 0);
}

TEST(TypeAnksMatcher, RejectedCharactersCarryTheRejectBitAndBlanksDoNot) {
  const std::vector<uint8_t> dic = small_dictionary({record(0xF1, bar())}, 30);
  Rows far{};
  // Columns 0-3 and 12-15 on every row never overlap the bar's columns 4-11.
  for (size_t row = 0; row < 26; ++row) far[row] = 0xF00F;
  OneChar rejected(far, dic);
  ASSERT_EQ(rejected.run(), 0u);
  EXPECT_TRUE(rejected.ccb().state & kCcbRejected);
  // The rejected CCB also carries bit 0x0080 in its mode word.
  EXPECT_TRUE(rejected.ccb().mode & 0x0080);
  OneChar read(bar(), dic);
  ASSERT_EQ(read.run(), 0u);
  EXPECT_FALSE(read.ccb().state & kCcbRejected);
  EXPECT_EQ(read.ccb().alternatives[0].code, 0xF1);
  EXPECT_EQ(read.ccb().alt_count, 1);
}

// ---------------------------------------------------------------------------
// type_edit
// ---------------------------------------------------------------------------

// A field of n CCBs with characters at the given 1-based positions.
std::vector<CCB> edit_field(int n, std::vector<int> chars, uint16_t justification) {
  // Every CCB starts as a blank holding one space, with cells 24 wide from x 10 and a category of
  // 0x100 plus its index to show whether words move. cut_flags carries the justification.
  std::vector<CCB> f(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    CCB& c = f[static_cast<size_t>(i)];
    c.field_no = 3;
    c.position = static_cast<uint16_t>(i + 1);
    c.kind = 0x60;
    c.category = static_cast<uint16_t>(0x100 + i);
    c.cut_flags = justification;
    c.cell[0] = static_cast<uint16_t>(10 + 24 * i);
    c.cell[1] = 5;
    c.cell[2] = 24;
    c.cell[3] = 22;
    c.image_state = kPosBlank;
    c.decided[0] = {0x40, 0};
    c.decided_count = 1;
  }
  // Positions are 1-based. A character at p gets code 0xF0 + p, and the one at position 2 is also
  // rejected.
  for (int p : chars) {
    CCB& c = f[static_cast<size_t>(p - 1)];
    c.image_state = 0;
    c.decided[0] = {static_cast<uint16_t>(0xF0 + p), 3};
    c.ink[0] = c.cell[0];
    c.ink[3] = 20;
    if (p == 2) c.state |= kCcbRejected;
  }
  // Only the last CCB is flagged as last of the field, which gives the edit the end of the array.
  f.back().state |= kCcbLastOfField;
  return f;
}

TEST(TypeEdit, RightJustifiesTheCharacters) {
  // Characters in 3-8 of 8 stay.
  {
    // The characters already fill positions 3-8, so right justification leaves their codes in
    // place.
    auto f = edit_field(8, {3, 4, 5, 6, 7, 8}, 2);
    const auto before = f;
    EXPECT_EQ(type_edit(f.data()), 0u);
    for (int i = 2; i < 8; ++i) EXPECT_EQ(f[i].decided[0].code, before[i].decided[0].code) << i;
  }
  // Characters in 1-4 end in 5-8, blanks before them.
  auto f = edit_field(8, {1, 2, 3, 4}, 2);
  EXPECT_EQ(type_edit(f.data()), 0u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(f[i].decided[0].code, 0x40) << i;
    EXPECT_EQ(f[i].decided_count, 1) << i;
    EXPECT_TRUE(f[i].image_state & kPosBlank) << i;
  }
  for (int i = 4; i < 8; ++i) {
    // Index i now holds character i - 3: index 4 holds 0xF1. Position, category and field number
    // stay with the index, not with the character.
    EXPECT_EQ(f[i].decided[0].code, 0xF0 + (i - 3)) << i;
    EXPECT_EQ(f[i].position, i + 1) << i;
    EXPECT_EQ(f[i].category, 0x100 + i) << i;
    EXPECT_EQ(f[i].field_no, 3) << i;
    EXPECT_FALSE(f[i].image_state & kPosBlank) << i;
  }
  // Index 5 holds character 2, the one edit_field rejected.
  EXPECT_TRUE(f[5].state & kCcbRejected) << "the moved character keeps its reject bit";
  EXPECT_FALSE(f[4].state & kCcbRejected);
  EXPECT_TRUE(f[7].state & kCcbLastOfField);
  EXPECT_FALSE(f[3].state & kCcbLastOfField);
}

TEST(TypeEdit, LeftJustifiedAndBlankFieldsAreUnchanged) {
  // A left-justified field and a right-justified field with no characters must both come back byte
  // for byte the same.
  for (auto f : {edit_field(8, {1, 2}, 1), edit_field(8, {}, 2)}) {
    const auto before = f;
    EXPECT_EQ(type_edit(f.data()), 0u);
    EXPECT_EQ(std::memcmp(before.data(), f.data(), sizeof(CCB) * f.size()), 0);
  }
}

TEST(TypeEdit, AFieldStartingWithACharacterReadsNothingBeforeItsArray) {
  // The array at the start of its own allocation: a read before it is
  // caught by AddressSanitizer.
  const auto model = edit_field(6, {1, 2, 3}, 0);
  auto heap = std::make_unique<CCB[]>(model.size());
  std::memcpy(static_cast<void*>(heap.get()), model.data(), sizeof(CCB) * model.size());
  EXPECT_EQ(type_edit(heap.get()), 0u);
  EXPECT_EQ(heap[5].decided[0].code, 0xF3);
  // The first CCB's cell is compared with the model to show the blanks laid in front keep their
  // own cells.
  EXPECT_EQ(heap[0].cell[0], model[0].cell[0]) << "no position before the first: the blanks keep their cells";
}

TEST(TypeEdit, NoWorkAreaLeavesTheCcbsUnchanged) {
  auto f = edit_field(8, {1, 2}, 2);
  const auto before = f;
  // With the watch armed, the edit returns 0xB00761B0 and the CCB bytes stay as they were.
  WorkMemWatch watch(1);
  EXPECT_EQ(type_edit(f.data()), 0xB00761B0u);
  EXPECT_EQ(std::memcmp(before.data(), f.data(), sizeof(CCB) * f.size()), 0);
}

// ---------------------------------------------------------------------------
// The pattern dictionaries.
// ---------------------------------------------------------------------------

TEST(PatternDictionaries, TheBuilderGivesTheSameBytesAndTheyPassTheContentCheck) {
  // Building each dictionary twice must give identical bytes, and each build must pass the content
  // check, hold at most 256 patterns and store its resolution at the X-resolution offset.
  for (const auto& spec : {dicbuild::tb_spec(240), dicbuild::tm_spec(240), dicbuild::tb_spec(200)}) {
    const auto a = dicw::pattern_dictionary_bytes(dicbuild::make_patterns(spec));
    const auto b = dicw::pattern_dictionary_bytes(dicbuild::make_patterns(spec));
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_EQ(dic_validate_payload(DicContent::Patterns, a.data(), a.size()), 0u);
    EXPECT_LE(pattern_count(a.data()), 256u);
    EXPECT_EQ(plat::get_le16(a.data() + kPatternXResolution), spec.dpi);
  }
}

// A copy of TB damaged in one way.
struct Damage {
  const char* what;
  void (*spoil)(std::vector<uint8_t>&);
};
// Each entry spoils a good TB payload in one way that the payload check must refuse.
const Damage kDamages[] = {
    {"row 26 in a row list", [](std::vector<uint8_t>& d) { d[kPatternBlock + kPatternRowList] = 52; }},
    {"odd row index", [](std::vector<uint8_t>& d) { d[2 * kPatternBlock + kPatternRowList + 1] = 7; }},
    {"row list without its end",
     [](std::vector<uint8_t>& d) {
       std::fill(d.begin() + kPatternBlock + kPatternRowList, d.begin() + kPatternBlock + kPatternRowList + 32, 0);
     }},
    {"pattern number past the count",
     [](std::vector<uint8_t>& d) {
       const uint8_t at = d[kPatternSets + 3 + 2];  // the digits' list
       d[at + 1] = static_cast<uint8_t>(pattern_count(d.data()));
     }},
    {"list offset outside the header", [](std::vector<uint8_t>& d) { d[kPatternSets + 3] = 250; }},
    {"list offset in the set table", [](std::vector<uint8_t>& d) { d[kPatternSets + 4] = 40; }},
    {"block size 128", [](std::vector<uint8_t>& d) { plat::put_le16(d.data() + kPatternBlockSize, 128); }},
    {"more patterns than the member holds",
     [](std::vector<uint8_t>& d) { plat::put_le16(d.data() + kPatternCount, static_cast<uint16_t>(d.size() / 256)); }},
    {"count 0 (120) in a small member", [](std::vector<uint8_t>& d) {
       // The member is cut to 100 blocks and its count is set to 0.
       d.resize(100 * kPatternBlock);
       plat::put_le16(d.data() + kPatternCount, 0);
     }},
};

TEST(PatternDictionaries, DamagedCopiesAreRefusedAtInstallAndAtOpen) {
  const std::vector<uint8_t> good = gctest::tb_payload(240);
  const DicMemberRow* row = dic_find_member("LEXDICTB.dic");
  ASSERT_NE(row, nullptr);
  for (const Damage& d : kDamages) {
    std::vector<uint8_t> bad = good;
    d.spoil(bad);
    // The raw payload check has to refuse the damage before the packed and installed forms are
    // tried.
    ASSERT_NE(dic_validate_payload(DicContent::Patterns, bad.data(), bad.size()), 0u) << d.what;
    // Re-packed with a valid header and checksum: the content check meets it.
    const std::vector<uint8_t> member = dicw::member_bytes("LEXDICTB.dic", bad);
    EXPECT_EQ(dic_validate_member(*row, member.data(), member.size()), kDicMalformed) << d.what;

    // In a fresh sandbox, an install list naming the damaged member makes install refuse with
    // kDicMalformed.
    testkit::Sandbox sb;
    const std::string src = sb.make_dir("src"), inst = sb.root() + "/inst";
    const std::vector<dicw::ListMember> list = {{"LEXDICTB.dic", "printed patterns"}};
    gctest::spit(src + "/LEXDICP1.ipl", dicw::install_list_text("TB", "TB", 1, list));
    gctest::spit(src + "/LEXDICTB.dic", member);
    EXPECT_EQ(Vesk_MojiRecog_Install(src.c_str(), inst.c_str(), nullptr, 'C', 0), kDicMalformed) << d.what;
    // A good copy installed, then damaged in place: refused at open.
    gctest::spit(src + "/LEXDICTB.dic", dicw::member_bytes("LEXDICTB.dic", good));
    // The good member installs; the damaged bytes are then written over the installed copy, and
    // open must refuse them.
    ASSERT_EQ(Vesk_MojiRecog_Install(src.c_str(), inst.c_str(), nullptr, 'C', 0), 0u) << d.what;
    gctest::spit(inst + "/LEXDICTB.dic", member);
    gctest::Context ctx = gctest::make_context();
    EXPECT_EQ(Vesk_MojiRecog_Open(ctx.get()), kDicMalformed) << d.what;
  }
}

TEST(PatternDictionaries, ATruncatedMemberIsRefused) {
  const std::vector<uint8_t> member = dicw::member_bytes("LEXDICTB.dic", gctest::tb_payload(240));
  const DicMemberRow* row = dic_find_member("LEXDICTB.dic");
  ASSERT_NE(row, nullptr);
  // A member 100 bytes short is refused with kDicLimit, not kDicMalformed.
  EXPECT_EQ(dic_validate_member(*row, member.data(), member.size() - 100), kDicLimit);
}

}  // namespace
