// The character part of the result object: the field records the driver
// receives, the clean-up calls per rectangle, and the result list, through
// a recording driver and recording pre-processing entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control/APIs/tests/pgtest.h"
#include "control/common/code_cnv.h"
#include "control/common/ins_sort.h"
#include "control/image/pgframe.h"
#include "control/moji/fldmojrslt.h"
#include "platform/memory.h"

namespace {

using pgtest::code;
using pgtest::kGrid;
using testkit::Bitmap;

constexpr int kDpi = 240;

// Adds a FMT_SHT line with SID "1234" only when the body holds ID=SID.
std::unique_ptr<CTBFMT_HEAD> read_form(const std::string& body) {
  return pgtest::read_definition(
      "<FMT_VER VER=3>\n<FMT_UNIT X=240 Y=240>\n<IMG SRC=\"c.tif\">\n<SHEET SRC=\"c.skl\">\n"
      "<FMT_BODY TITLE=\"c\">\n" +
      // A form with a sheet-ID field names its sheet ID.
      std::string(body.find("ID=SID") != std::string::npos
                      ? "<FMT_SHT ID_RCG=PATTERN PAGE_RCG=PATTERN SID=\"1234\">\n"
                      : "") +
      body);
}

std::unique_ptr<CImage> page_of(const Bitmap& drawing, int dpi = kDpi) { return pgtest::page_of(drawing, dpi); }

// What the driver saw of one record.
struct Seen {
  FLDFMT fmt;
  std::vector<uint8_t> restriction;
  std::vector<int32_t> excluded;
  int next = -1;  // index of the record +140 points at
  bool has_block = false;
  TRW_OVMKBLK block{};
  // Codes up to and including the terminating 0.
  std::vector<uint16_t> expected;
};

// The shared mapping and clean-up recorder, plus the driver call.
struct CharEngines final : pgtest::CleanupRecorder {
  // Both start true and are cleared by the first record whose page or over-mark images differ from
  // the drawing.
  bool driver_page_as_drawn = true, overmark_views_as_drawn = true;
  // A nonzero value makes the driver fail with that value and leave every result pointer unset.
  uint32_t driver_answer = 0;
  std::vector<Seen> seen;
  uint32_t seen_size = 0;
  // Numbers the records in a first pass so that a record's next pointer can be turned into an
  // index in the second.
  uint32_t FieldRcgCntl(FLDFMT** fields, DIC_LIST*, void* buffer, uint32_t size) override {
    calls.push_back("driver");
    seen_size = size;
    std::map<const FLDFMT*, int> index;
    int n = 0;
    for (FLDFMT** p = fields; *p != nullptr; ++p) index[*p] = n++;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (FLDFMT** p = fields; *p != nullptr; ++p) {
      const FLDFMT& f = **p;
      Seen s{f, {}, {}, f.next != nullptr ? index.at(f.next) : -1, false, {}, {}};
      if (f.restriction != nullptr)
        s.restriction.assign(f.restriction, f.restriction + std::strlen(reinterpret_cast<const char*>(f.restriction)));
      if (f.excluded != nullptr)
        for (const int32_t* e = f.excluded;; e += 4) {
          s.excluded.insert(s.excluded.end(), e, e + 4);
          if (e[0] == -1 && e[1] == -1 && e[2] == -1 && e[3] == -1) break;
        }
      if (f.overmark_block != nullptr) {
        s.has_block = true;
        s.block = *static_cast<const TRW_OVMKBLK*>(f.overmark_block);
        // Both the current and the work image of the block must be non-null and show the drawing.
        for (const TRW_IMAGE* v : {s.block.cur_image, s.block.work_image})
          if (v == nullptr || !(Bitmap::from_byte_order(v->bits, static_cast<size_t>(v->bytes), v->width,
                                                         v->height) == drawing))
            overmark_views_as_drawn = false;
      }
      if (f.ccb_values != nullptr)
        for (const uint16_t* v = f.ccb_values;; ++v) {
          s.expected.push_back(*v);
          if (*v == 0) break;
        }
      const IMGDESC* d = f.image;
      // The page must carry flags 16 and, read in word order, equal the drawing.
      if (d == nullptr || d->flags != 16 ||
          !(Bitmap::from_word_order(static_cast<const uint8_t*>(d->page_bits), d->page_row_bytes, d->page_width,
                                    d->page_height) == drawing))
        driver_page_as_drawn = false;
      seen.push_back(s);
      // Result space is assigned only on success, at the outputs * 52 + 8 stride whose sum the
      // first test compares with size.
      if (driver_answer == 0) {
        (*p)->result = reinterpret_cast<FLDRSLT_HDR*>(out);
        out += f.outputs * 52 + 8;
      }
    }
    return driver_answer;
  }
};

// Base field formats: two templates of each kind, told apart by their kind
// byte's low bits and their +22 word.
struct Templates {
  std::vector<uint8_t> area[5];
  pgctl::BaseFormats formats;
  Templates() {
    for (int k = 0; k < 5; ++k) {
      area[k].resize(2 * kFldfmtStoredSize);
      for (int i = 0; i < 2; ++i) {
        FLDFMT t{};
        t.kind = static_cast<uint8_t>(2 * k + i + 1);
        t.options = static_cast<uint16_t>(0x100 * k + i);
        if (k == 2 && i == 1) t.category = 0x0001;  // HK #1 keeps its words without categories
        uint8_t bytes[kFldfmtStoredSize];
        fldfmt_write(t, bytes);
        std::memcpy(area[k].data() + i * kFldfmtStoredSize, bytes, kFldfmtStoredSize);
      }
      // formats points into area, so a part using it must not outlive this object.
      formats.base[k] = area[k].data();
      formats.count[k] = 2;
    }
  }
};

class CharPart : public ::testing::Test {
 protected:
  // Two filled shapes keep the drawing from being blank; the driver's page and the clean-up views
  // are compared with it.
  void SetUp() override {
    eng.drawing = Bitmap(1400, 900);
    eng.drawing.fill_rect(100, 100, 160, 130);
    eng.drawing.fill_rect(700, 500, 703, 880);
    scope = std::make_unique<pgtest::EnginesScope>(&eng);
    pgctl::set_code(0);
  }
  void set_filter(uint32_t v) { pgtest::set_image_filter(sb, v); }
  // Each call builds fresh pages and a fresh mark part, using method 1 through kGrid; code_kind
  // defaults to 1.
  std::unique_ptr<pgctl::FldMojRslt> part(CTBFMT_HEAD& form, uint32_t code_kind = 1, int dpi = kDpi) {
    current = page_of(eng.drawing, dpi);
    work = page_of(eng.drawing, dpi);
    marks = std::make_unique<pgctl::FldMrkRslt>(current.get(), work.get(), 1, kGrid, &param, nullptr,
                                                form.head_Get_fldcnt());
    return std::make_unique<pgctl::FldMojRslt>(marks.get(), current.get(), work.get(), 1, kGrid, nullptr, &param,
                                               dic(), form.head_Get_fldcnt(), code_kind, tpl.formats);
  }
  static DIC_LIST* dic() {
    static uint8_t dummy;
    return reinterpret_cast<DIC_LIST*>(&dummy);
  }
  testkit::Sandbox sb;
  CharEngines eng;
  Templates tpl;
  std::unique_ptr<pgtest::EnginesScope> scope;
  std::unique_ptr<CImage> current, work;
  std::unique_ptr<pgctl::FldMrkRslt> marks;
  TRW_PARAM param{};
};

// chars is placed inside the RECT element, for per-position CHAR lines.
std::string rect(int l, int u, int r, int d, const std::string& type, const std::string& extra = "",
                 const std::string& chars = "") {
  return "<RECT U=" + std::to_string(u) + " D=" + std::to_string(d) + " L=" + std::to_string(l) +
         " R=" + std::to_string(r) + " TYPE=" + type + extra + ">\n" + chars + "</RECT>\n";
}

// The hand-computed corners of a form rectangle under the mapping:
// top-left, bottom-left, top-right, bottom-right.
std::vector<int> corners(int l, int u, int r, int d) {
  return {l + 13 + u / 50, u + 7, l + 13 + d / 50, d + 7, r + 13 + u / 50, u + 7, r + 13 + d / 50, d + 7};
}

// The box of the converted corners: {left, top, right, bottom}.
std::vector<int32_t> box_of(const std::vector<int>& c) {
  // For those corners the box is {115, 107, 616, 157}.
  return {std::min(c[0], c[2]), std::min(c[1], c[5]), std::max(c[4], c[6]), std::max(c[3], c[7])};
}

std::vector<int> seen_corners(const FLDFMT& f) {
  std::vector<int> out;
  for (const FLDFMT_POINT& p : f.corners) out.insert(out.end(), {p.x, p.y});
  return out;
}

// Eleven records come from ten recognition fields, because TWO makes one record per readable
// rectangle; the unlinked mark field M makes none.
TEST_F(CharPart, RecordsTheDriverReceivesMatchTheHandComputedTable) {
  const std::string form_text =
      "<FIELD NAME=\"ID\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK ID=SID CAT=NUM THRES=7 BASE=1>\n" +
      rect(1000, 40, 1200, 80, "FIX_HAND_ANK", " COLS=4") + "</FIELD>\n" +
      "<FIELD NAME=\"H20\" SEQ=2 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM THRES=0 BASE=1>\n" +
      rect(100, 100, 600, 150, "FIX_HAND_ANK", " COLS=20") + "</FIELD>\n" +
      "<FIELD NAME=\"H80\" SEQ=3 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=ALP BASE=5>\n" +
      rect(100, 160, 1100, 210, "FREE_HAND_ANK", " COLS=80") + "</FIELD>\n" +
      "<FIELD NAME=\"ADR\" SEQ=4 TYPE=RECOG RCG_TYPE=HAND_JPN CAT=ADR>\n" +
      rect(100, 220, 900, 280, "FIX_HAND_JPN", " COLS=30") +
      "<DOCUVANE_FLD KEY=OFF IDENT=\"ＡＢ\" UDIC=ON LANG=ON LFORM=TATE>\n</DOCUVANE_FLD>\n</FIELD>\n" +
      "<FIELD NAME=\"CHOSEN\" SEQ=5 TYPE=RECOG RCG_TYPE=PRINT_ANK_M CAT=[2ｶﾞA1]>\n" +
      rect(100, 300, 400, 340, "FIX_PRINT_ANK", " COLS=6") + "</FIELD>\n" +
      "<FIELD NAME=\"KANA\" SEQ=6 TYPE=RECOG RCG_TYPE=PRINT_ANK_O CAT=NUM>\n" +
      rect(100, 350, 700, 390, "FREE_PRINT_ANK", " COLS=2", "<CHAR CAT=KAT>\n<CHAR CAT=KAT>\n") + "</FIELD>\n" +
      "<FIELD NAME=\"TRUE\" SEQ=7 TYPE=RECOG RCG_TYPE=PRINT_ANK_W CAT=NUM>\n" +
      rect(100, 400, 700, 440, "FREE_TRUE_ANK", " COLS=12 TAFONT=MS_GOTH") + "</FIELD>\n" +
      "<FIELD NAME=\"PJ\" SEQ=8 TYPE=RECOG RCG_TYPE=PRINT_JPN>\n" +
      rect(100, 450, 900, 490, "DCV_PRINT_JPN", " COLS=15") + "</FIELD>\n" +
      "<FIELD NAME=\"TWO\" SEQ=9 TYPE=RECOG RCG_TYPE=PRINT_ANK_B CAT=NUM>\n" +
      rect(100, 500, 300, 540, "FIX_PRINT_ANK", " COLS=5") + rect(320, 500, 340, 540, "INVALID") +
      rect(400, 500, 600, 540, "FIX_PRINT_ANK", " COLS=7") + "</FIELD>\n" +
      "<FIELD NAME=\"LATE\" SEQ=10 TYPE=RECOG RCG_TYPE=HAND_JPN CAT=NAM BASE=1>\n" +
      rect(100, 560, 140, 600, "INVALID") + rect(200, 560, 600, 600, "FIX_HAND_JPN", " COLS=8") + "</FIELD>\n" +
      "<FIELD NAME=\"M\" SEQ=11 TYPE=MARK MARK_TYPE=CHECK>\n" + rect(100, 700, 146, 746, "FIX_HAND_ANK") +
      "</FIELD>\n";
  auto form = read_form(form_text);
  auto p = part(*form);
  ASSERT_EQ(p->Recognise(*form, 2), 1) << std::hex << code();
  EXPECT_TRUE(eng.driver_page_as_drawn);
  ASSERT_EQ(eng.seen.size(), 11u);

  struct Row {
    const char* name;  // of the field's first record, "" for a further one
    uint8_t kind, kind_flags;
    uint16_t positions, outputs, category, category2, cut_flags, rcg_flags, strictness, font, options;
    std::vector<int> box;  // l u r d on the form
    int next;
  };
  // The options column tells which template each record started from; next 9 on TWO's first record
  // points at its second.
  const Row rows[] = {
      {"ID", 0xA2, 0, 4, 8, 0x4, 0, 0, 0, 7, 0, 0x001, {1000, 40, 1200, 80}, -1},
      {"H20", 0xA2, 0, 20, 40, 0x4, 0, 0, 1, 1, 0, 0x001, {100, 100, 600, 150}, -1},
      {"H80", 0xA1, 0, 80, 136, 0x8, 0, 4, 0, 5, 0, 0x000, {100, 160, 1100, 210}, -1},
      {"ADR", 0x95, 1, 30, 33, 0x800, 0, 0, 0xE, 5, 0, 0x200, {100, 220, 900, 280}, -1},
      {"CHOSEN", 0x63, 0, 6, 12, 0, 0, 7, 0, 5, 0, 0x100, {100, 300, 400, 340}, -1},
      {"KANA", 0x63, 0, 2, 4, 0x10, 0, 0x9D, 0, 5, 0, 0x100, {100, 350, 700, 390}, -1},
      {"TRUE", 0x63, 0, 12, 24, 0x4, 0, 0x11C, 0, 5, 4, 0x100, {100, 400, 700, 440}, -1},
      {"PJ", 0x57, 0, 15, 15, 0, 0xFE00, 0x8000, 0, 5, 0, 0x300, {100, 450, 900, 490}, -1},
      {"TWO", 0x63, 0, 5, 10, 0x4, 0, 3, 0, 5, 0, 0x100, {100, 500, 300, 540}, 9},
      {"", 0x63, 0, 7, 14, 0x4, 0, 3, 0, 5, 0, 0x100, {400, 500, 600, 540}, -1},
      {"LATE", 0x96, 0, 8, 8, 0x300, 0, 0, 0, 5, 0, 0x201, {200, 560, 600, 600}, -1},
  };
  uint32_t total = 0;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    const FLDFMT& f = eng.seen[i].fmt;
    SCOPED_TRACE(testing::Message() << "record " << i << " " << r.name);
    EXPECT_EQ(*p->Name(static_cast<int32_t>(i)), r.name);
    EXPECT_EQ(f.kind, r.kind);
    EXPECT_EQ(f.kind_flags, r.kind_flags);
    EXPECT_EQ(f.positions, r.positions);
    EXPECT_EQ(f.outputs, r.outputs);
    EXPECT_EQ(f.category, r.category);
    EXPECT_EQ(f.category2, r.category2);
    EXPECT_EQ(f.cut_flags, r.cut_flags);
    EXPECT_EQ(f.rcg_flags, r.rcg_flags);
    EXPECT_EQ(f.strictness, r.strictness);
    EXPECT_EQ(f.font_code, r.font);
    EXPECT_EQ(f.options, r.options);  // which template it started from
    EXPECT_EQ(f.out_code, 'A');
    EXPECT_EQ(f.out_code_pad, 0);
    // Every record's corners are its form box, mapped.
    EXPECT_EQ(seen_corners(f), corners(r.box[0], r.box[1], r.box[2], r.box[3]));
    EXPECT_EQ(eng.seen[i].next, r.next);
    EXPECT_EQ(f.reading, nullptr);
    EXPECT_EQ(f.postal, nullptr);
    // Adds up each record's result space.
    total += r.outputs * 52u + 8u;
    // One result per record, in record order, found by the field's name.
    EXPECT_EQ(p->Result(static_cast<int32_t>(i)), p->Records()[i]->fmt.result);
    EXPECT_NE(p->Result(static_cast<int32_t>(i)), nullptr);
    if (*r.name) {
      EXPECT_EQ(p->FirstResult(r.name), static_cast<int32_t>(i));
    }
  }
  // The size passed to the driver is exactly that sum.
  EXPECT_EQ(eng.seen_size, total);
  // A plain mark field has no character result, so FirstResult finds none for M.
  EXPECT_EQ(p->FirstResult("NOSUCH"), -1);
  EXPECT_EQ(p->FirstResult("M"), -1);

