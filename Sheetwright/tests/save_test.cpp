// Saving a definition: three kinds of form saved, reopened and saved again
// give the same files; a new definition writes its image; the blank form's
// mark information; the questions; the non-recognition rectangles of the
// free-entry fields, which the text holds and the model keeps only during a
// save; and failures that must leave the previous files as they were.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <csignal>
#include <cmath>
#include <deque>
#include <fstream>
#include <sstream>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"
#include "Sheetwright/tests/image_helpers.h"
#include "Sheetwright/tests/matcher_helpers.h"
#include "Sheetwright/tests/trace_helpers.h"
#include "common/VeskShare/basekit.h"
#include "outside/MARKSENSE/marksense.h"
#include "testkit/formgen.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"
#include "testkit/scangen.h"

namespace sheetwright {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// A definition text without its second line, the date comment.
std::string WithoutDate(const std::string& text) {
  const size_t a = text.find("\r\n");
  if (a == std::string::npos) return text;
  const size_t b = text.find("\r\n", a + 2);
  return b == std::string::npos ? text : text.substr(0, a) + text.substr(b);
}

// LF to CR LF: fixture texts are written as the format stores them.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Answers message boxes from a script (then `otherwise`) and keeps them.
struct ScriptedBoxes {
  std::vector<MessageBoxRequest> boxes;
  std::deque<int> answers;
  int otherwise = IDYES;
  ScriptedBoxes() {
    SetMessageBoxHandler([this](const MessageBoxRequest& r) {
      boxes.push_back(r);
      if (answers.empty()) return otherwise;
      const int a = answers.front();
      answers.pop_front();
      return a;
    });
  }
  ~ScriptedBoxes() { SetMessageBoxHandler(nullptr); }
  std::string Texts(const std::string& error_file = "") const {
    std::string all = error_file.empty() ? "" : ReadFile(error_file) + "\n--\n";
    for (const auto& b : boxes) all += b.text + "\n--\n";
    return all;
  }
};

// File steps that fail on a chosen operation, otherwise the real ones.
struct FailingSteps : FileSteps {
  std::string fail_rename_to;  // the final name whose rename fails
  bool short_write = false;
  uint32_t WriteWholeFile(const std::string& path, const void* data, size_t size) override {
    if (!short_write) return FileSteps::WriteWholeFile(path, data, size);
    FileSteps::WriteWholeFile(path, data, size / 2);
    return 112;
  }
  uint32_t RenameOver(const std::string& from, const std::string& to, int* error) override {
    if (!fail_rename_to.empty() && to == fail_rename_to) {
      if (error) *error = EXDEV;
      return 17;
    }
    return FileSteps::RenameOver(from, to, error);
  }
};

enum class Kind { kEdges, kBaseMarks, kMatching };

constexpr int kDpi = 200;

int Dots(double mm) { return static_cast<int>(std::lround(mm * kDpi / 25.4)); }

// The blank of each kind: a plain sheet for stored edges, printed base
// marks, and a table with a title for sheet matching.
testkit::Bitmap Blank(Kind kind) {
  switch (kind) {
    case Kind::kEdges: return testkit::Bitmap(800, 1000);
    case Kind::kBaseMarks: return testkit::render_scan(testkit::base_mark_form(kDpi, 0, 5.0, 150.0, 100.0)).image;
    case Kind::kMatching: {
      testkit::FormCanvas form(110, 130, kDpi);
      form.grid(10, 25, {30, 30, 30}, {10, 10, 10, 10}, 3);
      form.caption(10, 8, U"申込書", 18);
      form.bar(80, 100, 20, 6);
      return testkit::Bitmap::from_byte_order(form.bits(), form.stride(), form.width(), form.height());
    }
  }
  return testkit::Bitmap(8, 8);
}

// The definition text of each kind: a handwritten ANKS field, a printed
// Japanese field and, where asked, a mark field.
std::string Definition(Kind kind, bool mark) {
  std::string t =
      "<FMT_VER VER=3>\n<FMT_UNIT X=200 Y=200>\n<IMG SRC=\"form.tif\">\n<SHEET SRC=\"form.skl\">\n"
      "<FMT_BODY TITLE=\"申込書\">\n";
  switch (kind) {
    case Kind::kEdges:
      t += "<FMT_SHT ID_RCG=EDGE PAGE_RCG=EDGE>\n"
           "<EXTRACT SX=5 SY=20 SKEW=8192 CNV_SX=5 CNV_SY=20 SWDTH=780 SHIGH=970>\n";
      break;
    case Kind::kBaseMarks:
      t += "<FMT_SHT ID_RCG=BASEMARK PAGE_RCG=BASEMARK>\n<EXTRACT SX=0 SY=0 SKEW=8192 CNV_SX=" +
           std::to_string(Dots(20)) + " CNV_SY=" + std::to_string(Dots(15)) + " MARK_W=" + std::to_string(Dots(5)) +
           " MARK_H=" + std::to_string(Dots(5)) + " LR_DIST=" + std::to_string(Dots(150)) +
           " UB_DIST=" + std::to_string(Dots(100)) + ">\n";
      break;
    case Kind::kMatching: t += "<FMT_SHT ID_RCG=PATTERN PAGE_RCG=PATTERN>\n"; break;
  }
  t += "<FIELD NAME=\"氏名\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM>\n"
       "\t<RECT U=220 D=270 L=200 R=400 TYPE=FIX_HAND_ANK COLS=4>\n\t</RECT>\n</FIELD>\n"
       "<FIELD NAME=\"品名\" SEQ=2 TYPE=RECOG RCG_TYPE=PRINT_JPN CAT=IKJ>\n"
       "\t<RECT U=300 D=340 L=200 R=600 TYPE=DCV_PRINT_JPN COLS=10>\n\t</RECT>\n</FIELD>\n";
  if (mark)
    t += "<FIELD NAME=\"区分\" SEQ=3 TYPE=MARK MARK_TYPE=CHECK MARK_COUNT=1>\n"
         "\t<RECT U=400 D=439 L=200 R=239 TYPE=FIX_HAND_ANK MARK_ON=\"1\">\n\t</RECT>\n"
         "\t<RECT U=400 D=439 L=300 R=339 TYPE=FIX_HAND_ANK MARK_ON=\"2\">\n\t</RECT>\n</FIELD>\n";
  return Crlf(t);
}

struct SaveFixture : ::testing::Test {
  testkit::Sandbox sb;
  std::string dir = sb.make_dir("forms");
  std::string tif = dir + "/form.tif", lyt = dir + "/form.lyt", skl = dir + "/form.skl";
  ScriptedBoxes boxes;
  int closes = 0;
  ViewHost host;
  testing::RecordingMatcher recording;
  PositioningMatcher* matcher = &testing::Quiet();
  std::unique_ptr<CSheetwrightApp> app;
  std::unique_ptr<CSheetwrightView> view;

