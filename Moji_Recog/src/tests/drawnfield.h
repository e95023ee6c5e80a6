// Test support for the classifier: a field drawn with testkit and one CCB
// per character, with its ink box, kind, category and context, ready for
// tagen_rcg.
#pragma once
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/tagen/tagen.h"
#include "testkit/fielddraw.h"

namespace gctest {

// The side of the classifier's image for a kind: 64 for kanji, else 48.
// One class of a test dictionary: its EBCDIC byte, its JIS code and the
// character drawn for it.
struct Cls {
  uint8_t ebcdic = 0;
  uint16_t jis = 0;
  char32_t glyph = 0;
};

// The ten digits.
inline std::vector<Cls> digit_classes() {
  std::vector<Cls> v;
  for (int d = 0; d < 10; ++d)
    v.push_back({static_cast<uint8_t>(0xF0 + d), static_cast<uint16_t>(0x2330 + d),
                 static_cast<char32_t>(U'0' + d)});
  return v;
}

inline int image_side(uint32_t kind) { return (kind & 0xFC) == 0x90 ? 64 : 48; }

inline testkit::FieldStyle field_style(testkit::Font font, double points, int dpi, double slant = 0,
                                       double elastic = 0, uint32_t seed = 1) {
  testkit::FieldStyle s;
  s.font = font;
  s.points = points;
  s.dpi = dpi;
  s.slant = slant;
  s.elastic = elastic;
  s.seed = seed;
  return s;
}

// The field's image and its CCBs (classified with the dictionary, the last
// one marked last of the field).
struct DrawnCcbs {
  testkit::DrawnField drawn;
  testkit::PackedImage packed;
  IMGDESC image{};
  std::vector<CCB> ccbs;

  DrawnCcbs(uint32_t kind, const std::u32string& text, const testkit::FieldStyle& style,
            DIC_LIST* dic, uint16_t category) {
    drawn = testkit::draw_field(text, style);
    packed = drawn.image.to_word_order();
    image.bits = reinterpret_cast<uint16_t*>(packed.bits.data());
    image.row_bytes = static_cast<uint16_t>(packed.stride);
    image.width = static_cast<uint16_t>(packed.width);
    image.height = static_cast<uint16_t>(packed.height);
    ccbs.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      CCB& c = ccbs[i];
      std::memset(&c, 0, sizeof c);
      c.kind = static_cast<uint16_t>(kind);
      c.mode = glyphcore::kModeDictionary;
      c.engine = static_cast<uint16_t>(image_side(kind));
      c.category = category;
      c.dic = dic;
      c.field_no = 1;
      c.position = static_cast<uint16_t>(i + 1);
      const testkit::InkBox& b = drawn.ink[i];
      c.ink[0] = static_cast<uint16_t>(b.x);
      c.ink[1] = static_cast<uint16_t>(b.y);
      c.ink[2] = static_cast<uint16_t>(b.width);
      c.ink[3] = static_cast<uint16_t>(b.height);
    }
    ccbs.back().state |= glyphcore::kCcbLastOfField;
  }
  // The processor level of every CCB (0 one by one, above 0 by groups).
  void level(uint8_t type) {
    for (CCB& c : ccbs) c.cpu_level = type;
  }
  uint32_t classify() { return glyphcore::tagen_rcg(ccbs.data(), &image); }
};

// The code of a CCB's raw candidate i, in its kind's code width.
inline uint16_t candidate_code(const CCB& c, uint32_t i) {
  return glyphcore::tagen_row_code(c.kind & 0xFC, c.class_table[c.raw.cand[i].row]);
}

// The same raw candidates, distances (bit for bit) and decided candidates
// in two classifications of one field.
inline void expect_same_candidates(const DrawnCcbs& a, const DrawnCcbs& b) {
  ASSERT_EQ(a.ccbs.size(), b.ccbs.size());
  for (size_t i = 0; i < a.ccbs.size(); ++i) {
    const CCB& x = a.ccbs[i];
    const CCB& y = b.ccbs[i];
    ASSERT_EQ(x.raw.count, y.raw.count) << i;
    EXPECT_EQ(x.state, y.state) << i;
    for (uint32_t j = 0; j < x.raw.count; ++j) {
      EXPECT_EQ(x.raw.cand[j].row, y.raw.cand[j].row) << i << "/" << j;
      EXPECT_EQ(std::bit_cast<uint32_t>(x.raw.cand[j].distance),
                std::bit_cast<uint32_t>(y.raw.cand[j].distance))
          << i << "/" << j;
    }
    EXPECT_EQ(std::memcmp(x.decided, y.decided, sizeof x.decided), 0) << i;
  }
}

