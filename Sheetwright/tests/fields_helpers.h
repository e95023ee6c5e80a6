// A fresh view over a blank page for the field-engine tests, with the
// operations the pointer calls to add and select frames.
#pragma once
#include <gtest/gtest.h>
#include <tiffio.h>

#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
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

// A new view over a blank page of 800 x 1,000 dots at 200 dots per inch,
// written as `<dir>/<name>.tif`, and the definition `<dir>/<name>.lyt`: a
// copy of the definition file `fixture`, or a new definition when `fixture`
// is empty.
inline void OpenOverBlankPage(CSheetwrightApp& app, ViewHost& host, std::unique_ptr<CSheetwrightView>& view,
                              const std::string& dir, const std::string& name, const std::string& fixture) {
  testkit::Bitmap page(800, 1000);
  const std::string base = dir + "/" + name;
  ASSERT_TRUE(testkit::write_tiff_file(base + ".tif",
                                       {testkit::TiffPage{page, 200, 200, COMPRESSION_CCITTFAX4, true, ""}}));
  if (!fixture.empty()) {
    std::ifstream in(fixture, std::ios::binary);
    std::ofstream(base + ".lyt", std::ios::binary) << in.rdbuf();
    app.m_CommandArgs = {base + ".tif", base + ".lyt", base + ".skl"};
  } else {
    app.m_CommandArgs = {"-new", base + ".tif", base + ".lyt", base + ".skl"};
  }
  view = std::make_unique<CSheetwrightView>(app, host);
  view->m_pMatcher = &Quiet();
  view->OnInitialUpdate();
}

// What a test of a view over a definition holds: a sandbox with its forms
// folder, the message boxes shown, the host, the application and the view.
struct ViewTest : ::testing::Test {
  testkit::Sandbox sb;
  std::string dir = sb.make_dir("forms");
  BoxRecorder boxes;
  ViewHost host;
  CSheetwrightApp app;
  std::unique_ptr<CSheetwrightView> view;
};

// A view over a committed definition, with its fields found by name and
// its frames selected as the property sheet finds them.
struct DefinitionView : ViewTest {
  CFrameRec* Frame(const char* name) {
    for (auto& f : view->m_FieldList)
      if (f->m_strName == name) return f.get();
    ADD_FAILURE() << "no field frame " << name;
    return nullptr;
  }
  CTBFMT_FIELD& Field(const char* name) { return *view->m_Head.head_field_searchNO(Frame(name)->m_nNo); }
  void ClearSelection() {
    for (auto& f : view->m_FieldList) f->m_bSelected = 0;
    for (auto& a : view->m_ReadAreaList) a->m_bSelected = 0;
  }
  void SelectFields(const std::vector<const char*>& names) {
    ClearSelection();
    for (const char* n : names) Frame(n)->m_bSelected = 1;
  }
  // Selects reading frames of one field by their 1-based places.
  void SelectFrames(const char* name, std::initializer_list<uint32_t> places) {
    ClearSelection();
    CTBFMT_FIELD& f = Field(name);
    for (uint32_t p : places) {
      const uint32_t no = CSheetwrightView::GetRectAt(f, p)->rect_Get_no();
      for (auto& a : view->m_ReadAreaList)
        if (a->m_nUsedBy == f.fld_Get_no() && a->m_nRectNo == no) a->m_bSelected = 1;
    }
  }
  // The definition text as the writer puts it into a file, without its
  // date comment.
  std::string DefinitionText() {
    const std::string path = dir + "/scratch.lyt";
    EXPECT_EQ(view->m_Head.head_Make_Text_Detail(path.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str(), out;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      end = end == std::string::npos ? text.size() : end + 1;
      const std::string line = text.substr(at, end - at);
      if (line.find("年") == std::string::npos || line[0] != '$') out += line;
      at = end;
    }
    return out;
  }
};

}  // namespace sheetwright::testing