  // The chosen characters as EBCDIC, sorted, the voiced kana one code.
  int two = 0;
  // The half-width voiced kana must convert to one EBCDIC code, and the conversion must report 1
  // through two.
  const unsigned char ga[] = {0xB6, 0xDE, 0};
  const uint8_t ga_code = static_cast<uint8_t>(code_HankanaToEbcdic(ga, &two));
  ASSERT_EQ(two, 1);
  std::vector<uint8_t> want = {0xC1, 0xF1, 0xF2, ga_code};
  std::sort(want.begin(), want.end());
  // Only CHOSEN's explicit character list becomes a restriction, sorted by byte value.
  EXPECT_EQ(eng.seen[4].restriction, want);
  for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 8u}) EXPECT_TRUE(eng.seen[i].restriction.empty()) << i;

  // Excluded rectangles on the field's first record, ended by 0xFF bytes.
  const std::vector<int> inv = corners(320, 500, 340, 540);
  std::vector<int32_t> want_inv = box_of(inv);
  want_inv.insert(want_inv.end(), {-1, -1, -1, -1});
  EXPECT_EQ(eng.seen[8].excluded, want_inv);
  EXPECT_TRUE(eng.seen[9].excluded.empty());
  const std::vector<int> late = corners(100, 560, 140, 600);
  std::vector<int32_t> want_late = box_of(late);
  want_late.insert(want_late.end(), {-1, -1, -1, -1});
  EXPECT_EQ(eng.seen[10].excluded, want_late);
}

