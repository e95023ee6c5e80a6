// The mark library stand-in: its records, and how it judges rendered mark
// boxes by the ink inside them.
#include <gtest/gtest.h>

#include <vector>

#include "outside/MARKSENSE/marksense.h"
#include "testkit/markdraw.h"

namespace {

using testkit::Bitmap;
using testkit::MarkBox;

constexpr int kDpi = 240;
constexpr int kBoxSide = 47;  // 5 mm at 240 dpi
constexpr int kBorder = 2;

// A page of one row of printed boxes, and the records the page library
// would hand over for them.
struct MarkPage {
  Bitmap page{480, 120};
  std::vector<MarkBox> boxes;
  std::vector<TRW_MRKRECT> rects;
  TRW_MRKINFO info{};
  testkit::PackedImage bytes;
  TRW_IMAGE view{};

  explicit MarkPage(int count, uint16_t attr = kMarkAttrCheck) {
    for (int i = 0; i < count; ++i) {
      boxes.push_back({20 + i * 80, 30, kBoxSide, kBoxSide});
      testkit::draw_box_border(page, boxes.back(), kBorder);
    }
    rects.resize(boxes.size());
    info.seq = 3;
    info.attr = attr;
    info.thres = 5;
    info.rectcnt = static_cast<uint16_t>(rects.size());
  }
  // Records the blank share of every box from the page as it is now.
  void record_blank() {
    for (size_t i = 0; i < boxes.size(); ++i) rects[i].markinf1 = testkit::black_share_permille(page, boxes[i]);
  }
  TRW_STATUS judge(const TRW_PARAM* param = nullptr) {
    for (size_t i = 0; i < boxes.size(); ++i) {
      const MarkBox& b = boxes[i];
      rects[i].corner[0] = {static_cast<uint16_t>(b.x), static_cast<uint16_t>(b.y)};
      rects[i].corner[1] = {static_cast<uint16_t>(b.x), static_cast<uint16_t>(b.bottom())};
      rects[i].corner[2] = {static_cast<uint16_t>(b.right()), static_cast<uint16_t>(b.bottom())};
      rects[i].corner[3] = {static_cast<uint16_t>(b.right()), static_cast<uint16_t>(b.y)};
    }
    info.rects = rects.data();
    bytes = page.to_byte_order();
    view = {bytes.bits.data(), page.width(), page.height(), static_cast<int32_t>(bytes.stride), kDpi, kDpi};
    TRW_MRKINFO* list[] = {&info, nullptr};
    return trw_chkovrmrks(nullptr, &view, list, param, 0);
  }
};

TEST(Marksense, RecordsKeepTheirFieldOrder) {
  TRW_MRKRECT rect{};
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&rect.value) - reinterpret_cast<uint8_t*>(&rect), 26);
  EXPECT_LT(offsetof(TRW_MRKINFO, rects), offsetof(TRW_MRKINFO, markform1));
  EXPECT_EQ(offsetof(TRW_OVMKBLK, markinf1) - offsetof(TRW_OVMKBLK, pagemark_form), 16u);
}

enum class Ink { none, check, filled, label, circled_label, border_only_circle };

struct BoxCase {
  const char* name;
  uint16_t attr;
  Ink ink;
  bool blank_recorded;
  uint8_t state;
};

// Draws what was printed on the form (the label) before the blank share is
// recorded, then what the person added.
void ink_box(MarkPage& m, Ink ink, bool blank_recorded) {
  const MarkBox& b = m.boxes[0];
  if (ink == Ink::label || ink == Ink::circled_label)
    testkit::draw_label(m.page, b, U"有", testkit::Font::IpaGothic, 10, kDpi);
  if (blank_recorded) m.record_blank();
  switch (ink) {
    case Ink::check: testkit::draw_check(m.page, b, 3); break;
    case Ink::filled: testkit::fill_mark(m.page, b, kBorder); break;
    case Ink::circled_label:
    case Ink::border_only_circle: testkit::draw_circle(m.page, b, 3); break;
    default: break;
  }
}

