// Positioning frames made from reading areas.
#include <gtest/gtest.h>

#include "Sheetwright/Commands.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/tests/fields_helpers.h"

namespace sheetwright {
namespace {

// Extends the field-view fixture with a helper that fills the position list with anchor patterns.
struct Anchors : testing::FieldView {
  // `n` anchor patterns already registered.
  void AddAnchors(int n) {
    // The current type is set before adding, so each added position frame is created as an anchor
    // pattern. Each is deselected so later selection counts see only the test's own areas.
    view->m_nCurType = FT_POSMARK;
    for (int i = 0; i < n; ++i) view->AddFrame(0, "", 0, 0, 0, 10, 10, 20, 20, FL_POSITION, 1, 0, 0)->m_bSelected = 0;
  }
};

// Each square spans 128 dots centred on the area and is pushed back inside the page. For example,
// area {300,300,320,340} has centre (310,320), giving {246,256,374,384}. At divisor 2 the 128 dots
// show as 64, so centre 110 gives 78..142. At the right and bottom edges the expected squares end
// at 996 and 696, not at the page's 1000 and 700.
TEST_F(Anchors, AnAnchorIsASquareOf128DotsCentredOnItsArea) {
  struct Case {
    const char* what;
    int width;  // of the page, 700 dots high
    int step;
    CRect area;  // display
    CRect square;
  } cases[] = {
      {"at the top left", 1000, 1, {5, 5, 15, 15}, {0, 0, 128, 128}},
      {"inside", 1000, 1, {300, 300, 320, 340}, {246, 256, 374, 384}},
      {"at divisor 2", 1000, 2, {100, 100, 120, 120}, {78, 78, 142, 142}},
      {"at the right edge", 1000, 1, {980, 300, 996, 320}, {868, 246, 996, 374}},
      {"near the right edge of a wider page", 2000, 1, {1950, 300, 1970, 320}, {1868, 246, 1996, 374}},
      {"at the bottom edge", 1000, 1, {300, 690, 320, 698}, {246, 568, 374, 696}},
  };
  for (const Case& c : cases) {
    Open(c.width);
    view->m_Image.SetZoomStep(c.step);
    // The read area itself also takes the square, ends up deselected, and the document is marked
    // modified.
    CFrameRec* a = view->AddFrame(0, "", 0, 0, 0, c.area.left, c.area.top, c.area.right, c.area.bottom, FL_READAREA,
                                  1, 0, 0);
    view->m_nCurType = FT_PREPRINT;
    view->MakePositioningFrames();
    const CFrameRec& p = *view->m_PosFrameList.back();
    EXPECT_EQ(p.m_rcView, c.square) << c.what;
    EXPECT_EQ(p.m_nType, FT_PREPRINT);
    EXPECT_EQ(p.m_rcDots.Width(), 128) << c.what;
    EXPECT_EQ(a->m_rcView, c.square) << c.what;
    EXPECT_EQ(a->m_rcDots, p.m_rcDots) << c.what;
    EXPECT_EQ(a->m_bSelected, 0u);
    EXPECT_EQ(app.m_bModified, 1u);
  }
}

// A type that is not for recognition, here the exclude command, copies the area's own rectangle
// into the position list instead of making a square. The area stays in the read list.
TEST_F(Anchors, ANonRecognitionAreaKeepsItsAreasRectangle) {
  Open();
  CFrameRec* a = Area(40, 50, 90, 70);
  Select({a});
  EXPECT_EQ(view->DoCommand(ID_FIELD_EXCLUDE), 1);
  ASSERT_EQ(view->GetFrameCount(FL_POSITION), 1);
  EXPECT_EQ(view->m_PosFrameList.front()->m_nType, FT_EXCLUDE);
  EXPECT_EQ(view->m_PosFrameList.front()->m_rcDots, (CRect{40, 50, 90, 70}));
  EXPECT_EQ(view->GetFrameCount(FL_READAREA), 1);
  EXPECT_EQ(a->m_rcDots, (CRect{40, 50, 90, 70}));
  // Nothing selected: the command is disabled.
  EXPECT_EQ(view->DoCommand(ID_FIELD_EXCLUDE), 0);
}

// With 19 anchors present, the first of three selected areas becomes the twentieth anchor. The
// second is refused with one box, so two areas stay selected. Ignore areas do not count toward the
// limit: the two remaining areas make 22 position frames, the anchor count stays 20 and no second
// box appears.
TEST_F(Anchors, TheTwentyFirstAnchorIsRefused) {
  Open();
  AddAnchors(19);
  std::vector<CFrameRec*> areas = {Area(100, 100, 120, 120), Area(300, 100, 320, 120), Area(500, 100, 520, 120)};
  Select(areas);
  view->m_nCurType = FT_POSMARK;
  view->MakePositioningFrames();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "ｱﾝｶｰﾊﾟﾀｰﾝは20個以上定義できません。");
  EXPECT_EQ(view->CountAnchorPatterns(), 20);
  EXPECT_EQ(view->CountSelectedFrames(FL_READAREA), 2);
  // Ignore areas and base marks are no anchors.
  view->m_nCurType = FT_IGNORE;
  view->MakePositioningFrames();
  EXPECT_EQ(view->GetFrameCount(FL_POSITION), 22);
  EXPECT_EQ(view->CountAnchorPatterns(), 20);
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

}  // namespace
}  // namespace sheetwright
