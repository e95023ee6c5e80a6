// The recognition exports over a sheet aligned by its edges: the choice of
// form by the sheet ID read in the ID pass, the form named by the caller,
// the settings that refuse a run, and the empty template. A scripted driver
// answers each reading, so the documents say exactly what was chosen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Edge_Extract/src/rimfind.h"
#include "OCX/RRLIB/RcgResult.h"
#include "control/APIs/tests/pgtest.h"
#include "control/common/code_cnv.h"
#include "control/editrslt/editrslt.h"
#include "control/image/pgframe.h"
#include "control/match/adjadrs.h"
#include "platform/bitimage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/named_objects.h"
#include "platform/registry.h"
#include "testkit/golden.h"
#include "testkit/imagefiles.h"
#include "testkit/scangen.h"
#include "outside/SHEETKEN/sheetken.h"
#include "platform/memory.h"

namespace {

using pgtest::code;

constexpr int kDpi = 200;
constexpr const char* kOutput = "SOFTWARE\\Korvant\\Quorrel\\OUTPUT";

// A blank sheet with a few frames, scanned over a black backing; the
// layouts 1 and 2 differ in their frames.
testkit::Scan blank_scan(int layout = 0, double shift_mm = 0) {
  testkit::ScanPlan plan;
  plan.dpi_x = plan.dpi_y = kDpi;
  plan.sheet_w_mm = 210;
  plan.sheet_h_mm = 297;
  plan.backing = true;
  plan.corner_x_mm = plan.corner_y_mm = 8;
  plan.corner_x_mm += shift_mm;
  plan.corner_y_mm += shift_mm / 2;
  plan.marks.push_back({20, 20, 60, 12, 0.4});
  plan.marks.push_back({20, 60, 120, 15, 0.4});
  if (layout == 1)
    for (int i = 0; i < 6; ++i) plan.marks.push_back({20, 100.0 + 25 * i, 170, 18, 1.2});
  if (layout == 2)
    for (int i = 0; i < 4; ++i) plan.marks.push_back({30.0 + 42 * i, 110, 35, 150, 1.2});
  if (layout == 3) plan.marks.push_back({15, 120, 180, 160, 3.0});
  return testkit::render_scan(plan);
}

// The blank's extraction record as the edge search finds it.
std::string extraction_tag(const testkit::Scan& blank) {
  EDGE_REQ req;
  std::memset(&req, 0, sizeof req);
  req.mode = 'L';
  req.image = const_cast<uint8_t*>(blank.words.bits.data());
  req.line_bytes = static_cast<uint16_t>(blank.words.stride);
  req.dpi_x = req.dpi_y = static_cast<uint16_t>(kDpi);
  req.width = static_cast<uint16_t>(blank.words.width);
  req.height = static_cast<uint16_t>(blank.words.height);
  req.top_disable = req.bottom_disable = req.left_disable = req.right_disable = 10;
  req.swdth = static_cast<int>(blank.sheet_width_dots());
  req.shigh = static_cast<int>(blank.sheet_height_dots());
  EXPECT_EQ(Vesk_Edge_Extract(&req), 1) << std::hex << req.status;
  char tag[256];
  std::snprintf(tag, sizeof tag, "<EXTRACT SX=%d SY=%d SKEW=%d CNV_SX=%d CNV_SY=%d SWDTH=%d SHIGH=%d CRT_X=1 CRT_Y=1>\n",
                req.sx, req.sy, req.skew, req.pos_x, req.pos_y, req.found_swdth, req.found_shigh);
  return tag;
}

// A form with sheet ID `sid`: its ID field of `id_cols` columns, a number
// field and, when `image2` is set, an image field of attribute 2.
std::string form_text(const std::string& sid, const std::string& extract, int id_cols = 4, bool image2 = false) {
  std::string t = "<FMT_VER VER=3>\n<FMT_UNIT X=200 Y=200>\n<IMG SRC=\"f" + sid + ".tif\">\n<SHEET SRC=\"f" + sid +
                  ".skl\">\n<FMT_BODY TITLE=\"帳票" + sid + "\">\n<FMT_SHT ID_RCG=EDGE PAGE_RCG=EDGE SID=\"" + sid +
                  "\">\n" + extract +
                  "<FIELD NAME=\"ID\" SEQ=1 TYPE=RECOG RCG_TYPE=PRINT_ANK_B ID=SID CAT=NUM KOHO=1>\n"
                  "\t<RECT U=220 D=300 L=220 R=680 TYPE=FIX_PRINT_ANK COLS=" +
                  std::to_string(id_cols) + ">\n\t</RECT>\n</FIELD>\n" +
                  "<FIELD NAME=\"NUMBER\" SEQ=2 TYPE=RECOG RCG_TYPE=PRINT_ANK_B CAT=NUM KOHO=1>\n"
                  "\t<RECT U=530 D=630 L=220 R=1000 TYPE=FIX_PRINT_ANK COLS=3>\n\t</RECT>\n</FIELD>\n";
  if (image2)
    t += "<FIELD NAME=\"IMG\" SEQ=3 TYPE=IMAGE IMG_TYPE=TIF>\n\t<RECT U=700 D=800 L=220 R=400 TYPE=IMAGE>\n"
         "\t</RECT>\n</FIELD>\n";
  return pgtest::crlf(t);
}

// The driver answers each call from its script: one list of characters
// per record, in order; a call past the script answers empty records.
struct ScriptedDriver final : pgtest::RecordingEngines {
  std::vector<std::vector<std::vector<uint16_t>>> calls_script;  // codes, Shift-JIS
  std::vector<uint32_t> answers;                                 // per call; 0 past the end
  size_t call = 0;
  uint32_t FieldRcgCntl(FLDFMT** fields, DIC_LIST*, void* buffer, uint32_t) override {
    const size_t c = call++;
    const uint32_t answer = c < answers.size() ? answers[c] : 0;
    if (answer != 0) return answer;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t i = 0;
    for (FLDFMT** p = fields; *p != nullptr; ++p, ++i) {
      FLDFMT& f = **p;
      const std::vector<uint16_t> none;
      const auto& codes = c < calls_script.size() && i < calls_script[c].size() ? calls_script[c][i] : none;
      const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(codes.size()), f.outputs);
      FLDRSLT_HDR h{f.outputs * 52u + 8u, n};
      std::memcpy(out, &h, sizeof h);
      auto* r = reinterpret_cast<FLDRSLT_REC*>(out + sizeof h);
      for (uint32_t k = 0; k < n; ++k) {
        r[k] = FLDRSLT_REC{};
        uint16_t code = codes[k];
        if (f.out_code == 'A') code = static_cast<uint16_t>(codecnv::narrow(code, nullptr));
        r[k].cand[0] = CCB_CODE{code, 10};
      }
      f.result = reinterpret_cast<FLDRSLT_HDR*>(out);
      out += h.total_bytes;
    }
    return 0;
  }
};