TEST(Marksense, JudgesRenderedBoxesByTheInkAdded) {
  const BoxCase cases[] = {
      {"empty check box", kMarkAttrCheck, Ink::none, false, kMarkStateOff},
      {"empty check box, blank recorded", kMarkAttrCheck, Ink::none, true, kMarkStateOff},
      {"empty round box", kMarkAttrRound, Ink::none, false, kMarkStateOff},
      {"empty round box, blank recorded", kMarkAttrRound, Ink::none, true, kMarkStateOff},
      {"check stroke", kMarkAttrCheck, Ink::check, false, kMarkStateOn},
      {"check stroke, blank recorded", kMarkAttrCheck, Ink::check, true, kMarkStateOn},
      {"filled box", kMarkAttrCheck, Ink::filled, false, kMarkStateOn},
      {"filled box, blank recorded", kMarkAttrNumber, Ink::filled, true, kMarkStateOn},
      {"printed label", kMarkAttrRound, Ink::label, true, kMarkStateOff},
      {"circled label", kMarkAttrRound, Ink::circled_label, true, kMarkStateOn},
      {"circle in an empty box", kMarkAttrRound, Ink::border_only_circle, true, kMarkStateOn},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    MarkPage m(1, c.attr);
    ink_box(m, c.ink, c.blank_recorded);
    ASSERT_EQ(m.judge(), TRW_OK);
    EXPECT_EQ(m.rects[0].state, c.state);
    EXPECT_EQ(m.info.result, 0u);
    if (c.blank_recorded) {
      // The value is the added share of the whole box in per cent.
      const int added = static_cast<int>(testkit::black_share_permille(m.page, m.boxes[0])) -
                        static_cast<int>(m.rects[0].markinf1);
      EXPECT_EQ(m.rects[0].value, (std::max(0, added) + 5) / 10);
    }
    if (c.state == kMarkStateOff) {
      EXPECT_LE(m.rects[0].value, 3);
    }
  }
}

TEST(Marksense, AFadingDotIsNeverMarked) {
  // As the dot shrinks its share falls: rejected first, then not marked,
  // and once not marked it stays so.
  bool seen_off = false, seen_reject = false;
  for (int radius = 5; radius >= 0; --radius) {
    SCOPED_TRACE(radius);
    for (bool recorded : {false, true}) {
      MarkPage m(1);
      if (recorded) m.record_blank();
      testkit::draw_dot(m.page, m.boxes[0], radius);
      ASSERT_EQ(m.judge(), TRW_OK);
      const uint8_t s = m.rects[0].state;
      EXPECT_NE(s, kMarkStateOn);
      if (s == kMarkStateReject) {
        seen_reject = true;
        EXPECT_FALSE(seen_off && !recorded) << "a smaller dot was judged more strongly";
        EXPECT_EQ(m.info.result, 1u);
      }
      if (s == kMarkStateOff && !recorded) seen_off = true;
    }
  }
  EXPECT_TRUE(seen_off);
  EXPECT_TRUE(seen_reject);
}

TEST(Marksense, MoreTicksThanTheMarkCountRejectTheField) {
  struct Case {
    uint16_t markcnt;
    int ticks;
    uint32_t result;
  } cases[] = {{1, 1, 0}, {1, 2, 1}, {2, 2, 0}, {2, 3, 1}, {0, 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.markcnt << " allowed, " << c.ticks << " ticked");
    MarkPage m(4);
    m.info.markcnt = c.markcnt;
    m.record_blank();
    for (int i = 0; i < c.ticks; ++i) testkit::draw_check(m.page, m.boxes[i], 3);
    ASSERT_EQ(m.judge(), TRW_OK);
    EXPECT_EQ(m.info.result, c.result);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.rects[i].state, i < c.ticks ? kMarkStateOn : kMarkStateOff);
  }
}

