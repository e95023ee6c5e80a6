// The positioning dictionary: the field list handed to the matcher, the file
// that is the blob exactly (or the placeholder), the matcher's warnings and
// failures, the frames read back at the next start, and files the restore
// must refuse before it allocates.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <fstream>
#include <sstream>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/tests/box_recorder.h"
#include "Sheetwright/tests/matcher_helpers.h"
#include "Sheetwright/tests/trace_helpers.h"
#include "common/VeskShare/basekit.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"

namespace sheetwright {
namespace {

// Reads the whole file in binary into a string. A missing file gives an empty string, which the
// dictionary cases use to tell that nothing was written.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A file-step hook that writes only the first half of the data and then returns a nonzero status,
// so the view sees a failed write while a partial file is left on disk.
struct ShortWrites : FileSteps {
  uint32_t WriteWholeFile(const std::string& path, const void* data, size_t size) override {
    // The disk takes half and then is full.
    FileSteps::WriteWholeFile(path, data, size / 2);
    // The view must treat this nonzero return as a failed step. The tests check it only through
    // the error code and trace record it leads to.
    return 112;
  }
};

// Each test gets a sandbox folder holding a one-page TIFF and a 64-byte dictionary, plus a
// recorder of message boxes, a count of close requests and a recording matcher. Open builds a new
// app and view over all of them.
struct DictFixture : ::testing::Test {
  testkit::Sandbox sb;
  std::string dir = sb.make_dir("forms");
  BoxRecorder boxes;
  // The handler installed in SetUp counts into this, so a start that fails for good shows as one
  // close.
  int closes = 0;
  ViewHost host;
  testing::RecordingMatcher matcher;
  std::unique_ptr<CSheetwrightApp> app;
  std::unique_ptr<CSheetwrightView> view;

