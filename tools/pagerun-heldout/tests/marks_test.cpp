// Round-mark boxes drawn by the held-out generator (its pen rings and its
// scan model) and judged by the mark library as the page library hands
// them over: a thin ring inside its box is seen, while the printed label,
// a speck or a stray line end is not, whatever the scan does to the
// printed border's thickness.
#include <gtest/gtest.h>

#include "outside/MARKSENSE/marksense.h"
#include "testkit/markdraw.h"
#include "tools/pagerun-heldout/heldoutpage.h"

namespace {

constexpr int kDpi = 240;
constexpr int kSide = 57;  // 6 mm
const testkit::MarkBox kBox{50, 30, kSide, kSide};

enum class Added { kNothing, kRing, kSpeck, kStrayEnd };

struct Judged {
  uint8_t state;
  uint16_t value;
};

// The blank form: one round-mark box with its 2-dot border and label.
testkit::Bitmap blank_form() {
  testkit::Bitmap b(160, 120);
  testkit::draw_box_border(b, kBox, 2);
  testkit::draw_label(b, kBox, U"A", testkit::Font::IpaGothic, 10, kDpi);
  return b;
}

heldout::Form form_of(const testkit::Bitmap& blank) {
  heldout::Form f;
  f.blank = heldout::Grey::from_bitmap(blank);
  f.dpi = kDpi;
  heldout::FormField field;
  field.name = "mark";
  field.kind = heldout::FieldKind::kRoundMarks;
  field.boxes.push_back({kBox.x, kBox.y, kBox.right(), kBox.bottom()});
  f.fields.push_back(field);
  return f;
}

// A scan that keeps the page where the form is and thins or thickens the
// print by its threshold.
heldout::ScanModel still_scan(double threshold) {
  heldout::ScanModel m;
  m.dpi = kDpi;
  m.blur = 0.95;
  m.noise = 13;
  m.block = 18;
  m.threshold = threshold;
  m.specks = 0;
  return m;
}

Judged judge(Added added, double ring_mm, double threshold, uint32_t seed, double angle = 0, double shift_mm = 0) {
  const testkit::Bitmap blank = blank_form();
  const heldout::Form form = form_of(blank);
  const heldout::Generator gen(form, nullptr);
  heldout::PageRequest req;
  req.seed = seed;
  req.ring_mm = ring_mm;
  std::vector<heldout::FieldTruth> truth;
  heldout::Grey filled = form.blank;
  if (added == Added::kRing) filled = gen.fill(req, truth);
  if (added == Added::kSpeck)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) filled.lay(kBox.x + 12 + x, kBox.y + 40 + y, 1.0);
  if (added == Added::kStrayEnd)  // a pen line from outside ends inside a corner
    for (int k = 0; k < 16; ++k)
      for (int t = 0; t < 3; ++t) filled.lay(kBox.x - 6 + k, kBox.y + kSide - 2 - k + t, 1.0);
  // A turned or shifted scan with the rectangle left where the form has
  // it: the box as an alignment a few dots off hands it over, its border
  // slanting across the rectangle's edges.
  heldout::ScanModel model = still_scan(threshold);
  model.angle = angle;
  model.shift_x = model.shift_y = shift_mm;
  const testkit::Bitmap page = gen.scan(filled, model, seed);
  testkit::PackedImage bytes = page.to_byte_order();
  TRW_IMAGE view{bytes.bits.data(), page.width(), page.height(), static_cast<int32_t>(bytes.stride), kDpi, kDpi};
  TRW_MRKRECT rect{};
  rect.corner[0] = {static_cast<uint16_t>(kBox.x), static_cast<uint16_t>(kBox.y)};
  rect.corner[1] = {static_cast<uint16_t>(kBox.x), static_cast<uint16_t>(kBox.bottom())};
  rect.corner[2] = {static_cast<uint16_t>(kBox.right()), static_cast<uint16_t>(kBox.bottom())};
  rect.corner[3] = {static_cast<uint16_t>(kBox.right()), static_cast<uint16_t>(kBox.y)};
  rect.markinf1 = testkit::black_share_permille(blank, kBox);
  TRW_MRKINFO info{};
  info.markcnt = 1;
  info.rectcnt = 1;
  info.attr = kMarkAttrRound;
  info.thres = 5;
  info.rects = &rect;
  TRW_MRKINFO* list[] = {&info, nullptr};
  EXPECT_EQ(trw_chkovrmrks(nullptr, &view, list, nullptr, 0), TRW_OK);
  return {rect.state, rect.value};
}

TEST(HeldOutMarks, AThinRingInsideItsBoxIsSeen) {
  // The hardest level's scan: a print threshold above the middle and the
  // block loss thin the printed border, taking off about as much ink as a
  // fine ring adds.
  for (double threshold : {100.0, 128.0, 155.0})
    for (double pen : {0.2, 0.25, 0.3, 0.45})
      for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(testing::Message() << "threshold " << threshold << ", pen " << pen << " mm, seed " << seed);
        const Judged j = judge(Added::kRing, pen, threshold, seed);
        EXPECT_EQ(j.state, kMarkStateOn) << "added share " << j.value << " %";
      }
}

TEST(HeldOutMarks, LabelSpeckAndStrayEndAreNeverMarks) {
  struct Case {
    const char* name;
    Added added;
  } cases[] = {{"the label alone", Added::kNothing}, {"a speck", Added::kSpeck}, {"a stray line end", Added::kStrayEnd}};
  for (const Case& c : cases)
    for (double threshold : {100.0, 128.0, 155.0})
      for (double angle : {0.0, -1.4, 1.4})
        for (double shift : {0.0, -0.3, 0.3}) {
          SCOPED_TRACE(testing::Message() << c.name << ", threshold " << threshold << ", turned " << angle
                                          << ", off by " << shift << " mm");
          EXPECT_NE(judge(c.added, 0.3, threshold, 3, angle, shift).state, kMarkStateOn);
        }
}

TEST(HeldOutMarks, AThinRingIsSeenInATurnedBoxAFewDotsOff) {
  for (double angle : {-1.4, 1.4})
    for (double shift : {-0.3, 0.3})
      for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(testing::Message() << "turned " << angle << ", off by " << shift << " mm, seed " << seed);
        EXPECT_EQ(judge(Added::kRing, 0.25, 128, seed, angle, shift).state, kMarkStateOn);
      }
}

}  // namespace