// Kind 4 gives 'S', the same as kind 32.
TEST_F(CharPart, CodeKindsGiveTheirOutputCodes) {
  const std::pair<uint32_t, uint8_t> kinds[] = {{1, 'A'}, {2, 'E'}, {16, 'J'}, {32, 'S'}, {4, 'S'}};
  for (const auto& [kind, letter] : kinds) {
    EXPECT_EQ(pgctl::output_code(kind), letter) << kind;
  }
  // Without code kind 1 the one-byte fields are not doubled.
  auto form = read_form("<FIELD NAME=\"H\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM>\n" +
                        rect(100, 100, 600, 150, "FIX_HAND_ANK", " COLS=20") + "</FIELD>\n");
  // Under kind 32 a twenty-column one-byte field gets 20 outputs, where kind 1 gave 40 in the
  // table above.
  auto p = part(*form, 32);
  ASSERT_EQ(p->Recognise(*form, 2), 1);
  ASSERT_EQ(eng.seen.size(), 1u);
  EXPECT_EQ(eng.seen[0].fmt.outputs, 20);
  EXPECT_EQ(eng.seen[0].fmt.out_code, 'S');
}

// Pass 1 reads only the sheet-ID field.
TEST_F(CharPart, ThePassChoosesTheFields) {
  const std::string with_id = "<FIELD NAME=\"ID\" SEQ=1 TYPE=RECOG RCG_TYPE=PRINT_ANK_B ID=SID CAT=NUM>\n" +
                              rect(1000, 40, 1200, 80, "FIX_PRINT_ANK", " COLS=4") + "</FIELD>\n" +
                              "<FIELD NAME=\"X\" SEQ=2 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM>\n" +
                              rect(100, 100, 600, 150, "FIX_HAND_ANK", " COLS=8") + "</FIELD>\n";
  {
    auto form = read_form(with_id);
    auto p = part(*form);
    ASSERT_EQ(p->Recognise(*form, 1), 1);
    ASSERT_EQ(eng.seen.size(), 1u);
    EXPECT_EQ(*p->Name(0), "ID");
    EXPECT_EQ(p->High(), 0);
  }
  eng.seen.clear();
  eng.calls.clear();
  auto form = read_form("<FIELD NAME=\"X\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM>\n" +
                        rect(100, 100, 600, 150, "FIX_HAND_ANK", " COLS=8") + "</FIELD>\n");
  auto p = part(*form);
  // Without a sheet-ID field, pass 1 makes no record and no driver call; High() is then -1,
  // against 0 with one record.
  ASSERT_EQ(p->Recognise(*form, 1), 1);  // nothing to recognise, and success
  EXPECT_TRUE(eng.calls.empty());
  EXPECT_EQ(p->High(), -1);
}