  void SetUp() override {
    // The handler captures this, so TearDown clears it after the view is gone and before the
    // fixture is destroyed.
    SetCloseRequestHandler([this] { ++closes; });
    testkit::Bitmap page(800, 1000);
    // One 800x1000 page at 200 dpi, Group 4 compressed.
    ASSERT_TRUE(testkit::write_tiff_file(dir + "/apply.tif",
                                         {testkit::TiffPage{page, 200, 200, COMPRESSION_CCITTFAX4, true, ""}}));
    // A dictionary for the forms that use sheet matching to read back.
    const std::vector<uint8_t> blob = testing::MakeBlob(64);
    // Starts with sheet matching get a valid dictionary to restore from this. The refusal test
    // overwrites it with short or foreign bytes.
    std::ofstream(dir + "/apply.skl", std::ios::binary) << std::string(blob.begin(), blob.end());
  }
  void TearDown() override {
    // The view is released before the handler is cleared, so a close request made during its
    // destruction still reaches the counter.
    view.reset();
    SetCloseRequestHandler(nullptr);
  }
  // Opens the committed fixture, its sheet methods replaced when given.
  void Open(const char* methods = nullptr) {
    // The committed layout is read fresh on each call, so replacements made by an earlier Open
    // never carry over.
    std::string text = read_text(std::string(SHEETWRIGHT_TEST_DATA) + "/apply.lyt");
    if (methods) {
      const std::string from = "ID_RCG=BASEMARK PAGE_RCG=BASEMARK";
      // Precondition: the fixture holds this exact text. Otherwise find returns npos and replace
      // throws std::out_of_range.
      text.replace(text.find(from), from.size(), methods);
      // The extraction record follows the method: edges, or none for
      // sheet matching.
      const size_t e = text.find("<EXTRACT");
      // Any method text containing EDGE counts as sheet edges: "ID_RCG=EDGE PAGE_RCG=EDGE" gets
      // the edge extraction record, and "PATTERN" gets none.
      const bool edges = std::string(methods).find("EDGE") != std::string::npos;
      // Replaces the whole <EXTRACT line with its newline: the length runs from e to one past the
      // next '\n'.
      text.replace(e, text.find('\n', e) + 1 - e,
                   edges ? "<EXTRACT SX=5 SY=20 SKEW=8192 CNV_SX=5 CNV_SY=20 SWDTH=780 SHIGH=970>\r\n" : "");
    }
    // The edited layout goes into the sandbox, and the command line below points the app there.
    std::ofstream(dir + "/apply.lyt", std::ios::binary) << text;
    // The old view is dropped before the app is replaced, because the view is built over a
    // reference to the app.
    view.reset();
    app = std::make_unique<CSheetwrightApp>();
    app->m_CommandArgs = {dir + "/apply.tif", dir + "/apply.lyt", dir + "/apply.skl"};
    view = std::make_unique<CSheetwrightView>(*app, host);
    // The matcher is set before OnInitialUpdate, so the start's restore and feature calls reach
    // the recorder.
    view->m_pMatcher = &matcher;
    view->OnInitialUpdate();
  }
  // Adds a positioning frame over `dots` and leaves it unselected. Its type comes from m_nCurType
  // rather than from an argument.
  CFrameRec* AddPos(uint32_t type, const CRect& dots) {
    view->m_nCurType = type;
    CFrameRec* f =
        view->AddFrame(0, "", 0, 0, 0, dots.left, dots.top, dots.right, dots.bottom, FL_POSITION, 0, 0, 0);
    f->m_bSelected = 0;
    return f;
  }
};

TEST_F(DictFixture, FieldListKindsFollowFramesAndFields) {
  Open();
  // boxes[0] is streamed only when the assertion fails, and it prints the first message a clean
  // start should not have shown.
  ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
  AddPos(FT_PREPRINT, CRect{300, 800, 400, 850});
  AddPos(FT_IGNORE, CRect{450, 800, 550, 850});
  // The second reading area of the handwritten ANKS field does not take
  // part in positioning.
  for (auto& a : view->m_ReadAreaList)
    if (a->m_nUsedBy == 1 && a->m_nRectNo == 2) a->m_nPpElm = 0;
  std::vector<TRW_FLDRECT> list;
  // Returns 1 on success and fills `list` with the positioning frames first, then the fields'
  // areas, as the rows below show.
  ASSERT_EQ(BuildPositioningList(*view, list), 1);
  // Each expected row pairs the dot rectangle with the kind byte the matcher is given.
  struct Row {
    CRect dots;
    uint8_t kind;
  } expected[] = {
      {{300, 800, 400, 850}, 6},    // pre-printed anchor; base marks and the
      {{450, 800, 550, 850}, 4},    // non-recognition frame give nothing
      {{100, 100, 300, 150}, 1},    // handwritten ANKS
      {{320, 100, 520, 150}, 0x81},
      {{600, 40, 660, 70}, 8},      // the form-ID field
      {{100, 200, 130, 230}, 2},    // mark
      {{200, 200, 230, 230}, 2},
      {{500, 600, 700, 700}, 3},    // image
      {{100, 300, 500, 340}, 5},    // printed Japanese
      {{100, 500, 700, 560}, 8},    // an identification length
  };
  // The count shows that the base marks, the non-recognition frame and the ANKS area with m_nPpElm
  // 0 give no entry.
  ASSERT_EQ(list.size(), std::size(expected));
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((CRect{list[i].left, list[i].top, list[i].right, list[i].bottom}), expected[i].dots);
    EXPECT_EQ(list[i].kind, expected[i].kind);
    // The three spare bytes of every entry must be zero.
    EXPECT_EQ(list[i].spare[0] | list[i].spare[1] | list[i].spare[2], 0);
  }
}

// With pattern methods the file holds exactly the matcher's blob, with nothing added, and the
// matcher is asked for one dictionary.
TEST_F(DictFixture, TheFileIsTheBlobExactly) {
  Open("ID_RCG=PATTERN PAGE_RCG=PATTERN");
  matcher.blob = testing::MakeBlob(45);
  const std::string path = dir + "/apply.sk$";
  ASSERT_EQ(view->WritePositioningDictionary(path), 1);
  const std::string file = read_text(path);
  EXPECT_EQ(file, std::string(matcher.blob.begin(), matcher.blob.end()));
  EXPECT_EQ(matcher.dictionaries, 1);
  EXPECT_FALSE(matcher.marks_given);
}

// Three matcher statuses on dictionary making. The first still writes the file; the other two
// leave none. Each shows one box, sets the error code and a trace record, and none of them closes
// the app.
TEST_F(DictFixture, MatcherCodesOfDictionaryMaking) {
  struct Case {
    TRW_STATUS code;
    bool written;
    const char* hint_end;  // the text's end; null: the matcher's text alone
  } cases[] = {
      {0xA2842582u, true, "帳票認識時にｴﾗｰが発生する場合は、ｱﾝｶｰﾊﾟﾀｰﾝを手動で設定してみてください。"},
      {0xE2042420u, false, "帳票に不具合な点が無ければ、ｱﾝｶｰﾊﾟﾀｰﾝを手動で設定してみてください。"},
      {0xC2800008u, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.code);
    Open("ID_RCG=PATTERN PAGE_RCG=PATTERN");
    boxes.boxes.clear();
    matcher.blob = testing::MakeBlob(8);
    matcher.dictionary_code = c.code;
    const std::string path = dir + "/apply.sk$";
    // The file is removed first, so a failing case cannot pass by reading a file left by an
    // earlier case.
    std::remove(path.c_str());
    EXPECT_EQ(view->WritePositioningDictionary(path), c.written ? 1 : 0);
    // MakeBlob(8) is 24 bytes: its 8 payload bytes follow a 16-byte header, the same 16 bytes as
    // the "header only" case below.
    EXPECT_EQ(read_text(path).size(), c.written ? 24u : 0u);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    char prefix[32];
    // The box must begin with "matcher " and the code as eight lowercase hex digits, e.g. "matcher
    // a2842582".
    std::snprintf(prefix, sizeof prefix, "matcher %08x", c.code);
    // rfind from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(boxes.boxes[0].text.rfind(prefix, 0), 0u);
    if (c.hint_end) {
      const std::string end = c.hint_end;
      const std::string& text = boxes.boxes[0].text;
      // The hint is checked at the end of the text, after the matcher's own message.
      EXPECT_EQ(text.substr(text.size() - end.size()), end);
    }
    EXPECT_EQ(Q4vaGetError(), c.code);
    EXPECT_NE(testing::find_trace_record(0x795, 8), nullptr);  // location 1941
    EXPECT_EQ(closes, 0);
  }
}

// A short write fails the dictionary step: the view returns 0, shows one box and records an error
// whose trace record holds the failing step, 5 for the blob and 1 for the placeholder.
TEST_F(DictFixture, ShortWriteFailsTheStepInsteadOfLeavingATruncatedFile) {
  Open("ID_RCG=PATTERN PAGE_RCG=PATTERN");
  ShortWrites disk;
  view->m_pFileSteps = &disk;
  matcher.blob = testing::MakeBlob(100);
  EXPECT_EQ(view->WritePositioningDictionary(dir + "/apply.sk$"), 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(Q4vaGetError(), 0xE7952C05u);
  const uint8_t* rec = testing::find_trace_record(0x795, 40);
  ASSERT_NE(rec, nullptr);
  // The little-endian 16-bit value at offset 4 of the record is the step number.
  EXPECT_EQ(plat::get_le16(rec + 4), 5u);
  // The placeholder's write is checked as well, as step 1.
  Open("ID_RCG=EDGE PAGE_RCG=EDGE");
  boxes.boxes.clear();
  // Open built a new view, so the failing hook has to be set on it again.
  view->m_pFileSteps = &disk;
  EXPECT_EQ(view->WritePositioningDictionary(dir + "/apply.sk$"), 0);
  rec = testing::find_trace_record(0x795, 40);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(plat::get_le16(rec + 4), 1u);
}

// Feature statuses during the start: the first three are shown and the run goes on, while
// 0xE2802401 requests a close and sets the exit code to 0xFFFFFFFF.
TEST_F(DictFixture, FeatureCodesGoOnOrEndTheRun) {
  struct Case {
    TRW_STATUS code;
    bool ends;
  } cases[] = {{0xA2802580u, false}, {0xA2802581u, false}, {0xA2802583u, false}, {0xE2802401u, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.code);
    // Reset before Open, because the status is reported during the start.
    closes = 0;
    boxes.boxes.clear();
    // Set before Open, because the matcher is asked for features inside OnInitialUpdate.
    matcher.features_code = c.code;
    Open("ID_RCG=PATTERN PAGE_RCG=PATTERN");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(Q4vaGetError(), c.code);
    EXPECT_EQ(closes, c.ends ? 1 : 0);
    EXPECT_EQ(app->GetExitCode() == 0xFFFFFFFFu, c.ends);
  }
  // After the loop, boxes holds only the last case's box, the one that ended the run.
  EXPECT_NE(boxes.boxes[0].text.find("matcher e2802401"), std::string::npos);
}

// With sheet edges for both methods no matcher dictionary is made. The file gets a fixed
// placeholder text, and the next start with the same methods reads nothing back.
TEST_F(DictFixture, PlaceholderWithoutSheetMatchingAndNothingRestored) {
  Open("ID_RCG=EDGE PAGE_RCG=EDGE");
  ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
  // Both methods are sheet edges (the model refuses a page method of 0).
  ASSERT_EQ(view->WritePositioningDictionary(dir + "/apply.skl"), 1);
  EXPECT_EQ(read_text(dir + "/apply.skl"), "SKL FILE DUMMY DATA!!");
  EXPECT_EQ(matcher.dictionaries, 0);
  // The next start with the same methods does not read it.
  Open("ID_RCG=EDGE PAGE_RCG=EDGE");
  EXPECT_TRUE(boxes.boxes.empty());
  // The placeholder is not restored, so an edge start is not refused the way a pattern start over
  // it is in the last test.
  EXPECT_EQ(matcher.restores, 0);
}

// The stored entries at lefts 10, 50 and 90 (kinds 0x84, 0x86 and 7) come back as positioning
// frames of types 8, 6 and 7. Each is unselected and has m_nPpElm 0.
TEST_F(DictFixture, AnchorsAndIgnoreAreasComeBackAsFrames) {
  auto entry = [](int l, int t, int r, int b, uint8_t kind) {
    TRW_FLDRECT e{};
    e.left = l, e.top = t, e.right = r, e.bottom = b, e.kind = kind;
    return e;
  };
  // The entries of kinds 1, 5 and 8 share one rectangle at left 1, and none appears in the
  // expected list.
  matcher.stored = {entry(10, 20, 30, 40, 0x84), entry(50, 60, 70, 80, 0x86), entry(1, 2, 3, 4, 1),
                    entry(1, 2, 3, 4, 5), entry(1, 2, 3, 4, 8), entry(90, 90, 99, 99, 7)};
  Open("ID_RCG=PATTERN PAGE_RCG=PATTERN");
  ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
  EXPECT_EQ(matcher.restores, 1);
  std::vector<std::string> pos;
  for (const auto& f : view->m_PosFrameList) {
    // FT_EXCLUDE frames are skipped, so only the restored frames are compared.
    if (f->m_nType == FT_EXCLUDE) continue;
    pos.push_back(std::to_string(f->m_nType) + " " + std::to_string(f->m_rcDots.left) + " pp" +
                  std::to_string(f->m_nPpElm) + " sel" + std::to_string(f->m_bSelected));
  }
  EXPECT_EQ(pos, (std::vector<std::string>{"8 10 pp0 sel0", "6 50 pp0 sel0", "7 90 pp0 sel0"}));
  // Each is a free reading area followed by its positioning frame.
  int free_areas = 0;
  // Counts free reading areas (m_nUsedBy 0) at the three restored left edges.
  for (const auto& a : view->m_ReadAreaList)
    if (a->m_nUsedBy == 0 && (a->m_rcDots.left == 10 || a->m_rcDots.left == 50 || a->m_rcDots.left == 90))
      ++free_areas;
  EXPECT_EQ(free_areas, 3);
}

// Each file whose length falls short of what its header needs is refused at start. The result is
// the error code, a trace record with step 1, no restore, one close and exit code 0xFFFFFFFF.
TEST_F(DictFixture, FilesShorterThanTheirHeaderAreRefusedBeforeAllocating) {
  const std::vector<uint8_t> blob = testing::MakeBlob(64);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"short by one", std::string(blob.begin(), blob.end() - 1)},
      {"header only", std::string(blob.begin(), blob.begin() + 16)},
      {"shorter than a header", std::string(blob.begin(), blob.begin() + 10)},
      // Its u32 at 12 reads " DAT": about 1.1 GB.
      {"the placeholder", "SKL FILE DUMMY DATA!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Overwrites the valid dictionary for this case.
    std::ofstream(dir + "/apply.skl", std::ios::binary) << c.bytes;
    closes = 0;
    boxes.boxes.clear();
    // Reset per case, so each case counts only its own restores.
    matcher.restores = 0;
    Open("ID_RCG=PATTERN PAGE_RCG=PATTERN");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(Q4vaGetError(), 0xE7962C02u);  // location 1942
    const uint8_t* rec = testing::find_trace_record(0x796, 40);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(plat::get_le16(rec + 4), 1u);
    EXPECT_EQ(matcher.restores, 0);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(app->GetExitCode(), 0xFFFFFFFFu);
  }
}

}  // namespace
}  // namespace sheetwright
