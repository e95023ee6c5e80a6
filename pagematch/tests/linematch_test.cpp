// Line matching on scans of the filled application form: pairs against the
// scan generator's exact transform, refusals, the mark variant, quarter
// turns of the kept lines and dictionaries restored from their file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pagematch/almatch/alline.h"
#include "pagematch/reform/trwlog.h"
#include "pagematch/tests/dictfixture.h"
#include "pagematch/tests/linefixture.h"
#include "platform/memory.h"
#include "testkit/golden.h"
#include "testkit/sandbox.h"

namespace {

using namespace pmtest;

// The form's line dictionary, made once.
const LineDict& form_dict() {
  // Built on the first call and shared by every test in this file; its destructor frees the
  // dictionary only at program exit, so tests read it through `view()` and never change it.
  static LineDict d;
  // The comma expression runs `make_dict` once, during the static's first initialisation; a failed
  // build is not retried, and callers check `d.status` themselves.
  static const bool made = (make_dict(app_form_200().canvas, &d), true);
  (void)made;
  return d;
}


// Copies the scan into a `PageImage` so the matcher works on bits this fixture owns, and takes the
// page resolution from the scan plan's `dpi_x`; `prev` stays optional.
TRW_STATUS match(const testkit::Scan& s, const trw::LINE_DIC& dic, PTPAIR_LIST* r, PREV_LINES* prev = nullptr) {
  PageImage page = PageImage::of(s);
  const TRW_PARAM p = default_param();
  return trw::TRW_linematch(&page.rec, dic, r, 2, s.plan.dpi_x, prev, &p);
}

// Instantiated over `all_scans()`: the six transforms of `kScans`, each both clean and with
// specks.
class LineMatchScan : public ::testing::TestWithParam<ScanCase> {};

// Errors are in full-resolution page dots from `pair_errors`: the worst pair within 8, the median
// within 3, and between 10 and 50 pairs in all.
TEST_P(LineMatchScan, PairsLieWhereTheScanPutsTheirFormPoints) {
  testkit::Sandbox box;
  const LineDict& d = form_dict();
  ASSERT_EQ(d.status, 0u);
  const testkit::Scan s = scan_of(filled_200(), GetParam());
  PTPAIR_LIST r{};
  ASSERT_EQ(match(s, d.view(), &r), 0u);
  EXPECT_GE(r.count, 10);
  EXPECT_LE(r.count, 50);
  const PairErrors e = pair_errors(r, s);
  EXPECT_LE(e.worst, 8.0);
  EXPECT_LE(e.median, 3.0);
  for (int i = 0; i < r.count; ++i) {
    EXPECT_EQ(r.pairs[i].form_x % 2, 0);  // half-resolution points, doubled
    // The test expects `spare[0]` to stay 0 in every pair the plain call returns.
    EXPECT_EQ(r.pairs[i].spare[0], 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Scans, LineMatchScan, ::testing::ValuesIn(all_scans()),
                         [](const auto& info) { return scan_name(info.param); });

// Both pages must end in 0xE2032441; `r.count` is preset to 99 so the check below shows the
// refusal writes the count instead of leaving it.
TEST(LineMatch, BlankPageAndAFarMagnificationAreRejected) {
  testkit::Sandbox box;
  const LineDict& d = form_dict();
  testkit::FormCanvas blank(210, 297, 200);
  const testkit::Scan s1 = scan_of(blank, {"blank", 0, 0, 0, 1, 1, 0});
  const testkit::Scan s2 = scan_of(filled_200(), {"big", 0, 0, 0, 1.2, 1.2, 0});
  for (const testkit::Scan* s : {&s1, &s2}) {
    PTPAIR_LIST r{};
    r.count = 99;
    EXPECT_EQ(match(*s, d.view(), &r), 0xE2032441u);
    EXPECT_LT(r.count, 3);
  }
}

// The log is reset first. After three refused calls (mode 0, null image, dpi 1), entry 0 names
// linematch; after the later `TRW_mk_linedic` refusal, entry 0 names that call. So the test
// expects entry 0 to hold the latest logged refusal.
TEST(LineMatch, BadArgumentsAreNamedAndTraced) {
  testkit::Sandbox box;
  const LineDict& d = form_dict();
  testkit::FormCanvas blank(50, 40, 200);
  PageImage page = PageImage::of(blank);
  const TRW_PARAM p = default_param();
  PTPAIR_LIST r{};
  trw::trw_log_reset();
  EXPECT_EQ(trw::TRW_linematch(&page.rec, d.view(), &r, 0, 200, nullptr, &p), 0xE2032401u);
  EXPECT_EQ(trw::TRW_linematch(nullptr, d.view(), &r, 2, 200, nullptr, &p), 0xE2032401u);
  EXPECT_EQ(trw::TRW_linematch(&page.rec, d.view(), &r, 2, 1, nullptr, &p), 0xE2032401u);
  // 16 bytes hold "linematch.cpp" with its terminator, and 32 hold "TRW_mk_linedic()"; a shorter
  // buffer would make the string checks depend on truncation.
  char name[16], text[32];
  int32_t line = 0;
  uint32_t code = 0;
  ASSERT_EQ(trw::trw_getlog(0, name, sizeof name, &line, &code, text, sizeof text), 0);
  EXPECT_STREQ(name, "linematch.cpp");
  EXPECT_STREQ(text, "TRW_linematch()");
  EXPECT_EQ(code, 0xE2032401u);
  // Its destructor still runs `linedic_free` on the dictionary `TRW_mk_linedic` refused to fill.
  LineDict bad;
  PageImage form = PageImage::of(blank);
  EXPECT_EQ(TRW_mk_linedic(&form.rec, &bad.ld, 0, 200, 0, 0, &p), 0xE2022401u);
  ASSERT_EQ(trw::trw_getlog(0, name, sizeof name, &line, &code, text, sizeof text), 0);
  EXPECT_STREQ(text, "TRW_mk_linedic()");
}

TEST(LineMatch, TheMarkVariantMergesMarkPairsNotAlreadyThere) {
  testkit::Sandbox box;
  const LineDict& d = form_dict();
  // Uses the "shift" scan, so every line pair has a page point that differs from its form point.
  const testkit::Scan s = scan_of(filled_200(), kScans[1]);
  PageImage page = PageImage::of(s);
  const TRW_PARAM p = default_param();
  PTPAIR_LIST plain{};
  ASSERT_EQ(trw::TRW_linematch(&page.rec, d.view(), &plain, 2, 200, nullptr, &p), 0u);
  ASSERT_GE(plain.count, 10);
  // The second mark pair's form point is already a line pair's.
  const PTPAIR& have = plain.pairs[5];
  // Each mark gives form x, form y, page x, page y, as the checks on `pairs[0]` and `pairs[1]`
  // show; the middle mark repeats the form point of line pair 5, with a page point of (1, 2).
  const MARK_PAIR marks[3] = {{80, 80, 111, 57, }, {have.form_x, have.form_y, 1, 2}, {1500, 80, 1531, 57}};
  PTPAIR_LIST r{};
  ASSERT_EQ(trw::TRW_linematch_kjnmrk(&page.rec, d.view(), &r, 2, 200, nullptr, &p, marks), 0u);
  // The count does not grow: the two new marks take slots 0 and 1, every slot from 2 on is
  // byte-equal to the plain result, and pair 5 keeps its line page point.
  EXPECT_EQ(r.count, plain.count);
  EXPECT_EQ(r.pairs[0].form_x, 80);
  EXPECT_EQ(r.pairs[0].page_y, 57);
  EXPECT_EQ(r.pairs[1].form_x, 1500);
  EXPECT_EQ(r.pairs[1].page_x, 1531);
  for (int i = 2; i < r.count; ++i) EXPECT_EQ(std::memcmp(&r.pairs[i], &plain.pairs[i], sizeof(PTPAIR)), 0) << i;
  EXPECT_EQ(r.pairs[5].page_x, have.page_x);  // not written again

  // On a blank page the three marks alone make the result.
  testkit::FormCanvas blank(210, 297, 200);
  PageImage none = PageImage::of(blank);
  // With no line pairs on a blank page, nothing repeats the middle mark's form point, so all three
  // marks are kept.
  ASSERT_EQ(trw::TRW_linematch_kjnmrk(&none.rec, d.view(), &r, 2, 200, nullptr, &p, marks), 0u);
  EXPECT_EQ(r.count, 3);
}

// Forces the halftone flag on a copy of the view, not on the shared dictionary, then compares the
// page bits byte for byte with the copy taken before the call.
TEST(LineMatch, TheCallersPageIsNeverDescreened) {
  testkit::Sandbox box;
  const LineDict& d = form_dict();
  const testkit::Scan s = scan_of(filled_200(), kScans[2]);
  PageImage page = PageImage::of(s);
  const std::vector<uint8_t> before = page.bits;
  trw::LINE_DIC dic = d.view();
  dic.halftone = 1;
  PTPAIR_LIST r{};
  const TRW_PARAM p = default_param();
  EXPECT_EQ(trw::TRW_linematch(&page.rec, dic, &r, 2, 200, nullptr, &p), 0u);
  EXPECT_EQ(page.bits, before);
}

// --- quarter turns -----------------------------------------------------------

TEST(PrevLines, TurnedLinesLieWhereTheTurnedImageHasThem) {
  // Lines drawn two pixels thick on even rows and columns of an even-sized
  // image are exact at half resolution; each is found again on the image
  // turned by TRW_image_rot90 as the bounding box of its own pixels.
  const int W = 200, H = 140;
  // Half-resolution ends; each line is drawn at full resolution from 2·start to 2·end+1, two
  // pixels thick.
  struct Drawn {
    int x1, y1, x2, y2, kind;  // half resolution
  } drawn[] = {{10, 20, 80, 20, 1}, {30, 5, 30, 60, 0}, {5, 65, 95, 65, 1}, {90, 3, 90, 40, 0}};
  PREV_LINES prev;
  trw::al::Lines lines;
  for (const Drawn& l : drawn) lines.push_back(trw::al::make_line(l.x1, l.y1, l.x2, l.y2, l.kind));
  // Saved once; only `prev.turn` changes between the three passes.
  ASSERT_EQ(trw::al::prevlines_save(&prev, lines), 0);
  for (uint32_t turn : {1u, 2u, 3u}) {
    prev.turn = turn;
    // Odd turns swap width and height; `prevlines_turn` gets the turned size at half resolution.
    const int tw = turn % 2 ? H : W, th = turn % 2 ? W : H;
    trw::al::Lines turned;
    ASSERT_EQ(trw::al::prevlines_turn(prev, &turned, tw / 2, th / 2), 0);
    ASSERT_EQ(turned.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      // Each line is drawn alone on its own bitmap and turned with the same `turn`, so the
      // bounding box of the set pixels, halved, is where that line must land.
      testkit::Bitmap one(W, H);
      const Drawn& l = drawn[i];
      one.fill_rect(2 * l.x1, 2 * l.y1, 2 * l.x2 + 1, 2 * l.y2 + 1);
      OwnedImage src = OwnedImage::from(one);
      TRW_IMAGE dst{};
      ASSERT_EQ(TRW_image_rot90(&src.rec, &dst, static_cast<int32_t>(turn)), 0);
      const testkit::Bitmap got = to_bitmap(dst);
      vm_free(dst.bits);
      // The sentinels are replaced by the first set pixel; an empty turned image leaves them, and
      // the checks below then fail.
      int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1;
      for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
          if (got.get(x, y)) {
            x1 = std::min(x1, x);
            y1 = std::min(y1, y);
            x2 = std::max(x2, x);
            y2 = std::max(y2, y);
          }
      const AL_LINE& t = turned[i];
      // Kind 1 lines run along x and kind 0 along y, so odd quarter turns swap the kind and even
      // ones keep it.
      EXPECT_EQ(t.kind, turn % 2 ? 1 - l.kind : l.kind) << turn << " " << i;
      EXPECT_EQ(t.x1, x1 / 2) << turn << " " << i;
      EXPECT_EQ(t.y1, y1 / 2) << turn << " " << i;
      EXPECT_EQ(t.x2, x2 / 2) << turn << " " << i;
      EXPECT_EQ(t.y2, y2 / 2) << turn << " " << i;
      // The turned lines' `px`/`py` ends must equal their `x`/`y` ends.
      EXPECT_EQ(t.px1, t.x1);
      EXPECT_EQ(t.py2, t.y2);
    }
  }
}

// Even when the turned page is refused, the matcher stores the lines it found in `prev` (more than
// 50 here).
TEST(PrevLines, ARejectedTurnedScanLeavesLinesThatTheUprightTryUses) {
  testkit::Sandbox box;
  const LineDict& d = form_dict();
  const testkit::Scan upright = scan_of(filled_200(), kScans[3]);
  PageImage up = PageImage::of(upright);
  TRW_IMAGE turned{};
  ASSERT_EQ(TRW_image_rot90(&up.rec, &turned, 2), 0);
  const TRW_PARAM p = default_param();
  PREV_LINES prev;
  PTPAIR_LIST r{};
  EXPECT_EQ(trw::TRW_linematch(&turned, d.view(), &r, 2, 200, &prev, &p), 0xE2032441u);
  ASSERT_NE(prev.lines, nullptr);
  EXPECT_GT(prev.count, 50u);

  // The driver turns the page upright and says so; the kept lines are turned.
  TRW_IMAGE back{};
  // Turning again by 2 brings the page back upright. Setting `prev.turn` to the same 2 makes the
  // matcher turn the kept lines to match that page.
  ASSERT_EQ(TRW_image_rot90(&turned, &back, 2), 0);
  // The caller frees every image `TRW_image_rot90` returns, with `vm_free`.
  vm_free(turned.bits);
  prev.turn = 2;
  ASSERT_EQ(trw::TRW_linematch(&back, d.view(), &r, 2, 200, &prev, &p), 0u);
  vm_free(back.bits);
  EXPECT_GE(r.count, 10);
  const PairErrors e = pair_errors(r, upright);
  EXPECT_LE(e.worst, 8.0);
  EXPECT_LE(e.median, 3.0);
  // `release` frees the kept lines and nulls the pointer, so a second release or a reuse sees no
  // lines.
  prev.release();
  EXPECT_EQ(prev.lines, nullptr);
}

// --- restored dictionaries -------------------------------------------------------

// The dictionary file of a content record carrying `ld`, restored.
struct RestoredDict {
  TRW_DICT* dict = nullptr;
  // Puts `ld` into the small content record, writes the dictionary file to a blob and restores it.
  // The blob is freed right after; only `dict` lives on. Failures are only EXPECTed, so `dict` may
  // stay null, and tests assert on it.
  explicit RestoredDict(const TRW_LINEDIC& ld) {
    DictContent c;
    small_content(c);
    c.c.aldic.linedic = ld;
    void* blob = nullptr;
    uint32_t total = 0;
    EXPECT_EQ(trw::dict_write(&c.c, &blob, &total), 0u);
    EXPECT_EQ(trw_restrdict(blob, &dict), 0u);
    vm_free(blob);
  }
  ~RestoredDict() { vm_free(dict); }
  RestoredDict(const RestoredDict&) = delete;
  RestoredDict& operator=(const RestoredDict&) = delete;
};

// For every scan, the restored dictionary must give the same pair count and byte-identical pairs
// as the live record.
TEST(RestoredLineDict, GivesTheSamePairsAsItsRecord) {
  testkit::Sandbox box;
  const LineDict& d = form_dict();
  ASSERT_EQ(d.ld.halftone, 0);
  RestoredDict rd(d.ld);
  ASSERT_NE(rd.dict, nullptr);
  const trw::LINE_DIC restored = trw::line_dic_of(rd.dict);
  ASSERT_EQ(restored.line_count, d.ld.line_count);
  for (const ScanCase& k : all_scans()) {
    const testkit::Scan s = scan_of(filled_200(), k);
    PTPAIR_LIST a{}, b{};
    ASSERT_EQ(match(s, d.view(), &a), 0u) << scan_name(k);
    ASSERT_EQ(match(s, restored, &b), 0u) << scan_name(k);
    ASSERT_EQ(a.count, b.count) << scan_name(k);
    EXPECT_EQ(std::memcmp(a.pairs, b.pairs, sizeof(PTPAIR) * static_cast<size_t>(a.count)), 0) << scan_name(k);
  }
}

TEST(RestoredLineDict, TheHalftoneFlagIsNotKept) {
  testkit::Sandbox box;
  LineDict d;
  // Ratios of 0.09 and 0.03 are high enough for the application form to be built with halftone
  // removal.
  make_dict(app_form_200().canvas, &d, 0.09, 0.03);
  ASSERT_EQ(d.status, 0u);
  ASSERT_EQ(d.ld.halftone, 1);
  RestoredDict rd(d.ld);
  EXPECT_EQ(trw::line_dic_of(rd.dict).halftone, 0);
  // With the flag 0 nothing but the lines is made of the page: the same
  // pairs as the record with its flag cleared.
  const testkit::Scan s = scan_of(filled_200(), kScans[2]);
  trw::LINE_DIC plain = d.view();
  plain.halftone = 0;
  PTPAIR_LIST a{}, b{};
  ASSERT_EQ(match(s, plain, &a), 0u);
  ASSERT_EQ(match(s, trw::line_dic_of(rd.dict), &b), 0u);
  ASSERT_EQ(a.count, b.count);
  EXPECT_EQ(std::memcmp(a.pairs, b.pairs, sizeof(PTPAIR) * static_cast<size_t>(a.count)), 0);
}

// Each damage must make the match fail with 0xE2032402 and an empty pair list.
TEST(RestoredLineDict, DamagedLineSectionsAreRefusedBeforeTheyAreRead) {
  testkit::Sandbox box;
  const LineDict& d = form_dict();
  const testkit::Scan s = scan_of(filled_200(), kScans[0]);
  struct Damage {
    const char* what;
    void (*apply)(TrwDictView v, AL_LINE* lines, AL_LABEL* labels);
  } cases[] = {
      {"first index past the lines", [](TrwDictView v, AL_LINE*, AL_LABEL* b) { b[1].first = v.line_count(); }},
      {"count running past the lines",
       [](TrwDictView v, AL_LINE*, AL_LABEL* b) { b[0].count = v.line_count() - b[0].first + 1; }},
      {"count 0", [](TrwDictView, AL_LINE*, AL_LABEL* b) { b[2].count = 0; }},
      {"negative first index", [](TrwDictView, AL_LINE*, AL_LABEL* b) { b[0].first = -3; }},
      {"average length 0", [](TrwDictView, AL_LINE*, AL_LABEL* b) { b[0].avg_length = 0; }},
      {"average length past 16 bits", [](TrwDictView, AL_LINE*, AL_LABEL* b) { b[0].avg_length = 40000; }},
      {"line kind 2", [](TrwDictView, AL_LINE* l, AL_LABEL*) { l[3].kind = 2; }},
      {"label kind 5", [](TrwDictView, AL_LINE*, AL_LABEL* b) { b[0].kind = 5; }},
      {"label spanning both kinds",
       [](TrwDictView v, AL_LINE* l, AL_LABEL* b) {
         // Finds the first vertical label directly followed by a horizontal one, and widens it by
         // one line into that horizontal label's lines.
         const int32_t n = static_cast<int32_t>(v.label_count());
         for (int32_t k = 0; k + 1 < n; ++k)
           if (b[k].kind == 0 && b[k + 1].kind == 1) {
             b[k].count += 1;
             (void)l;
             return;
           }
       }},
  };
  // Each case damages a fresh restore, so earlier damage never leaks into a later case.
  for (const Damage& c : cases) {
    RestoredDict rd(d.ld);
    TrwDictView v(rd.dict);
    // The views point into the restored dictionary's memory, so the damage is written in place.
    c.apply(v, v.at<AL_LINE>(v.lines()), v.at<AL_LABEL>(v.labels()));
    PTPAIR_LIST r{};
    EXPECT_EQ(match(s, trw::line_dic_of(rd.dict), &r), 0xE2032402u) << c.what;
    EXPECT_EQ(r.count, 0) << c.what;
  }
}

TEST(RestoredLineDict, TheFuzzSeedIsTheSmallFormsDictionary) {
  // The seed of the line matching fuzz target: the small form's dictionary
  // in a file, and that dictionary matches the small form itself.
  testkit::Sandbox box;
  const testkit::FormCanvas form = small_grid_form();
  LineDict d;
  make_dict(form, &d);
  ASSERT_EQ(d.status, 0u);
  DictContent c;
  small_content(c);
  c.c.aldic.linedic = d.ld;
  void* blob = nullptr;
  uint32_t total = 0;
  ASSERT_EQ(trw::dict_write(&c.c, &blob, &total), 0u);
  // Copies the bytes before the blob is freed, for the golden comparison.
  const std::vector<uint8_t> bytes(static_cast<uint8_t*>(blob), static_cast<uint8_t*>(blob) + total);
  vm_free(blob);
  EXPECT_TRUE(testkit::matches_golden("golden/dict_lines.bin", bytes));
  RestoredDict rd(d.ld);
  PageImage page = PageImage::of(form);
  PTPAIR_LIST r{};
  TRW_PARAM p{};
  // The parameters here are zero-initialised, not filled by `param_defaults`; the small form must
  // still give at least 3 pairs against its own dictionary.
  EXPECT_EQ(trw::TRW_linematch(&page.rec, trw::line_dic_of(rd.dict), &r, 2, 200, nullptr, &p), 0u);
  EXPECT_GE(r.count, 3);
}

}  // namespace
