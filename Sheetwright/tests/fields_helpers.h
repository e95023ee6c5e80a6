// A fresh view over a blank page for the field-engine tests, with the
// operations the pointer calls to add and select frames.
#pragma once
#include <gtest/gtest.h>
#include <tiffio.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/tests/box_recorder.h"
#include "Sheetwright/tests/matcher_helpers.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"

namespace sheetwright::testing {

struct RecordingHost : ViewHost {
  std::vector<CRect> repaints;
  std::vector<std::pair<int, std::string>> panes;
  void Repaint(const CRect& r) override { repaints.push_back(r); }
  void SetPaneText(int pane, const std::string& text) override { panes.emplace_back(pane, text); }
};

struct FieldView : ::testing::Test {
  testkit::Sandbox sb;
  std::string dir = sb.make_dir("forms");
  BoxRecorder boxes;
  RecordingHost host;
  CSheetwrightApp app;
  std::unique_ptr<CSheetwrightView> view;

  // A new definition over a blank page of 200 dots per inch, 1,000 x 700
  // unless given, shown at divisor 1.
  void Open(int width = 1000, int height = 700) {
    testkit::Bitmap page(width, height);
    ASSERT_TRUE(testkit::write_tiff_file(dir + "/form.tif",
                                         {testkit::TiffPage{page, 200, 200, COMPRESSION_CCITTFAX4, true, ""}}));
    app.m_CommandArgs = {"-new", dir + "/form.tif", dir + "/form.lyt", dir + "/form.skl"};
    view = std::make_unique<CSheetwrightView>(app, host);
    view->m_pMatcher = &Quiet();
    view->OnInitialUpdate();
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
    view->m_Image.SetZoomStep(1);
    app.m_bModified = 0;
  }
  // A reading area drawn at these dots, not selected.
  CFrameRec* Area(int32_t l, int32_t t, int32_t r, int32_t b) {
    const uint32_t cur = view->m_nCurType;
    CFrameRec* a = view->AddFrame(0, "", 0, 0, 0, l, t, r, b, FL_READAREA, 0, 0, 0);
    view->m_nCurType = cur;
    a->m_bSelected = 0;
    return a;
  }
  // Clicks the first area, then Ctrl-clicks the others.
  void Select(std::initializer_list<CFrameRec*> areas) { Select(std::vector<CFrameRec*>(areas)); }
  void Select(const std::vector<CFrameRec*>& areas) {
    bool first = true;
    for (CFrameRec* a : areas) {
      view->m_bAddToSelection = first ? 0 : 1;
      view->SelectReadAreaByRect(a->m_rcView);
      first = false;
    }
  }
  // A field of `kind` made from the areas by its command; its frame.
  CFrameRec* MakeField(uint32_t kind, std::initializer_list<CFrameRec*> areas) {
    Select(areas);
    view->m_nCurType = kind;
    view->CreateField();
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
    return view->m_FieldList.empty() ? nullptr : view->m_FieldList.back().get();
  }
  void SelectField(CFrameRec* frame) {
    view->m_bAddToSelection = 0;
    view->SelectFieldByRect(frame->m_rcView);
  }
  // The model's definition text, unchecked, with a fixed date.
  std::string ModelText() { return view->m_Head.head_Make_TextBytes(0); }
};

}  // namespace sheetwright::testing