// Every work area tagen_rcg takes for the field that `make` draws is given
// back, at processor levels 0 and 4, also when each one in turn fails; the
// first (the CCB list) and a later one (a candidate-class list) end the
// call with the no-memory code.
inline void expect_work_memory_codes(const std::function<DrawnCcbs()>& make) {
  using glyphcore::WorkMemWatch;
  for (uint8_t level : {0, 4}) {
    SCOPED_TRACE(level);
    uint64_t requests = 0;
    {
      DrawnCcbs f = make();
      f.level(level);
      WorkMemWatch watch;
      ASSERT_EQ(f.classify(), 0u);
      requests = watch.requests();
      EXPECT_EQ(watch.outstanding(), 0u);
    }
    ASSERT_GE(requests, 2u);
    bool list_code = false;
    for (uint64_t n = 1; n <= requests; ++n) {
      SCOPED_TRACE(n);
      DrawnCcbs f = make();
      f.level(level);
      WorkMemWatch watch(n);
      const uint32_t rc = f.classify();
      EXPECT_EQ(watch.outstanding(), 0u);
      if (n == 1) {
        EXPECT_EQ(rc, glyphcore::kTagenNoMemory) << "the CCB list";
      }
      if (n > 1 && rc == glyphcore::kTagenNoMemory) {
        list_code = true;
        EXPECT_NE(f.ccbs[0].state & glyphcore::kCcbError, 0);
      }
    }
    EXPECT_TRUE(list_code) << "the candidate-class list";
  }
}

// The alternative-set passes of a handwritten CCB drawn as '7' over digit
// classes whose rows for '1', '2' and '3' belong to passes 1, 2 and 3 and
// whose class records of passes 0 to 3 carry thresholds 100 + pass. The
// cycles run as tagen_ccb_list runs them, with the CCB rejected after
// passes 1 and 2 in place of the later checks: it is compared three times,
// each pass with its own rows and record, the passes' first codes are kept,
// and it ends outside passes with the pass-0 record's threshold.
inline void expect_alternative_passes(CCB& c, const IMGDESC& image) {
  using namespace glyphcore;
  c.alt_selector = 1;
  c.class_word14 = 3;
  CCB* list[] = {&c, nullptr};
  std::vector<uint16_t> firsts;
  ASSERT_EQ(tagen_img_prepare(&c, &image), 0u);
  c.mode |= 0x0200;
  ASSERT_EQ(tagen_ftr(&c), 0u);
  for (int cycle = 0; cycle < 8; ++cycle) {
    if (tagen_class_pass(list) == 0) break;
    EXPECT_FLOAT_EQ(c.threshold, static_cast<float>(100 + c.pass));
    ASSERT_EQ(tagen_cmp(list), 0u);
    ASSERT_EQ(tagen_decide_pass(list, &image), 0u);
    ASSERT_EQ(c.raw.count, 1u);
    firsts.push_back(candidate_code(c, 0));
    if (c.pass < 3) c.state |= kCcbRejected;
    if (tagen_class_next(list) == 0) break;
  }
  EXPECT_EQ(firsts, (std::vector<uint16_t>{0xF1, 0xF2, 0xF3}));
  EXPECT_EQ(c.compare_count, 3);
  EXPECT_EQ(c.pass_codes[1], 0xF1);
  EXPECT_EQ(c.pass_codes[2], 0xF2);
  EXPECT_EQ(c.pass_codes[3], 0xF3);
  EXPECT_EQ(c.pass, 0) << "outside passes again";
  EXPECT_FLOAT_EQ(c.threshold, 100.0f) << "the pass-0 record's threshold";
}

}  // namespace gctest