TEST_F(CharPart, AFailingDriverFailsWithItsCodeAndKeepsItsBuffer) {
  auto form = read_form("<FIELD NAME=\"X\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM>\n" +
                        rect(100, 100, 600, 150, "FIX_HAND_ANK", " COLS=8") + "</FIELD>\n");
  eng.driver_answer = 0xE1237777u;
  auto p = part(*form);
  EXPECT_EQ(p->Recognise(*form, 2), 0);
  EXPECT_EQ(code(), 0xE1237777u);
  EXPECT_NE(p->Result(0), nullptr);  // the buffer, freed with the part
  EXPECT_EQ(p->Result(1), nullptr);
}

// Order and modes follow the attribute and rectangle type. The rule cut comes first and runs only
// with filter bit 0; HAND_ANK with smoothing skips the noise cut; PRINT_ANK_M and PRINT_ANK_W cut
// noise before smoothing, while HAND_JPN and PRINT_JPN smooth first; NR=0 means no noise cut.
TEST_F(CharPart, CleanUpCallsPerRectangleFollowKindFilterAndNoise) {
  struct Case {
    const char* attr;
    const char* type;
    bool smooth;
    int nr;
    uint32_t filter;
    std::vector<std::string> calls;  // after the box
  } cases[] = {
      {"HAND_ANK", "FIX_HAND_ANK", true, 2, 0, {"smooth mode 0"}},
      {"HAND_ANK", "FREE_HAND_ANK", true, 0, 1, {"fvlcut", "smooth mode 0"}},
      {"HAND_ANK", "FIX_HAND_ANK", false, 2, 0, {"noisecut size 2 2"}},
      {"HAND_JPN", "FIX_HAND_JPN", true, 2, 0, {"smooth mode 2", "noisecut size 2 2"}},
      {"HAND_JPN", "FREE_HAND_JPN", false, 0, 0, {}},
      {"PRINT_JPN", "DCV_PRINT_JPN", true, 1, 1, {"fvlcut", "smooth mode 2", "noisecut size 1 1"}},
      {"PRINT_ANK_B", "FIX_PRINT_ANK", true, 0, 0, {"smooth mode 2"}},
      {"PRINT_ANK_M", "FIX_PRINT_ANK", true, 3, 0, {"noisecut size 3 3", "smooth mode 2"}},
      {"PRINT_ANK_W", "FREE_TRUE_ANK", true, 3, 1, {"fvlcut", "noisecut size 3 3", "smooth mode 1"}},
      {"PRINT_ANK_O", "FIX_PRINT_ANK", false, 0, 1, {"fvlcut"}},
      {"PRINT_ANK_O", "FIX_PRINT_ANK", false, 0, 2, {}},  // only bit 0 asks for the rule cut
  };
  const std::vector<int> c = corners(100, 100, 600, 150);
  // The mapped box of rect(100, 100, 600, 150) is 115 107 616 157.
  const std::vector<int32_t> b = box_of(c);
  const std::string box = std::to_string(b[0]) + " " + std::to_string(b[1]) + " " + std::to_string(b[2]) + " " +
                          std::to_string(b[3]);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.attr << " " << k.type << " smooth " << k.smooth << " nr " << k.nr
                                    << " filter " << k.filter);
    set_filter(k.filter);
    auto form = read_form(std::string("<FIELD NAME=\"X\" SEQ=1 TYPE=RECOG RCG_TYPE=") + k.attr + ">\n" +
                          rect(100, 100, 600, 150, k.type,
                               " COLS=8 NR=" + std::to_string(k.nr) + (k.smooth ? " FILTER=SMOOTH" : "")) +
                          "</FIELD>\n");
    eng.calls.clear();
    auto p = part(*form);
    ASSERT_EQ(p->Recognise(*form, 2), 1) << std::hex << code();
    std::vector<std::string> want;
    for (const std::string& s : k.calls) {
      const size_t sp = s.find(' ');
      // Puts the box after the call's first word, so "smooth mode 0" becomes "smooth 115 107 616
      // 157 mode 0 block 0 0 0".
      std::string line = s.substr(0, sp) + " " + box + (sp == std::string::npos ? "" : s.substr(sp));
      if (s.rfind("smooth", 0) == 0) line += " block 0 0 0";
      want.push_back(line);
    }
    // The driver call always comes after every clean-up.
    want.push_back("driver");
    EXPECT_EQ(eng.calls, want);
    // The clean-up views must show the drawing as well.
    EXPECT_TRUE(eng.views_as_drawn);
    EXPECT_TRUE(eng.driver_page_as_drawn);
  }
}