  void SetUp() override { SetCloseRequestHandler([this] { ++closes; }); }
  void TearDown() override {
    view.reset();
    SetCloseRequestHandler(nullptr);
  }
  void WriteForm(const testkit::Bitmap& page, const std::string& text) {
    ASSERT_TRUE(testkit::write_tiff_file(tif, {testkit::TiffPage{page, kDpi, kDpi, COMPRESSION_CCITTFAX4, true, ""}}));
    std::ofstream(lyt, std::ios::binary) << text;
  }
  // Opens the files of the form (a new definition with `fresh`).
  void Open(bool fresh = false) {
    view.reset();
    app = std::make_unique<CSheetwrightApp>();
    app->m_CommandArgs = {tif, lyt, skl};
    if (fresh) app->m_CommandArgs.insert(app->m_CommandArgs.begin(), "-new");
    view = std::make_unique<CSheetwrightView>(*app, host);
    view->m_pMatcher = matcher;
    view->OnInitialUpdate();
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.Texts(app->m_pszErrorFile);
  }
  void OpenKind(Kind kind, bool mark = false) {
    WriteForm(Blank(kind), Definition(kind, mark));
    if (kind == Kind::kMatching && matcher == &recording) {
      recording.blob = testing::MakeBlob(40);
      std::ofstream(skl, std::ios::binary) << std::string(recording.blob.begin(), recording.blob.end());
    }
    Open();
  }
  CFrameRec* AddPos(uint32_t type, const CRect& dots) {
    view->m_nCurType = type;
    view->AddFrame(0, "", 0, 0, 0, dots.left, dots.top, dots.right, dots.bottom, FL_READAREA, 0, 0, 0)->m_bSelected = 0;
    CFrameRec* f =
        view->AddFrame(0, "", 0, 0, 0, dots.left, dots.top, dots.right, dots.bottom, FL_POSITION, 0, 0, 0);
    f->m_bSelected = 0;
    return f;
  }
  CTBFMT_FIELD* Field(const char* name) { return view->m_Head.head_field_search(name); }
};

TEST_F(SaveFixture, SavedReopenedAndSavedAgainGivesTheSameFiles) {
  for (Kind kind : {Kind::kEdges, Kind::kBaseMarks, Kind::kMatching}) {
    SCOPED_TRACE(static_cast<int>(kind));
    boxes.boxes.clear();
    std::remove(skl.c_str());
    if (kind == Kind::kMatching) {
      // No dictionary yet: the first start restores nothing, then the
      // shipped matcher makes the features the save needs.
      matcher = &recording;
      OpenKind(kind);
      matcher = view->m_pMatcher = &testing::Quiet();
      view->LoadPositioningFeatures();
    } else {
      OpenKind(kind);
    }
    const std::string opened = view->m_Head.head_Make_TextBytes(0);
    ASSERT_EQ(view->OnFileSave(1), 1) << boxes.Texts(app->m_pszErrorFile);
    EXPECT_EQ(app->GetExitCode(), 0u);
    const std::string first = ReadFile(lyt), first_dict = ReadFile(skl);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(first_dict.empty());
    // No temporary is left behind.
    EXPECT_FALSE(Exists(dir + "/form.ly$"));
    EXPECT_FALSE(Exists(dir + "/form.sk$"));
    if (kind == Kind::kEdges) {
      // Stored edges, no mark or free-entry field: the save writes the
      // model as opening left it.
      EXPECT_EQ(WithoutDate(first), WithoutDate(opened));
      EXPECT_EQ(first_dict, "SKL FILE DUMMY DATA!!");
    }
    boxes.boxes.clear();
    Open();
    ASSERT_EQ(view->OnFileSave(1), 1) << boxes.Texts(app->m_pszErrorFile);
    EXPECT_EQ(WithoutDate(ReadFile(lyt)), WithoutDate(first));
    EXPECT_EQ(ReadFile(skl), first_dict);
  }
}

TEST_F(SaveFixture, NewDefinitionWritesItsDeskewedImage) {
  testkit::ScanPlan plan;
  plan.dpi_x = plan.dpi_y = kDpi;
  plan.angle_deg = 0.5;
  plan.sheet_w_mm = 120;
  plan.sheet_h_mm = 160;
  const testkit::Scan scan = testkit::render_scan(plan);
  WriteForm(scan.image, "");
  const std::string scanned = ReadFile(tif);
  Open(true);
  // One field through the model: field creation is not an operation yet.
  CTBFMT_FSHT* fsht = nullptr;
  ASSERT_EQ(view->m_Head.head_fsht_creat(2, 2, &fsht), 0);
  CTBFMT_FIELD* f = nullptr;
  uint32_t no = 0;
  ASSERT_EQ(view->m_Head.head_field_creat("F1", 0, 1, 1, &f, &no), 0);
  ASSERT_EQ(f->fld_Put_attr(1), 0);
  const RECT_POINT r{300, 300, 500, 350};
  ASSERT_EQ(f->fld_rect_creat(&r, 1, 1, 1, nullptr, nullptr), 0);
  const testkit::Bitmap edited = testing::image_of(view->m_Image);
  ASSERT_EQ(view->SaveDefinition(1), 1) << boxes.Texts(app->m_pszErrorFile);
  EXPECT_NE(ReadFile(tif), scanned);
  EXPECT_FALSE(Exists(dir + "/form.ti$"));
  // The image reopens as it was edited.
  Open();
  ASSERT_EQ(view->m_Head.head_field_search("F1") != nullptr, true);
  EXPECT_TRUE(testing::image_of(view->m_Image) == edited);
}

TEST_F(SaveFixture, FailedImageWriteReportsItsCauseAndReplacesNothing) {
  struct FailingImage : FileSteps {
    uint32_t status = 0;
    uint32_t SaveImage(ImageControl& image, const std::string&) override {
      *image.GetLibStatus() = status;
      return static_cast<uint32_t>(-6);
    }
  };
  struct Case {
    uint32_t status;  // the image-file library's status word
    uint32_t code;
  } cases[] = {{21u << 16, 0xC7300008u}, {5u << 16, 0xE7302C03u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    WriteForm(testkit::render_scan(testkit::ScanPlan{}).image, "");
    const std::string scanned = ReadFile(tif);
    boxes.boxes.clear();
    Open(true);
    CTBFMT_FSHT* fsht = nullptr;
    ASSERT_EQ(view->m_Head.head_fsht_creat(2, 2, &fsht), 0);
    FailingImage steps;
    steps.status = c.status;
    view->m_pFileSteps = &steps;
    EXPECT_EQ(view->SaveDefinition(1), 0);
    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts();
    EXPECT_EQ(Q4vaGetError(), c.code);
    const uint8_t* rec = testing::find_trace_record(0x730, 24);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(plat::get_le16(rec + 4), 1u);
    EXPECT_EQ(plat::get_le32(rec + 8), c.status);
    EXPECT_EQ(plat::get_le32(rec + 12), static_cast<uint32_t>(-6));
    EXPECT_EQ(ReadFile(tif), scanned);
    EXPECT_FALSE(Exists(lyt) && !ReadFile(lyt).empty());
    EXPECT_FALSE(Exists(skl));
  }
}

TEST_F(SaveFixture, MarkFieldsRecordTheBlanksShareOfBlackDots) {
  // The two boxes of the mark field hold printed ink: 160 of 1,600 dots
  // (100 per mille) and 41 of 1,600 (25.6 per mille).
  testkit::Bitmap page = Blank(Kind::kEdges);
  for (int x = 200; x < 240; ++x)
    for (int y = 400; y < 404; ++y) page.set(x, y);
  for (int i = 0; i < 41; ++i) page.set(300 + i % 40, 420 + i / 40);
  WriteForm(page, Definition(Kind::kEdges, true));
  Open();
  ASSERT_EQ(view->SaveDefinition(1), 1) << boxes.Texts(app->m_pszErrorFile);
  const CTBFMT_FIELD* mark = Field("区分");
  ASSERT_NE(mark, nullptr);
  const double expected[] = {100.0, 25.6};
  int i = 0;
  for (const CTBFMT_RECT* r = mark->fld_Get_rectfp(); r; r = r->rect_Get_np(), ++i) {
    SCOPED_TRACE(i);
    ASSERT_LT(i, 2);
    EXPECT_NEAR(static_cast<double>(r->rect_Get_markinf1()), expected[i], 1.0);
  }
  EXPECT_EQ(i, 2);
  // The mark library, judging the blank itself with that information, finds
  // its printed ink marks nothing.
  TRW_MRKRECT entries[2] = {};
  i = 0;
  for (const CTBFMT_RECT* r = mark->fld_Get_rectfp(); r && i < 2; r = r->rect_Get_np(), ++i) {
    const uint16_t l = r->rect_Get_leftx(), t = r->rect_Get_lefty(), rt = r->rect_Get_rightx(), b = r->rect_Get_righty();
    entries[i].corner[0] = {l, t};
    entries[i].corner[1] = {l, b};
    entries[i].corner[2] = {rt, b};
    entries[i].corner[3] = {rt, t};
    entries[i].markinf1 = r->rect_Get_markinf1();
  }
  TRW_MRKINFO info{};
  info.seq = 3;
  info.rectcnt = 2;
  info.attr = kMarkAttrCheck;
  info.thres = 5;
  info.rects = entries;
  TRW_MRKINFO* list[] = {&info, nullptr};
  const TRW_IMAGE work = WorkImageRecord(view->m_Image);
  ASSERT_EQ(trw_chkovrmrks(nullptr, &work, list, nullptr, 0), 0u);
  EXPECT_EQ(entries[0].state, kMarkStateOff);
  EXPECT_EQ(entries[1].state, kMarkStateOff);
  EXPECT_EQ(info.result, 0u);
  // Without it, the printed row inside the second box would not read as
  // blank.
  for (TRW_MRKRECT& e : entries) e.markinf1 = 0;
  ASSERT_EQ(trw_chkovrmrks(nullptr, &work, list, nullptr, 0), 0u);
  EXPECT_NE(entries[1].state, kMarkStateOff);
  // The information is stored and read back.
  Open();
  EXPECT_NEAR(static_cast<double>(Field("区分")->fld_Get_rectfp()->rect_Get_markinf1()), 100.0, 1.0);
}

TEST_F(SaveFixture, QuestionsDecideWhetherToSave) {
  struct Case {
    const char* what;
    std::function<void(SaveFixture&)> set;
    int direct;
    std::vector<int> answers;
    std::vector<std::string> starts;  // the boxes' texts begin so
    int saved;
  } cases[] = {
      {"confirmation answered No", [](SaveFixture&) {}, 0, {IDNO}, {"書式定義情報を保存します。"}, 0},
      {"confirmation answered Yes", [](SaveFixture&) {}, 0, {IDYES}, {"書式定義情報を保存します。"}, 1},
      {"direct: no question", [](SaveFixture&) {}, 1, {}, {}, 1},
      {"an anchor on an edge-method form, Yes: no confirmation",
       [](SaveFixture& s) { s.AddPos(FT_PREPRINT, CRect{300, 600, 400, 650}); }, 0, {IDYES},
       {"以下の条件に該当する矩形枠が存在します。"}, 1},
      {"a free reading area, No",
       [](SaveFixture& s) {
         s.view->m_nCurType = FT_READAREA;
         s.view->AddFrame(0, "", 0, 0, 0, 300, 700, 400, 750, FL_READAREA, 0, 0, 0);
       },
       1, {IDNO}, {"以下の条件に該当する矩形枠が存在します。"}, 0},
      {"a non-recognition area over no free-entry field",
       [](SaveFixture& s) { s.AddPos(FT_EXCLUDE, CRect{300, 800, 400, 850}); }, 1, {IDNO},
       {"以下の条件に該当する矩形枠が存在します。"}, 0},
      {"a base mark on an edge-method form", [](SaveFixture& s) { s.AddPos(FT_BASEMARK, CRect{10, 10, 40, 40}); }, 1,
       {IDNO}, {"以下の条件に該当する矩形枠が存在します。"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.boxes.clear();
    std::remove(skl.c_str());
    OpenKind(Kind::kEdges);
    const std::string before = ReadFile(lyt);
    c.set(*this);
    boxes.answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(view->SaveDefinition(c.direct), c.saved);
    ASSERT_EQ(boxes.boxes.size(), c.starts.size()) << boxes.Texts(app->m_pszErrorFile);
    for (size_t i = 0; i < c.starts.size(); ++i) EXPECT_EQ(boxes.boxes[i].text.rfind(c.starts[i], 0), 0u);
    if (c.saved == 0) {
      EXPECT_EQ(ReadFile(lyt), before);
      EXPECT_FALSE(Exists(skl));
      EXPECT_EQ(app->GetExitCode(), 1u);
    } else {
      EXPECT_NE(ReadFile(lyt), before);
      EXPECT_EQ(app->GetExitCode(), 0u);
    }
  }
}

TEST_F(SaveFixture, DataChecksAreListedAndSwitchedOffOnYes) {
  OpenKind(Kind::kEdges);
  // A check switched off earlier, then five that name no field of the form.
  CTBFMT_FIELD* off = Field("品名");
  CTBFMT_POST* post = nullptr;
  ASSERT_EQ(off->fld_post_creat("MISSING > 0", nullptr, nullptr, nullptr, &post, nullptr), 0);
  PPR_CERTINFO one{};
  int count = 0;
  ASSERT_EQ(view->m_Head.head_ChkOrSet_postchk(&one, 1, 1, &count), 0);
  ASSERT_EQ(view->m_Head.head_Chk_MUKOPOST_inquiry(), static_cast<int32_t>(0x800061E1u));
  for (int i = 1; i <= 5; ++i) {
    CTBFMT_FIELD* f = nullptr;
    uint32_t no = 0;
    const std::string name = "F" + std::to_string(i);
    ASSERT_EQ(view->m_Head.head_field_creat(name.c_str(), 0, 2 + i, 1, &f, &no), 0);
    ASSERT_EQ(f->fld_Put_attr(1), 0);
    const RECT_POINT r{200, 500 + 50 * i, 400, 530 + 50 * i};
    ASSERT_EQ(f->fld_rect_creat(&r, 1, 1, 1, nullptr, nullptr), 0);
    ASSERT_EQ(f->fld_post_creat("MISSING > 0", nullptr, nullptr, nullptr, &post, nullptr), 0);
  }
  const std::string before = ReadFile(lyt);
  // The model's question first; No there saves nothing and asks no more.
  boxes.answers = {IDNO};
  EXPECT_EQ(view->SaveDefinition(1), 0);
  ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts(app->m_pszErrorFile);
  EXPECT_EQ(Q4vaGetError() & 0xF000FFFFu, 0x800061E1u);
  // Yes to it, No to the data checks.
  boxes.boxes.clear();
  boxes.answers = {IDYES, IDNO};
  EXPECT_EQ(view->SaveDefinition(1), 0);
  ASSERT_EQ(boxes.boxes.size(), 2u) << boxes.Texts(app->m_pszErrorFile);
  const std::string& text = boxes.boxes[1].text;
  EXPECT_EQ(text.rfind("ﾃﾞｰﾀﾁｪｯｸに誤りがあります。", 0), 0u);
  for (const char* item : {"\n 1. ", "\n 2. ", "\n 3. ", "\nその他...\n\n ﾃﾞｰﾀﾁｪｯｸを無効にしますか？"})
    EXPECT_NE(text.find(item), std::string::npos) << item;
  EXPECT_EQ(text.find("\n 4. "), std::string::npos);
  EXPECT_EQ(ReadFile(lyt), before);
  // Yes to both: every failing check is switched off and the form saved.
  boxes.boxes.clear();
  boxes.answers = {IDYES, IDYES};
  EXPECT_EQ(view->SaveDefinition(1), 1) << boxes.Texts(app->m_pszErrorFile);
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Field(("F" + std::to_string(i)).c_str())->fld_Get_postcp()->post_Get_chksts(), 0u);
  }
  EXPECT_NE(ReadFile(lyt), before);
}

TEST_F(SaveFixture, FreeEntryFieldsTakeOverlapsBeyondTheMarginOnlyDuringTheSave) {
  // Two free-entry handwritten Japanese fields whose rectangles overlap by
  // 20 dots across; with a margin of 1 mm (8 dots at 200 dpi) they take
  // each other's rectangle, with 3 mm (24 dots) they do not.
  struct Case {
    uint32_t margin;
    bool taken;
  } cases[] = {{10, true}, {30, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.margin);
    OpenKind(Kind::kEdges);
    app->m_nFreeMargin = c.margin;
    const RECT_POINT rects[2] = {{100, 600, 300, 700}, {281, 600, 500, 700}};
    CTBFMT_FIELD* fields[2] = {};
    for (int i = 0; i < 2; ++i) {
      uint32_t no = 0;
      const std::string name = "J" + std::to_string(i);
      ASSERT_EQ(view->m_Head.head_field_creat(name.c_str(), 0, 3 + i, 1, &fields[i], &no), 0);
      ASSERT_EQ(fields[i]->fld_Put_attr(2), 0);
      ASSERT_EQ(fields[i]->fld_rect_creat(&rects[i], 0x20, 1, 2, nullptr, nullptr), 0) << i;
    }
    ASSERT_EQ(view->AddExclusionRects(), 1);
    for (int i = 0; i < 2; ++i) {
      std::vector<CRect> excluded;
      for (const CTBFMT_RECT* r = fields[i]->fld_Get_rectfp(); r; r = r->rect_Get_np())
        if (r->rect_Get_type() & 0x400)
          excluded.push_back(CRect{r->rect_Get_leftx(), r->rect_Get_lefty(), r->rect_Get_rightx(), r->rect_Get_righty()});
      const RECT_POINT& o = rects[1 - i];
      if (c.taken)
        EXPECT_EQ(excluded, (std::vector<CRect>{{o.leftx, o.lefty, o.rightx, o.righty}})) << i;
      else
        EXPECT_TRUE(excluded.empty()) << i;
    }
    ASSERT_EQ(view->RemoveExclusionRects(), 1);
    // A save writes them into the text and removes them from the model.
    ASSERT_EQ(view->SaveDefinition(1), 1) << boxes.Texts(app->m_pszErrorFile);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(fields[i]->fld_Get_rectcnt(), 1u);
    const std::string text = ReadFile(lyt);
    size_t invalid = 0;
    for (size_t at = text.find("TYPE=INVALID"); at != std::string::npos; at = text.find("TYPE=INVALID", at + 1)) ++invalid;
    EXPECT_EQ(invalid, c.taken ? 2u : 0u);
  }
}

TEST(RectangleTests, InclusiveCornersAndTheFreeMargin) {
  struct Case {
    CRect a, b;
    int overlap;
  } cases[] = {
      {{0, 0, 10, 10}, {10, 10, 20, 20}, 1},  // a shared corner dot
      {{0, 0, 10, 10}, {11, 0, 20, 10}, 0},
      {{0, 0, 10, 10}, {0, 11, 10, 20}, 0},
      {{5, 5, 6, 6}, {0, 0, 10, 10}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RectsOverlap(c.a, c.b), c.overlap);
    EXPECT_EQ(RectsOverlap(c.b, c.a), c.overlap);
  }
  EXPECT_EQ(RectsEqual(CRect{1, 2, 3, 4}, CRect{1, 2, 3, 4}), 1);
  EXPECT_EQ(RectsEqual(CRect{1, 2, 3, 4}, CRect{1, 2, 3, 5}), 0);
}

struct Failure {
  const char* what;
  Kind kind;
  std::function<void(SaveFixture&, FailingSteps&)> inject;
  uint32_t code;     // the reported code, stamped with the location unless it has its own
  uint16_t subcode;  // in the trace record of location `module`
  uint16_t module;
  uint16_t length;   // of the trace record's details
  bool definition_replaced;
};

TEST_F(SaveFixture, FailuresReportTheirCodeAndLeaveTheFilesTheyDidNotReplace) {
  const Failure cases[] = {
      {"TEMPLEX's full disk", Kind::kEdges, [](SaveFixture&, FailingSteps&) {}, 0xC3100070u, 5, 0x735, 24, false},
      {"trw_makedict2 refuses", Kind::kMatching,
       [](SaveFixture& s, FailingSteps&) { s.recording.dictionary_code = 0xE0002420u; }, 0xE7952420u, 4, 0x795, 8,
       false},
      {"a short dictionary write", Kind::kMatching,
       [](SaveFixture&, FailingSteps& f) { f.short_write = true; }, 0xE7952C05u, 5, 0x795, 40, false},
      {"the dictionary's rename", Kind::kMatching,
       [](SaveFixture& s, FailingSteps& f) { f.fail_rename_to = s.skl; }, 0xE7302C05u, 3, 0x730, 24, true},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.boxes.clear();
    matcher = &recording;
    recording.dictionary_code = 0;
    OpenKind(c.kind);
    // Previous files of every kind, which the save must keep unless it
    // replaced them.
    std::ofstream(skl, std::ios::binary) << "previous dictionary";
    const std::string old_lyt = ReadFile(lyt), old_tif = ReadFile(tif);
    FailingSteps steps;
    view->m_pFileSteps = &steps;
    c.inject(*this, steps);
    int saved;
    if (c.module == 0x735) {
      // A file size limit makes every write past it fail as a full disk.
      rlimit old{};
      getrlimit(RLIMIT_FSIZE, &old);
      const auto previous = std::signal(SIGXFSZ, SIG_IGN);
      rlimit small = old;
      small.rlim_cur = 64;
      setrlimit(RLIMIT_FSIZE, &small);
      saved = view->SaveDefinition(1);
      setrlimit(RLIMIT_FSIZE, &old);
      std::signal(SIGXFSZ, previous);
    } else {
      saved = view->SaveDefinition(1);
    }
    EXPECT_EQ(saved, 0);
    EXPECT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(Q4vaGetError(), c.code) << std::hex << Q4vaGetError();
    const uint8_t* rec = testing::find_trace_record(c.module, c.length);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(plat::get_le16(rec + 4), c.subcode);
    if (c.module == 0x730) {
      EXPECT_EQ(plat::get_le32(rec + 8), static_cast<uint32_t>(EXDEV));
      EXPECT_EQ(plat::get_le32(rec + 12), 0xE0002C05u);
    }
    if (!c.definition_replaced) {
      EXPECT_EQ(ReadFile(lyt), old_lyt);
    }
    EXPECT_EQ(ReadFile(skl), "previous dictionary");
    EXPECT_EQ(ReadFile(tif), old_tif);
    EXPECT_EQ(app->GetExitCode(), 1u);
    EXPECT_EQ(closes, 0);
  }
}

TEST_F(SaveFixture, NamesWhoseTemporariesMeetAreRefusedBeforeAnythingIsDeleted) {
  struct Case {
    const char* what;
    std::string CSheetwrightApp::*name;
    std::string CSheetwrightApp::*temp;
    const char* final_name;
    uint32_t code;
  } cases[] = {
      // form.lyt and form.lyx share form.ly$.
      {"dictionary beside the definition", &CSheetwrightApp::m_pszDictName, &CSheetwrightApp::m_pszDictTemp,
       "form.lyx", 0xE7302C05u},
      // A name ending in `$` is its own temporary.
      {"definition ending in $", &CSheetwrightApp::m_pszDefName, &CSheetwrightApp::m_pszDefTemp, "form.ly$",
       0xE7302C04u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.boxes.clear();
    OpenKind(Kind::kEdges);
    const std::string final_path = dir + "/" + c.final_name;
    std::ofstream(final_path, std::ios::binary) << "kept";
    std::ofstream(dir + "/form.ly$", std::ios::binary) << "kept too";
    (*app).*c.name = final_path;
    std::string temp = final_path;
    temp.back() = '$';
    (*app).*c.temp = temp;
    const std::string before = ReadFile(lyt);
    EXPECT_EQ(view->SaveDefinition(1), 0);
    EXPECT_EQ(Q4vaGetError(), c.code);
    const uint8_t* rec = testing::find_trace_record(0x730, 24);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(plat::get_le16(rec + 4), 3u);
    EXPECT_EQ(ReadFile(dir + "/form.ly$"), "kept too");
    EXPECT_EQ(ReadFile(lyt), before);
    std::remove(final_path.c_str());
    std::remove((dir + "/form.ly$").c_str());
  }
}

}  // namespace
}  // namespace sheetwright
