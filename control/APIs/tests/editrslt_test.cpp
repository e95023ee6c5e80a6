// The result writer: documents checked byte for byte against committed
// golden files, from results that a scripted driver and a scripted mark
// library hand over, with a recording post-check library; and the file
// handling that keeps an older result whole on every failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OCX/RRLIB/RcgResult.h"
#include "control/APIs/tests/pgtest.h"
#include "control/common/code_cnv.h"
#include "control/editrslt/editrslt.h"
#include "control/image/pgframe.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "testkit/golden.h"

namespace {

using pgtest::code;
using pgtest::kGrid;
using testkit::Bitmap;

// One recognised character as the driver reports it; codes are Shift-JIS
// and are narrowed for a JIS8 record.
FLDRSLT_REC chr(uint16_t l, uint16_t t, uint16_t r, uint16_t b, uint8_t flags,
                std::vector<std::pair<uint16_t, uint16_t>> cands) {
  // The record starts zeroed, so candidate slots past the given list and every member not set here
  // stay 0.
  FLDRSLT_REC rec{};
  rec.flags = flags;
  rec.left = l;
  rec.top = t;
  rec.right = r;
  rec.bottom = b;
  // Only the first ten candidates are stored; the 品名 script passes twelve so that the last two
  // never reach the document.
  for (size_t i = 0; i < cands.size() && i < 10; ++i) rec.cand[i] = CCB_CODE{cands[i].first, cands[i].second};
  return rec;
}

// Scripted answer for one mark record: a state and a value for each rectangle in order, and the
// record's overall result.
struct MarkScript {
  std::vector<std::pair<uint8_t, uint16_t>> rects;  // state, value
  uint32_t result = 0;
};

// The driver and the mark library, answering from scripts.
struct Scripted final : pgtest::CleanupRecorder {
  // Entry i answers the i-th record of the driver's null-terminated list; records past the end of
  // the script get a header with no characters.
  std::vector<std::vector<FLDRSLT_REC>> script;  // per driver record, in order
  std::map<uint16_t, MarkScript> marks;          // by sequence number
  // Lays the results out back to back in the buffer: each record gets a header, then room for
  // f.outputs characters at 52 bytes each, so a record with outputs 3 takes 3 * 52 + 8 = 164 bytes
  // however many slots are filled; f.result is pointed at the header so the character part can
  // find it.
  uint32_t FieldRcgCntl(FLDFMT** fields, DIC_LIST*, void* buffer, uint32_t) override {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t i = 0;
    for (FLDFMT** p = fields; *p != nullptr; ++p, ++i) {
      FLDFMT& f = **p;
      const std::vector<FLDRSLT_REC> none;
      const auto& recs = i < script.size() ? script[i] : none;
      // Scripted characters beyond the record's output slots are cut off at f.outputs.
      const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(recs.size()), f.outputs);
      // total_bytes follows the slot count rather than n, so the next header lands at the offset
      // the part reserved; the character-part test checks the driver's buffer size against a sum
      // of this same stride.
      FLDRSLT_HDR h{f.outputs * 52u + 8u, n};
      std::memcpy(out, &h, sizeof h);
      auto* r = reinterpret_cast<FLDRSLT_REC*>(out + sizeof h);
      for (uint32_t k = 0; k < n; ++k) {
        r[k] = recs[k];
        // Records with output code 'A' get one-byte codes: each code above 0xFF is narrowed, which
        // is why under kind 1 the 金額 post-check text is "23" and under kind 32 it is "２３".
        if (f.out_code == 'A')
          for (CCB_CODE& c : r[k].cand)
            if (c.code > 0xFF) c.code = static_cast<uint16_t>(codecnv::narrow(c.code, nullptr));
      }
      f.result = reinterpret_cast<FLDRSLT_HDR*>(out);
      out += h.total_bytes;
    }
    // Always reports success.
    return 0;
  }
  // Fills each listed mark record from the script for its sequence number. Records without a
  // script keep what the mark part put there, and no more than rectcnt rectangles are written even
  // when the script holds more.
  TRW_STATUS ChkOvrMrks(const TRW_IMAGE*, const TRW_IMAGE*, TRW_MRKINFO** list, const TRW_PARAM*,
                        int32_t) override {
    for (TRW_MRKINFO** p = list; *p != nullptr; ++p) {
      const auto it = marks.find((*p)->seq);
      if (it == marks.end()) continue;
      for (size_t k = 0; k < it->second.rects.size() && k < (*p)->rectcnt; ++k) {
        (*p)->rects[k].state = it->second.rects[k].first;
        (*p)->rects[k].value = it->second.rects[k].second;
      }
      (*p)->result = it->second.result;
    }
    return 0;
  }
};

