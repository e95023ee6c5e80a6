// Which characters the restricted recognisers are handed as waiting for
// recognition: a name field's kanji and the boxes of its reading field,
// in the states the classifier and the segmenters leave them.
#include <gtest/gtest.h>

#include "Moji_Recog/src/field/kanjihand.h"
#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/handoff.h"

namespace {

using namespace glyphcore;

// Each case builds a one-position kanji field whose reading field holds one kana CCB in the case's
// state. It runs HKanjiDynamic::build and checks two lists: list 0 must carry the kanji's record,
// and list 1 the kana's.
TEST(HandoffWaiting, ReadingBoxesDecidedAfterPreClassificationWait) {
  struct Case {
    const char* what;
    uint16_t state;       // CCB +0
    uint16_t cut_work1;   // CCB +12
    uint16_t char_flags;  // CCB +42
    // A kana that waits is handed with its features and both raw candidates. One that does not
    // keeps only its CCB pointer, with null features and a raw count of 0.
    bool waits;
  } cases[] = {
      {"decided after pre-classification", kCcbFeatures | kCcbCompared | kCcbPreClassified | kCcbDecided, 0, 0, true},
      {"rejected after pre-classification",
       kCcbFeatures | kCcbCompared | kCcbPreClassified | kCcbDecided | kCcbRejected, 0, 0, true},
      {"decided without pre-classification", kCcbFeatures | kCcbCompared | kCcbDecided, 0, 0, true},
      {"features only", kCcbFeatures, 0, 0, true},
      {"pre-classified, never decided", kCcbFeatures | kCcbCompared | kCcbPreClassified, 0, 0, false},
      {"marked doubtful by the mixed-field reader", kCcbFeatures | kCcbCompared | kCcbPreClassified | kCcbDecided,
       0x0004, 0, false},
      {"fixed in advance", kCcbFeatures | kCcbCompared | kCcbDecided, 0, 0x0002, false},
  };
  for (const Case& c : cases) {
    // One-element arrays: each field has one position, so first_ccb points at its only CCB.
    CCB kanji[1]{}, kana[1]{};
    kanji[0].kind = 0x90;
    kanji[0].category = 0x0200;
    kanji[0].state = kCcbFeatures;
    kana[0].kind = 0xA0;
    kana[0].category = 0x0010;
    kana[0].state = c.state;
    kana[0].cut_work1 = c.cut_work1;
    kana[0].char_flags = c.char_flags;
    // Two candidates with distinct rows, 5 and 7, so the check on cand[1].row shows the whole
    // candidate list was handed in order.
    kana[0].raw.count = 2;
    kana[0].raw.cand[0] = {5, 1.0f};
    kana[0].raw.cand[1] = {7, 2.0f};
    FLDFMT reading{}, field{};
    reading.kind = 0xA0;
    reading.positions = 1;
    reading.first_ccb = kana;
    field.kind = 0x90;
    field.positions = 1;
    field.first_ccb = kanji;
    // build reaches the kana CCB only through this link from the kanji field to its reading field.
    field.reading = &reading;

    HKanjiDynamic d;
    ASSERT_TRUE(d.build(&field, nullptr, 0xFFFFFFFFu)) << c.what;
    ASSERT_EQ(d.block.lists[0].count, 1u) << c.what;
    EXPECT_EQ(d.block.lists[0].records[0].features, kanji[0].features) << c.what;
    ASSERT_EQ(d.block.lists[1].count, 1u) << c.what;
    const HKANJI_CHAR& r = d.block.lists[1].records[0];
    EXPECT_EQ(r.ccb, &kana[0]) << c.what;
    // A non-waiting kana, for example the "fixed in advance" case with char_flags 0x0002, still
    // has its record in list 1, but with null features.
    EXPECT_EQ(r.features, c.waits ? kana[0].features : nullptr) << c.what;
    EXPECT_EQ(r.raw.count, c.waits ? 2u : 0u) << c.what;
    if (c.waits) {
      EXPECT_EQ(r.raw.cand[1].row, 7u) << c.what;
    }
    // The flag is expected only for a waiting kana whose state has kCcbRejected. In the table that
    // is only the second case.
    EXPECT_EQ((r.flags & kHkWasRejected) != 0, c.waits && (c.state & kCcbRejected) != 0) << c.what;
  }
}

}  // namespace
