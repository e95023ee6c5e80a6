// The re-checks and the post-step over the dictionary builder's set,
// installed in a sandbox: handwriting-style fields drawn with testkit and
// classified by tagen_rcg.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/dicwrite.h"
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

// The built set's class records with the DP chain turned on for digits:
// the head without "reject test only" and "no DP step", the digits' record
// asking for the chain, and one DP row for the digits' key with the
// matcher's parameters that the builder chose (its report). No rule program
// is installed, so the chain's rule run answers nothing and the matcher
// alone decides.
std::vector<uint8_t> a5_with_dp_chain(const DIC_LIST* ctx, const uint8_t* digit_record) {
  std::vector<uint8_t> a5(ctx->a5, ctx->a5 + (ctx->map[5].size - kDicHeaderSize));
  plat::put_le16(a5.data(), static_cast<uint16_t>(plat::get_le16(a5.data()) & ~(0x0004 | 0x0010)));
  const size_t record = static_cast<size_t>(digit_record - ctx->a5);
  plat::put_le16(a5.data() + record + 2, static_cast<uint16_t>(plat::get_le16(a5.data() + record + 2) | 0x0020));
  dicw::DpRow row;
  row.key = kKindDigit;
  row.flags = 0x08 | 0x10;  // the plain image form; no shortcut through the rule answer
  row.params = {150, 10, 8, 3, 3, 20, 0, 8};
  row.promotion = 8;
  row.score_with_rule = 50;
  row.score_without_rule = 50;
  plat::put_le16(a5.data() + 4, 1);
  dicw::dp_row_write(row, a5.data() + kClassRecordsEnd);
  return a5;
}

struct Rates {
  int samples = 0, correct = 0, substituted = 0, rejected = 0;
  void add(const CCB& c, uint16_t want) {
    ++samples;
    if ((c.state & kCcbRejected) != 0 || c.decided_count == 0) ++rejected;
    else if (c.decided[0].code == want) ++correct;
    else ++substituted;
  }
  double pct(int n) const { return samples == 0 ? 0.0 : 100.0 * n / samples; }
};

// Digits of fonts the dictionaries never saw, read by the whole classifier
// with and without the DP chain. The chain asks the matcher only for a
// character the reject test refuses, so it can only turn rejects into reads
// (right or wrong); every character it judges holds the matcher's answer at
// +210, and one it accepts is read as that answer.
TEST_F(BuiltSet, DpChainOnHeldOutDigits) {
  ASSERT_NE(ctx()->a6, nullptr) << "the builder writes the digits' contour models";
  Rates plain, chained;
  int asked = 0, judged = 0;
  const uint8_t* original = ctx()->a5;
  for (Font font : {Font::Kiloji, Font::HumorSans})
    for (int dpi : {200, 240})
      for (double points : {9.0, 11.0, 13.0}) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(font) << " " << dpi << " " << points);
        const testkit::FieldStyle style = gctest::field_style(font, points, dpi);
        gctest::DrawnCcbs without(0xA0, U"0123456789", style, ctx(), kKindDigit);
        ASSERT_EQ(without.classify(), 0u);
        const uint8_t* record = ccb_class_record(&without.ccbs[0]);
        ASSERT_NE(record, nullptr);
        const std::vector<uint8_t> a5 = a5_with_dp_chain(ctx(), record);
        ctx()->a5 = a5.data();
        gctest::DrawnCcbs with(0xA0, U"0123456789", style, ctx(), kKindDigit);
        const uint32_t rc = with.classify();
        ctx()->a5 = original;
        ASSERT_EQ(rc, 0u);
        for (size_t i = 0; i < without.ccbs.size(); ++i) {
          const CCB &a = without.ccbs[i], &b = with.ccbs[i];
          const uint16_t want = static_cast<uint16_t>(0xF0 + i);
          plain.add(a, want);
          chained.add(b, want);
          const bool refused = (a.state & kCcbRejected) != 0;
          if (!refused) {
            EXPECT_EQ(b.state & kCcbRejected, 0) << i;
            EXPECT_EQ(b.decided[0].code, a.decided[0].code) << "a read the reject test passes is kept, " << i;
            continue;
          }
          if ((b.history & 0x0800) == 0) continue;
          ++asked;
          const uint8_t answer = b.rule_bytes[2];
          EXPECT_TRUE(answer <= 1 || (answer >= 0xF0 && answer <= 0xF9)) << int{answer};
          if ((b.cut_work1 & 0x0002) != 0 && (b.state & kCcbRejected) == 0) {
            ++judged;
            EXPECT_EQ(b.decided[0].code, answer) << "the chain's read is the matcher's answer, " << i;
          }
        }
      }
  std::printf("[ dp chain ] held-out digits %d: without the chain %.1f %% right, %.1f %% substituted, %.1f %% "
              "rejected; with it %.1f %% right, %.1f %% substituted, %.1f %% rejected (%d asked the matcher, "
              "%d read by it)\n",
              plain.samples, plain.pct(plain.correct), plain.pct(plain.substituted), plain.pct(plain.rejected),
              chained.pct(chained.correct), chained.pct(chained.substituted), chained.pct(chained.rejected), asked,
              judged);
  EXPECT_LE(chained.rejected, plain.rejected);
  EXPECT_GT(asked, 0) << "some held-out digit is refused by the reject test and goes to the chain";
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
