// One rectangle read without a definition: the field record the driver
// receives, the smoothing call, the answer's arrays, the mark boxes the mark
// library judges, the codes of bad records, and the page's byte order after
// every call.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "control/APIs/pgrect.h"
#include "control/APIs/tests/pgtest.h"
#include "platform/bitimage.h"

namespace {

using pgtest::code;
using testkit::Bitmap;

constexpr int kDpi = 240;
constexpr int kWidth = 400, kHeight = 120;
// Five mark boxes over 103 dots: left 50 to right 153, rows 20 to 50.
constexpr int kMarkLeft = 50, kMarkRight = 153, kMarkTop = 20, kMarkBottom = 50;
constexpr bool kTicked[5] = {false, true, false, true, false};

// The page: the five boxes drawn as the reader divides the row, the second
// and fourth filled, and a row of bars below them for the characters.
Bitmap drawn() {
  // Pixels not set by the loops below stay as the Bitmap constructor leaves them; only the box
  // outlines, the filled boxes and the bars are drawn.
  Bitmap b(kWidth, kHeight);
  for (int i = 0; i < 5; ++i) {
    // Boxes step 21 dots and each spans 21 columns inclusive, so neighbours share no column; box 4
    // runs from 134 to 154. These are the same corners the marks test expects for each box.
    const int x0 = kMarkLeft + 21 * i, x1 = x0 + 20;
    for (int y = kMarkTop; y <= kMarkBottom; ++y) {
      for (int x = x0; x <= x1; ++x) {
        // Unticked boxes get only their outline. Ticked boxes are filled solid, which is what the
        // mark library has to tell apart.
        const bool edge = x == x0 || x == x1 || y == kMarkTop || y == kMarkBottom;
        if (edge || kTicked[i]) b.set(x, y, true);
      }
    }
  }
  // Six bars, each 10 dots wide and spaced every 30 dots from x 40, over rows 70 to 99. The last
  // ends at x 199, so all six lie inside the printed-row rectangle 40..219 by 65..104 of the first
  // test.
  for (int i = 0; i < 6; ++i)
    for (int y = 70; y < 100; ++y)
      for (int x = 40 + 30 * i; x < 50 + 30 * i; ++x) b.set(x, y, true);
  return b;
}

// The driver, the smoothing entry and the mark library as the reading calls them.
struct RectEngines final : pgtest::RecordingEngines {
  // The reference image: the driver and smoothing overrides compare the page they receive with it,
  // so SetUp must fill it before any call.
  Bitmap drawing;
  // Driver.
  uint32_t driver_answer = 0;
  std::vector<FLDRSLT_REC> results;  // what the driver writes
  // One copy of the field record per driver call; tests that loop over cases clear it first.
  std::vector<FLDFMT> seen;
  // The restriction string's bytes, without its terminator, from the latest call that had one.
  std::vector<uint8_t> restriction;
  uint32_t seen_size = 0;
  // Starts true and is never set back, so it stays true only if every driver call saw flags 16 and
  // a word-order page equal to the drawing.
  bool driver_page_as_drawn = true;
  // Records the call and checks that the field list holds exactly one entry before its null end.
  // Then it either returns driver_answer or builds a header and records in the caller's buffer and
  // points the field's result at them.
  uint32_t FieldRcgCntl(FLDFMT** fields, DIC_LIST*, void* buffer, uint32_t size) override {
    calls.push_back("driver");
    seen.push_back(*fields[0]);
    seen_size = size;
    EXPECT_EQ(fields[1], nullptr);
    const FLDFMT& f = *fields[0];
    // A null restriction means no character set was given; otherwise it is read as a
    // nul-terminated string.
    if (f.restriction != nullptr)
      restriction.assign(f.restriction, f.restriction + std::strlen(reinterpret_cast<const char*>(f.restriction)));
    const IMGDESC* d = f.image;
    if (d == nullptr || d->flags != 16 ||
        !(Bitmap::from_word_order(static_cast<const uint8_t*>(d->page_bits), d->page_row_bytes, d->page_width,
                                  d->page_height) == drawing))
      driver_page_as_drawn = false;
    if (driver_answer != 0) return driver_answer;
    auto* hdr = static_cast<FLDRSLT_HDR*>(buffer);
    hdr->records = static_cast<uint32_t>(results.size());
    // Eight header bytes plus 52 per record. The first test expects a buffer of 5 * 52 + 8 = 268,
    // which follows the request's count of 5, not the capacity of 3.
    hdr->total_bytes = static_cast<uint32_t>(8 + 52 * results.size());
    EXPECT_LE(hdr->total_bytes, size);
    std::memcpy(hdr + 1, results.data(), results.size() * sizeof(FLDRSLT_REC));
    // Setting result on the caller's field record, not the copy in seen, is how the reading finds
    // the answer.
    fields[0]->result = hdr;
    return 0;
  }
  // Smoothing.
  int smooth_answer = 0;
  // One string per smoothing call, "left top right bottom mode m", compared whole so the area and
  // mode are checked together.
  std::vector<std::string> smooths;
  // Returns smooth_answer; a nonzero answer ends the reading before the driver, as
  // FailedSmoothingEndsTheReading checks.
  int ImgSmooth(TRW_IMAGE* v, IPP_BOX* b, IPP_SMOOTH* s) override {
    smooths.push_back(std::to_string(b->left) + " " + std::to_string(b->top) + " " + std::to_string(b->right) + " " +
                      std::to_string(b->bottom) + " mode " + std::to_string(s->mode));
    // The smoothing must get the full page in byte order, while the driver gets it in word order.
    EXPECT_TRUE(Bitmap::from_byte_order(v->bits, static_cast<size_t>(v->bytes), v->width, v->height) == drawing)
        << "the smoothing sees the page in byte order";
    return smooth_answer;
  }
  // The real parameters and mark library, with the boxes recorded.
  TRW_STATUS LoadParam(TRW_PARAM* p) override { return trw_loadparam(p); }
  std::vector<TRW_MRKRECT> boxes;
  TRW_MRKINFO info{};
  // Forwards to the base implementation, so the real mark library judges the drawn boxes, then
  // copies what it was given.
  TRW_STATUS ChkOvrMrks(const TRW_IMAGE* current, const TRW_IMAGE* work, TRW_MRKINFO** list, const TRW_PARAM* param,
                        int32_t pagemark) override {
    calls.push_back("marks");
    // Only the work image is passed, and the list holds a single mark info before its null end.
    EXPECT_EQ(current, nullptr);
    EXPECT_EQ(list[1], nullptr);
    const TRW_STATUS rc = pgctl::Engines::ChkOvrMrks(current, work, list, param, pagemark);
    // Copied after the base call, so the info and boxes are what the library saw; boxes holds
    // rectcnt entries.
    info = *list[0];
    boxes.assign(list[0]->rects, list[0]->rects + list[0]->rectcnt);
    return rc;
  }
};

// The caller's records and arrays.
struct Call {
  PGCTL_RECRECT rect{};
  PGCTL_RECREQ req{};
  PGCTL_RECANS ans{};
  std::vector<uint32_t> status;
  std::vector<uint16_t> codes16;
  std::vector<uint8_t> codes8;
  std::vector<uint32_t> distances;