TEST(Marksense, ParameterBlockAndThresholdMoveTheLimits) {
  // A 5 x 5 dot in a recorded box adds 25 of 2209 pixels: 11 per mille.
  auto judge_dot = [](uint16_t thres, const TRW_PARAM* param) {
    MarkPage m(1);
    m.record_blank();
    m.page.fill_rect(40, 50, 44, 54);
    m.info.thres = thres;
    EXPECT_EQ(m.judge(param), TRW_OK);
    return m.rects[0].state;
  };
  TRW_PARAM p{};
  EXPECT_EQ(judge_dot(5, nullptr), kMarkStateOff);
  EXPECT_EQ(judge_dot(5, &p), kMarkStateOff);  // words of 0 keep the defaults
  p.markrcg_para[0] = 10;
  p.markrcg_para[1] = 5;
  EXPECT_EQ(judge_dot(5, &p), kMarkStateOn);
  EXPECT_EQ(judge_dot(10, &p), kMarkStateReject);  // 15 and 7 per mille
  EXPECT_EQ(judge_dot(0, &p), kMarkStateOn);       // 5 and 2 per mille
  p.markrcg_para[0] = 20;
  p.markrcg_para[1] = 8;
  EXPECT_EQ(judge_dot(5, &p), kMarkStateReject);
  EXPECT_EQ(judge_dot(20, &p), kMarkStateOff);  // counts as 10: 30 and 12
}

TEST(Marksense, AnInsetKeepsThePrintedBorderOut) {
  // Without a blank share a thick border still judges 0; with the inset
  // taken away by the parameter block's smallest inset it is ink.
  MarkPage m(1);
  testkit::draw_box_border(m.page, m.boxes[0], 4);
  ASSERT_EQ(m.judge(), TRW_OK);
  EXPECT_EQ(m.rects[0].state, kMarkStateOff);
  TRW_PARAM p{};
  p.markrcg_para[2] = 1;
  ASSERT_EQ(m.judge(&p), TRW_OK);
  EXPECT_NE(m.rects[0].state, kMarkStateOff);
}

TEST(Marksense, ATurnedBoxIsJudgedInsideItsCorners) {
  // The box turned by a few degrees: its corners come from the aligned page
  // as a quadrilateral; ink just outside it does not count.
  MarkPage m(1);
  TRW_MRKRECT& r = m.rects[0];
  m.judge();  // fills the corners of the upright box
  r.corner[0] = {22, 28};
  r.corner[1] = {20, 75};
  r.corner[2] = {67, 77};
  r.corner[3] = {69, 30};
  m.page.fill_rect(72, 20, 120, 90);  // a neighbour's ink
  m.bytes = m.page.to_byte_order();
  m.view.bits = m.bytes.bits.data();
  TRW_MRKINFO* list[] = {&m.info, nullptr};
  ASSERT_EQ(trw_chkovrmrks(nullptr, &m.view, list, nullptr, 0), TRW_OK);
  EXPECT_EQ(r.state, kMarkStateOff);
  testkit::draw_check(m.page, m.boxes[0], 3);
  m.bytes = m.page.to_byte_order();
  m.view.bits = m.bytes.bits.data();
  ASSERT_EQ(trw_chkovrmrks(nullptr, &m.view, list, nullptr, 0), TRW_OK);
  EXPECT_EQ(r.state, kMarkStateOn);
}

TEST(Marksense, BadCallsAreRefusedAndWriteNothing) {
  MarkPage m(2);
  testkit::draw_check(m.page, m.boxes[0], 3);
  ASSERT_EQ(m.judge(), TRW_OK);
  TRW_MRKINFO other{};
  other.rectcnt = 1;  // entries claimed, none given
  TRW_MRKINFO* list[] = {&m.info, &other, nullptr};
  m.rects[0].state = 9;
  EXPECT_EQ(trw_chkovrmrks(nullptr, &m.view, list, nullptr, 0), TRW_ERR_INTERNAL);
  EXPECT_EQ(m.rects[0].state, 9);
  EXPECT_EQ(trw_chkovrmrks(nullptr, nullptr, list, nullptr, 0), TRW_ERR_INTERNAL);
  EXPECT_EQ(trw_chkovrmrks(nullptr, &m.view, nullptr, nullptr, 0), TRW_ERR_INTERNAL);
  TRW_IMAGE narrow = m.view;
  narrow.bytes = 1;
  EXPECT_EQ(trw_chkovrmrks(nullptr, &narrow, list, nullptr, 0), TRW_ERR_INTERNAL);
  TRW_MRKINFO* empty[] = {nullptr};
  EXPECT_EQ(trw_chkovrmrks(nullptr, &m.view, empty, nullptr, 0), TRW_OK);
}

}  // namespace
