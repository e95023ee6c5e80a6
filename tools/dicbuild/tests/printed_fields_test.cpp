// The built set on printed ANK fields: its pattern dictionaries install,
// open and read OCR-B fields; a field of spacing 0x1C is cut by the printed
// reader and every character classified by the printed classifier
// dictionaries (T1, T2).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/tests/tafield.h"
#include "testkit/sandbox.h"
#include "tools/dicbuild/train/patterns.h"
#include "tools/dicbuild/train/setio.h"

namespace dicbuild {
namespace {

using namespace glyphcore;

// The built set is read from the directory given at build time as QUORREL_DICT_DIR; each test
// installs it into a fresh sandbox directory.
const std::string kSet = QUORREL_DICT_DIR;

// Scans codes 0x41 to 0xFF for the one whose pattern character is c, giving 0 when none in that
// range maps to it.
uint8_t code_of(char32_t c) {
  for (int e = 0x41; e < 0x100; ++e)
    if (pattern_char(static_cast<uint8_t>(e)) == c) return static_cast<uint8_t>(e);
  return 0;
}

// A member's payload in an open context.
std::vector<uint8_t> payload(const DIC_LIST* ctx, const uint8_t* slot, int index) {
  // The map size counts the member header, so the payload is size minus kDicHeaderSize bytes from
  // the slot; a null slot or a size no larger than the header gives an empty vector.
  const uint32_t size = ctx->map[index].size;
  if (slot == nullptr || size <= kDicHeaderSize) return {};
  return std::vector<uint8_t>(slot, slot + size - kDicHeaderSize);
}

struct Count {
  int chars = 0, right = 0, dictionary_bit = 0;
};

// Draws fields of 12 characters from a fixed sequence seeded at 77, so every run reads the same
// texts, then tallies each character's mode bit and first candidate into n.
void read_fields(DIC_LIST* ctx, const std::vector<uint8_t>& dic, uint16_t spacing, int fields, Count& n) {
  const std::u32string alphabet = U"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-";
  uint32_t s = 77;
  for (int k = 0; k < fields; ++k) {
    std::u32string text;
    for (int i = 0; i < 12; ++i) {
      // Linear congruential step; bits from 16 up pick the character, as the low bits of this
      // generator repeat quickly.
      s = s * 1103515245u + 12345u;
      text += alphabet[(s >> 16) % alphabet.size()];
    }
    testkit::PrintStyle style = gctest::tb_style(240);
    style.cells = 14;
    style.seed = s;
    style.size_jitter = 0.02;
    const testkit::PrintedField f = testkit::draw_printed_field(text, 1, style);
    gctest::TaCase c;
    c.spacing = spacing;
    c.justification = 0;
    c.dic = ctx;
    auto t = gctest::make_ta_field(f, 14, dic, c, 240);
    ASSERT_EQ(t->run(), 0u) << k;
    for (const auto& pc : f.chars) {
      // The character's cell is offset by kTaSpares.
      const CCB& ccb = t->at(kTaSpares + pc.cell);
      ++n.chars;
      if ((ccb.mode & kModeDictionary) != 0) ++n.dictionary_bit;
      // Only the low byte of the first candidate is compared with the pattern code.
      if ((ccb.decided[0].code & 0xFF) == code_of(pc.ch)) ++n.right;
    }
  }
}

TEST(PrintedFields, TheSetsPatternDictionariesOpenAndReadPrintedFields) {
  testkit::Sandbox sb;
  OpenSet set(kSet, sb.make_dir("installed"));
  ASSERT_EQ(set.status(), 0u);
  DIC_LIST* ctx = set.context();
  const int tb_slot = dic_find_member("LEXDICTB.dic")->slot;
  const int tm_slot = dic_find_member("LEXDICTM.dic")->slot;
  const std::vector<uint8_t> tb = payload(ctx, ctx->tb, tb_slot);
  ASSERT_FALSE(tb.empty());
  ASSERT_FALSE(payload(ctx, ctx->tm, tm_slot).empty());
  // The TB dictionary must carry the 240 resolution the fields are drawn and cut at.
  EXPECT_EQ(plat::get_le16(tb.data() + kPatternXResolution), 240);
  Count n;
  read_fields(ctx, tb, 0, 20, n);
  // At least 99.5% right in integers: 20 fields of 12 give 240 characters, so right must reach
  // 239, one miss at most.
  EXPECT_GE(n.right * 1000, n.chars * 995) << n.right << " of " << n.chars;
}

TEST(PrintedFields, ClassifiedSpacingIsCutHereAndReadByTheClassifier) {
  testkit::Sandbox sb;
  OpenSet set(kSet, sb.make_dir("installed"));
  ASSERT_EQ(set.status(), 0u);
  DIC_LIST* ctx = set.context();
  if (ctx->t1 == nullptr) GTEST_SKIP() << "the set was built without the printed classifier";
  // The printed control hands spacing 0x1C the TB dictionary for its sizes.
  const std::vector<uint8_t> tb = payload(ctx, ctx->tb, dic_find_member("LEXDICTB.dic")->slot);
  Count n;
  read_fields(ctx, tb, 0x1C, 30, n);
  EXPECT_EQ(n.dictionary_bit, n.chars);
  std::printf("spacing 0x1C: %d of %d characters right on the first candidate\n", n.right, n.chars);
  // 30 fields give 360 characters; right must reach 357, so at most three misses.
  EXPECT_GE(n.right * 100, n.chars * 99);
}

}  // namespace
}  // namespace dicbuild