std::vector<uint16_t> wide(const char* digits) {
  std::vector<uint16_t> out;
  for (const char* p = digits; *p; ++p) out.push_back(static_cast<uint16_t>(0x824F + (*p - '0')));
  return out;
}

std::string read_all(const std::string& path) {
  const std::vector<uint8_t> b = testkit::read_bytes(path);
  return std::string(b.begin(), b.end());
}

long parse(const std::string& text) {
  CRcgResult result;
  short line = 0, column = 0;
  return result.Analyze(text.c_str(), &line, &column);
}

struct Recog : ::testing::Test {
  pgtest::Env env;
  ScriptedDriver driver;
  std::unique_ptr<pgtest::EnginesScope> scope;
  PGCTL_LIBRARY* block = nullptr;
  testkit::Scan blank = blank_scan();
  std::string extract = extraction_tag(blank);
  std::vector<uint8_t> page_bits;

  void SetUp() override { env.sb.set_dword(HKEY_LOCAL_MACHINE, kOutput, "KindOfCode", 32); }
  void TearDown() override {
    scope.reset();
    if (block) {
      EXPECT_EQ(Q4vaCloseLibrary(block), 1);
    }
  }
  void open(const std::vector<std::string>& texts) {
    block = pgtest::open_definitions(env, texts);
    ASSERT_NE(block, nullptr) << std::hex << code();
    // The library opens its real dictionaries; the driver answers readings.
    scope = std::make_unique<pgtest::EnginesScope>(&driver);
  }
  void set_page() {
    ASSERT_EQ(pgtest::set_scanned_page(block, blank.image, kDpi, page_bits), 1) << std::hex << code();
  }
  uint32_t page_order() const { return block->context->page ? block->context->page->GetByteOrder() : 0; }
  // The library's current page as it lies, read in byte order.
  testkit::Bitmap current_page() const {
    const CImage& p = *block->context->page;
    testkit::Bitmap b(static_cast<int>(p.GetWidth()), static_cast<int>(p.GetHeight()));
    for (uint32_t y = 0; y < p.GetHeight(); ++y)
      for (uint32_t x = 0; x < p.GetWidth(); ++x)
        if (plat::bits::get_b(p.GetBits(), p.GetBytesPerLine(), x, y)) b.set(static_cast<int>(x), static_cast<int>(y));
    return b;
  }
};