  Call(uint32_t kind, uint32_t count, uint32_t capacity, uint32_t candidates, uint32_t code_kind) {
    req.size = kRecRequestSize;
    req.kind = kind;
    req.variant = 2;
    req.count = count;
    // The request's candidate setting, which reaches the field record as strictness; the answer's
    // candidates below is the number of places per character.
    req.candidates = 3;
    ans.size = kRecAnswerSize;
    ans.capacity = capacity;
    ans.code_kind = code_kind;
    // Written to candidate places the reading leaves without a code; mark_code is the code given
    // to a ticked box.
    ans.filler = 0x2A2A;
    ans.mark_code = 0x824F;
    ans.candidates = candidates;
    ans.flags = ans.count = 0xEEEE;
    status.assign(capacity, 0xDDDD);
    // Each array is laid out character by character, with candidates places per character.
    codes16.assign(static_cast<size_t>(capacity) * candidates, 0xDDDD);
    codes8.assign(static_cast<size_t>(capacity) * candidates, 0xDD);
    distances.assign(static_cast<size_t>(capacity) * candidates, 0xDDDD);
    ans.status = status.data();
    // Code kinds 1 and 2 use the one-byte array and every other kind uses the two-byte array.
    ans.codes = code_kind == 1 || code_kind == 2 ? static_cast<void*>(codes8.data()) : codes16.data();
    ans.distances = distances.data();
  }
  uint32_t code_at(uint32_t i, uint32_t k) const {
    // Character i, place k sits at i * candidates + k; with 12 places, character 2 place 11 is
    // index 35.
    const size_t at = static_cast<size_t>(i) * ans.candidates + k;
    // Reads whichever array ans.codes points at, so a test that retargets codes must keep it on
    // one of the two.
    return ans.codes == codes8.data() ? codes8[at] : codes16[at];
  }
  uint32_t distance_at(uint32_t i, uint32_t k) const { return distances[static_cast<size_t>(i) * ans.candidates + k]; }
};

// Ten candidates numbered code+k with distances 100+k. Flag 0x2 makes the record rejected, which
// the first test expects as status 1.
FLDRSLT_REC record(uint16_t code, bool rejected) {
  FLDRSLT_REC r{};
  r.flags = rejected ? 0x2 : 0;
  for (int k = 0; k < 10; ++k) r.cand[k] = {static_cast<uint16_t>(code + k), static_cast<uint16_t>(100 + k)};
  return r;
}

// Members are built in declaration order, so engines exists before scope takes its address. Each
// test opens the library and sets the page in SetUp, and closes it in TearDown.
struct RecRect : ::testing::Test {
  pgtest::Env env;
  RectEngines engines;
  pgtest::EnginesScope scope{&engines};
  PGCTL_LIBRARY* block = nullptr;
  testkit::PackedImage bytes;

