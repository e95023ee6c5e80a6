// Results of rendered fields: testkit draws printed OCR-B digits and
// letters, handwriting-style katakana with voiced kana and IPA Gothic kanji;
// tagen_rcg classifies them over the built set, installed in a sandbox; the
// post-step runs each kind's after-processing; the result edit writes their records in every output code. Each record must
// hold its CCB's edited codes converted through the set's class tables, a
// voiced kana must split only for 'A', rejected positions carry no code and
// the boxes are the cells moved by the field's origin.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "Moji_Recog/src/fdedit/fdedit.h"
#include "Moji_Recog/src/field/fldpost.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/tests/drawnfield.h"
#include "control/common/code_tables.h"
#include "platform/bytes.h"
#include "testkit/sandbox.h"
#include "tools/dicbuild/train/setio.h"

namespace {

using namespace glyphcore;
using testkit::Font;

constexpr uint16_t kOriginX = 120, kOriginY = 340;

struct Scenario {
  const char* what;
  uint16_t kind;
  uint16_t category;
  std::u32string text;
  testkit::FieldStyle style;
  std::vector<uint8_t> modes;
};

std::vector<Scenario> scenarios() {
  return {
      {"printed OCR-B", 0x60, 0x0C, U"0123456789ABCDEFGHXYZ", gctest::field_style(Font::OcrB, 10, 240),
       {'A', 'E'}},
      {"handwriting-style katakana", 0xA0, 0x10, U"アガイザウダエバオカキ",
       gctest::field_style(Font::IpaGothic, 12, 240, -0.12, 1.0, 9), {'A', 'E'}},
      {"IPA Gothic kanji", 0x90, 0xFFFF, U"一中山川田十大小木人日本",
       gctest::field_style(Font::IpaGothic, 12, 200), {'J', 'S'}},
  };
}

// Katakana in the order of the half-width codes 0xB1 .. 0xDD.
const std::u32string kKana =
    U"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン";
const std::string kKanjiSjis = "一中山川田十大小木人日本";  // Shift-JIS in the binary

uint8_t ebcdic_of(uint8_t jis8) {
  for (int e = 0x40; e < 256; ++e)
    if (codecnv::kEbcdicToJis8[e] == jis8) return static_cast<uint8_t>(e);
  return 0;
}

// The code a correct reading of character i writes in the first slot of its
// (first) record; 0 when the test does not know it.
uint16_t expected_code(const Scenario& s, size_t i, uint8_t mode) {
  const char32_t g = s.text[i];
  if (s.kind == 0x60) return mode == 'A' ? static_cast<uint16_t>(g) : ebcdic_of(static_cast<uint8_t>(g));
  if (s.kind == 0x90)
    return mode == 'S' ? static_cast<uint16_t>((static_cast<uint8_t>(kKanjiSjis[2 * i]) << 8) |
                                               static_cast<uint8_t>(kKanjiSjis[2 * i + 1]))
                       : 0;
  size_t at = kKana.find(g);
  const bool voiced = at == std::u32string::npos;
  if (voiced) at = kKana.find(static_cast<char32_t>(g - 1));
  const auto jis8 = static_cast<uint8_t>(0xB1 + at);
  if (mode == 'A') return jis8;
  const uint8_t base = ebcdic_of(jis8);
  if (!voiced) return base;
  for (int code = 64; code < 256; ++code) {
    uint8_t b = 0, m = 0;
    if (split_dakhan(static_cast<uint8_t>(code), &b, &m) && b == base && m == 0xBE) return static_cast<uint16_t>(code);
  }
  return 0;
}

const CODETBL_INDEX* index_of(const DIC_LIST* dic, uint16_t kind) {
  switch (kind) {
    case 0x60:
      return dic->t2_index;
    case 0x90:
      return dic->k2_index;
    default:
      return dic->a4_index;
  }
}

// The output value of one internal code, or 0 when the class table has none.
uint16_t converted(const DIC_LIST* dic, uint16_t kind, uint8_t mode, uint16_t code) {
  if (mode == 'E') return code;
  const CMP_CODETBL* r = Lookup_Convert_Codetbl(index_of(dic, kind), code);
  if (r == nullptr && (kind & 0x10)) r = Lookup_Convert_Codetbl(index_of(dic, kind), code & 0x7F7F);
  if (r == nullptr) return 0;
  return mode == 'A' ? r->ank : mode == 'J' ? r->jis : r->sjis;
}

TEST(FieldEditOnBuiltSet, RecordsOfRenderedFields) {
  testkit::Sandbox sb;
  dicbuild::OpenSet set(QUORREL_DICT_DIR, sb.make_dir("installed"));
  ASSERT_EQ(set.status(), 0u);
  DIC_LIST* dic = set.context();
  const uint8_t* table = moji_code_table(dic);
  int voiced_seen = 0;
  for (const Scenario& s : scenarios()) {
    for (const uint8_t mode : s.modes) {
      SCOPED_TRACE(std::string(s.what) + " " + static_cast<char>(mode));
      gctest::DrawnCcbs f(s.kind, s.text, s.style, dic, s.category);
      for (CCB& c : f.ccbs) {
        if (s.kind == 0x90) c.value36 = 0xFFFF;
        std::memcpy(c.cell, c.ink, sizeof c.cell);
        c.cell[0] = static_cast<uint16_t>(c.cell[0] - 1);
        c.cell[2] = static_cast<uint16_t>(c.cell[2] + 2);
        c.origin_x = kOriginX;
        c.origin_y = kOriginY;
      }
      ASSERT_EQ(f.classify(), 0u);
      // The post-step runs between classification and the edit, as the
      // field driver runs them: the records hold the codes it leaves.
      FLDFMT field{};
      field.kind = s.kind;
      field.positions = static_cast<uint16_t>(f.ccbs.size());
      ASSERT_EQ(fld_post_step(&field, f.ccbs.data(), &f.image), 0u);
      const size_t n = f.ccbs.size();
      std::vector<uint8_t> out(8 + 52 * 2 * n);
      FLDEDT_REC rec{};
      rec.mode = mode;
      rec.out = out.data();
      rec.room = static_cast<uint32_t>(out.size());
      rec.ccbs = f.ccbs.data();
      rec.positions = static_cast<uint16_t>(n);
      rec.outputs = static_cast<uint16_t>(mode == 'A' ? 2 * n : n);
      rec.kind = s.kind;
      rec.digit_category = 4;
      rec.code_table = table;
      rec.hw_kinds = table + 32;
      rec.out_values = table + 544;
      rec.image = &f.image;
      ASSERT_EQ(fldedt_ctl(&rec), 0u);

      FLDRSLT_HDR h;
      std::memcpy(&h, out.data(), sizeof h);
      ASSERT_EQ(h.total_bytes, 8 + 52 * h.records);
      uint32_t at = 0, right = 0;
      for (size_t i = 0; i < n; ++i) {
        const CCB& c = f.ccbs[i];
        ASSERT_LT(at, h.records) << i;
        FLDRSLT_REC r;
        std::memcpy(&r, out.data() + 8 + 52 * at++, sizeof r);
        EXPECT_EQ(r.continued, 0) << i;
        EXPECT_EQ(std::vector<uint16_t>({r.left, r.top, r.right, r.bottom}),
                  std::vector<uint16_t>({static_cast<uint16_t>(c.cell[0] + kOriginX),
                                         static_cast<uint16_t>(c.cell[1] + kOriginY),
                                         static_cast<uint16_t>(c.cell[0] + kOriginX + c.cell[2] - 1),
                                         static_cast<uint16_t>(c.cell[1] + kOriginY + c.cell[3] - 1)}))
            << i;
        if (c.state & (kCcbRejected | 0x4000)) {
          EXPECT_EQ(r.flags, 2) << i;
          for (const CCB_CODE& k : r.cand) EXPECT_EQ(k.code, 0) << i;
          continue;
        }
        uint8_t base = 0, mark = 0;
        const bool split = s.kind == 0xA0 && mode == 'A' &&
                           split_dakhan(static_cast<uint8_t>(c.decided[0].code), &base, &mark);
        if (split) {
          ++voiced_seen;
          EXPECT_EQ(r.cand[0].code, converted(dic, s.kind, mode, base)) << i;
          FLDRSLT_REC m;
          std::memcpy(&m, out.data() + 8 + 52 * at++, sizeof m);
          EXPECT_EQ(m.continued, 0x80) << i;
          EXPECT_EQ(m.cand[0].code, converted(dic, s.kind, mode, mark)) << i;
          EXPECT_NE(m.cand[0].code, 0) << i;
          if (r.cand[0].code == expected_code(s, i, mode)) ++right;
          continue;
        }
        if (s.kind == 0xA0 && mode == 'E' && split_dakhan(static_cast<uint8_t>(c.decided[0].code), &base, &mark))
          ++voiced_seen;
        // Every code of the record, in order, is the CCB's converted code.
        std::vector<uint16_t> want, got;
        for (int j = 0; j < c.output_count && want.size() < 10; ++j) {
          CCB_CODE x;  // two-byte kinds keep 20 candidates from +160 on
          std::memcpy(&x, reinterpret_cast<const uint8_t*>(&c) + offsetof(CCB, decided) + j * sizeof x, sizeof x);
          if ((s.kind & 0x10) && x.code == plat::get_le16(table + 4)) continue;
          const uint16_t v = converted(dic, s.kind, mode, x.code);
          if (v != 0) want.push_back(v);
        }
        for (const CCB_CODE& k : r.cand)
          if (k.code != 0) got.push_back(k.code);
        EXPECT_EQ(got, want) << i;
        // The right character: its code from the text.
        const uint16_t expect = expected_code(s, i, mode);
        if (expect == 0 || (!got.empty() && got[0] == expect)) ++right;
      }
      EXPECT_EQ(at, h.records);
      EXPECT_GE(right * 10, n * 8) << right << " of " << n;
    }
  }
  EXPECT_GT(voiced_seen, 0) << "no voiced kana was read";
}

}  // namespace