// With NR=2, pass 1 gives the sheet-ID field one clean-up call before the driver; pass 2 makes the
// driver call alone.
TEST_F(CharPart, TheSheetIdFieldIsCleanedOnlyInItsOwnPass) {
  const std::string text = "<FIELD NAME=\"ID\" SEQ=1 TYPE=RECOG RCG_TYPE=PRINT_ANK_B ID=SID CAT=NUM>\n" +
                           rect(100, 100, 600, 150, "FIX_PRINT_ANK", " COLS=4 NR=2") + "</FIELD>\n";
  for (int pass : {1, 2}) {
    SCOPED_TRACE(pass);
    auto form = read_form(text);
    eng.calls.clear();
    auto p = part(*form);
    ASSERT_EQ(p->Recognise(*form, pass), 1);
    EXPECT_EQ(eng.calls.size(), pass == 1 ? 2u : 1u);
  }
}

TEST_F(CharPart, ANegativeCleanUpAnswerFailsTheRecognition) {
  // Filter bit 0 makes the rule cut run, so the -2 answer reaches the part.
  set_filter(1);
  auto form = read_form("<FIELD NAME=\"X\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM>\n" +
                        rect(100, 100, 600, 150, "FIX_HAND_ANK", " COLS=8") + "</FIELD>\n");
  eng.answer_cleanups(-2);
  auto p = part(*form);
  EXPECT_EQ(p->Recognise(*form, 2), 0);
  EXPECT_EQ(code(), 0xC1440057u);
  // The failure stops the part before the driver is called.
  EXPECT_EQ(std::count(eng.calls.begin(), eng.calls.end(), "driver"), 0);
}