// Two forms opened together: the page printed 0002 is the second form.
TEST_F(Recog, TheSheetIdChoosesTheFormAndFillsItsIdField) {
  struct Case {
    uint32_t kind;
    const char* want_id;  // the ID field's characters as written
  } cases[] = {{32, "[０]10</CHAR>"}, {1, "[0]10</CHAR>"}};
  open({form_text("0001", extract), form_text("0002", extract)});
  set_page();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    env.sb.set_dword(HKEY_LOCAL_MACHINE, kOutput, "KindOfCode", c.kind);
    driver.call = 0;
    // The ID pass reads 0002; the full pass would read 9999 in the ID
    // field, which the ID pass's characters replace.
    driver.calls_script = {{wide("0002")}, {wide("9999"), wide("123")}};
    const std::string out = env.path("r.txt");
    ASSERT_EQ(Q4vaRecogPage(block, out.c_str()), 1) << std::hex << code();
    EXPECT_EQ(code(), 0u);
    const std::string text = read_all(out);
    EXPECT_EQ(parse(text), 0);
    EXPECT_NE(text.find("<CLASS LABEL=\"帳票0002\" SID=\"0002\">"), std::string::npos) << text;
    const size_t id = text.find("ID=SID");
    ASSERT_NE(id, std::string::npos);
    EXPECT_NE(text.find(c.want_id, id), std::string::npos) << text;
    EXPECT_EQ(text.find("９"), std::string::npos) << text;
    EXPECT_EQ(text.find("[9]"), std::string::npos) << text;
    EXPECT_EQ(text.find("IDSYSTEM"), std::string::npos);
    EXPECT_EQ(driver.call, 2u);
    EXPECT_EQ(page_order(), CImage::kOrderByte);
  }
}

TEST_F(Recog, AnIdOfNoFormOrAnUnreadableOneFailsAndKeepsThePage) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::vector<uint16_t>>> script;
    std::vector<uint32_t> answers;
    uint32_t want;
  } cases[] = {
      {"no form has 0009", {{wide("0009")}}, {}, 0xE10822A1u},
      {"poor image in the ID pass", {}, {0xE0002800u}, 0xE10822A0u},
  };
  open({form_text("0001", extract), form_text("0002", extract)});
  set_page();
  const std::string out = env.path("r.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driver.call = 0;
    driver.calls_script = c.script;
    driver.answers = c.answers;
    EXPECT_EQ(Q4vaRecogPage(block, out.c_str()), 0);
    EXPECT_EQ(code(), c.want) << std::hex << code();
    EXPECT_FALSE(plat::file_exists(out));
    ASSERT_NE(block->context->page, nullptr);
    EXPECT_EQ(page_order(), CImage::kOrderByte);
  }
  // The page serves another call.
  driver.call = 0;
  driver.answers.clear();
  driver.calls_script = {{wide("0001")}, {}};
  EXPECT_EQ(Q4vaRecogPage(block, out.c_str()), 1) << std::hex << code();
}

