// Opening a definition at start-up: the frames made from the model, the
// knowledge marks, the name and density checks, a new definition's records,
// and the failures that end the run (with the error list shown in the text
// editor on request).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/tests/matcher_helpers.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"
#include "Sheetwright/profile.h"
#include "Sheetwright/tests/trace_helpers.h"
#include "common/VeskShare/basekit.h"
#include "platform/bytes.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"

namespace sheetwright {
namespace {

// Reads the whole file as bytes. A path that cannot be opened gives an empty string rather than an
// error, so a later check against "" also covers a file that was never written.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One frame as a line: list, type, numbers, name, sequence, key and ident
// flags, selection, dots and display rectangles.
std::string describe(int list, const CFrameRec& f) {
  // The buffer holds 256 bytes, and snprintf cuts off any longer description. The frame names in
  // the fixture are short enough to fit.
  char text[256];
  std::snprintf(text, sizeof text, "L%d T%u no%u r%u u%u '%s' s%u k%u i%u sel%u (%d,%d,%d,%d) (%d,%d,%d,%d)", list,
                f.m_nType, f.m_nNo, f.m_nRectNo, f.m_nUsedBy, f.m_strName.c_str(), f.m_nSeq, f.m_bKeyField,
                f.m_bIdentField, f.m_bSelected, f.m_rcDots.left, f.m_rcDots.top, f.m_rcDots.right, f.m_rcDots.bottom,
                f.m_rcView.left, f.m_rcView.top, f.m_rcView.right, f.m_rcView.bottom);
  return text;
}

// Walks the lists in number order from FL_READAREA to FL_EXTRACT, each in its own order. The
// expected strings therefore come grouped by their L prefix, and a list with no frames adds
// nothing.
std::vector<std::string> frames_of(CSheetwrightView& v) {
  std::vector<std::string> out;
  for (int l = FL_READAREA; l <= FL_EXTRACT; ++l)
    for (const auto& f : *v.m_pFrameList[l]) out.push_back(describe(l, *f));
  return out;
}

// Each test gets its own sandbox and "forms" directory. Every message box is recorded and answered
// with `answer`, and every close request is counted, so a run that ends can be checked without a
// window.
struct OpenFixture : ::testing::Test {
  testkit::Sandbox sb;
  std::string dir = sb.make_dir("forms");
  std::vector<MessageBoxRequest> boxes;
  int answer = IDOK;
  int closes = 0;
  // The handlers capture this fixture, and TearDown clears them. Without that, a later test would
  // call into a fixture that has already been destroyed.
  void SetUp() override {
    SetMessageBoxHandler([this](const MessageBoxRequest& r) {
      boxes.push_back(r);
      return answer;
    });
    SetCloseRequestHandler([this] { ++closes; });
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    SetCloseRequestHandler(nullptr);
  }
  // A blank 800 x 1000 page at the given densities.
  std::string image(const std::string& name, int x_dpi = 200, int y_dpi = 200, int w = 800, int h = 1000) {
    // The page is not quite blank: a 600 x 3 bar is filled at (100,100)-(700,103).
    testkit::Bitmap page(w, h);
    page.fill_rect(100, 100, 700, 103);
    const std::string path = dir + "/" + name;
    // EXPECT rather than ASSERT, so a failed write is reported but the path is still returned.
    EXPECT_TRUE(testkit::write_tiff_file(path, {testkit::TiffPage{page, x_dpi, y_dpi, COMPRESSION_CCITTFAX4, true, ""}}));
    return path;
  }
  // The committed fixture, copied (its text may be edited first).
  std::string definition(const std::string& name, const std::string& from = "", const std::string& to = "") {
    // Only the first occurrence of `from` is replaced. A `from` that is not found fails the test,
    // but the unedited text is still written, so the open still runs.
    std::string text = read_text(std::string(SHEETWRIGHT_TEST_DATA) + "/apply.lyt");
    if (!from.empty()) {
      const size_t at = text.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

TEST_F(OpenFixture, FramesFollowTheModel) {
  CSheetwrightApp app;
  // Arguments are the image, the definition and the knowledge file, in that order.
  app.m_CommandArgs = {image("apply.tif"), definition("apply.lyt"), dir + "/apply.skl"};
  ViewHost host;
  CSheetwrightView view(app, host);
  view.m_pMatcher = &testing::Quiet();
  view.OnInitialUpdate();
  // On failure the definition's error list is printed, which explains why the open produced a
  // message box.
  ASSERT_TRUE(boxes.empty()) << read_text(dir + "/apply.err");
  // Display rectangles are the dot rectangles divided by 4 and truncated. For example,
  // (100,100,300,150) becomes (25,25,75,37) because 150/4 = 37.5, and (745,10,799,80) becomes
  // (186,2,199,20).
  ASSERT_EQ(view.m_Image.GetZoomDivisor(), 4);
  const std::vector<std::string> expected = {
      // Reading areas: each field's rectangles; the non-recognition
      // rectangle equal to nothing; the three base marks, the first clamped.
      "L0 T0 no1 r1 u1 '' s0 k0 i0 sel0 (100,100,300,150) (25,25,75,37)",
      "L0 T0 no1 r2 u1 '' s0 k0 i0 sel0 (320,100,520,150) (80,25,130,37)",
      "L0 T0 no2 r1 u2 '' s0 k0 i0 sel0 (600,40,660,70) (150,10,165,17)",
      "L0 T0 no3 r1 u3 '' s0 k0 i0 sel0 (100,200,130,230) (25,50,32,57)",
      "L0 T0 no3 r2 u3 '' s0 k0 i0 sel0 (200,200,230,230) (50,50,57,57)",
      "L0 T0 no4 r1 u4 '' s0 k0 i0 sel0 (500,600,700,700) (125,150,175,175)",
      "L0 T0 no5 r1 u5 '' s0 k0 i0 sel0 (100,300,500,340) (25,75,125,85)",
      "L0 T0 no0 r0 u0 '' s0 k0 i0 sel0 (600,400,700,440) (150,100,175,110)",
      "L0 T0 no6 r1 u6 '' s0 k0 i0 sel0 (100,500,700,560) (25,125,175,140)",
      "L0 T0 no0 r0 u0 '' s0 k0 i0 sel0 (0,10,65,80) (0,2,16,20)",
      "L0 T0 no0 r0 u0 '' s0 k0 i0 sel0 (745,10,799,80) (186,2,199,20)",
      "L0 T0 no0 r0 u0 '' s0 k0 i0 sel0 (0,960,65,999) (0,240,16,249)",
      // Field frames around their reading areas.
      "L1 T1 no1 r0 u0 '氏名' s1 k0 i0 sel0 (100,100,520,150) (25,25,130,37)",
      "L1 T2 no2 r0 u0 '帳票ID' s2 k0 i0 sel0 (600,40,660,70) (150,10,165,17)",
      "L1 T4 no3 r0 u0 '区分' s3 k0 i0 sel0 (100,200,230,230) (25,50,57,57)",
      "L1 T5 no4 r0 u0 '印影' s4 k0 i0 sel0 (500,600,700,700) (125,150,175,175)",
      "L1 T10 no5 r0 u0 '品名' s5 k0 i0 sel0 (100,300,500,340) (25,75,125,85)",
      "L1 T3 no6 r0 u0 '住所' s6 k1 i1 sel0 (100,500,700,560) (25,125,175,140)",
      // The non-recognition frame and the base-mark frames.
      "L2 T12 no0 r0 u0 '' s0 k0 i0 sel0 (600,400,700,440) (150,100,175,110)",
      "L2 T9 no0 r0 u0 '' s0 k0 i0 sel0 (0,10,65,80) (0,2,16,20)",
      "L2 T9 no0 r0 u0 '' s0 k0 i0 sel0 (745,10,799,80) (186,2,199,20)",
      "L2 T9 no0 r0 u0 '' s0 k0 i0 sel0 (0,960,65,999) (0,240,16,249)",
  };
  // The L0 rows with number 0 are the non-recognition rectangle and the base marks. They belong to
  // no field, so u0.
  EXPECT_EQ(frames_of(view), expected);

  // The non-recognition rectangles left the model; the fields the knowledge
  // record names carry status bit 0.
  const CTBFMT_FIELD* goods = view.m_Head.head_field_searchNO(5);
  // Field 5's rectangle count shows its non-recognition rectangle is no longer among the model's
  // rectangles.
  ASSERT_NE(goods, nullptr);
  EXPECT_EQ(goods->fld_Get_rectcnt(), 1u);
  // Only fields 1 and 6 may have status bit 0 set; every other field must have it clear.
  for (const CTBFMT_FIELD* f = view.m_Head.head_Get_fieldfcp(); f; f = f->fld_Get_np())
    EXPECT_EQ(f->fld_Get_sts() & 1, (f->fld_Get_no() == 1 || f->fld_Get_no() == 6) ? 1 : 0) << f->fld_Get_no();
  // Every field has a document-imaging record; the sheet rectangle spans
  // the three marks.
  for (CTBFMT_FIELD* f = view.m_Head.head_Get_fieldfcp(); f; f = f->fld_Get_np()) EXPECT_NE(f->fld_Get_dcvfcp(), nullptr);
  EXPECT_EQ(view.m_rcSheet, (CRect{5, 20, 5 + 700 + 100, 20 + 900 + 100}));
  EXPECT_EQ(view.m_nSkew, 8192);
}

// Each case writes the FileCheck setting before LoadSettings reads it. With the check on, a name
// that differs only in case opens, while another name or density fails with its own subcode and
// detail length. With the check off, the image named on the command line is taken with its own
// density.
TEST_F(OpenFixture, NamesAndDensitiesAreCheckedOrFollowTheCommandLine) {
  struct Case {
    uint32_t file_check;
    std::string image_name;
    int x_dpi;
    uint32_t code;  // 0: opens
    uint16_t subcode;
    uint16_t length;  // of the trace record's details
  } cases[] = {
      {1, "APPLY.tif", 200, 0, 0, 0},
      {1, "apply.tif", 300, 0xE7342C00u, 10, 24},
      {1, "other.tif", 200, 0xE7342C00u, 8, 40},
      {0, "other.tif", 300, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image_name + " " + std::to_string(c.x_dpi) + " check " + std::to_string(c.file_check));
    // The fixture lives across the loop, so the recorded boxes and closes are reset for each case.
    boxes.clear();
    closes = 0;
    sb.set_dword(HKEY_LOCAL_MACHINE, kMachineKey, "lyt FileCheck", c.file_check);
    CSheetwrightApp app;
    app.LoadSettings();
    app.m_CommandArgs = {image(c.image_name, c.x_dpi), definition("apply.lyt"), dir + "/apply.skl"};
    ViewHost host;
    CSheetwrightView view(app, host);
    view.m_pMatcher = &testing::Quiet();
    view.OnInitialUpdate();
    if (c.code == 0) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(closes, 0);
      EXPECT_EQ(view.m_Head.head_Get_dnstx(), c.x_dpi);
      const std::string img = static_cast<const char*>(view.m_Head.head_Get_modelcp()->model_Get_constsrc());
      // With the check on, the model keeps its stored image name. With it off, the model takes the
      // command-line name.
      EXPECT_EQ(img, c.file_check ? "forms\\Apply.TIF" : c.image_name);
      EXPECT_EQ(view.GetFrameCount(FL_FIELD), 6);
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(Q4vaGetError(), c.code);
      // Looks up the trace record by its id and the length of its details. The subcode is the
      // little-endian u16 at byte 4.
      const uint8_t* rec = testing::find_trace_record(0x734, c.length);
      ASSERT_NE(rec, nullptr);
      EXPECT_EQ(plat::get_le16(rec + 4), c.subcode);
      EXPECT_EQ(closes, 1);
      // A failed open ends the run with an all-ones exit code and builds no field frames.
      EXPECT_EQ(app.GetExitCode(), 0xFFFFFFFFu);
      EXPECT_EQ(view.GetFrameCount(FL_FIELD), 0);
    }
  }
}

TEST_F(OpenFixture, NewDefinitionGetsItsRecords) {
  CSheetwrightApp app;
  // "-new" starts a new definition. The definition path mixes '/' and '\\', and the model still
  // stores bare file names.
  app.m_CommandArgs = {"-new", image("blank.tif", 300, 200), dir + "/sub\\blank.lyt", dir + "/blank.skl"};
  ViewHost host;
  CSheetwrightView view(app, host);
  view.m_pMatcher = &testing::Quiet();
  view.OnInitialUpdate();
  // The message is only built when the assertion fails, that is when boxes is not empty, so
  // boxes[0] exists then.
  ASSERT_TRUE(boxes.empty()) << boxes[0].text;
  EXPECT_EQ(view.m_Head.head_Get_fmtver(), 3);
  EXPECT_EQ(view.m_Head.head_Get_dnstx(), 300);
  // A new definition takes its densities from the image, here 300 x 200, not from any default.
  EXPECT_EQ(view.m_Head.head_Get_dnsty(), 200);
  EXPECT_EQ(std::string(view.m_Head.head_Get_modelcp()->model_Get_constsrc()), "blank.tif");
  EXPECT_EQ(std::string(view.m_Head.head_Get_ftrcp()->ftr_Get_constsrc()), "blank.skl");
  EXPECT_EQ(view.m_Head.head_Get_fldcnt(), 0u);
  // With no marks the sheet rectangle is the whole 800 x 1000 page in inclusive coordinates.
  EXPECT_EQ(view.m_rcSheet, (CRect{0, 0, 799, 999}));
}

TEST_F(OpenFixture, RectangleReachingTheImageEdgeEndsTheRun) {
  CSheetwrightApp app;
  // Moving the right side of field 6 to 800 makes it reach the image width.
  app.m_CommandArgs = {image("apply.tif"),
                       definition("apply.lyt", "U=500 D=560 L=100 R=700", "U=500 D=560 L=100 R=800"),
                       dir + "/apply.skl"};
  ViewHost host;
  CSheetwrightView view(app, host);
  view.m_pMatcher = &testing::Quiet();
  view.OnInitialUpdate();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Q4vaGetError(), 0xE7622C08u);  // location 1890
  const uint8_t* rec = testing::find_trace_record(0x762, 24);
  ASSERT_NE(rec, nullptr);
  // top, bottom, left, right, image width, height
  const uint16_t expected[] = {500, 560, 100, 800, 800, 1000};
  // The six values are little-endian u16s from byte 8 onward.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(plat::get_le16(rec + 8 + 2 * i), expected[i]) << i;
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(app.GetExitCode(), 0xFFFFFFFFu);
}

TEST_F(OpenFixture, KnowledgeRecordNamingAMissingFieldEndsTheRun) {
  CSheetwrightApp app;
  app.m_CommandArgs = {image("apply.tif"), definition("apply.lyt"), dir + "/apply.skl"};
  ViewHost host;
  CSheetwrightView view(app, host);
  // The definition is loaded straight into the model, without OnInitialUpdate, so that field 6 can
  // be deleted while the knowledge record still lists it.
  ASSERT_EQ(view.m_Head.head_Make_Class(app.m_CommandArgs[1].c_str(), ""), 0);
  ASSERT_EQ(view.m_Head.head_field_delete(6), 0);
  // The model keeps the record's number list; the marks find no field 6.
  EXPECT_EQ(view.MarkKnowledgeFields(), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Q4vaGetError(), 0xE76A2CA4u);  // location 1898
  EXPECT_EQ(closes, 1);
}

// A definition with findings: its error list stays on disk, and Yes shows it
// in the text editor named by the setting, as one argument however its path
// is spelt.
TEST_F(OpenFixture, FindingsOfferTheErrorListInTheTextEditor) {
  // A directory name containing a space and a semicolon checks that the error-list path reaches
  // the editor as a single argument.
  const std::string odd = sb.make_dir("a b;c");
  const std::string record = sb.root() + "/editor-args.txt";
  const std::string stub = sb.root() + "/texteditor";
  // The stub script writes each argument followed by '|' into the record file. One argument
  // therefore gives "path|", and no run leaves no file at all.
  std::ofstream(stub) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << record << "'\n";
  // The script must be executable, or the editor launch would fail for a reason unrelated to the
  // test.
  chmod(stub.c_str(), 0755);
  sb.set_string(HKEY_CURRENT_USER, ProfileKey("Etc"), "Text Editor", stub);
  struct Case {
    int answer;
    bool shown;
  } cases[] = {{IDYES, true}, {IDNO, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Removing the record before each case lets the No answer be checked as an empty read.
    std::remove(record.c_str());
    boxes.clear();
    closes = 0;
    answer = c.answer;
    // A field name the model refuses.
    const std::string def = odd + "/bad.lyt";
    {
      // The edited fixture is written into the odd directory, so the error list is created next to
      // it there.
      std::string text = read_text(definition("bad.lyt", "NAME=\"品名\"", "NAME=\"品 名\""));
      std::ofstream(def, std::ios::binary) << text;
    }
    CSheetwrightApp app;
    app.LoadSettings();
    app.m_CommandArgs = {image("apply.tif"), def, dir + "/apply.skl"};
    ViewHost host;
    CSheetwrightView view(app, host);
    view.m_pMatcher = &testing::Quiet();
    view.OnInitialUpdate();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "書式定義情報に誤りがあります。\n\n 詳細情報を表示しますか？");
    EXPECT_EQ(boxes[0].type, MB_YESNO | MB_ICONQUESTION);
    // The error list stays on disk whichever answer is given.
    EXPECT_FALSE(read_text(odd + "/bad.err").empty());
    EXPECT_EQ(read_text(record), c.shown ? odd + "/bad.err|" : "");
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(app.GetExitCode(), 0xFFFFFFFFu);
  }
}

TEST_F(OpenFixture, MissingTextEditorLeavesOnlyTheTrace) {
  sb.set_string(HKEY_CURRENT_USER, ProfileKey("Etc"), "Text Editor", "notepad.exe");
  answer = IDYES;
  CSheetwrightApp app;
  app.LoadSettings();
  app.m_CommandArgs = {image("apply.tif"), definition("bad.lyt", "NAME=\"品名\"", "NAME=\"品 名\""),
                       dir + "/apply.skl"};
  ViewHost host;
  CSheetwrightView view(app, host);
  view.m_pMatcher = &testing::Quiet();
  view.OnInitialUpdate();
  EXPECT_EQ(boxes.size(), 1u);
  // A second start with the missing editor is checked by its return value. The trace record shows
  // the failed start was logged.
  EXPECT_EQ(view.StartTextEditor(dir + "/bad.err", true), 2u);
  EXPECT_NE(testing::find_trace_record(0x734, 40), nullptr);
  EXPECT_EQ(app.GetExitCode(), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace sheetwright