// A post-check library that records its calls, fails the checks of the
// fields named in `failing`, and asks the writer for every checked field's
// text.
struct RecordingChecks {
  // Static, because the writer reaches these entries through plain function pointers that carry no
  // object; reset() clears them between cases.
  static inline std::vector<std::string> calls;
  static inline std::map<std::string, std::string> texts;
  static inline std::vector<std::string> failing;
  // Captured in init so that eval can ask the writer for a field's text with the callback and
  // context the writer handed over.
  static inline PPR_FIELD_DESCRIBER describer = nullptr;
  static inline void* context = nullptr;
  // Checks the callback table the writer passes: slot 0 is the field describer, slot 1 must be
  // CTBFMT_HEAD::PPA_getlist and slot 2 must be null.
  static int init(const PPR_CALLBACK* table, void* const* contexts) {
    calls.push_back("init");
    describer = reinterpret_cast<PPR_FIELD_DESCRIBER>(table[0]);
    context = contexts[0];
    EXPECT_EQ(reinterpret_cast<void*>(table[1]), reinterpret_cast<void*>(&CTBFMT_HEAD::PPA_getlist));
    EXPECT_EQ(table[2], nullptr);
    return 0;
  }
  // Logs "eval <field> <expression>" and fetches the field's text through the describer into
  // texts. It answers 1 for a field named in failing and 0 otherwise; the call itself always
  // returns 0.
  static int eval(int32_t* result, const char* field, const char* expression) {
    calls.push_back(std::string("eval ") + field + " " + expression);
    PPR_RCGFLD rec{};
    EXPECT_EQ(describer(context, const_cast<char*>(field), &rec), 0);
    texts[field] = std::string(rec.data);
    *result = std::find(failing.begin(), failing.end(), field) != failing.end() ? 1 : 0;
    return 0;
  }
  static int end() {
    calls.push_back("end");
    return 0;
  }
  // describer and context stay as they are; the next init overwrites them.
  static void reset() {
    calls.clear();
    texts.clear();
    failing.clear();
  }
  // A single static table, so every call hands set_post_checks_for_test the same pointer.
  static const pgctl::PostChecks* entries() {
    static const pgctl::PostChecks e{&init, &eval, &end};
    return &e;
  }
};

// Builds a definition header. An empty sid drops the FMT_SHT line and an empty title drops
// FMT_BODY, which is how OptionTextsSplitAtEachColon gets a CLASS element with neither label nor
// ID.
std::string head(const std::string& sid = "0001", const std::string& title = "帳票") {
  std::string t = "<FMT_VER VER=3>\n<FMT_UNIT X=240 Y=240>\n<IMG SRC=\"w.tif\">\n<SHEET SRC=\"w.skl\">\n";
  if (!title.empty()) t += "<FMT_BODY TITLE=\"" + title + "\">\n";
  if (!sid.empty()) t += "<FMT_SHT ID_RCG=PATTERN PAGE_RCG=PATTERN SID=\"" + sid + "\">\n";
  return t;
}

// Arguments come as left, upper, right, down, but the attributes are emitted in U D L R order;
// extra goes after TYPE inside the tag.
std::string rect(int l, int u, int r, int d, const std::string& type, const std::string& extra = "") {
  return "<RECT U=" + std::to_string(u) + " D=" + std::to_string(d) + " L=" + std::to_string(l) +
         " R=" + std::to_string(r) + " TYPE=" + type + extra + ">\n</RECT>\n";
}

// Reads raw bytes, so CR LF endings and Shift-JIS text are compared unchanged.
std::string read_all(const std::string& path) {
  const std::vector<uint8_t> b = testkit::read_bytes(path);
  return std::string(b.begin(), b.end());
}

// A definition read whatever its record checks say (the format's sample
// names a sheet ID without a sheet-ID field).
std::unique_ptr<CTBFMT_HEAD> read_as_is(const std::string& text) {
  // Unlike pgtest::read_definition, this ignores what head_Text_search answers, so a definition
  // its checks refuse is still used as far as it was read; the text first gets CR LF line ends.
  auto head = std::make_unique<CTBFMT_HEAD>();
  const std::string stored = pgtest::crlf(text);
  const auto* p = reinterpret_cast<const unsigned char*>(stored.data());
  head->head_Text_search(p, p + stored.size());
  return head;
}

// Returns CRcgResult::Analyze's answer and discards the line and column it reports; the tests
// expect 0 for every written document.
long parse(const std::string& text) {
  CRcgResult result;
  short line = 0, column = 0;
  return result.Analyze(text.c_str(), &line, &column);
}