// Method 0 needs neither grid nor edge, method 1 the grid alone, and methods 2 and 4 the edge
// alone. Method 3, a null mark part or dictionary, zero fields and code kind 0 are refused, all
// with the same code.
TEST_F(CharPart, ConstructionChecksItsArguments) {
  auto form = read_form("<FIELD NAME=\"X\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM>\n" +
                        rect(100, 100, 600, 150, "FIX_HAND_ANK", " COLS=8") + "</FIELD>\n");
  auto p = part(*form);  // makes the pages and the mark part
  EDGE_POSREC edge{};
  struct Case {
    bool marks, dic;
    uint32_t method, fields, code_kind;
    bool grid, edge, ok;
  } cases[] = {
      {true, true, 0, 1, 1, false, false, true},  {true, true, 1, 1, 1, true, false, true},
      {true, true, 2, 1, 1, false, true, true},   {true, true, 4, 1, 1, false, true, true},
      {false, true, 0, 1, 1, false, false, false}, {true, false, 0, 1, 1, false, false, false},
      {true, true, 0, 0, 1, false, false, false}, {true, true, 0, 1, 0, false, false, false},
      {true, true, 1, 1, 1, false, true, false},  {true, true, 2, 1, 1, true, false, false},
      {true, true, 3, 1, 1, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method);
    try {
      pgctl::FldMojRslt m(c.marks ? marks.get() : nullptr, current.get(), work.get(), c.method,
                          c.grid ? kGrid : nullptr, c.edge ? &edge : nullptr, &param, c.dic ? dic() : nullptr,
                          c.fields, c.code_kind, tpl.formats);
      EXPECT_TRUE(c.ok);
    } catch (const pgctl::Failure& f) {
      EXPECT_FALSE(c.ok);
      EXPECT_EQ(f.code, 0x01410057u);
    }
  }
}

