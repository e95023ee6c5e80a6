// The re-checks and the post-step over the dictionary builder's set,
// installed in a sandbox: handwriting-style fields drawn with testkit and
// classified by tagen_rcg.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/field/fldpost.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/tagen/tagen.h"
#include "Moji_Recog/src/tests/dicset.h"
#include "Moji_Recog/src/tests/drawnfield.h"
#include "platform/bytes.h"

namespace {

using namespace glyphcore;
using testkit::Font;

class BuiltSet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sandbox_ = new testkit::Sandbox;
    const std::string inst = sandbox_->root() + "/inst";
    ASSERT_EQ(Vesk_MojiRecog_Install(QUORREL_DICT_DIR, inst.c_str(), nullptr, 'C', 0), 0u);
    ctx_ = new gctest::Context(gctest::make_context());
    ASSERT_EQ(Vesk_MojiRecog_Open(ctx_->get()), 0u);
  }
  static void TearDownTestSuite() {
    delete ctx_;
    delete sandbox_;
  }
  DIC_LIST* ctx() { return ctx_->get(); }

  static testkit::Sandbox* sandbox_;
  static gctest::Context* ctx_;
};
testkit::Sandbox* BuiltSet::sandbox_ = nullptr;
gctest::Context* BuiltSet::ctx_ = nullptr;

// Handwriting-like renderings, strongly slanted and stretched, in several
// sizes: hard enough that some come near another class.
std::vector<testkit::FieldStyle> hand_styles(Font font) {
  std::vector<testkit::FieldStyle> v;
  for (uint32_t seed = 1; seed <= 6; ++seed)
    v.push_back(gctest::field_style(font, 9 + seed, 240, (seed % 2 != 0 ? 0.3 : -0.3), 0.6, seed));
  return v;
}

TEST_F(BuiltSet, ClassRecordsAskForTheAnkAfterProcessing) {
  ASSERT_NE(ctx()->a5, nullptr);
  const uint16_t head = plat::get_le16(ctx()->a5);
  EXPECT_EQ(head & 0x0016, 0x0016) << "after-processing, reject test only, no DP step";
  // No class row of handwritten ANK asks for a printed second look, and no
  // record for a rule run the empty engine places would answer.
  const auto* rows = reinterpret_cast<const CMP_CODETBL*>(ctx()->a4);
  for (uint32_t i = 0; !is_terminator(rows[i]); ++i) EXPECT_EQ(rows[i].flags & 1u, 0u) << i;
}

// The reject rate of rendered digits never falls as the strictness rises,
// and every verdict is the reject test's at the CCB's strictness.
TEST_F(BuiltSet, DigitsRejectedMoreAsTheStrictnessRises) {
  int previous = -1;
  int first = 0;
  int checked = 0;
  for (uint16_t strictness = 1; strictness <= 10; ++strictness) {
    SCOPED_TRACE(strictness);
    int rejected = 0;
    for (const testkit::FieldStyle& style : hand_styles(Font::IpaGothic)) {
      gctest::DrawnCcbs f(0xA0, U"0123456789", style, ctx(), kKindDigit);
      for (CCB& c : f.ccbs) c.strictness = strictness;
      ASSERT_EQ(f.classify(), 0u);
      for (const CCB& c : f.ccbs) {
        const uint8_t* rec = ccb_class_record(&c);
        ASSERT_NE(rec, nullptr);
        ASSERT_NE(dic_class_record_read(rec).flags & 0x0010, 0) << "the record takes the strictness";
        const bool is_rejected = (c.state & kCcbRejected) != 0;
        rejected += is_rejected;
        EXPECT_EQ(c.state & kCcbError, 0);
        EXPECT_EQ(c.step & 0x7F, 2) << "the reject test decides";
        if (c.raw.count == 0) {
          EXPECT_TRUE(is_rejected);
          continue;
        }
        const CMP_CODETBL& row = c.class_table[c.raw.cand[0].row];
        const int verdict = tag_rjcchk(c.kind, c.raw.count, strictness,
                                       c.threshold != 0.0f ? c.threshold : row.threshold,
                                       c.margin != 0.0f ? c.margin : row.margin, c.raw.cand, c.class_table);
        EXPECT_EQ(is_rejected, verdict != 0 || c.decided_count == 0) << "position " << c.position;
        ++checked;
      }
    }
    EXPECT_GE(rejected, previous);
    if (strictness == 1) first = rejected;
    previous = rejected;
  }
  EXPECT_GT(checked, 0);
  EXPECT_GT(previous, first) << "the strictness moves the margin";
}

// The post-step of a handwritten katakana field runs the ANK after-processing
// (its entry is in the trace ring) and leaves correct reads as they were.
TEST_F(BuiltSet, PostStepRunsTheAnkAfterProcessingOnKatakana) {
  gctest::DrawnCcbs f(0xA0, U"アイウカキ", gctest::field_style(Font::IpaGothic, 12, 240, 0.05, 0.1, 7), ctx(),
                      kKindKatakana);
  ASSERT_EQ(f.classify(), 0u);
  std::vector<uint16_t> before;
  for (const CCB& c : f.ccbs) before.push_back(c.decided[0].code);
  FLDFMT field{};
  field.kind = 0xA0;
  field.positions = static_cast<uint16_t>(f.ccbs.size());
  std::memset(logging_buffer, 0, sizeof logging_buffer);
  ASSERT_EQ(fld_post_step(&field, f.ccbs.data(), &f.image), 0u);
  bool ran = false;
  const uint32_t used = plat::get_le32(logging_buffer);
  for (uint32_t i = 0; i < used && i < 3072; ++i)
    ran = ran || plat::get_le16(logging_buffer + 32 + 16 * i + 12) == 0x870C;
  EXPECT_TRUE(ran);
  for (size_t i = 0; i < f.ccbs.size(); ++i) {
    if ((f.ccbs[i].mode & 0x0400) == 0) {
      EXPECT_EQ(f.ccbs[i].decided[0].code, before[i]) << i;
    }
  }
}

}  // namespace