// Builds a writer over a scripted driver and mark library, with the recording post-check library
// installed and a sandbox folder for output.
class Writer : public ::testing::Test {
 protected:
  // The drawing must exist before EnginesScope is made from the engines. The post-check entries
  // are installed before reset so each test starts with empty records, and set_code(0) clears any
  // code left by an earlier test.
  void SetUp() override {
    eng.drawing = Bitmap(1400, 900);
    scope = std::make_unique<pgtest::EnginesScope>(&eng);
    pgctl::set_post_checks_for_test(RecordingChecks::entries());
    RecordingChecks::reset();
    pgctl::set_code(0);
    dir = sb.make_dir("out");
  }
  // Removes every test hook, so a failing chunk writer or wait recorder set by one test does not
  // reach the next.
  void TearDown() override {
    pgctl::set_post_checks_for_test(nullptr);
    pgctl::set_chunk_writer_for_test(nullptr);
    pgctl::set_write_wait_for_test(nullptr);
  }
  // Sets ProductCode in the sandbox registry. In the golden test, products 0 and 3 give the
  // "chars" documents and products 1 and 2 the "marks" ones.
  void set_product(uint32_t v) { sb.set_dword(HKEY_LOCAL_MACHINE, plat::kFamilyKey, "ProductCode", v); }
  // Reads the form with both parts over the scripts and builds the writer.
  // `method` 0 keeps form coordinates; 1 maps through the recorder's grid.
  std::unique_ptr<pgctl::EditRslt> writer(CTBFMT_HEAD& form, uint32_t kind, uint32_t method = 1) {
    // Both pages come from the same 240 dpi drawing; each call replaces the pages and parts of the
    // previous call.
    current = pgtest::page_of(eng.drawing, 240);
    work = pgtest::page_of(eng.drawing, 240);
    const TRW_POSGRID* grid = method == 1 ? kGrid : nullptr;
    // The mark part is built first because the character part takes it. The character part's
    // Recognise runs first as well: it marks the slots of a link's mark fields as read with the
    // characters, and the mark part then skips them.
    marks = std::make_unique<pgctl::FldMrkRslt>(current.get(), work.get(), method, grid, &param, nullptr,
                                                form.head_Get_fldcnt());
    chars = std::make_unique<pgctl::FldMojRslt>(marks.get(), current.get(), work.get(), method, grid, nullptr,
                                                &param, dic(), form.head_Get_fldcnt(), kind, tpl.formats);
    EXPECT_EQ(chars->Recognise(form, 2), 1) << std::hex << code();
    EXPECT_EQ(marks->Recognise(form), 1) << std::hex << code();
    // The writer gets the work page only when it maps through the grid.
    return std::make_unique<pgctl::EditRslt>(&form, marks.get(), chars.get(), grid, nullptr,
                                             method == 1 ? work.get() : nullptr, kind);
  }
  // A non-null dictionary pointer: the parts refuse null, and the scripted driver never reads
  // through it.
  static DIC_LIST* dic() {
    static uint8_t dummy;
    return reinterpret_cast<DIC_LIST*>(&dummy);
  }
  testkit::Sandbox sb;
  Scripted eng;
  pgtest::ZeroTemplates tpl;
  std::unique_ptr<pgtest::EnginesScope> scope;
  std::unique_ptr<CImage> current, work;
  // Kept as members so that ConstructionRefusesMissingPartsAndUnwritableCodeKinds can build more
  // writers over the same parts.
  std::unique_ptr<pgctl::FldMrkRslt> marks;
  std::unique_ptr<pgctl::FldMojRslt> chars;
  TRW_PARAM param{};
  std::string dir;
};

// The short document that shows the format, rebuilt from matching records.
TEST_F(Writer, RebuildsTheFormatsSampleDocument) {
  // The sample's one recognition field has two columns and KOHO=2, so each character keeps two
  // candidates; its mark field has two rectangles, answered by marks[2].
  auto form = read_as_is(
      head() +
      "<FIELD NAME=\"郵便番号\" SEQ=1 TYPE=RECOG RCG_TYPE=PRINT_ANK_B CAT=NUM KOHO=2>\n" +
      rect(100, 200, 400, 260, "FIX_PRINT_ANK", " COLS=2") + "</FIELD>\n" +
      "<FIELD NAME=\"氏名\" SEQ=2 TYPE=MARK MARK_TYPE=CHECK MARK_COUNT=1>\n" +
      rect(500, 200, 540, 240, "FIX_HAND_ANK", " MARK_ON=\"1\"") +
      rect(600, 200, 640, 240, "FIX_HAND_ANK", " MARK_ON=\"2\"") + "</FIELD>\n");
  // The sample carries no option texts: the definition's defaults go.
  for (CTBFMT_FIELD* f = form->head_Get_fieldfcp(); f != nullptr; f = f->fld_Get_np()) f->fld_Put_opt("");
  // The second character carries flag 2 and is written with STATUS=REJECT, which also makes the
  // field's STATUS REJECT. Each candidate is written as its bracketed character followed by its
  // value, here 0 and 31 for the first character.
  eng.script = {{chr(102, 204, 140, 258, 0, {{0x8250, 0}, {0x8256, 31}}),
                 chr(142, 204, 180, 258, 2, {{0x8252, 55}, {0x8257, 57}})}};
  // States 0 and 1 with values 12 and 87 for the two rectangles, and result 0: the two CHAR lines
  // end in 12 and 87, and the field gets STATUS=OK.
  eng.marks[2] = {{{0, 12}, {1, 87}}, 0};
  // Method 0 keeps form coordinates, so the document's FIELD box (L=100 R=400 U=200 D=260) and
  // CHAR boxes repeat the definition and the script exactly.
  auto w = writer(*form, 32, 0);
  const std::string out = dir + "/sample.txt";
  ASSERT_EQ(w->Write(out.c_str(), pgctl::kWriteResults), 1) << std::hex << code();
  // Field opening lines and recognition CHAR lines end in CR LF, while mark CHAR lines and closing
  // tags end in LF alone; the comparison is byte for byte.
  const std::string want =
      "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n"
      "<CLASS LABEL=\"帳票\" SID=\"0001\">\n"
      "<FIELD NAME=\"郵便番号\" SEQ=1 TYPE=RECOG STATUS=REJECT L=100 R=400 U=200 D=260>\r\n"
      "<CHAR L=102 R=140 U=204 D=258 STATUS=OK CAT=NUM CODE=S_JIS> [１]0[７]31</CHAR>\r\n"
      "<CHAR L=142 R=180 U=204 D=258 STATUS=REJECT CAT=NUM CODE=S_JIS> [３]55[８]57</CHAR>\r\n"
      "</FIELD>\n"
      "<FIELD NAME=\"氏名\" SEQ=2 TYPE=MARK MARK_TYPE=CHECK MARK_COUNT=1 STATUS=OK L=500 R=640 U=200 D=240>\r\n"
      "<CHAR L=500 R=540 U=200 D=240 STATUS=OK CODE=S_JIS>[　]0[１]12</CHAR>\n"
      "<CHAR L=600 R=640 U=200 D=240 STATUS=OK CODE=S_JIS>[２]0[　]87</CHAR>\n"
      "</FIELD>\n";
  // first_difference answers an empty string when the two texts agree.
  EXPECT_EQ(testkit::first_difference(want, read_all(out)), "");
  EXPECT_EQ(parse(read_all(out)), 0);
  // No post-checks: the library is opened and closed once, never asked.
  EXPECT_EQ(RecordingChecks::calls, (std::vector<std::string>{"init", "end"}));
}