  void SetUp() override {
    // The drawing must be set before it is packed into bytes and before any engine compares
    // against it.
    engines.drawing = drawn();
    block = Q4vaOpenLibrary(nullptr, 0, nullptr);
    ASSERT_NE(block, nullptr) << std::hex << code();
    // Rows are padded to a four-byte multiple. block->bits points into bytes, which lives as a
    // fixture member until TearDown.
    bytes = engines.drawing.to_byte_order(plat::bits::dword_aligned_stride(kWidth));
    block->bits = bytes.bits.data();
    block->width = kWidth;
    block->height = kHeight;
    block->bytes_per_line = static_cast<uint32_t>(bytes.stride);
    block->rotation = 0;
    block->x_resolution = block->y_resolution = kDpi;
    block->bits_per_pixel = 1;
    // Q4vaSetPage answers 1 on success; code() gives the last code for the failure message.
    ASSERT_EQ(Q4vaSetPage(block), 1) << std::hex << code();
  }
  void TearDown() override { EXPECT_EQ(Q4vaCloseLibrary(block), 1); }

  // Answers 1 when the reading succeeds and 0 when it is refused, with code() holding the detail.
  int run(Call& c) { return Q4vaRecRect(block, &c.rect, &c.req, &c.ans); }
  // The current page shows the drawing, in byte order 1.
  void expect_page_as_drawn(const std::string& what) {
    // Reaches into the library's context to check that the current page is back in byte order and
    // unchanged.
    CImage* page = block->context->page.get();
    ASSERT_NE(page, nullptr) << what;
    EXPECT_EQ(page->GetByteOrder(), CImage::kOrderByte) << what;
    EXPECT_TRUE(Bitmap::from_byte_order(page->GetBits(), page->GetBytesPerLine(), kWidth, kHeight) == engines.drawing)
        << what;
  }
};

TEST_F(RecRect, PrintedRowGivesStatusesAndCandidatesFromTheDriver) {
  engines.results = {record(0x8250, false), record(0x8251, true), record(0x8252, false), record(0x8253, false),
                     record(0x8254, true)};
  // Capacity 3 of 5 characters, 12 candidate places.
  Call c(1, 5, 3, 12, 32);
  // Six numbers: left, top, right with its y, bottom-left x, and bottom. The driver gets the
  // corners as top-left, bottom-left, top-right, bottom-right.
  c.rect = {40, 65, 219, 65, 40, 104};
  ASSERT_EQ(run(c), 1) << std::hex << code();
  EXPECT_EQ(code(), 0u);
  // The driver returns five records, but only the capacity of 3 characters is answered.
  EXPECT_EQ(c.ans.count, 3u);
  // Here the second character is rejected and flags is 1; the marks test, with nothing rejected,
  // expects 0.
  EXPECT_EQ(c.ans.flags, 1u);
  EXPECT_EQ(c.status, (std::vector<uint32_t>{0, 1, 0}));
  for (uint32_t i = 0; i < 3; ++i) {
    for (uint32_t k = 0; k < 10; ++k) {
      EXPECT_EQ(c.code_at(i, k), 0x8250 + i + k) << i << " " << k;
      EXPECT_EQ(c.distance_at(i, k), 100 + k);
    }
    // Places 10 and 11 lie past the driver's ten candidates, so they get the filler and distance
    // 0x7FFFFFFF.
    for (uint32_t k : {10u, 11u}) {
      EXPECT_EQ(c.code_at(i, k), 0x2A2Au);
      EXPECT_EQ(c.distance_at(i, k), 0x7FFFFFFFu);
    }
  }
  // The field record.
  ASSERT_EQ(engines.seen.size(), 1u);
  const FLDFMT& f = engines.seen[0];
  EXPECT_EQ(f.kind, 0x60);
  EXPECT_EQ(f.positions, 5);
  EXPECT_EQ(f.outputs, 5);
  // 'S' goes with code kind 32 and variant 2, as the first case of the table in
  // RequestShapesTheFieldRecord shows.
  EXPECT_EQ(f.out_code, 'S');
  EXPECT_EQ(f.strictness, 3);
  EXPECT_EQ(engines.seen_size, 5u * 52 + 8);
  const FLDFMT_POINT want[4] = {{40, 65}, {40, 104}, {219, 65}, {219, 104}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(f.corners[i].x, want[i].x) << i;
    EXPECT_EQ(f.corners[i].y, want[i].y) << i;
  }
  // The smoothing area is the rectangle's bounds, 40..219 by 65..104, in mode 2 for variant 2.
  EXPECT_EQ(engines.smooths, (std::vector<std::string>{"40 65 219 104 mode 2"}));
  EXPECT_TRUE(engines.driver_page_as_drawn) << "the driver reads the page in word order";
  expect_page_as_drawn("after the reading");
}

TEST_F(RecRect, RequestShapesTheFieldRecord) {
  // The template the reading starts from.
  FLDFMT t{};
  // options must pass through to the driver, while cut_flags is expected to be overwritten in
  // every case.
  t.options = 0x1234;
  t.cut_flags = 0x7777;
  uint8_t stored[kFldfmtStoredSize];
  fldfmt_write(t, stored);
  // The template is stored in the sandbox registry that env provides, where the reading loads it.
  env.sb.set_binary(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvant\\Quorrel\\OUTPUT", "BaseFieldFormat0", stored,
                    kFldfmtStoredSize);
  struct Case {
    const char* what;
    uint32_t kind, variant, option, kind8, candidate_setting, code_kind;
    uint8_t want_kind;
    uint16_t want_cut, want_font, want_category, want_category2, want_strictness, want_rcg;
    const char* want_smooth;
    uint8_t want_out;
  } const cases[] = {
      {"printed, variant 2", 1, 2, 0, 0, 3, 32, 0x60, 159, 0, 0x21, 0, 3, 0, "0 0 399 119 mode 2", 'S'},
      {"printed, variant 4", 1, 4, 0, 0, 7, 16, 0x60, 284, 2, 0x21, 0, 7, 0, "0 0 399 119 mode 1", 'J'},
      {"printed, variant 8", 1, 8, 0, 0, 1, 2, 0x60, 284, 4, 0x21, 0, 1, 0, "0 0 399 119 mode 1", 'E'},
      {"handwritten, option 1", 2, 0, 1, 0, 0, 1, 0xA0, 4, 0, 0x21, 0, 1, 1, "", 'A'},
      {"handwritten", 2, 99, 0, 0, 2, 32, 0xA0, 0, 0, 0x21, 0, 2, 0, "", 'S'},
      {"kind 8", 8, 0, 5, 0x00120034, 2, 32, 0x90, 0, 0, 0x34, 0x12, 2, 0, "", 'S'},
  };
  for (const Case& k : cases) {
    engines.seen.clear();
    engines.smooths.clear();
    engines.results = {record(0x8250, false)};
    Call c(k.kind, 4, 4, 1, k.code_kind);  // an all-zero rectangle: the whole page
    c.req.variant = k.variant;
    c.req.option = k.option;
    c.req.kind8_word = k.kind8;
    // Only the low 16 bits, 0x21, reach category, except for kind 8. There kind8_word 0x00120034
    // supplies category 0x34 and category2 0x12.
    c.req.category = 0xFFFF0021;
    c.req.candidates = k.candidate_setting;
    ASSERT_EQ(run(c), 1) << k.what << " " << std::hex << code();
    ASSERT_EQ(engines.seen.size(), 1u) << k.what;
    const FLDFMT& f = engines.seen[0];
    EXPECT_EQ(f.kind, k.want_kind) << k.what;
    EXPECT_EQ(f.cut_flags, k.want_cut) << k.what;
    EXPECT_EQ(f.font_code, k.want_font) << k.what;
    EXPECT_EQ(f.category, k.want_category) << k.what;
    EXPECT_EQ(f.category2, k.want_category2) << k.what;
    EXPECT_EQ(f.strictness, k.want_strictness) << k.what;
    EXPECT_EQ(f.rcg_flags & 1, k.want_rcg) << k.what;
    EXPECT_EQ(f.out_code, k.want_out) << k.what;
    // One-byte code kind 1 doubles the outputs: a count of 4 gives 8.
    EXPECT_EQ(f.outputs, k.code_kind == 1 ? 8 : 4) << k.what;
    EXPECT_EQ(f.options, 0x1234) << k.what << ": the template's other words stay";
    const FLDFMT_POINT whole[4] = {{0, 0}, {0, kHeight}, {kWidth, 0}, {kWidth, kHeight}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(f.corners[i].x, whole[i].x) << k.what << " " << i;
      EXPECT_EQ(f.corners[i].y, whole[i].y) << k.what << " " << i;
    }
    // An empty want_smooth means no smoothing call at all, as for the handwritten and kind 8 rows.
    EXPECT_EQ(engines.smooths, *k.want_smooth ? std::vector<std::string>{k.want_smooth} : std::vector<std::string>{})
        << k.what;
    expect_page_as_drawn(k.what);
  }
}

TEST_F(RecRect, CharacterSetReachesTheDriverSorted) {
  engines.results = {record(0xF1, false)};
  Call c(1, 2, 2, 1, 1);
  // Given unsorted; the driver's restriction arrives sorted.
  c.req.charset = "93A1";
  ASSERT_EQ(run(c), 1) << std::hex << code();
  // EBCDIC A, 1, 3, 9.
  EXPECT_EQ(engines.restriction, (std::vector<uint8_t>{0xC1, 0xF1, 0xF3, 0xF9}));
  EXPECT_EQ(engines.seen[0].category, 0) << "a character set replaces the category word";
  // One-byte code kinds store the low byte of each code.
  EXPECT_EQ(c.code_at(0, 0), 0xF1u);
}

TEST_F(RecRect, PoorImageAnswersEveryCharacterRejected) {
  // This answer is taken as a poor image: the call still succeeds, and code() keeps the driver's
  // value.
  engines.driver_answer = 0xE0002800u;
  Call c(2, 4, 6, 3, 32);
  ASSERT_EQ(run(c), 1);
  EXPECT_EQ(code(), 0xE0002800u);
  // The count follows the request's 4 characters, not the capacity of 6.
  EXPECT_EQ(c.ans.count, 4u);
  EXPECT_EQ(c.ans.flags, 1u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(c.status[i], 1u);
    for (uint32_t k = 0; k < 3; ++k) {
      EXPECT_EQ(c.code_at(i, k), 0x2A2Au);
      EXPECT_EQ(c.distance_at(i, k), 0x7FFFFFFFu);
    }
  }
  EXPECT_EQ(c.status[4], 0xDDDDu) << "past the characters asked nothing is written";

  // Any other failure of the driver fails the call with its code.
  engines.driver_answer = 0x01230057u;
  Call d(2, 4, 6, 3, 32);
  EXPECT_EQ(run(d), 0);
  EXPECT_EQ(code(), 0xC1230057u);
  expect_page_as_drawn("after a failed driver");
}

TEST_F(RecRect, FiveMarkBoxesSplitTheRowAndTheTickedOnesAreMarked) {
  struct Case {
    uint32_t code_kind, blank;
  } const cases[] = {{1, 0x20}, {2, 0x40}, {16, 0x4040}, {32, 0x8140}};
  for (const Case& k : cases) {
    Call c(4, 5, 5, 2, k.code_kind);
    // The mark code and filler are set to the width of the code kind's array entries.
    c.ans.mark_code = k.code_kind <= 2 ? 0x4F : 0x824F;
    c.ans.filler = k.code_kind <= 2 ? 0x2A : 0x2A2A;
    c.rect = {kMarkLeft, kMarkTop, kMarkRight, kMarkTop, kMarkLeft, kMarkBottom};
    ASSERT_EQ(run(c), 1) << k.code_kind << " " << std::hex << code();
    // The 103 dots are divided into five boxes, one per character asked.
    ASSERT_EQ(engines.boxes.size(), 5u);
    EXPECT_EQ(engines.info.markcnt, 5);
    EXPECT_EQ(engines.info.attr, 1);
    for (int i = 0; i < 5; ++i) {
      const TRW_MRKRECT& b = engines.boxes[static_cast<size_t>(i)];
      const uint16_t x0 = static_cast<uint16_t>(kMarkLeft + 21 * i), x1 = static_cast<uint16_t>(x0 + 20);
      EXPECT_EQ(b.corner[0].x, x0);
      EXPECT_EQ(b.corner[0].y, kMarkTop);
      EXPECT_EQ(b.corner[1].x, x0);
      EXPECT_EQ(b.corner[1].y, kMarkBottom);
      EXPECT_EQ(b.corner[2].x, x1);
      EXPECT_EQ(b.corner[2].y, kMarkBottom);
      EXPECT_EQ(b.corner[3].x, x1);
      EXPECT_EQ(b.corner[3].y, kMarkTop);
      EXPECT_EQ(c.status[static_cast<size_t>(i)], 0u);
      // Ticked boxes get mark_code and the rest get the blank code. The distance is 0 for both,
      // and the second place holds the filler.
      EXPECT_EQ(c.code_at(static_cast<uint32_t>(i), 0), kTicked[i] ? c.ans.mark_code : k.blank)
          << "code kind " << k.code_kind << " box " << i;
      EXPECT_EQ(c.distance_at(static_cast<uint32_t>(i), 0), 0u);
      EXPECT_EQ(c.code_at(static_cast<uint32_t>(i), 1), c.ans.filler);
      EXPECT_EQ(c.distance_at(static_cast<uint32_t>(i), 1), 0u);
    }
    EXPECT_EQ(c.ans.count, 5u);
    EXPECT_EQ(c.ans.flags, 0u);
    expect_page_as_drawn("after the marks");
  }
  // A capacity below the boxes keeps the answer, and the boxes judged, to it.
  Call c(4, 5, 2, 1, 32);
  c.rect = {kMarkLeft, kMarkTop, kMarkRight, kMarkTop, kMarkLeft, kMarkBottom};
  ASSERT_EQ(run(c), 1);
  EXPECT_EQ(c.ans.count, 2u);
  EXPECT_EQ(engines.boxes.size(), 2u);
  EXPECT_EQ(c.code_at(1, 0), 0x824Fu);
}

TEST_F(RecRect, BadRecordsAnswerTheirCodesAndLeaveThePage) {
  struct Case {
    const char* what;
    void (*change)(Call&);
    uint32_t code;
  } const cases[] = {
      {"request size 41", [](Call& c) { c.req.size = 41; }, 0xC1800057u},
      {"answer size 40", [](Call& c) { c.ans.size = 40; }, 0xC1800057u},
      {"no status array", [](Call& c) { c.ans.status = nullptr; }, 0xC1800057u},
      {"kind 3", [](Call& c) { c.req.kind = 3; }, 0xC1810057u},
      {"kind 0", [](Call& c) { c.req.kind = 0; }, 0xC1810057u},
      {"right edge on the page's width", [](Call& c) { c.rect = {0, 0, kWidth, 0, 0, 10}; }, 0xC1830057u},
      {"bottom on the page's height", [](Call& c) { c.rect = {0, 0, 10, 0, 0, kHeight}; }, 0xC1830057u},
      {"left beyond right", [](Call& c) { c.rect = {20, 0, 10, 0, 0, 10}; }, 0xC1830057u},
      {"bottom-left beyond right", [](Call& c) { c.rect = {0, 0, 10, 0, 11, 10}; }, 0xC1830057u},
      {"top below bottom", [](Call& c) { c.rect = {0, 11, 10, 0, 0, 10}; }, 0xC1830057u},
      {"negative corner", [](Call& c) { c.rect = {-1, 0, 10, 0, 0, 10}; }, 0xC1830057u},
      {"variant 3", [](Call& c) { c.req.variant = 3; }, 0xC1830057u},
      {"option 2", [](Call& c) { c.req.option = 2; }, 0xC1830057u},
      {"candidate setting 8", [](Call& c) { c.req.candidates = 8; }, 0xC1830057u},
      {"no candidate places", [](Call& c) { c.ans.candidates = 0; }, 0xC1830057u},
      {"21 candidate places", [](Call& c) { c.ans.candidates = 21; }, 0xC1830057u},
      {"code kind 4", [](Call& c) { c.ans.code_kind = 4; }, 0xC1830057u},
      {"count 0", [](Call& c) { c.req.count = 0; }, 0xC1830057u},
      {"count 137", [](Call& c) { c.req.count = 137; }, 0xC1830057u},
      {"count 69 of one-byte codes", [](Call& c) { c.req.count = 69; c.ans.code_kind = 1; }, 0xC1830057u},
      {"count that doubles past 32 bits", [](Call& c) { c.req.count = 0x80000000u; c.ans.code_kind = 1; },
       0xC1830057u},
      {"marks over the whole page", [](Call& c) { c.req.kind = 4; }, 0xC1850057u},
      {"marks past the right edge", [](Call& c) { c.req.kind = 4; c.rect = {10, 10, kWidth, 10, 10, 30}; },
       0xC1850057u},
      {"no mark boxes", [](Call& c) { c.req.kind = 4; c.req.count = 0; c.rect = {10, 10, 50, 10, 10, 30}; },
       0xC1850057u},
      {"marks of code kind 3", [](Call& c) { c.req.kind = 4; c.ans.code_kind = 3; c.rect = {10, 10, 50, 10, 10, 30}; },
       0xC1850057u},
  };
  // Each case starts from a valid request and changes one or two fields; no engine may be called,
  // and the answer stays untouched.
  for (const Case& k : cases) {
    engines.calls.clear();
    engines.smooths.clear();
    engines.results = {record(0x8250, false)};
    Call c(1, 4, 4, 2, 32);
    k.change(c);
    // A page a recognition left in word order comes back in byte order too.
    block->context->page->Swap(CImage::kOrderWord);
    EXPECT_EQ(run(c), 0) << k.what;
    EXPECT_EQ(code(), k.code) << k.what << " " << std::hex << code();
    EXPECT_TRUE(engines.smooths.empty()) << k.what << ": a refused call does not smooth";
    EXPECT_EQ(engines.calls, std::vector<std::string>{}) << k.what;
    // A count still at 0xEEEE shows that a refused call writes nothing to the answer.
    EXPECT_EQ(c.ans.count, 0xEEEEu) << k.what;
    expect_page_as_drawn(k.what);
  }
  // Counts at their limits are read.
  for (uint32_t kind : {1u, 32u}) {
    engines.results = {record(0x8250, false)};
    Call c(1, kind == 1 ? 68 : 136, 4, 2, kind);
    EXPECT_EQ(run(c), 1) << kind << " " << std::hex << code();
  }
  Call c(1, 4, 4, 2, 32);
  // A null library, rectangle, request or answer each give the same code.
  EXPECT_EQ(Q4vaRecRect(nullptr, &c.rect, &c.req, &c.ans), 0);
  EXPECT_EQ(code(), 0xC1090057u);
  EXPECT_EQ(Q4vaRecRect(block, nullptr, &c.req, &c.ans), 0);
  EXPECT_EQ(code(), 0xC1090057u);
  EXPECT_EQ(Q4vaRecRect(block, &c.rect, nullptr, &c.ans), 0);
  EXPECT_EQ(code(), 0xC1090057u);
  EXPECT_EQ(Q4vaRecRect(block, &c.rect, &c.req, nullptr), 0);
  EXPECT_EQ(code(), 0xC1090057u);
  // With the page closed, a valid call gives the same code as a bad record size; TearDown still
  // closes the library afterwards.
  ASSERT_EQ(Q4vaClosePage(block), 1);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(code(), 0xC1800057u) << "no current page";
}

TEST_F(RecRect, FailedSmoothingEndsTheReading) {
  struct Case {
    int answer;
    uint32_t code;
  } const cases[] = {{kIppNoMemory, 0xC1440008u}, {kIppBadRecord, 0xC1440057u}};
  for (const Case& k : cases) {
    engines.smooth_answer = k.answer;
    engines.calls.clear();
    Call c(1, 4, 4, 2, 32);
    EXPECT_EQ(run(c), 0);
    EXPECT_EQ(code(), k.code);
    EXPECT_EQ(engines.calls, std::vector<std::string>{}) << "the driver is not called";
    expect_page_as_drawn("after a failed smoothing");
  }
}

TEST_F(RecRect, NeedsNoCodeKindSetting) {
  std::vector<uint8_t> value;
  // A nonzero result from reg_read_binary is taken here as the value being absent from the
  // sandbox.
  ASSERT_NE(plat::reg_read_binary(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvant\\Quorrel\\OUTPUT", "KindOfCode", value), 0u)
      << "the sandbox has no KindOfCode";
  engines.results = {record(0x8250, false)};
  Call c(2, 1, 1, 1, 32);
  // Without the setting, the answer's code kind 32 still yields two-byte codes.
  EXPECT_EQ(run(c), 1) << std::hex << code();
  EXPECT_EQ(c.code_at(0, 0), 0x8250u);
}

}  // namespace
