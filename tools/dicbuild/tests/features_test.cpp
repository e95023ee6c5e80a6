// The image form the builder cuts a sample in: handwritten ANK is trained in
// the plain and the normalised form, so the choice must reach the cut; the
// other kinds keep the form recognition gives them.
#include <gtest/gtest.h>

#include <vector>

#include "tools/dicbuild/sources/sources.h"
#include "tools/dicbuild/train/features.h"

namespace dicbuild {
namespace {

TEST(Features, TheImageFormReachesTheCutOfHandwrittenAnkOnly) {
  struct Case {
    SampleKind kind;
    uint16_t sjis;
    bool forms_differ;
  };
  const Case cases[] = {
      {SampleKind::kHandwrittenAnk, 0x0031, true},   // "1"
      {SampleKind::kHandwrittenAnk, 0x00B1, true},   // ｱ
      {SampleKind::kKanji, 0x93FA, false},           // 日
      {SampleKind::kPrintedAnk, 0x0031, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sjis);
    SampleRequest r;
    r.kind = c.kind;
    r.classes = {c.sjis};
    r.dpis = {300};
    r.per_class = 1;
    r.seed = 5;
    const std::vector<Sample> samples =
        c.kind == SampleKind::kPrintedAnk ? printed_samples(r) : handwriting_samples(r);
    ASSERT_FALSE(samples.empty());
    std::vector<float> normalised, plain;
    ASSERT_TRUE(raw_features(samples[0], normalised, true));
    ASSERT_TRUE(raw_features(samples[0], plain, false));
    ASSERT_EQ(plain.size(), normalised.size());
    EXPECT_EQ(plain != normalised, c.forms_differ);
  }
}

}  // namespace
}  // namespace dicbuild