// A form with every element the writer emits.
std::string full_form() {
  // Holds a sheet-ID field, a field with option texts and a key, an INVALID rectangle, one post
  // check in force and one switched off by CHKMUKO=TRUE, check and round marks, two image fields,
  // and three links whose ZIP, YOMI and KANJI names refer to fields defined above them.
  return head() + "<DOCUVANE_PAGE KEYWORD=\"請求\">\n" +
         "<FIELD NAME=\"ID\" SEQ=1 TYPE=RECOG RCG_TYPE=PRINT_ANK_B ID=SID CAT=NUM KOHO=3>\n" +
         rect(1000, 40, 1200, 80, "FIX_PRINT_ANK", " COLS=4") + "</FIELD>\n" +
         "<FIELD NAME=\"品名\" SEQ=2 TYPE=RECOG RCG_TYPE=PRINT_JPN CAT=IKJ:ISM KOHO=12 OPT=\"A\":\"B\":\"C\">\n" +
         rect(100, 100, 600, 150, "DCV_PRINT_JPN", " COLS=3") +
         "<DOCUVANE_FLD KEY=ON IDENT=\"品\">\n</DOCUVANE_FLD>\n</FIELD>\n" +
         "<FIELD NAME=\"金額\" SEQ=3 TYPE=RECOG RCG_TYPE=PRINT_ANK_B CAT=NUM:[-] KOHO=1>\n" +
         rect(100, 200, 400, 240, "FIX_PRINT_ANK", " COLS=3") + rect(420, 200, 440, 240, "INVALID") +
         "<POST CHK=\"金額>0\">\n</POST>\n</FIELD>\n" +
         "<FIELD NAME=\"確認\" SEQ=4 TYPE=MARK MARK_TYPE=CHECK MARK_COUNT=1>\n" +
         rect(100, 300, 140, 340, "FIX_HAND_ANK", " MARK_ON=\"1\"") +
         rect(200, 300, 240, 340, "FIX_HAND_ANK", " MARK_ON=\"２\"") +
         "<POST CHKMUKO=TRUE CHK=\"確認='1'\">\n</POST>\n</FIELD>\n" +
         "<FIELD NAME=\"区分\" SEQ=5 TYPE=MARK MARK_TYPE=ROUND MARK_COUNT=1>\n" +
         rect(300, 300, 340, 340, "FIX_HAND_ANK", " MARK_ON=\"Ａ\"") + "</FIELD>\n" +
         "<FIELD NAME=\"図\" SEQ=6 TYPE=IMAGE IMG_TYPE=XY2>\n" + rect(700, 400, 900, 500, "IMAGE") + "</FIELD>\n" +
         "<FIELD NAME=\"枠\" SEQ=7 TYPE=IMAGE IMG_TYPE=XY4>\n" + rect(700, 600, 900, 700, "IMAGE") +
         "<DOCUVANE_FLD KEY=OFF IDENT=\"枠\">\n</DOCUVANE_FLD>\n</FIELD>\n" +
         "<FIELD NAME=\"郵便\" SEQ=8 TYPE=RECOG RCG_TYPE=PRINT_ANK_B CAT=NUM KOHO=1>\n" +
         rect(100, 500, 300, 540, "FIX_PRINT_ANK", " COLS=2") + "</FIELD>\n" +
         "<FIELD NAME=\"ﾖﾐ1\" SEQ=9 TYPE=RECOG RCG_TYPE=PRINT_ANK_B CAT=KAT KOHO=1>\n" +
         rect(100, 560, 300, 600, "FIX_PRINT_ANK", " COLS=2") + "</FIELD>\n" +
         "<FIELD NAME=\"ﾖﾐ2\" SEQ=10 TYPE=RECOG RCG_TYPE=PRINT_ANK_B CAT=KAT KOHO=1>\n" +
         rect(320, 560, 500, 620, "FIX_PRINT_ANK", " COLS=1") + "</FIELD>\n" +
         "<FIELD NAME=\"住所1\" SEQ=11 TYPE=RECOG RCG_TYPE=HAND_JPN KOHO=1>\n" +
         rect(100, 640, 400, 680, "FIX_HAND_JPN", " COLS=2") + "</FIELD>\n" +
         "<FIELD NAME=\"住所2\" SEQ=12 TYPE=RECOG RCG_TYPE=HAND_JPN KOHO=1>\n" +
         rect(420, 640, 600, 700, "FIX_HAND_JPN", " COLS=1") + "</FIELD>\n" +
         "<FIELD NAME=\"氏名\" SEQ=13 TYPE=RECOG RCG_TYPE=HAND_JPN KOHO=1>\n" +
         rect(100, 720, 400, 760, "FIX_HAND_JPN", " COLS=1") + "</FIELD>\n" +
         "<FIELD NAME=\"個人\" SEQ=14 TYPE=RECOG RCG_TYPE=HAND_JPN KOHO=1>\n" +
         rect(100, 780, 400, 820, "FIX_HAND_JPN", " COLS=1") + "</FIELD>\n" +
         "<AI NAME=\"住所処理\" TYPE=ADDRESS ZIP=\"郵便\" YOMI=\"ﾖﾐ1\":\"ﾖﾐ2\" KANJI=\"住所1\":\"住所2\" DCS=ON>\n"
         "<AI NAME=\"氏名処理\" TYPE=NAME KANJI=\"氏名\" DCS=ON>\n"
         "<AI NAME=\"個人処理\" TYPE=PERSONAL KANJI=\"個人\" DCS=ON DICT=\"p.dic\">\n";
}