TEST_F(CharPart, NeighbourGroupsJoinTheRectanglesOfOneLine) {
  // 3 mm at 400 dpi: 47 pixels. Form units are page pixels here (the
  // mapping only shifts): rectangles 32 pixels (2 mm) apart are neighbours.
  EXPECT_EQ(pgctl::FldMojRslt::NearbyPixels(3, 400), 47);
  // A's first two rectangles are 32 apart, and the third is 32 further right but its centre lies
  // 40 lower; B's two rectangles are 600 apart.
  const std::string text =
      "<FIELD NAME=\"A\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM>\n" +
      rect(100, 100, 300, 160, "FIX_HAND_ANK", " COLS=4") + rect(332, 100, 532, 160, "FIX_HAND_ANK", " COLS=4") +
      rect(564, 140, 764, 200, "FIX_HAND_ANK", " COLS=4") +  // its centre 40 below: off the line
      "</FIELD>\n<FIELD NAME=\"B\" SEQ=2 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM>\n" +
      rect(100, 300, 300, 360, "FIX_HAND_ANK", " COLS=4") + rect(900, 300, 1100, 360, "FIX_HAND_ANK", " COLS=4") +
      "</FIELD>\n";
  // Limit 0 numbers nothing. At 3 mm only A's first two rectangles join, as group 1; every other
  // rectangle is a group of one.
  struct Case {
    uint32_t limit_mm;
    std::vector<std::pair<int, int>> groups;  // group number and position, record by record
  } cases[] = {
      {0, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {3, {{1, 1}, {1, 2}, {2, 1}, {3, 1}, {4, 1}}},
      // Wider than the rectangles: A's and B's pairs link both ways, rings
      // with no start; each record is still numbered exactly once.
      {200, {{2, 1}, {2, 2}, {1, 1}, {3, 1}, {3, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit_mm);
    // The limit, in millimetres, is set before the part is built.
    sb.set_dword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvant\\Quorrel\\RESULT", "RectNearbyLimit", c.limit_mm);
    auto form = read_form(text);
    eng.seen.clear();
    // At 400 dpi, 3 mm is 47 pixels.
    auto p = part(*form, 1, 400);
    ASSERT_EQ(p->Recognise(*form, 2), 1) << std::hex << code();
    ASSERT_EQ(eng.seen.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      // Group number and position within the group, as the driver received them.
      EXPECT_EQ(eng.seen[i].fmt.group_no, c.groups[i].first) << i;
      EXPECT_EQ(eng.seen[i].fmt.group_pos, c.groups[i].second) << i;
    }
  }
}

TEST_F(CharPart, KnowledgeLinksChainTheirFields) {
  // Every field ends with an INVALID rectangle whose right edge is 1010 + seq, so its owner can be
  // told in another record's exclusion list.
  auto jpn = [](const std::string& name, int seq, int top, int rects) {
    std::string s = "<FIELD NAME=\"" + name + "\" SEQ=" + std::to_string(seq) +
                    " TYPE=RECOG RCG_TYPE=HAND_JPN CAT=ADR>\n";
    for (int i = 0; i < rects; ++i) s += rect(100 + 300 * i, top, 350 + 300 * i, top + 40, "FIX_HAND_JPN", " COLS=5");
    return s + rect(1000, top, 1010 + seq, top + 40, "INVALID") + "</FIELD>\n";
  };
  auto ank = [](const std::string& name, int seq, int top) {
    return "<FIELD NAME=\"" + name + "\" SEQ=" + std::to_string(seq) +
           " TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM:KAT>\n" + rect(100, top, 400, top + 40, "FIX_HAND_ANK", " COLS=6") +
           rect(1000, top, 1010 + seq, top + 40, "INVALID") + "</FIELD>\n";
  };
  // K1 has two readable rectangles; the PERSONAL link and the DCS=OFF link leave their fields
  // unchained.
  const std::string text =
      jpn("K1", 1, 100, 2) + jpn("K2", 2, 160, 1) + ank("Y", 3, 220) + ank("P", 4, 280) + jpn("N1", 5, 340, 1) +
      jpn("N2", 6, 400, 1) + jpn("Q1", 7, 460, 1) + jpn("Q2", 8, 520, 1) + jpn("R1", 9, 580, 1) +
      jpn("R2", 10, 640, 1) +
      "<AI NAME=\"ADDR\" TYPE=ADDRESS KANJI=\"K1\":\"K2\" YOMI=\"Y\" ZIP=\"P\" DCS=ON>\n"
      "<AI NAME=\"NAME\" TYPE=NAME KANJI=\"N1\":\"N2\" DCS=ON>\n"
      "<AI NAME=\"PERS\" TYPE=PERSONAL KANJI=\"Q1\":\"Q2\" DCS=ON DICT=\"p.dic\">\n"
      "<AI NAME=\"OFF\" TYPE=ADDRESS KANJI=\"R1\":\"R2\" DCS=OFF>\n";
  auto form = read_form(text);
  auto p = part(*form);
  ASSERT_EQ(p->Recognise(*form, 2), 1) << std::hex << code();
  ASSERT_EQ(eng.seen.size(), 11u);
  // Records: K1 0 and 1, K2 2, Y 3, P 4, N1 5, N2 6, Q1 7, Q2 8, R1 9, R2 10.
  struct Row {
    uint16_t chain;
    int next;
    bool reading, postal;
    int excluded;  // entries before the end entry; -1: none
  } rows[] = {
      {1, 1, true, true, 4}, {0, 2, false, false, -1}, {0, -1, false, false, -1}, {1, -1, false, true, -1},
      {1, -1, false, false, -1}, {1, 6, false, false, 2}, {0, -1, false, false, -1}, {0, -1, false, false, 1},
      {0, -1, false, false, 1}, {0, -1, false, false, 1}, {0, -1, false, false, 1},
  };
  // K1's first record chains to its second and on to K2, carries the reading (Y) and postal (P)
  // links, and collects four excluded rectangles. N1 chains to N2 and holds both of their
  // rectangles; Y links only to P; Q1, Q2, R1 and R2 each keep their own.
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const Seen& s = eng.seen[i];
    EXPECT_EQ(s.fmt.chain_flags, rows[i].chain);
    EXPECT_EQ(s.next, rows[i].next);
    EXPECT_EQ(s.fmt.reading != nullptr, rows[i].reading);
    EXPECT_EQ(s.fmt.postal != nullptr, rows[i].postal);
    EXPECT_EQ(static_cast<int>(s.excluded.size() / 4) - 1, rows[i].excluded);
  }
  EXPECT_EQ(p->Records()[0]->fmt.reading, &p->Records()[3]->fmt);
  EXPECT_EQ(p->Records()[0]->fmt.postal, &p->Records()[4]->fmt);
  EXPECT_EQ(p->Records()[3]->fmt.postal, &p->Records()[4]->fmt);
  // K1's list holds K1's, K2's, then the postal part's and the reading
  // part's rectangles: their right edges tell them apart (1010 + sequence).
  std::vector<int> rights;
  // The last entry is the terminator and is skipped; entry + 2 is the right edge.
  for (size_t e = 0; e + 4 < eng.seen[0].excluded.size(); e += 4) rights.push_back(eng.seen[0].excluded[e + 2]);
  // After mapping, the right edge is r + 13 + d/50, the bottom-right x; for K1 that is 1011 + 13 +
  // 2 = 1026.
  const std::vector<int> want = {1010 + 1 + 13 + 140 / 50, 1010 + 2 + 13 + 200 / 50, 1010 + 4 + 13 + 320 / 50,
                                 1010 + 3 + 13 + 260 / 50};
  EXPECT_EQ(rights, want);
}

// OM belongs to ADDR's kanji and ON to NAME's, so the driver reads both, one record per rectangle;
// PLAIN, in no link, is left to the mark part.
TEST_F(CharPart, MarkFieldsOfALinksKanjiAreReadWithTheCharacters) {
  const std::string text =
      "<FIELD NAME=\"K\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_JPN CAT=ADR>\n" +
      rect(100, 100, 600, 140, "FIX_HAND_JPN", " COLS=10") + "</FIELD>\n" +
      "<FIELD NAME=\"OM\" SEQ=2 TYPE=MARK MARK_TYPE=CHECK MARK_COUNT=1 THRES=0 BASE=1 MARK_FORM1=0x21>\n" +
      rect(100, 200, 146, 246, "FIX_HAND_ANK", " COLS=1 MARK_ON=\"○\" MARK_INF1=5") +
      rect(200, 200, 246, 246, "FIX_HAND_ANK", " COLS=1 MARK_ON=\"１\" MARK_INF1=7 MARK_INF2=9") + "</FIELD>\n" +
      "<FIELD NAME=\"ON\" SEQ=3 TYPE=MARK MARK_TYPE=ROUND THRES=6>\n" +
      rect(100, 300, 146, 346, "FIX_HAND_ANK", " COLS=1 MARK_ON=\"○\"") + "</FIELD>\n" +
      "<FIELD NAME=\"PLAIN\" SEQ=4 TYPE=MARK MARK_TYPE=CHECK>\n" + rect(100, 400, 146, 446, "FIX_HAND_ANK") +
      "</FIELD>\n" +
      "<AI NAME=\"ADDR\" TYPE=ADDRESS KANJI=\"K\":\"OM\" DCS=OFF>\n"
      "<AI NAME=\"NAME\" TYPE=NAME KANJI=\"ON\" DCS=OFF>\n";
  auto form = read_form(text);
  auto p = part(*form);
  ASSERT_EQ(p->Recognise(*form, 2), 1) << std::hex << code();
  // The driver is given the kanji field alone, without an over-mark block.
  ASSERT_EQ(eng.seen.size(), 4u);  // K, OM twice, ON
  EXPECT_TRUE(eng.overmark_views_as_drawn);
  EXPECT_FALSE(eng.seen[0].has_block);
  struct Row {
    const char* name;
    uint16_t category, rcg_flags, strictness, chain, group;
    std::vector<uint16_t> expected;
    uint32_t inf1, inf2;
  } rows[] = {
      {"OM", 0x0820, 1, 1, 2, 1, {0xA1FB, 0}, 5, 0},
      {"", 0x0820, 1, 1, 0, 1, {0xA3B1, 0}, 7, 9},
      {"ON", 0x0320, 0, 6, 2, 2, {0xA1FB, 0}, 0, 0},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const Seen& s = eng.seen[i + 1];
    const Row& r = rows[i];
    EXPECT_EQ(*p->Name(static_cast<int32_t>(i + 1)), r.name);
    EXPECT_EQ(s.fmt.kind, i < 2 ? 0x9A : 0x99);  // MK template 1 or 0
    EXPECT_EQ(s.fmt.category, r.category);
    EXPECT_EQ(s.fmt.rcg_flags, r.rcg_flags);
    EXPECT_EQ(s.fmt.char_flags, 2);
    EXPECT_EQ(s.fmt.strictness, r.strictness);
    EXPECT_EQ(s.fmt.chain_flags, r.chain);
    EXPECT_EQ(s.fmt.overmark_group, r.group);
    EXPECT_EQ(s.fmt.out_code, 'A');
    EXPECT_EQ(s.fmt.positions, 1);
    EXPECT_EQ(s.fmt.outputs, 1);
    EXPECT_EQ(s.expected, r.expected);
    ASSERT_TRUE(s.has_block);
    EXPECT_EQ(s.block.markinf1, r.inf1);
    EXPECT_EQ(s.block.markinf2, r.inf2);
    EXPECT_EQ(s.block.param, &param);
    EXPECT_EQ(s.block.pagemark_form, 0u);
    EXPECT_EQ(s.block.zero, 0u);
  }
  EXPECT_EQ(eng.seen[1].fmt.spare48, 1);  // the mark count
  EXPECT_EQ(eng.seen[1].block.markform1, 0x21u);
  EXPECT_EQ(eng.seen[1].block.markcnt, 1);
  EXPECT_EQ(eng.seen[1].block.rectcnt, 2);
  EXPECT_EQ(eng.seen[1].block.attr, kMarkAttrCheck);
  EXPECT_EQ(eng.seen[1].block.thres, 0);
  EXPECT_EQ(eng.seen[3].block.attr, kMarkAttrRound);
  // OM's first record points at its second.
  EXPECT_EQ(eng.seen[1].next, 2);
  EXPECT_EQ(seen_corners(eng.seen[2].fmt), corners(200, 200, 246, 246));
  EXPECT_EQ(eng.seen_size, (13u + 3u) * 52u + 4u * 8u);  // 10 columns of ADR give 13
  // Their mark slots are read with the characters: the mark library sees
  // only the plain mark field.
  EXPECT_EQ(marks->Slot(2)->state, pgctl::MarkSlot::State::read_with_characters);
  EXPECT_EQ(marks->Slot(3)->state, pgctl::MarkSlot::State::read_with_characters);
  eng.calls.clear();
  // Run afterwards, the mark part makes a record for PLAIN only.
  ASSERT_EQ(marks->Recognise(*form), 1);
  EXPECT_NE(marks->Record(4), nullptr);
  EXPECT_EQ(marks->Record(2), nullptr);
}

// ins_sort sorts the bytes after the first one, up to the terminating 0, by unsigned value. The
// cases show the leading byte coming back 0 when two or more bytes follow it, and unchanged when
// one does.
TEST(InsSort, SortsBehindItsSentinel) {
  struct Case {
    std::string in, out;
  } cases[] = {{" cba", std::string("\0abc", 4)}, {" b", " b"}, {"", ""}, {" \xF2\xC1\xF1", std::string("\0\xC1\xF1\xF2", 4)}};
  for (const Case& c : cases) {
    std::vector<unsigned char> buf(c.in.begin(), c.in.end());
    buf.push_back(0);
    pgctl::ins_sort(buf.data());
    // Drops the terminator before comparing.
    EXPECT_EQ(std::string(buf.begin(), buf.end() - 1), c.out) << c.in;
  }
}

}  // namespace
