// The pointer's drag as a state machine of its own, without a view: what a
// press starts, how the outline follows the pointer, what a release asks
// for, and copy placement.
#include <gtest/gtest.h>

#include <optional>

#include "Sheetwright/LINK/MF_Pointer.h"

namespace sheetwright {
namespace {

using PC = PointerCursor;
using Up = PointerDrag::Release;

// An ordinary drag: a press inside a reading area in area editing moves it,
// the outline follows, and the release carries the move out.
TEST(PointerDrag, APressChoosesTheDragThatTheReleaseCarriesOut) {
  PointerDrag drag;
  CFrameRec area;
  area.m_rcView = CRect{100, 100, 200, 160};
  ASSERT_TRUE(drag.Press());
  drag.Aim();
  drag.Take(&area);
  const uint32_t mode = drag.Start(PressHit{HT_INSIDE, false, false}, PressKeys{false, true, false, false}, {150, 130});
  EXPECT_EQ(mode, DM_MOVEAREA);
  EXPECT_TRUE(drag.Busy());
  EXPECT_EQ(drag.m_bCapture, 1u) << "a drag holds the pointer";
  EXPECT_TRUE(drag.Tracking(true));

  drag.Accept(drag.Proposed({160, 135}), {160, 135});
  EXPECT_EQ(drag.m_rcTrack, (CRect{110, 105, 210, 165}));
  EXPECT_EQ(drag.m_rcOrig, area.m_rcView) << "the frame's place before the drag is kept";

  EXPECT_EQ(drag.Up(), Up::kDrag);
  EXPECT_EQ(drag.mode(), DM_MOVEAREA) << "the mode lasts until the view has carried it out";
  EXPECT_EQ(drag.m_bCapture, 0u);
  drag.End();
  EXPECT_EQ(drag.mode(), DM_NONE);
  EXPECT_FALSE(drag.Busy());
  EXPECT_EQ(drag.m_pHitFrame, &area) << "the frame taken stays until the next press";
  EXPECT_EQ(drag.Up(), Up::kNone) << "a second release finds no press";
}

TEST(PointerDrag, ModesAndCursorsByWhatThePressFound) {
  const PressHit nothing{}, field{HT_NONE, true, true}, pos{HT_NONE, true, false};
  auto area = [](int zone) { return PressHit{zone, false, false}; };
  struct Case {
    const char* what;
    PressHit hit;
    PressKeys keys;  // ctrl, area editing, partial extraction, area in field
    uint32_t mode;
    std::optional<PC> cursor;
  };
  const Case cases[] = {
      {"empty space, editing", nothing, {false, true, false, false}, DM_NEWAREA, PC::kCross},
      {"empty space, editing, ctrl", nothing, {true, true, false, false}, DM_SELECTBAND, PC::kCross},
      {"empty space, editing off", nothing, {false, false, false, false}, DM_SELECTBAND, PC::kCross},
      {"empty space, partial extraction, ctrl", nothing, {true, false, true, false}, DM_NEWAREA, PC::kCross},
      {"top edge", area(HT_TOP), {false, true, false, false}, DM_SIZETOP, PC::kSizeNS},
      {"bottom edge, ctrl", area(HT_BOTTOM), {true, true, false, false}, DM_SIZEBOTTOM, PC::kSizeNS},
      {"left edge", area(HT_LEFT), {false, true, false, false}, DM_SIZELEFT, PC::kSizeWE},
      {"right edge", area(HT_RIGHT), {false, true, false, false}, DM_SIZERIGHT, PC::kSizeWE},
      {"inside an area", area(HT_INSIDE), {false, true, false, false}, DM_MOVEAREA, PC::kSizeAll},
      {"inside an area, ctrl", area(HT_INSIDE), {true, true, false, false}, DM_COPYAREA, PC::kSizeAll},
      {"an area, editing off", area(HT_INSIDE), {false, false, false, false}, DM_PICKAREA, PC::kArrow},
      {"a field", field, {false, true, false, false}, DM_MOVEFIELD, PC::kSizeAll},
      {"a field, ctrl", field, {true, true, false, false}, DM_COPYFIELD, std::nullopt},
      {"a field, editing off", field, {false, false, false, false}, DM_PICKFIELD, std::nullopt},
      {"an area inside a field", field, {false, true, false, true}, DM_PICKAREAINFIELD, std::nullopt},
      {"a positioning frame", pos, {false, true, false, false}, DM_MOVEPOS, PC::kSizeAll},
      {"a positioning frame, ctrl", pos, {true, true, false, false}, DM_COPYPOS, std::nullopt},
      {"a positioning frame, editing off", pos, {false, false, false, false}, DM_PICKPOS, std::nullopt},
  };
  for (const Case& c : cases) {
    PointerDrag drag;
    drag.Press();
    EXPECT_EQ(drag.Start(c.hit, c.keys, {50, 60}), c.mode) << c.what;
    EXPECT_EQ(PressCursor(c.mode), c.cursor) << c.what;
    // A band starts at the press point; every mode holds the pointer.
    if (c.mode & kBandModes) { EXPECT_EQ(drag.m_rcTrack, (CRect{50, 60, 50, 60})) << c.what; }
    EXPECT_EQ(drag.m_bCapture, 1u) << c.what;
    EXPECT_EQ(drag.m_ptDragOrg, (CPoint{50, 60})) << c.what;
    // The picks follow nothing.
    EXPECT_EQ(drag.Tracking(c.keys.area_edit), (c.mode & kPickModes) == 0) << c.what;
  }
  // An area's zone that is none of its edges or its inside starts nothing.
  PointerDrag drag;
  drag.Press();
  EXPECT_EQ(drag.Start(area(99), PressKeys{false, true, false, false}, {1, 1}), DM_NONE);
  EXPECT_EQ(drag.m_bCapture, 0u) << "a press that chose nothing holds nothing";
  EXPECT_FALSE(drag.Tracking(true));
  EXPECT_EQ(drag.Up(), Up::kDrag);
}

// Each mode moves the outline its own way, measured from the last accepted
// point; a refused outline (the view's bounds check) leaves both as they
// were.
TEST(PointerDrag, TheOutlineFollowsThePointerByMode) {
  struct Case {
    uint32_t mode;
    PressHit hit;
    PressKeys keys;
    CRect after;  // the outline after a move by (+10, +20) from (150, 130)
    std::optional<PC> cursor;
  };
  const CRect start{100, 100, 200, 160};
  const Case cases[] = {
      {DM_NEWAREA, {}, {false, true, false, false}, {150, 130, 160, 150}, PC::kCross},
      {DM_MOVEAREA, {HT_INSIDE}, {false, true, false, false}, {110, 120, 210, 180}, PC::kSizeAll},
      {DM_COPYFIELD, {HT_NONE, true, true}, {true, true, false, false}, {110, 120, 210, 180}, PC::kSizeAll},
      {DM_SIZETOP, {HT_TOP}, {false, true, false, false}, {100, 120, 200, 160}, PC::kSizeNS},
      {DM_SIZEBOTTOM, {HT_BOTTOM}, {false, true, false, false}, {100, 100, 200, 180}, PC::kSizeNS},
      {DM_SIZELEFT, {HT_LEFT}, {false, true, false, false}, {110, 100, 200, 160}, PC::kSizeWE},
      {DM_SIZERIGHT, {HT_RIGHT}, {false, true, false, false}, {100, 100, 210, 160}, PC::kSizeWE},
  };
  for (const Case& c : cases) {
    PointerDrag drag;
    CFrameRec frame;
    frame.m_rcView = start;
    drag.Press();
    if (c.mode != DM_NEWAREA) drag.Take(&frame);
    ASSERT_EQ(drag.Start(c.hit, c.keys, {150, 130}), c.mode);
    EXPECT_EQ(TrackCursor(c.mode), c.cursor) << c.mode;
    const CRect moved = drag.Proposed({160, 150});
    EXPECT_EQ(moved, c.after) << c.mode;
    // Not accepted: the next proposal is measured from the press point.
    EXPECT_EQ(drag.Proposed({160, 150}), moved) << c.mode;
    drag.Accept(moved, {160, 150});
    EXPECT_EQ(drag.Proposed({160, 150}), moved) << "no move from the accepted point, mode " << c.mode;
  }
  EXPECT_EQ(TrackCursor(DM_PICKAREA), std::nullopt);
}

TEST(PointerDrag, AReleaseEndsWhatItsPressStarted) {
  // A press on the margin starts nothing; its release only ends it.
  PointerDrag outside;
  outside.Press();
  outside.PressOutside();
  EXPECT_EQ(outside.Up(), Up::kOutside);
  EXPECT_EQ(outside.m_bPressOutside, 0u);
  EXPECT_FALSE(outside.Busy());

  // Outside area editing a drag keeps following after the button, as its
  // capture does, until the view ends it.
  PointerDrag band;
  band.Press();
  band.Start(PressHit{}, PressKeys{}, {10, 10});
  EXPECT_TRUE(band.Tracking(false));
  EXPECT_TRUE(band.Tracking(true));
  band.m_bButtonDown = 0;
  EXPECT_TRUE(band.Tracking(false));
  EXPECT_FALSE(band.Tracking(true));

  // A cancel leaves the machine idle whatever was under way.
  PointerDrag cancelled;
  cancelled.StartCopy(2);
  cancelled.Press();
  cancelled.Cancel();
  EXPECT_FALSE(cancelled.Busy());
  EXPECT_EQ(cancelled.m_nCopyList, 0u);
  EXPECT_EQ(cancelled.m_bCapture, 0u);
  EXPECT_EQ(cancelled.Up(), Up::kNone);
}

// The copy command: the frames follow the pointer; the next press only
// waits, and its release places the copies at the outline.
TEST(PointerDrag, CopyPlacementWaitsForTheNextClick) {
  PointerDrag drag;
  drag.StartCopy(4);
  EXPECT_TRUE(drag.Busy());
  EXPECT_EQ(drag.m_nCopyList, 4u);
  EXPECT_EQ(drag.m_bCapture, 1u);
  drag.CopyFrom(CRect{10, 10, 40, 30});
  drag.TrackCopy(CRect{70, 80, 100, 100}, {70, 80});
  EXPECT_EQ(drag.m_rcCopy, (CRect{70, 80, 100, 100}));
  EXPECT_EQ(drag.m_rcOrig, (CRect{10, 10, 40, 30}));

  EXPECT_FALSE(drag.Press()) << "the press of a copy placement starts no drag";
  EXPECT_EQ(drag.mode(), DM_NONE);
  EXPECT_EQ(drag.Up(), Up::kCopy);
  drag.TargetAtTrack();
  EXPECT_EQ(drag.m_ptCopyTarget, (CPoint{70, 80}));
  drag.End();
  EXPECT_FALSE(drag.Busy());
  EXPECT_EQ(drag.m_nCopyList, 0u);

  // A reset clears the drag but leaves the band and the capture to the
  // window.
  drag.m_rcRubber = CRect{1, 2, 3, 4};
  drag.m_bCapture = 1;
  drag.StartCopy(1);
  drag.Reset();
  EXPECT_FALSE(drag.Busy());
  EXPECT_EQ(drag.m_rcTrack, CRect{});
  EXPECT_EQ(drag.m_rcRubber, (CRect{1, 2, 3, 4}));
  EXPECT_EQ(drag.m_bCapture, 1u);
}

}  // namespace
}  // namespace sheetwright