void script_full(Scripted& eng) {
  // Twelve candidates with codes from 0x8260 upward and values 0 to 11.
  auto twelve = std::vector<std::pair<uint16_t, uint16_t>>{};
  for (uint16_t i = 0; i < 12; ++i) twelve.push_back({static_cast<uint16_t>(0x8260 + i), static_cast<uint16_t>(i)});
  // One entry per driver record, in field order. The ten entries match the ten recognition fields;
  // the mark fields (SEQ 4 and 5) and image fields (SEQ 6 and 7) have none, so 郵便 follows 金額.
  eng.script = {
      // ID: three candidates, all kept by KOHO=3.
      {chr(1014, 48, 1060, 86, 0, {{0x824F, 0}, {0x826E, 40}, {0x8260, 70}}),
       chr(1064, 48, 1110, 86, 0, {{0x824F, 1}}), chr(1114, 48, 1160, 86, 0, {{0x824F, 2}}),
       chr(1164, 48, 1210, 86, 0, {{0x8250, 3}})},
      // 品名: twelve candidates (ten written), one without any, a blank.
      {chr(120, 110, 160, 150, 0, twelve), chr(170, 110, 210, 150, 2, {}), chr(220, 110, 260, 150, 1, {})},
      // 金額: one rejected character.
      {chr(120, 210, 150, 240, 0, {{0x8251, 5}}), chr(160, 210, 190, 240, 2, {{0x8252, 60}})},
      {chr(120, 510, 150, 540, 0, {{0x8251, 1}})},                 // 郵便
      {chr(120, 570, 150, 600, 0, {{0x8341, 2}})},                 // ﾖﾐ1
      {chr(330, 570, 360, 600, 0, {{0x8394, 3}})},                 // ﾖﾐ2 (ヴ)
      {chr(120, 650, 150, 680, 0, {{0x938C, 4}})},                 // 住所1
      {chr(430, 650, 460, 680, 0, {{0x8B9E, 5}})},                 // 住所2
      {chr(120, 730, 150, 760, 0, {{0x8E52, 6}})},                 // 氏名
      {chr(120, 790, 150, 820, 0, {{0x8CC2, 7}})},                 // 個人
  };
  // 確認 (SEQ 4) has two rectangles with states 0 and 4; 区分 (SEQ 5) has one rectangle with state 2
  // and a record result of 1.
  eng.marks[4] = {{{0, 12}, {4, 87}}, 0};
  eng.marks[5] = {{{2, 40}}, 1};
}