// The definition ties the sheet ID's length to the ID field's columns; a
// field changed in memory gives the ID fewer or more places than it has
// characters.
TEST_F(Recog, AnAssumedSheetIdFillsTheIdFieldWhateverItsColumns) {
  open({form_text("0001", extract)});
  set_page();
  struct Case {
    uint16_t cols;
    std::vector<std::string> chars;  // the ID field's candidates, in order; "" for none
  } cases[] = {
      {6, {"[０]0", "[０]0", "[０]0", "[１]0", "", ""}},
      {4, {"[０]0", "[０]0", "[０]0", "[１]0"}},
      {2, {"[０]0", "[０]0"}},
  };
  const std::string out = env.path("a.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cols);
    CTBFMT_FIELD* idf = block->context->forms.Get(0)->head_Get_fieldfcp();
    idf->fld_Get_rectfp()->rect_Put_cols(c.cols, 0);
    driver.call = 0;
    driver.calls_script = {{std::vector<uint16_t>(c.cols, 0x8258), wide("123")}};
    ASSERT_EQ(Q4vaRecogPageAssumeFormat(block, "0001", out.c_str()), 1) << std::hex << code();
    const std::string text = read_all(out);
    EXPECT_EQ(parse(text), 0);
    EXPECT_NE(text.find("SID=\"0001\" IDSYSTEM=ASSUMED>"), std::string::npos) << text;
    const size_t from = text.find("ID=SID"), to = text.find("</FIELD>", from);
    ASSERT_NE(from, std::string::npos);
    std::vector<std::string> got;
    for (size_t at = text.find("CODE=S_JIS> ", from); at < to; at = text.find("CODE=S_JIS> ", at + 1)) {
      const size_t start = at + 12, end = text.find("</CHAR>", start);
      got.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(got, c.chars);
  }
  EXPECT_EQ(Q4vaRecogPageAssumeFormat(block, "0003", out.c_str()), 0);
  EXPECT_EQ(code(), 0xE10E22A1u) << std::hex << code();
  EXPECT_NE(block->context->page, nullptr);
  EXPECT_EQ(page_order(), CImage::kOrderByte);
}

TEST_F(Recog, SettingsThatRefuseARunAndTheInspectionImage) {
  open({form_text("0001", extract)});
  set_page();
  const std::string out = env.path("s.txt");
  struct Case {
    const char* what;
    bool set;
    uint32_t kind;
    uint32_t want;
  } cases[] = {
      {"no KindOfCode", false, 0, 0xC10803F4u},
      {"KindOfCode 16", true, 16, 0xC1610057u},
      {"KindOfCode 2", true, 2, 0xC1610057u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (void)plat::reg_delete_value(HKEY_LOCAL_MACHINE, kOutput, "KindOfCode");
    if (c.set) env.sb.set_dword(HKEY_LOCAL_MACHINE, kOutput, "KindOfCode", c.kind);
    driver.call = 0;
    driver.calls_script = {{wide("0001")}, {}};
    EXPECT_EQ(Q4vaRecogPage(block, out.c_str()), 0);
    EXPECT_EQ(code(), c.want) << std::hex << code();
    EXPECT_FALSE(plat::file_exists(out));
  }
  env.sb.set_dword(HKEY_LOCAL_MACHINE, kOutput, "KindOfCode", 32);
  const std::string image = env.path("aligned.bmp");
  env.sb.set_string(HKEY_LOCAL_MACHINE, kOutput, "WriteRecogImage", image);
  driver.call = 0;
  ASSERT_EQ(Q4vaRecogPage(block, out.c_str()), 1) << std::hex << code();
  EXPECT_EQ(code(), 0u);
  EXPECT_TRUE(plat::file_exists(image));
}

TEST_F(Recog, TheTemplateOfTheFirstForm) {
  open({form_text("0001", extract)});
  struct Case {
    uint32_t kind;
    const char* golden;
  } cases[] = {{32, "golden/template-0001-sjis.txt"}, {1, "golden/template-0001-jis8.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    env.sb.set_dword(HKEY_LOCAL_MACHINE, kOutput, "KindOfCode", c.kind);
    const std::string out = env.path("t.txt");
    ASSERT_EQ(Q4vaMakeTemplate(block, out.c_str()), 1) << std::hex << code();
    const std::string text = read_all(out);
    EXPECT_TRUE(testkit::matches_golden(c.golden, text));
    EXPECT_EQ(parse(text), 0);
  }
}

TEST_F(Recog, TemplateRefusals) {
  open({form_text("0001", extract), form_text("0002", extract, 4, true)});
  const std::string out = env.path("t.txt");
  EXPECT_EQ(Q4vaMakeTemplate(nullptr, out.c_str()), 0);
  EXPECT_EQ(code(), 0xC1080057u) << std::hex << code();

  ASSERT_EQ(plat::reg_delete_value(HKEY_LOCAL_MACHINE, kOutput, "KindOfCode"), 0u);
  EXPECT_EQ(Q4vaMakeTemplate(block, out.c_str()), 0);
  EXPECT_EQ(code(), 0xC10803F4u) << std::hex << code();
  EXPECT_FALSE(plat::file_exists(out));
  env.sb.set_dword(HKEY_LOCAL_MACHINE, kOutput, "KindOfCode", 32);

  // The form in slot 1 has an image field of attribute 2; with slot 0
  // closed the template has no form.
  const std::string first = env.path("form0.def");
  const char* paths[] = {first.c_str()};
  ASSERT_EQ(Q4vaCloseFormat(block, 1, paths), 1) << std::hex << code();
  EXPECT_EQ(Q4vaMakeTemplate(block, out.c_str()), 0);
  EXPECT_EQ(code(), 0xC1310057u) << std::hex << code();
  ASSERT_EQ(Q4vaOpenFormat(block, 1, paths), 1) << std::hex << code();
  // Reopened, it takes the free slot 0 again; the second form's image field
  // stops a template of it.
  EXPECT_EQ(Q4vaMakeTemplate(block, out.c_str()), 1) << std::hex << code();
  Q4vaCloseFormat(block, 1, paths);
  const std::string second = env.path("form1.def");
  const char* p2[] = {second.c_str()};
  Q4vaCloseFormat(block, 1, p2);
  ASSERT_EQ(Q4vaOpenFormat(block, 1, p2), 1) << std::hex << code();
  EXPECT_EQ(Q4vaMakeTemplate(block, out.c_str()), 0);
  EXPECT_EQ(code(), 0xC1640032u) << std::hex << code();
}

// Two forms without sheet IDs are told apart by their layouts, learnt
// through SHEETKEN's entries from their blank scans.
TEST_F(Recog, LayoutsChooseTheFormThroughSheetken) {
  pgctl::DictMutexSettings mutex;
  mutex.name = "quorrel-test-layout-" + std::to_string(::getpid());
  mutex.restore_wait_ms = mutex.match_wait_ms = 200;
  ASSERT_EQ(pgctl::set_dict_mutex_for_test(mutex), 0u);
  const testkit::Scan blanks[] = {blank_scan(1), blank_scan(2)};
  KSH_PARAM param{};
  ASSERT_EQ(KSH_loadparam(&param), 0u);
  void* dict = nullptr;
  for (int i = 0; i < 2; ++i) {
    TRW_IMAGE view{const_cast<uint8_t*>(blanks[i].bytes.bits.data()), blanks[i].bytes.width, blanks[i].bytes.height,
                   static_cast<int32_t>(blanks[i].bytes.stride), kDpi, kDpi};
    uint8_t work[256] = {};
    const std::string title = "様式" + std::to_string(i + 1);
    ASSERT_EQ(KSH_regist(&dict, &view, title.c_str(), work, &param), 0u);
  }
  void* image = nullptr;
  ASSERT_EQ(KSH_compdict(dict, &image, &param), 0u);
  const uint32_t size = 16 + plat::get_le32(static_cast<const uint8_t*>(image) + 12);
  const std::string layout = env.path("layout.ksh");
  ASSERT_EQ(plat::write_file_atomic(layout, image, size, false), 0u);
  vm_free(image);
  vm_free(dict);

  auto text = [&](int n) {
    std::string t = "<FMT_VER VER=3>\n<FMT_UNIT X=200 Y=200>\n<IMG SRC=\"l.tif\">\n<SHEET SRC=\"l.skl\">\n"
                    "<FMT_BODY TITLE=\"様式" + std::to_string(n) + "\">\n<FMT_SHT ID_RCG=EDGE PAGE_RCG=EDGE>\n" +
                    extract +
                    "<FIELD NAME=\"NUMBER\" SEQ=1 TYPE=RECOG RCG_TYPE=PRINT_ANK_B CAT=NUM KOHO=1>\n"
                    "\t<RECT U=530 D=630 L=220 R=1000 TYPE=FIX_PRINT_ANK COLS=3>\n\t</RECT>\n</FIELD>\n";
    return pgtest::crlf(t);
  };
  const std::string paths[] = {env.path("l1.def"), env.path("l2.def")};
  pgtest::write_text(paths[0], text(1));
  pgtest::write_text(paths[1], text(2));
  block = Q4vaOpenLibrary(nullptr, 0, nullptr);
  ASSERT_NE(block, nullptr) << std::hex << code();
  const char* p[] = {paths[0].c_str(), paths[1].c_str()};
  ASSERT_EQ(Q4vaOpenFormatEx(block, 2, p, layout.c_str()), 1) << std::hex << code();
  // Both forms are read in full when a layout dictionary is registered.
  for (int i = 0; i < 2; ++i) EXPECT_NE(block->context->forms.Get(i)->head_Get_sts(), 1);
  scope = std::make_unique<pgtest::EnginesScope>(&driver);

  struct Case {
    const char* what;
    int layout;
    double shift_mm;
    const char* want;  // the title in the document; null: refused
  } cases[] = {
      {"first layout", 1, 0, "様式1"},
      {"second layout, shifted", 2, 3, "様式2"},
      {"first layout again", 1, 2, "様式1"},
      {"neither", 3, 0, nullptr},
  };
  const std::string out = env.path("l.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    blank = blank_scan(c.layout, c.shift_mm);
    set_page();
    driver.call = 0;
    driver.calls_script = {{wide("123")}};
    (void)plat::delete_file(out);
    if (c.want == nullptr) {
      EXPECT_EQ(Q4vaRecogPage(block, out.c_str()), 0);
      EXPECT_EQ(code(), KSH_ERR_ID_REJECT) << std::hex << code();
      EXPECT_FALSE(plat::file_exists(out));
      continue;
    }
    ASSERT_EQ(Q4vaRecogPage(block, out.c_str()), 1) << std::hex << code();
    const std::string doc = read_all(out);
    EXPECT_EQ(parse(doc), 0);
    EXPECT_NE(doc.find(std::string("<CLASS LABEL=\"") + c.want + "\">"), std::string::npos) << doc;
    EXPECT_EQ(page_order(), CImage::kOrderByte);
  }
  // The dictionary's memory was made once and is kept; a second library
  // maps the same memory.
  ASSERT_NE(block->context->layout_mapping, nullptr);
  const void* first = block->context->layout_mapping->memory.data();
  EXPECT_NE(first, nullptr);
  PGCTL_LIBRARY* other = Q4vaOpenLibrary(nullptr, 0, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(Q4vaOpenFormatEx(other, 2, p, layout.c_str()), 1) << std::hex << code();
  std::vector<uint8_t> bits = page_bits;
  other->bits = bits.data();
  other->width = block->width;
  other->height = block->height;
  other->bytes_per_line = block->bytes_per_line;
  other->rotation = 0;
  other->x_resolution = other->y_resolution = kDpi;
  other->bits_per_pixel = 1;
  ASSERT_EQ(Q4vaSetPage(other), 1);
  blank = blank_scan(2);
  driver.call = 0;
  EXPECT_EQ(Q4vaRecogPage(other, out.c_str()), 0);  // the page of neither layout, again
  ASSERT_NE(other->context->layout_mapping, nullptr);
  EXPECT_EQ(std::memcmp(other->context->layout_mapping->memory.data(), first,
                        block->context->layout_mapping->memory.size()),
            0);

  // The mutex held elsewhere stops the identification.
  plat::NamedMutex elsewhere;
  ASSERT_EQ(elsewhere.open(mutex.name), 0u);
  bool held = false, done = false;
  std::thread holder([&] {
    ASSERT_EQ(elsewhere.wait(1000), 0u);
    __atomic_store_n(&held, true, __ATOMIC_RELEASE);
    while (!__atomic_load_n(&done, __ATOMIC_ACQUIRE)) usleep(1000);
    elsewhere.release();
  });
  while (!__atomic_load_n(&held, __ATOMIC_ACQUIRE)) usleep(1000);
  EXPECT_EQ(Q4vaRecogPage(block, out.c_str()), 0);
  EXPECT_EQ(code(), 0xC1260079u) << std::hex << code();
  __atomic_store_n(&done, true, __ATOMIC_RELEASE);
  holder.join();

  scope.reset();
  EXPECT_EQ(Q4vaCloseLibrary(other), 1);
  EXPECT_EQ(Q4vaCloseLibrary(block), 1);
  block = nullptr;
  plat::remove_named_mutex(mutex.name);
  pgctl::set_dict_mutex_for_test(pgctl::DictMutexSettings{});
  // No memory of the layout dictionary is left behind.
  plat::SharedMemory m;
  EXPECT_EQ(m.open("VESKOCR_layout.ksh", layout), plat::kErrorFileNotFound);
}

// A page file lying a quarter turn off: alignment turns it, the call says
// so, the block describes the upright page, and closing the page writes it
// back upright.
TEST_F(Recog, AQuarterTurnedFilePageIsRecognisedAndWrittenBackUpright) {
  open({form_text("0001", extract)});
  const testkit::Bitmap turned = testkit::turned_clockwise(blank.image, 1);
  const std::string path = env.path("turned.bmp");
  ASSERT_TRUE(testkit::write_bytes(path, testkit::bmp_bytes(turned, kDpi, kDpi, false)));
  ASSERT_EQ(Q4vaOpenPage(block, path.c_str(), "TESTSCAN"), 1) << std::hex << code();
  ASSERT_EQ(block->width, static_cast<uint32_t>(turned.width()));
  driver.calls_script = {{wide("0001")}, {wide("0001"), wide("123")}};
  const std::string out = env.path("q.txt");
  ASSERT_EQ(Q4vaRecogPage(block, out.c_str()), 1) << std::hex << code();
  EXPECT_EQ(code(), 0x61232200u) << std::hex << code();
  EXPECT_EQ(block->width, static_cast<uint32_t>(blank.image.width()));
  EXPECT_EQ(block->height, static_cast<uint32_t>(blank.image.height()));
  EXPECT_EQ(page_order(), CImage::kOrderByte);
  EXPECT_EQ(parse(read_all(out)), 0);
  // The sheet edges fit the upright page and the page turned half round
  // alike; either is upright.
  const testkit::Bitmap upright = pgtest::block_page(*block);
  EXPECT_TRUE(upright == blank.image || upright == testkit::turned_clockwise(blank.image, 2));
  ASSERT_EQ(Q4vaClosePage(block), 1) << std::hex << code();
  ASSERT_EQ(Q4vaOpenPage(block, path.c_str(), "TESTSCAN"), 1) << std::hex << code();
  EXPECT_EQ(block->width, static_cast<uint32_t>(blank.image.width()));
  EXPECT_TRUE(pgtest::block_page(*block) == upright);
}

// Sheet edges fit a page and its half turn alike: a page lying a quarter
// turn clockwise is turned upside down by the edge search. Its sheet ID then
// matches no form, and the ID is read again a half turn further on; when
// neither way reads a form's ID, or the second reading fails, the page
// stays as the first pass left it.
// A page that alignment did not turn is read once.
TEST_F(Recog, APageTurnedUpsideDownByTheEdgeSearchIsReadAHalfTurnFurtherOn) {
  struct Case {
    const char* what;
    int lying;  // quarter turns clockwise of the page in its file
    std::vector<std::vector<std::vector<uint16_t>>> script;
    std::vector<uint32_t> answers;  // the driver's, per call
    int want_result;
    uint32_t want_code;
    size_t want_calls;
    int want_page;  // quarter turns clockwise of the page afterwards, from upright
  } const cases[] = {
      {"the second reading finds the form", 1, {{wide("0009")}, {wide("0001")}, {wide("0001"), wide("123")}}, {}, 1,
       0x61232200u, 3, 0},
      {"neither reading finds a form", 1, {{wide("0009")}, {wide("0009")}}, {}, 0, 0xE10822A1u, 2, 2},
      {"the second reading fails", 1, {{wide("0009")}}, {0, 0xE0002800u}, 0, 0xE10822A0u, 2, 2},
      {"a page not turned is read once", 0, {{wide("0009")}, {wide("0001")}}, {}, 0, 0xE10822A1u, 1, 0},
  };
  open({form_text("0001", extract)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = env.path("lying.bmp");
    ASSERT_TRUE(testkit::write_bytes(
        path, testkit::bmp_bytes(testkit::turned_clockwise(blank.image, c.lying), kDpi, kDpi, false)));
    ASSERT_EQ(Q4vaOpenPage(block, path.c_str(), "TESTSCAN"), 1) << std::hex << code();
    driver.call = 0;
    driver.calls_script = c.script;
    driver.answers = c.answers;
    const std::string out = env.path("h.txt");
    EXPECT_EQ(Q4vaRecogPage(block, out.c_str()), c.want_result);
    EXPECT_EQ(code(), c.want_code) << std::hex << code();
    EXPECT_EQ(driver.call, c.want_calls);
    EXPECT_EQ(page_order(), CImage::kOrderByte);
    ASSERT_NE(block->context->page, nullptr);
    EXPECT_TRUE(current_page() == testkit::turned_clockwise(blank.image, c.want_page));
    if (c.want_result == 1) {
      EXPECT_EQ(parse(read_all(out)), 0);
    }
    ASSERT_EQ(Q4vaClosePage(block), 1) << std::hex << code();
    if (c.want_result == 1) {
      // Written back upright.
      ASSERT_EQ(Q4vaOpenPage(block, path.c_str(), "TESTSCAN"), 1) << std::hex << code();
      EXPECT_TRUE(pgtest::block_page(*block) == blank.image);
      ASSERT_EQ(Q4vaClosePage(block), 1) << std::hex << code();
    }
  }
}

// The field driver hands printed one-byte fields back in its internal
// one-byte code (digits 0xF0 to 0xF9, the blank 0x40) whatever the output
// code. Under Shift-JIS output they are written as the Shift-JIS codes of
// their full-width forms: the ID pass matches the widened sheet ID, and a
// code without a full-width form is dropped, leaving the character without
// candidates. Two-byte codes pass unchanged.
TEST_F(Recog, InternalOneByteCodesAreWrittenAsFullWidthShiftJis) {
  open({form_text("0001", extract)});
  set_page();
  const std::vector<uint16_t> id = {0xF0, 0xF0, 0xF0, 0xF1};
  driver.calls_script = {{id}, {id, {0xF7, 0x41, 0x40}}};
  const std::string out = env.path("w.txt");
  ASSERT_EQ(Q4vaRecogPage(block, out.c_str()), 1) << std::hex << code();
  const std::string text = read_all(out);
  EXPECT_EQ(parse(text), 0) << text;
  const size_t number = text.find("NAME=\"NUMBER\"");
  ASSERT_NE(number, std::string::npos) << text;
  const std::string field = text.substr(number);
  for (const char* want : {"CODE=S_JIS> [７]10</CHAR>", "CODE=S_JIS> </CHAR>", "CODE=S_JIS> [　]10</CHAR>"})
    EXPECT_NE(field.find(want), std::string::npos) << want << "\n" << text;
  EXPECT_NE(text.find("[０]10</CHAR>"), std::string::npos) << text;
  EXPECT_EQ(text.find(std::string("[\0", 2)), std::string::npos) << "a one-byte code written as two bytes";

  // A driver that already answers two-byte codes keeps them.
  driver.call = 0;
  driver.calls_script = {{wide("0001")}, {wide("0001"), wide("5")}};
  ASSERT_EQ(Q4vaRecogPage(block, out.c_str()), 1) << std::hex << code();
  EXPECT_NE(read_all(out).find("[５]10</CHAR>"), std::string::npos);
}

}  // namespace
