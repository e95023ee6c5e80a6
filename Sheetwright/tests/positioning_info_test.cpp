// Positioning registration and information over the dialog hook, and the
// selection and deletion of positioning frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "Sheetwright/Commands.h"
#include "Sheetwright/PositioningInfo.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/dialogs.h"
#include "Sheetwright/tests/fields_helpers.h"

namespace sheetwright {
namespace {

constexpr int kCancel = -100;  // an answer that presses Cancel

// Answers the positioning dialogs with the kinds given in turn (kCancel
// for Cancel; Cancel when none is left), keeping the kinds they showed.
struct PosDialogs {
  std::deque<int> answers;
  std::vector<int> shown;
  PosDialogs() {
    SetDialogHandler([this](const DialogRequest& r) {
      POSITIONING_REC* rec = r.Record<POSITIONING_REC>();
      EXPECT_EQ(r.dialog, IDD_POSITIONING);
      if (!rec) return IDCANCEL;
      shown.push_back(rec->m_nKind);
      if (answers.empty() || answers.front() == kCancel) {
        if (!answers.empty()) answers.pop_front();
        return IDCANCEL;
      }
      rec->m_nKind = answers.front();
      answers.pop_front();
      return IDOK;
    });
  }
  ~PosDialogs() { SetDialogHandler(nullptr); }
};

struct PositioningInfo : testing::FieldView {
  PosDialogs dialogs;
  // `n` anchor patterns no area stands under.
  void AddAnchors(int n) {
    view->m_nCurType = FT_PREPRINT;
    for (int i = 0; i < n; ++i) view->AddFrame(0, "", 0, 0, 0, 10, 10, 20, 20, FL_POSITION, 1, 0, 0)->m_bSelected = 0;
  }
  // A positioning frame of `type` made from a new area, as the commands
  // make it; not selected.
  CFrameRec* PosFrame(uint32_t type, int32_t l, int32_t t, int32_t r, int32_t b) {
    Select({Area(l, t, r, b)});
    view->m_nCurType = type;
    view->MakePositioningFrames();
    CFrameRec* p = view->m_PosFrameList.back().get();
    p->m_bSelected = 0;
    return p;
  }
  // Clicks the frames, the first plainly and the others with Ctrl.
  void SelectPos(std::initializer_list<CFrameRec*> frames) {
    bool first = true;
    for (CFrameRec* p : frames) {
      view->m_bAddToSelection = first ? 0 : 1;
      EXPECT_EQ(view->SelectPositioningFrame(p->m_rcView, p->m_nType), 0);
      first = false;
    }
  }
  std::vector<uint32_t> Types() const {
    std::vector<uint32_t> out;
    for (const auto& p : view->m_PosFrameList) out.push_back(p->m_nType);
    return out;
  }
};

TEST_F(PositioningInfo, RegistrationMakesFramesOfTheChosenTypeAndAsksAgainAtTheLimit) {
  struct Case {
    const char* what;
    int anchors;
    std::deque<int> answers;
    std::vector<int> shown;
    size_t boxes;
    uint32_t made;  // the new frame's type; 0 none
  } cases[] = {
      {"pre-printed first", 0, {0}, {0}, 0, FT_PREPRINT},
      {"cancelled", 0, {kCancel}, {0}, 0, 0},
      {"a base mark at the limit", 20, {2}, {0}, 0, FT_BASEMARK},
      {"a mark at the limit, then a base mark", 20, {1, 2}, {0, 1}, 1, FT_BASEMARK},
      {"a mark at the limit, then cancelled", 20, {1, kCancel}, {0, 1}, 1, 0},
      {"an ignore area at the limit", 20, {3}, {0}, 0, FT_IGNORE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.boxes.clear();
    dialogs.shown.clear();
    Open();
    AddAnchors(c.anchors);
    CFrameRec* area = Area(300, 300, 340, 330);
    Select({area});
    dialogs.answers = c.answers;
    ASSERT_EQ(view->DoCommand(ID_POS_REGISTER), 1);
    EXPECT_EQ(dialogs.shown, c.shown);
    ASSERT_EQ(boxes.boxes.size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(boxes.boxes[0].text, "ｱﾝｶｰﾊﾟﾀｰﾝは20個以上定義できません。");
    }
    EXPECT_EQ(view->GetFrameCount(FL_POSITION), c.anchors + (c.made ? 1 : 0));
    EXPECT_EQ(area->m_bSelected, c.made ? 0u : 1u);
    if (c.made) {
      EXPECT_EQ(view->m_PosFrameList.back()->m_nType, c.made);
    }
    EXPECT_LE(view->CountAnchorPatterns(), 20);
  }
}

TEST_F(PositioningInfo, TheDialogShowsTheSelectionsTypeOrNoneForSeveral) {
  Open();
  CFrameRec* base = PosFrame(FT_BASEMARK, 100, 100, 140, 130);
  CFrameRec* ignore = PosFrame(FT_IGNORE, 200, 100, 240, 130);
  CFrameRec* pre1 = PosFrame(FT_PREPRINT, 400, 300, 440, 330);
  CFrameRec* pre2 = PosFrame(FT_PREPRINT, 700, 300, 740, 330);
  struct Case {
    const char* what;
    std::vector<CFrameRec*> select;
    std::vector<int> shown;
  } cases[] = {
      {"a base mark", {base}, {2}},
      {"an ignore area", {ignore}, {3}},
      {"two pre-printed anchors", {pre1, pre2}, {0}},
      {"a base mark and an ignore area", {base, ignore}, {-1}},
      {"nothing", {}, {}},
  };
  const std::vector<uint32_t> before = Types();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view->ClearSelection(FL_POSITION);
    for (CFrameRec* p : c.select) p->m_bSelected = 1;
    dialogs.shown.clear();
    view->ShowPositioningInfo();  // answered with Cancel
    EXPECT_EQ(dialogs.shown, c.shown);
    EXPECT_EQ(Types(), before);
  }
  // An answer with no button checked changes nothing either.
  base->m_bSelected = ignore->m_bSelected = 1;
  pre1->m_bSelected = pre2->m_bSelected = 0;
  dialogs.answers = {-1};
  view->ShowPositioningInfo();
  EXPECT_EQ(Types(), before);
  EXPECT_EQ(view->GetFrameCount(FL_POSITION), 4);
}

TEST_F(PositioningInfo, AChangedFrameIsRemadeFromItsArea) {
  Open();
  view->m_Image.SetZoomStep(2);
  CFrameRec* ignore = PosFrame(FT_IGNORE, 300, 300, 380, 340);
  CFrameRec* lone = view->AddFrame(0, "", 0, 0, 0, 500, 500, 540, 540, FL_POSITION, 0, 0, 0);  // no area under it
  lone->m_nType = FT_IGNORE;
  lone->m_bSelected = 0;
  SelectPos({ignore, lone});
  dialogs.answers = {1};
  app.m_bModified = 0;
  ASSERT_EQ(view->DoCommand(ID_POS_INFO), 1);
  EXPECT_EQ(dialogs.shown, (std::vector<int>{3}));
  ASSERT_EQ(view->GetFrameCount(FL_POSITION), 2);
  // The frame without an area stays as it was; the other is now an anchor
  // of 128 dots centred on its area, which follows it.
  EXPECT_EQ(view->m_PosFrameList.front().get(), lone);
  EXPECT_EQ(lone->m_nType, FT_IGNORE);
  const CFrameRec& anchor = *view->m_PosFrameList.back();
  EXPECT_EQ(anchor.m_nType, FT_POSMARK);
  EXPECT_EQ(anchor.m_rcView, (CRect{138, 128, 202, 192}));
  EXPECT_EQ(anchor.m_rcDots, (CRect{276, 256, 404, 384}));
  EXPECT_EQ(view->m_ReadAreaList.front()->m_rcDots, anchor.m_rcDots);
  EXPECT_EQ(view->m_ReadAreaList.front()->m_bSelected, 0u);
  EXPECT_EQ(app.m_bModified, 1u);
}

TEST_F(PositioningInfo, TypeChangesAtTheAnchorLimitLoseNoFrame) {
  struct Case {
    const char* what;
    int anchors;
    std::vector<uint32_t> types;  // the selected frames'
    std::deque<int> answers;
    std::vector<int> shown;
    size_t boxes;
    std::vector<uint32_t> after;  // the selected frames' types after, in list order
  } cases[] = {
      {"one anchor kind to the other", 19, {FT_PREPRINT}, {1}, {0}, 0, {FT_POSMARK}},
      {"an ignore area refused, then cancelled", 20, {FT_IGNORE}, {0, kCancel}, {3, 0}, 1, {FT_IGNORE}},
      {"an ignore area into a base mark", 20, {FT_IGNORE}, {2}, {3}, 0, {FT_BASEMARK}},
      // The dialog lets it through below the limit; the second and third
      // frames would pass it, and stay as they were.
      {"three ignore areas past 19 anchors", 19, {FT_IGNORE, FT_IGNORE, FT_IGNORE}, {0}, {3}, 1,
       {FT_IGNORE, FT_IGNORE, FT_PREPRINT}},
      // From several types the dialog does not limit.
      {"several types at 20 anchors", 20, {FT_PREPRINT, FT_BASEMARK}, {1}, {-1}, 1, {FT_BASEMARK, FT_POSMARK}},
      {"one anchor kind to the other at 20 anchors", 20, {FT_PREPRINT}, {1}, {0}, 0, {FT_POSMARK}},
      {"a base mark and an ignore area at 20 anchors", 20, {FT_BASEMARK, FT_IGNORE}, {kCancel}, {-1}, 0,
       {FT_BASEMARK, FT_IGNORE}},
      // An ignore area and an anchor, in either order: the ignore area is
      // refused and keeps its frame; the changes stop there, so an anchor
      // after it keeps its kind.
      {"an ignore area, then an anchor, to marks at 20 anchors", 20, {FT_IGNORE, FT_PREPRINT}, {1}, {-1}, 1,
       {FT_IGNORE, FT_PREPRINT}},
      {"an anchor, then an ignore area, to marks at 20 anchors", 20, {FT_PREPRINT, FT_IGNORE}, {1}, {-1}, 1,
       {FT_IGNORE, FT_POSMARK}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.boxes.clear();
    dialogs.shown.clear();
    Open();
    const int extra = c.anchors - static_cast<int>(std::count(c.types.begin(), c.types.end(), FT_PREPRINT));
    AddAnchors(extra);
    std::vector<CFrameRec*> frames;
    for (size_t i = 0; i < c.types.size(); ++i)
      frames.push_back(PosFrame(c.types[i], 100 + 150 * static_cast<int32_t>(i), 300, 160 + 150 * static_cast<int32_t>(i), 340));
    std::vector<CRect> rects;
    for (CFrameRec* p : frames) rects.push_back(p->m_rcView);
    for (CFrameRec* p : frames) p->m_bSelected = 1;
    dialogs.answers = c.answers;
    view->ShowPositioningInfo();
    EXPECT_EQ(dialogs.shown, c.shown);
    ASSERT_EQ(boxes.boxes.size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(boxes.boxes[0].text, "ｱﾝｶｰﾊﾟﾀｰﾝは20個以上定義できません。");
    }
    EXPECT_LE(view->CountAnchorPatterns(), 20);
    ASSERT_EQ(view->GetFrameCount(FL_POSITION), extra + static_cast<int>(c.types.size()));
    std::vector<uint32_t> after;
    for (auto it = std::next(view->m_PosFrameList.begin(), extra); it != view->m_PosFrameList.end(); ++it)
      after.push_back((*it)->m_nType);
    EXPECT_EQ(after, c.after);
    // Every frame left as it was keeps its rectangle.
    for (auto it = std::next(view->m_PosFrameList.begin(), extra); it != view->m_PosFrameList.end(); ++it)
      if ((*it)->m_nType == FT_IGNORE || (*it)->m_nType == FT_BASEMARK) {
        EXPECT_NE(std::find(rects.begin(), rects.end(), (*it)->m_rcView), rects.end());
      }
  }
}

TEST_F(PositioningInfo, NonRecognitionAreasAndOtherFramesAreNeverSelectedTogether) {
  Open();
  CFrameRec* pre = PosFrame(FT_PREPRINT, 100, 100, 140, 130);
  CFrameRec* base = PosFrame(FT_BASEMARK, 300, 100, 340, 130);
  CFrameRec* excl = PosFrame(FT_EXCLUDE, 500, 100, 540, 130);
  SelectPos({pre, base});
  EXPECT_EQ(view->CountSelectedFrames(FL_POSITION), 2);
  // Ctrl-clicking a non-recognition area drops the anchors.
  view->m_bAddToSelection = 1;
  EXPECT_EQ(view->SelectPositioningFrame(excl->m_rcView, excl->m_nType), 0);
  EXPECT_EQ(excl->m_bSelected, 1u);
  EXPECT_EQ(pre->m_bSelected + base->m_bSelected, 0u);
  // And the other way round.
  view->m_bAddToSelection = 1;
  EXPECT_EQ(view->SelectPositioningFrame(base->m_rcView, base->m_nType), 0);
  EXPECT_EQ(excl->m_bSelected, 0u);
  EXPECT_EQ(base->m_bSelected, 1u);
  // A rectangle of no frame selects nothing; hidden frames answer 1 at once.
  EXPECT_EQ(view->SelectPositioningFrame(CRect{1, 2, 3, 4}, FT_PREPRINT), 1);
  EXPECT_EQ(view->CountSelectedFrames(FL_POSITION), 0);
  view->m_bShowFieldFrame = 0;
  EXPECT_EQ(view->SelectPositioningFrame(pre->m_rcView, pre->m_nType), 1);
  EXPECT_EQ(pre->m_bSelected, 0u);
  view->m_bShowFieldFrame = 1;
  view->DeleteAllFrames(FL_POSITION);
  EXPECT_EQ(view->SelectPositioningFrame(CRect{1, 2, 3, 4}, FT_PREPRINT), 0);
}

TEST_F(PositioningInfo, DeletingSelectedFramesKeepsTheirAreas) {
  Open();
  CFrameRec* pre = PosFrame(FT_PREPRINT, 100, 100, 140, 130);
  CFrameRec* base = PosFrame(FT_BASEMARK, 300, 100, 340, 130);
  app.m_bModified = 0;
  EXPECT_EQ(view->DeleteSelectedPositioningFrames(), 0);
  EXPECT_EQ(app.m_bModified, 0u);
  SelectPos({base});
  view->m_bAreaEdit = 0;  // deleting frames needs no area editing
  host.panes.clear();
  EXPECT_EQ(view->DoCommand(ID_EDIT_DELETE), 1);
  ASSERT_EQ(view->GetFrameCount(FL_POSITION), 1);
  EXPECT_EQ(view->m_PosFrameList.front().get(), pre);
  EXPECT_EQ(view->GetFrameCount(FL_READAREA), 2);
  EXPECT_EQ(app.m_bModified, 1u);
  ASSERT_FALSE(host.panes.empty());
  EXPECT_EQ(host.panes.back(), (std::pair<int, std::string>{1, ""}));
  view->DeleteAllFrames(FL_POSITION);
  EXPECT_EQ(view->DeleteSelectedPositioningFrames(), 0);
}

TEST_F(PositioningInfo, TheInformationRuleNeedsAPositioningFrameOutsideAnExtraction) {
  Open();
  CFrameRec* base = PosFrame(FT_BASEMARK, 300, 100, 340, 130);
  CFrameRec* excl = PosFrame(FT_EXCLUDE, 500, 100, 540, 130);
  struct Case {
    const char* what;
    CFrameRec* selected;
    uint32_t partial;
    int rule;
  } cases[] = {
      {"nothing selected", nullptr, 0, 0},
      {"a non-recognition area", excl, 0, 0},
      {"a base mark", base, 0, 1},
      {"a base mark during an extraction", base, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view->ClearSelection(FL_POSITION);
    if (c.selected) c.selected->m_bSelected = 1;
    view->m_bPartialExtract = c.partial;
    view->m_nCurType = FT_HANK;
    EXPECT_EQ(view->UpdatePosInfoCommandState(), c.rule);
    EXPECT_EQ(GetCommandState(*view, ID_POS_INFO).enabled, c.rule == 1);
    if (c.rule) {
      EXPECT_EQ(view->m_nCurType, FT_BASEMARK);
    }
  }
  view->m_bPartialExtract = 0;
  EXPECT_EQ(view->OnUpdateFormInfo(), 1);
  EXPECT_EQ(view->OnUpdateKnowledgeInfo(), 1);
  view->m_bPartialExtract = 1;
  EXPECT_EQ(view->OnUpdateFormInfo(), 0);
  EXPECT_EQ(view->OnUpdateKnowledgeInfo(), 0);
  view->ClearCoordPane();
  EXPECT_EQ(host.panes.back(), (std::pair<int, std::string>{1, ""}));
}

}  // namespace
}  // namespace sheetwright