// Every document must match its committed golden file and parse cleanly, and in each case the 金額
// check is made to fail.
TEST_F(Writer, DocumentsMatchTheirGoldenFilesUnderEachCodeKindAndMarkForm) {
  struct Case {
    uint32_t kind, product;
    const char* golden;
  } cases[] = {
      {32, 0, "golden/full-sjis-chars.txt"},
      {32, 2, "golden/full-sjis-marks.txt"},
      {1, 1, "golden/full-jis8-marks.txt"},
      {1, 3, "golden/full-jis8-chars.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    RecordingChecks::reset();
    // Set after reset, because reset clears failing.
    RecordingChecks::failing = {"金額"};
    set_product(c.product);
    auto form = pgtest::read_definition(full_form());
    script_full(eng);
    auto w = writer(*form, c.kind);
    const std::string out = dir + "/full.txt";
    ASSERT_EQ(w->Write(out.c_str(), pgctl::kWriteResults), 1) << std::hex << code();
    const std::string text = read_all(out);
    EXPECT_TRUE(testkit::matches_golden(c.golden, text));
    EXPECT_EQ(parse(text), 0);
    // The in-force check was evaluated, with the field's first candidates;
    // the check switched off was not.
    EXPECT_EQ(RecordingChecks::calls,
              (std::vector<std::string>{"init", "eval 金額 金額>0", "end"}));
    // The text handed to the check joins the first candidates of 金額's two characters; under kind 1
    // the scripted driver has already narrowed them to one-byte codes.
    EXPECT_EQ(RecordingChecks::texts["金額"], c.kind == 32 ? "２３" : "23");
  }
}

// The template case runs with method 0, so the template carries form coordinates.
TEST_F(Writer, TheAssumedModeMarksTheClassAndTheTemplateHoldsTheSheetId) {
  struct Case {
    uint32_t mode, kind;
    const char* golden;
  } cases[] = {
      {pgctl::kWriteResults | pgctl::kWriteAssumed, 32, "golden/assumed-sjis.txt"},
      {pgctl::kWriteTemplate, 32, "golden/template-sjis.txt"},
      {pgctl::kWriteTemplate, 1, "golden/template-jis8.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    RecordingChecks::reset();
    auto form = pgtest::read_definition(full_form());
    script_full(eng);
    auto w = writer(*form, c.kind, c.mode == pgctl::kWriteTemplate ? 0 : 1);
    const std::string out = dir + "/a.txt";
    ASSERT_EQ(w->Write(out.c_str(), c.mode), 1) << std::hex << code();
    const std::string text = read_all(out);
    EXPECT_TRUE(testkit::matches_golden(c.golden, text));
    EXPECT_EQ(parse(text), 0);
    // IDSYSTEM=ASSUMED appears exactly when the kWriteAssumed bit is in the mode.
    EXPECT_EQ(text.find("IDSYSTEM=ASSUMED") != std::string::npos, (c.mode & pgctl::kWriteAssumed) != 0);
    // A template calls no post-check entry at all, not even init and end, and writes no LOGERR.
    if (c.mode == pgctl::kWriteTemplate) {
      EXPECT_EQ(RecordingChecks::calls, std::vector<std::string>{});
      EXPECT_EQ(text.find("LOGERR"), std::string::npos);
    }
  }
}

// writer() is called only to build marks and chars; the writer it returns is discarded.
TEST_F(Writer, ConstructionRefusesMissingPartsAndUnwritableCodeKinds) {
  auto form = pgtest::read_definition(full_form());
  script_full(eng);
  writer(*form, 32);
  // Every kind here is refused with the same code, although output_code maps 2 to 'E' and 16 to
  // 'J'.
  for (uint32_t kind : {0u, 2u, 16u, 33u}) {
    SCOPED_TRACE(kind);
    try {
      pgctl::EditRslt w(form.get(), marks.get(), chars.get(), kGrid, nullptr, work.get(), kind);
      ADD_FAILURE() << "accepted";
    } catch (const pgctl::Failure& f) {
      EXPECT_EQ(f.code, 0x01610057u);
    }
  }
  // A null form, mark part or character part is refused as well; these checks look only at the
  // exception type.
  EXPECT_THROW(pgctl::EditRslt(nullptr, marks.get(), chars.get(), kGrid, nullptr, work.get(), 32), pgctl::Failure);
  EXPECT_THROW(pgctl::EditRslt(form.get(), nullptr, chars.get(), kGrid, nullptr, work.get(), 32), pgctl::Failure);
  EXPECT_THROW(pgctl::EditRslt(form.get(), marks.get(), nullptr, kGrid, nullptr, work.get(), 32), pgctl::Failure);
}

// Every failure leaves an older file of the name as it was.
class WriterFiles : public Writer {
 protected:
  static inline int writes = 0, fail_at = 0;
  static inline uint32_t fail_with = 0;
  static inline std::vector<uint32_t> waits;
  // Calls before the fail_at-th go through to AtomicFile::write. From that call on, every write
  // answers fail_with, so the failure persists across retries: with fail_at 5, four chunks are
  // written and the fifth fails.
  static uint32_t failing_write(plat::AtomicFile& f, const void* d, size_t n) {
    if (++writes >= fail_at) return fail_with;
    return f.write(d, n);
  }
  static void record_wait(uint32_t ms) { waits.push_back(ms); }
  // Writes a short document atomically at older.txt; each case reads it before and after Write to
  // show that it is unchanged.
  std::string older() {
    const std::string path = dir + "/older.txt";
    const std::string bytes = "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\nolder page\n";
    EXPECT_EQ(plat::write_file_atomic(path, bytes.data(), bytes.size(), false), 0u);
    return path;
  }
};

TEST_F(WriterFiles, FailuresKeepTheOlderFile) {
  // Each expected code ends in the injected value (112 is 0x70, 31 is 0x1F, 8 is 0x08). Only
  // failure 8 brings waits, two of 5000 ms before the writer gives up; 112 and 31 fail without
  // waiting.
  struct Case {
    const char* what;
    int fail_at;
    uint32_t fail_with;
    uint32_t want;
    size_t waits;
  } cases[] = {
      {"disk full at the first field", 5, 112, 0xC16B0070u, 0},
      {"device error in an AI line", 2, 31, 0x016B001Fu, 0},
      {"memory three times", 3, 8, 0x016B0008u, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writes = 0;
    fail_at = c.fail_at;
    fail_with = c.fail_with;
    waits.clear();
    pgctl::set_chunk_writer_for_test(&failing_write);
    pgctl::set_write_wait_for_test(&record_wait);
    auto form = pgtest::read_definition(full_form());
    script_full(eng);
    auto w = writer(*form, 32);
    const std::string path = older();
    const std::string before = read_all(path);
    // Cleared after the writer is built, so code() shows only what Write left.
    pgctl::set_code(0);
    EXPECT_EQ(w->Write(path.c_str(), pgctl::kWriteResults), 0);
    EXPECT_EQ(code(), c.want) << std::hex << code();
    // Byte for byte the older document, so no partial output replaced it.
    EXPECT_EQ(read_all(path), before);
    EXPECT_EQ(waits, std::vector<uint32_t>(c.waits, 5000));
  }
}

TEST_F(WriterFiles, UnknownLinkTypesBadFoldersAndReadOnlyTargetsKeepEverything) {
  auto form = pgtest::read_definition(full_form());
  script_full(eng);
  // Gives the second link (氏名処理) type 3; the writer refuses it with 0x016A000D and the older file
  // stays.
  form->head_Get_aifcp()->ai_Get_np()->ai_Put_type(3, 0);
  auto w = writer(*form, 32);
  const std::string path = older();
  const std::string before = read_all(path);
  EXPECT_EQ(w->Write(path.c_str(), pgctl::kWriteResults), 0);
  EXPECT_EQ(code(), 0x016A000Du) << std::hex << code();
  EXPECT_EQ(read_all(path), before);

  // A fresh form, because the first form's link was altered.
  auto good = pgtest::read_definition(full_form());
  script_full(eng);
  auto w2 = writer(*good, 32);
  // The folder does not exist, so the write fails and leaves no file behind.
  const std::string missing = dir + "/no/such/folder/r.txt";
  EXPECT_EQ(w2->Write(missing.c_str(), pgctl::kWriteResults), 0);
  EXPECT_EQ(code(), 0xE1622281u) << std::hex << code();
  EXPECT_FALSE(plat::file_exists(missing));

  // With the older file read-only the write fails, and its content stays.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(w2->Write(path.c_str(), pgctl::kWriteResults), 0);
  EXPECT_EQ(code(), 0xE1622280u) << std::hex << code();
  EXPECT_EQ(read_all(path), before);
  // An empty path is refused with a code of its own.
  EXPECT_EQ(w2->Write("", pgctl::kWriteResults), 0);
  EXPECT_EQ(code(), 0x01620057u) << std::hex << code();
}

TEST_F(WriterFiles, ABmpImageFieldCannotBeRecognisedButHasATemplate) {
  // A BMP image field on a form without a sheet ID; in results mode the write fails and the older
  // file stays.
  auto form = pgtest::read_definition(head("") + "<FIELD NAME=\"画\" SEQ=1 TYPE=IMAGE IMG_TYPE=BMP>\n" +
                                      rect(10, 10, 100, 100, "IMAGE") + "</FIELD>\n");
  auto w = writer(*form, 32);
  const std::string path = older();
  const std::string before = read_all(path);
  EXPECT_EQ(w->Write(path.c_str(), pgctl::kWriteResults), 0);
  EXPECT_EQ(code(), 0xE1652290u) << std::hex << code();
  EXPECT_EQ(read_all(path), before);
  // The failing field still closes the post-check library it opened.
  EXPECT_EQ(RecordingChecks::calls, (std::vector<std::string>{"init", "end"}));

  // A template over the same form with method 0 succeeds and writes the field with STATUS=OK and
  // an empty SRC.
  auto t = writer(*form, 32, 0);
  ASSERT_EQ(t->Write(path.c_str(), pgctl::kWriteTemplate), 1) << std::hex << code();
  EXPECT_NE(read_all(path).find("<FIELD NAME=\"画\" SEQ=1 TYPE=IMAGE IMG_TYPE=BMP STATUS=OK SRC=\"\">\r\n"),
            std::string::npos);
}

// One field with neither title nor sheet ID; the quoted option texts come back quoted and
// colon-separated, just before STATUS.
TEST_F(Writer, OptionTextsSplitAtEachColon) {
  struct Case {
    const char* opt;  // as the definition quotes it
    const char* want;
  } cases[] = {
      {"\"A\":\"B\":\"C\"", " OPT=\"A\":\"B\":\"C\""},
      {"\"ONE\"", " OPT=\"ONE\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opt);
    auto form = pgtest::read_definition(head("", "") + "<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG RCG_TYPE=PRINT_ANK_B OPT=" +
                                        c.opt + ">\n" + rect(10, 10, 100, 50, "FIX_PRINT_ANK", " COLS=1") +
                                        "</FIELD>\n");
    // One driver record with no characters.
    eng.script = {{}};
    auto w = writer(*form, 32, 0);
    const std::string out = dir + "/o.txt";
    ASSERT_EQ(w->Write(out.c_str(), pgctl::kWriteResults), 1) << std::hex << code();
    const std::string text = read_all(out);
    EXPECT_NE(text.find(std::string(c.want) + " STATUS=OK"), std::string::npos) << text;
    // Offset 40 is the length of the DOCUMENT line with its LF, so the bare CLASS element follows
    // that line directly.
    EXPECT_EQ(text.find("<CLASS>\n"), 40u) << text;
  }
}

// Mark fields among a link's kanji fields are read with the characters:
// beside one recognition field they are dropped; beside two, every text
// joins the first kanji field, the marks' blank records left out.
TEST_F(Writer, LinkedMarkFieldsJoinOrLeaveTheRepresentative) {
  // A check-mark field of one rectangle at the given top, with ○ as its on-text.
  auto mark = [](const std::string& name, int seq, int top) {
    return "<FIELD NAME=\"" + name + "\" SEQ=" + std::to_string(seq) +
           " TYPE=MARK MARK_TYPE=CHECK MARK_COUNT=1 THRES=0 BASE=1 MARK_FORM1=0x21>\n" +
           rect(100, top, 146, top + 46, "FIX_HAND_ANK", " COLS=1 MARK_ON=\"○\" MARK_INF1=5") + "</FIELD>\n";
  };
  // A two-column handwritten kanji field 500 form units wide.
  auto kanji = [](const std::string& name, int seq, int top) {
    return "<FIELD NAME=\"" + name + "\" SEQ=" + std::to_string(seq) + " TYPE=RECOG RCG_TYPE=HAND_JPN KOHO=1>\n" +
           rect(100, top, 600, top + 40, "FIX_HAND_JPN", " COLS=2") + "</FIELD>\n";
  };
  // second_is_mark selects the script for the link whose second and third fields are both marks.
  struct Case {
    const char* what;
    std::string fields, link;
    std::vector<std::string> written;  // field names in the document
    std::string first_content;         // the representative's characters' first candidates
    bool second_is_mark;
  } cases[] = {
      {"one recognition field", kanji("K", 1, 100) + mark("M1", 2, 200) + mark("M2", 3, 300),
       "KANJI=\"K\":\"M1\":\"M2\"", {"K"}, "[亜]1", true},
      {"two recognition fields", kanji("K", 1, 100) + kanji("L", 2, 200) + mark("M", 3, 300),
       "KANJI=\"K\":\"L\":\"M\"", {"K"}, "[亜]1[伊]2[○]3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto form = pgtest::read_definition(head("", "") + c.fields + "<AI NAME=\"A\" TYPE=ADDRESS " + c.link +
                                        " DCS=OFF>\n");
    // Records in field order: the first kanji field, then the second
    // field's, then the third's; a mark's blank record is left out.
    eng.script = {{chr(110, 110, 150, 140, 0, {{0x889F, 1}})},
                  {chr(110, 210, 150, 240, 0, {{0x88C9, 2}})},
                  {chr(110, 310, 140, 340, 0, {{0x819B, 3}}), chr(0, 0, 0, 0, 1, {})}};
    // Here each field gets one record with a single candidate, and only K's text, ending in value
    // 1, is written.
    if (c.second_is_mark)
      eng.script = {{chr(110, 110, 150, 140, 0, {{0x889F, 1}})},
                    {chr(110, 210, 140, 240, 0, {{0x819B, 2}})},
                    {chr(110, 310, 140, 340, 0, {{0x819B, 3}})}};
    auto w = writer(*form, 32, 0);
    const std::string out = dir + "/l.txt";
    ASSERT_EQ(w->Write(out.c_str(), pgctl::kWriteResults), 1) << std::hex << code();
    const std::string text = read_all(out);
    EXPECT_EQ(parse(text), 0) << text;
    std::vector<std::string> names;
    // 13 is the length of `<FIELD NAME="`, so start points at the name's first character.
    for (size_t at = text.find("<FIELD NAME=\""); at != std::string::npos; at = text.find("<FIELD NAME=\"", at + 1)) {
      const size_t start = at + 13;
      names.push_back(text.substr(start, text.find('"', start) - start));
    }
    EXPECT_EQ(names, c.written);
    std::string firsts;
    // 12 is the length of "CODE=S_JIS> ". Mark CHAR lines have no space after the tag, so only
    // recognition characters are collected, each KOHO=1 line adding one bracketed candidate and
    // its value.
    for (size_t at = text.find("CODE=S_JIS> "); at != std::string::npos; at = text.find("CODE=S_JIS> ", at + 1))
      firsts += text.substr(at + 12, text.find("</CHAR>", at) - at - 12);
    EXPECT_EQ(firsts, c.first_content) << text;
  }
}

}  // namespace
