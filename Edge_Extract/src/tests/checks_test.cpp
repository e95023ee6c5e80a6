// Parameter checks of the searches with the codes and reasons they leave in
// the error ring, the stripe removal's failure record, the row search's
// computed mark point, and requests a caller should not make but must not
// fault on (the tests run under the address sanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Moji_Recog/src/common/ringlog.h"
#include "Tessaly/src/edge/edge_records.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "platform/bitimage.h"
#include "Edge_Extract/src/tests/scan_request.h"
#include "testkit/bitdraw.h"

namespace {

using rimfind_test::request_for;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) { return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16; }

using glyphcore::kErrorOffset;
using glyphcore::kErrorRing;

// An error record: its size, marker and status, then the exit entry it was
// logged with (its function id and value), then the caller's data.
constexpr size_t kRecordStatus = 8;
constexpr size_t kRecordEntry = 16;
constexpr size_t kEntryFunction = 12;
constexpr size_t kEntryValue = 14;
constexpr size_t kRecordData = 32;

// The error ring's records, oldest first, from the ring's start to its
// write offset.
struct ErrorRecord {
  uint32_t size, code;
  uint16_t function;
  uint16_t value;       // 8 for a failed parameter check, 10 for a failed search
  const uint8_t* data;  // size - kRecordData bytes
};
std::vector<ErrorRecord> error_records() {
  const uint32_t end = le32(logging_buffer + kErrorOffset);
  const uint8_t* ring = logging_buffer + kErrorRing;
  std::vector<ErrorRecord> out;
  for (uint32_t at = 0; at < end;) {
    const uint8_t* rec = ring + at;
    const uint32_t size = le32(rec);
    if (size < kRecordData) break;
    out.push_back({size, le32(rec + kRecordStatus), le16(rec + kRecordEntry + kEntryFunction),
                   le16(rec + kRecordEntry + kEntryValue), rec + kRecordData});
    at += size;
  }
  return out;
}
// Records written since `before` records were there (the ring never wraps
// within one test: it holds eight state dumps).
std::vector<ErrorRecord> records_since(size_t before) {
  std::vector<ErrorRecord> all = error_records();
  if (all.size() < before) return all;
  return std::vector<ErrorRecord>(all.begin() + static_cast<long>(before), all.end());
}
// Makes room in the error ring for a test's records: writes filler records
// until one wraps to the ring's start.
void rewind_error_ring() {
  const std::vector<uint8_t> filler(0x1000, 0);
  for (int i = 0; i < 8; ++i) {
    const uint32_t end = le32(logging_buffer + kErrorOffset);
    ocr_erset(0x8400, 0xA004E001, 0, static_cast<uint32_t>(filler.size()), filler.data());
    if (le32(logging_buffer + kErrorOffset) < end) return;
  }
}

// A work area as a successful edge search leaves it, over a page of the
// given size (all black: the row search must not get as far as reading it
// unless the case says so).
struct HandWork {
  std::vector<uint8_t> bits;
  EDGE_WORK work{};
  HandWork(int width, int height) : bits(static_cast<size_t>((width + 15) / 16 * 2) * height, 0xFF) {
    work.method = 0x10;
    work.line_bytes = static_cast<uint16_t>((width + 15) / 16 * 2);
    work.dpi_x = work.dpi_y = 200;
    work.width = static_cast<uint16_t>(width);
    work.height = static_cast<uint16_t>(height);
    work.image = bits.data();
    work.top_y = 100;
    work.left_x = 80;
    work.top_slope = 4096;
    work.left_slope = -4096;
  }
};

TEST(ParameterChecks, RowSearchAnswersTheCodeAndLeavesTheReason) {
  struct Case {
    const char* what;
    int height;
    void (*change)(EDGE_WORK&, LREDG_REQ&);
    uint32_t status;
    uint16_t reason;
  };
  const Case cases[] = {
      {"no words per line", 400, [](EDGE_WORK& w, LREDG_REQ&) { w.line_bytes = 0; }, 0x80050880, 1},
      {"no width", 400, [](EDGE_WORK& w, LREDG_REQ&) { w.width = 0; }, 0x80050880, 2},
      {"row 0", 400, [](EDGE_WORK&, LREDG_REQ& r) { r.row = 0; }, 0x80050880, 3},
      {"no slope", 400, [](EDGE_WORK& w, LREDG_REQ&) { w.top_slope = 0; }, 0x80050880, 4},
      {"no height", 400, [](EDGE_WORK& w, LREDG_REQ&) { w.height = 0; }, 0xA005E104, 6},
      {"distance without an expected one", 400,
       [](EDGE_WORK&, LREDG_REQ& r) { r.sides = 0; r.method = 0x30; }, 0xA005E101, 11},
      {"row below the image", 400, [](EDGE_WORK&, LREDG_REQ& r) { r.row = 301; }, 0xA005E104, 12},
  };
  rewind_error_ring();
  for (const Case& c : cases) {
    HandWork hw(320, c.height);
    LREDG_REQ r{};
    r.sides = 1;
    r.method = 0x10;
    r.row = 200;
    r.work = &hw.work;
    c.change(hw.work, r);
    const size_t before = error_records().size();
    const uint32_t got = lredg_ext_cntl(&r);  // once: every call writes its own record
    EXPECT_EQ(got, c.status) << c.what << std::hex << " got " << got;
    const std::vector<ErrorRecord> recs = records_since(before);
    // Recorded once, with the state whose reason names the check.
    ASSERT_EQ(recs.size(), 1u) << c.what;
    EXPECT_EQ(recs[0].code, c.status) << c.what;
    EXPECT_EQ(recs[0].function, 0x8503) << c.what;
    EXPECT_EQ(recs[0].value, 8) << c.what;
    EXPECT_EQ(recs[0].size, 1816u + kRecordData) << c.what;
    EXPECT_EQ(le16(recs[0].data + 2), 1816) << c.what;
    EXPECT_EQ(le16(recs[0].data + 92), c.reason) << c.what;
    EXPECT_EQ(r.left_x | r.left_y, 0) << c.what;
  }
}

TEST(ParameterChecks, RowBeyondTheLastSearchableRowFailsAtOnce) {
  // A page taller than 8,192 rows: the row passes the checks, but the
  // search refuses image rows past 8,192 before it reads anything.
  HandWork hw(64, 8400);
  LREDG_REQ r{};
  r.sides = 1;
  r.method = 0x10;
  r.row = 8100;
  r.work = &hw.work;
  rewind_error_ring();
  const size_t before = error_records().size();
  EXPECT_EQ(lredg_ext_cntl(&r), 0xA005E001u);
  const std::vector<ErrorRecord> recs = records_since(before);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].value, 10);
  EXPECT_EQ(le32(recs[0].data + 112), 0x88Eu);  // internal 0x8E with 0x800
  EXPECT_EQ(le16(recs[0].data + 66), 0x270);    // the left side ...
  EXPECT_EQ(le16(recs[0].data + 68), 8200);     // ... on image row top y + row
}

TEST(ParameterChecks, MarkPassesAnswerTheirCodes) {
  struct Case {
    const char* what;
    int width, height;
    double lrdist, ubdist;
    bool no_words;
    uint32_t status;
    uint16_t reason;
  };
  const Case cases[] = {
      {"gap wider than the image", 600, 400, 601.0, 0.0, false, 0xA004E00B, 4},
      {"lower gap taller than the image", 600, 400, 300.0, 401.0, false, 0xA004E001, 17},
      {"no words per line", 600, 400, 300.0, 0.0, true, 0x80040780, 13},
      {"no height", 600, 0, 300.0, 0.0, false, 0xA004E107, 14},
      {"no width", 0, 400, 0.5, 0.0, false, 0xA004E107, 16},
  };
  rewind_error_ring();
  for (const Case& c : cases) {
    const int words = std::max(c.width, 16) / 16 + 1;
    std::vector<uint8_t> bits(static_cast<size_t>(words * 2) * (c.height + 1), 0);
    EDGE_REQ r{};
    r.mode = 'L';
    r.image = bits.data();
    r.line_bytes = c.no_words ? 0 : static_cast<uint16_t>(words * 2);
    r.dpi_x = r.dpi_y = 200;
    r.width = static_cast<uint16_t>(c.width);
    r.height = static_cast<uint16_t>(c.height);
    r.markw = r.markh = 39.0;
    r.lrdist = c.lrdist;
    r.ubdist = c.ubdist;
    r.factor_x = r.factor_y = 1.0;
    const size_t before = error_records().size();
    EXPECT_EQ(Vesk_Edge_Extract(&r), 0) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what << std::hex << " got " << r.status;
    const std::vector<ErrorRecord> recs = records_since(before);
    ASSERT_EQ(recs.size(), 1u) << c.what;
    EXPECT_EQ(recs[0].function, 0x8405) << c.what;
    EXPECT_EQ(recs[0].value, 8) << c.what;
    EXPECT_EQ(recs[0].code, c.status) << c.what;
    EXPECT_EQ(le16(recs[0].data + 92), c.reason) << c.what;
    EXPECT_EQ(recs[0].data[28], 0x80) << c.what;  // the mark method's flag
  }
}

TEST(StripeRecord, ARowWithoutAStripeIsRecordedAndLeftAlone) {
  // Backing all round a sheet, no stripe: both runs (down from the top,
  // up from the bottom) find none, record it and change nothing.
  testkit::Scan scan = rimfind_test::small_sheet(0.0);
  const std::vector<uint8_t> before_bits = scan.words.bits;
  SHEET_AREA area{};
  rewind_error_ring();
  const size_t before = error_records().size();
  ASSERT_EQ(sheet_img_point(0, scan.words.bits.data(), static_cast<uint16_t>(scan.words.stride),
                            static_cast<uint16_t>(scan.words.height), 0, 0, 0,
                            static_cast<uint16_t>(scan.words.stride * 8 - scan.words.width), 26.35,
                            2.5, 20.0, 200, 200, 0x000, 0x270, &area),
            0u);
  EXPECT_EQ(scan.words.bits, before_bits);
  const std::vector<ErrorRecord> recs = records_since(before);
  ASSERT_EQ(recs.size(), 2u);
  for (const ErrorRecord& rec : recs) {
    EXPECT_EQ(rec.function, 0x8404);
    EXPECT_EQ(rec.code, 0xA004E107u);
    EXPECT_EQ(rec.size, 16u + kRecordData);
    EXPECT_EQ(le16(rec.data), 0);  // no stripe found
  }
}

TEST(MarkRowSearch, ComputedPointNeverReadsTheImage) {
  struct Case {
    uint16_t mark_x, mark_y;
    int16_t slope;
    uint16_t row;
    int16_t x, y;
  };
  const Case cases[] = {
      // x = mx - row / s, y = my + row + (row / s) / s.
      {100, 200, 100, 300, 97, 500},
      {100, 200, -50, 300, 106, 500},
      {100, 200, 2, 300, -50, 575},
      // A mark at x 0 is taken as missing: 5.08 mm at 200 dpi (40 dots).
      {0, 200, 100, 300, 37, 500},
  };
  for (const Case& c : cases) {
    EDGE_WORK work{};
    work.method = 0x50;
    work.line_bytes = 126;
    work.dpi_x = work.dpi_y = 200;
    work.width = 1000;
    work.height = 2000;
    work.image = nullptr;  // read it and the test faults
    work.mark_x = c.mark_x;
    work.mark_y = c.mark_y;
    work.top_y = c.mark_y;
    work.left_x = c.mark_x;
    work.top_slope = c.slope;
    work.exp_lrdist = 600;
    LREDG_REQ r{};
    r.sides = 3;  // the right side is dropped in the mark method
    r.method = 0x50;
    r.row = c.row;
    r.right_x = r.right_y = -7;
    r.work = &work;
    ASSERT_EQ(lredg_ext_cntl(&r), 0u) << c.slope;
    EXPECT_EQ(r.left_x, c.x) << c.slope;
    EXPECT_EQ(r.left_y, c.y) << c.slope;
    EXPECT_EQ(r.right_x, -7);
    EXPECT_EQ(r.right_y, -7);
  }
}

}  // namespace

namespace {

// Images exactly as long as the request says, so that the address
// sanitizer sees every read past them: odd line lengths (which a caller
// should not give), one-line pages and widths past the line.
TEST(OddRequests, ShortAndOddLinesAreNeverReadPast) {
  for (uint16_t line_bytes : {1, 3, 5, 9, 34}) {
    for (uint16_t height : {1, 2, 3, 40}) {
      for (int fill : {0x00, 0xFF, 0x5A}) {
        for (bool marks : {false, true}) {
          const size_t size = static_cast<size_t>(line_bytes) * height;
          std::unique_ptr<uint8_t[]> bits(new uint8_t[size]);
          std::memset(bits.get(), fill, size);
          for (uint16_t width : {static_cast<uint16_t>(line_bytes * 8),
                                 static_cast<uint16_t>(line_bytes * 8 + 20)}) {
            EDGE_POINT p{10, 1};
            EDGE_POINT* list[] = {&p, nullptr};
            EDGE_REQ r{};
            r.mode = marks ? 'L' : 'E';
            r.image = bits.get();
            r.line_bytes = line_bytes;
            r.dpi_x = r.dpi_y = 200;
            r.width = width;
            r.height = height;
            if (marks) {
              r.markw = r.markh = 4;
              r.lrdist = 8;
            }
            r.factor_x = r.factor_y = 1.0;
            r.points = list;
            const int answer = Vesk_Edge_Extract(&r);
            EXPECT_TRUE(answer == 1 || r.status != 0);
          }
        }
      }
    }
  }
}

}  // namespace

namespace {

// Doubles no definition holds (huge, infinite, not a number) are truncated
// as the processor does it: 0x80000000, whose low bits are 0.
TEST(OddRequests, OutOfRangeDoublesTruncateToTheIndefiniteInteger) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Point mapping with out-of-range factors.
  struct Case {
    uint8_t mode;
    double fx, fy;
    EDGE_POINT out;
  };
  const Case cases[] = {
      {'p', 1e12, 1.0, {INT32_MIN + 100, 20 + 50}},
      {'p', 1.0, nan, {10 + 100, INT32_MIN + 50}},
      {'l', -inf, 1e300, {INT32_MIN, INT32_MIN}},
  };
  for (const Case& c : cases) {
    EDGE_POINT p{10, 20};
    EDGE_POINT* list[] = {&p, nullptr};
    EDGE_REQ r{};
    r.mode = c.mode;
    r.sx = 100;
    r.sy = 50;
    r.factor_x = c.fx;
    r.factor_y = c.fy;
    r.points = list;
    ASSERT_EQ(Vesk_Edge_Extract(&r), 1);
    EXPECT_EQ(p.x, c.out.x) << c.mode;
    EXPECT_EQ(p.y, c.out.y) << c.mode;
  }

  // An expected sheet size out of range names no size: the factor stays 1.0.
  testkit::Scan scan = rimfind_test::small_sheet(0.5);
  for (double expected : {1e12, -1e12, inf, nan}) {
    EDGE_REQ r = request_for(scan, 'L');
    r.swdth = expected;
    r.shigh = expected;
    ASSERT_EQ(Vesk_Edge_Extract(&r), 1) << expected;
    EXPECT_NE(r.found_swdth, 0);
    EXPECT_EQ(r.factor_x, 1.0) << expected;
    EXPECT_EQ(r.factor_y, 1.0) << expected;
  }

  // Out-of-range mark sizes keep a byte of 0 (the pass's default size),
  // and an out-of-range distance a word of 0.
  EDGE_WORK work{};
  rimfind_test::edge_main(scan, &work, 1e12, nan, 3e9);
  EXPECT_EQ(work.method, 0x50);
  EXPECT_EQ(work.mark_w, 0);
  EXPECT_EQ(work.mark_h, 0);
  EXPECT_EQ(work.exp_lrdist, 0);
}

}  // namespace

namespace {

TEST(MarkPasses, NoLowerMarkWhereExpectedFailsTheSecondPass) {
  // Marks of 5 mm, the pair 150 mm apart, the lower mark 90 mm below; the
  // request expects it 60 mm below (or finds no lower mark at all).
  const double dpmm = 200 / 25.4;
  for (double lower_mm : {90.0, 0.0}) {
    testkit::Scan scan = testkit::render_scan(testkit::base_mark_form(200, 0.5, 5, 150, lower_mm));
    EDGE_REQ r = request_for(scan, 'L');
    r.markw = r.markh = 5 * dpmm;
    r.lrdist = 150 * dpmm;
    r.ubdist = 60 * dpmm;
    r.factor_y = 3.0;
    rewind_error_ring();
    const size_t before = error_records().size();
    EXPECT_EQ(Vesk_Edge_Extract(&r), 0) << lower_mm;
    EXPECT_EQ(r.status, 0xA004E00Du) << lower_mm << std::hex << " got " << r.status;
    EXPECT_EQ(r.sx | r.sy | r.found_lrdist | r.found_ubdist | r.skew, 0);
    EXPECT_EQ(r.factor_y, 3.0);
    const std::vector<ErrorRecord> recs = records_since(before);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].function, 0x8405);
    EXPECT_EQ(recs[0].value, 10);
    EXPECT_EQ(le32(recs[0].data + 112), 0x78Du);  // internal 0x8D with 0x700
    EXPECT_EQ(recs[0].data[27], 0x31);            // the second pass with a distance
    EXPECT_EQ(le16(recs[0].data + 60), static_cast<uint16_t>(60 * dpmm));
  }
}

}  // namespace

namespace {

class WorkArea : public testing::Test {
 protected:
  void TearDown() override { image_entoru_extern_flag = 1; }
};

TEST_F(WorkArea, HoldsTheRequestTheConstantsAndTheResults) {
  testkit::Scan scan = rimfind_test::small_sheet(0.5);
  // Only the low 16 bits of the switch are read: 0x10000 turns the
  // stripe removal on (the sheet has no stripe, so nothing is painted).
  image_entoru_extern_flag = 0x10000;
  EDGE_WORK work{};
  uint16_t w[8];
  int16_t skew = 0;
  ASSERT_EQ(Vesk_Edge_Main(scan.words.bits.data(), static_cast<uint16_t>(scan.words.stride), 200,
                           200, static_cast<uint16_t>(scan.words.width),
                           static_cast<uint16_t>(scan.words.height), 0, 0, 0, 0, 3, 4, 5, 6, &w[0],
                           &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], &skew, &work),
            0u);
  EXPECT_EQ(work.stripe_switch, 0);
  EXPECT_EQ(work.method, 0x10);
  EXPECT_EQ(work.line_bytes, scan.words.stride);
  EXPECT_EQ(work.width, scan.words.width);
  EXPECT_EQ(work.height, scan.words.height);
  // The margins in the work area's order: top, left, right, bottom.
  EXPECT_EQ(work.top_disable, 3);
  EXPECT_EQ(work.left_disable, 5);
  EXPECT_EQ(work.right_disable, 6);
  EXPECT_EQ(work.bottom_disable, 4);
  EXPECT_EQ(work.mm_1, 1.0);
  EXPECT_EQ(work.mm_inset, 26.35);
  EXPECT_EQ(work.mm_band, 2.5);
  EXPECT_EQ(work.mm_span, 20.0);
  EXPECT_EQ(work.mm_step, 15.0);
  const uint8_t masks[4] = {0x18, 0x04, 0x02, 0x01};
  const uint16_t sides[4][4] = {{0x000, 0x270, 0x000, 0x270}, {0x000, 0x090, 0x000, 0x090},
                                {0x180, 0x270, 0x000, 0x270}, {0x180, 0x090, 0x000, 0x270}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(work.directions[i].mask, masks[i]);
    EXPECT_EQ(work.directions[i].first_side, sides[i][0]);
    EXPECT_EQ(work.directions[i].second_side, sides[i][1]);
    EXPECT_EQ(work.directions[i].first_dir, sides[i][2]);
    EXPECT_EQ(work.directions[i].second_dir, sides[i][3]);
  }
  // The results, and the words handed to the caller.
  EXPECT_EQ(w[6], work.left_x);   // sx
  EXPECT_EQ(w[7], work.top_y);    // sy
  EXPECT_EQ(skew, work.top_slope);
  EXPECT_EQ(w[0], work.corner_x);
  EXPECT_EQ(w[1], work.corner_y);
  EXPECT_EQ(w[4], work.area.right_x - work.area.left_x + 1);
  EXPECT_EQ(w[5], work.area.bottom_y - work.area.top_y + 1);
  EXPECT_EQ(w[2] | w[3], 0);
  EXPECT_EQ(work.area.phases, 0x3F00);
  EXPECT_EQ(work.exp_lrdist | work.exp_ubdist | work.mark_w | work.mark_h, 0);
  // The left edge's slope is kept as the second slope, negated into the
  // top edge's sense: a turned sheet gives both the same sign.
  EXPECT_GT(work.left_slope * work.top_slope, 0) << work.left_slope << " " << work.top_slope;
}

}  // namespace

namespace {

TEST(RowSearchImage, RightSideLeavesTheCallersDotsAlone) {
  testkit::Scan scan = rimfind_test::small_sheet(0.4);
  ASSERT_NE(scan.words.width % 16, 0);
  // Dots past the image width in the last word of every line, set and
  // clear in turn, which a right-side search must not change.
  for (int y = 0; y < scan.words.height; ++y)
    for (int x = scan.words.width; x < static_cast<int>(scan.words.stride * 8); ++x)
      if ((x + y) % 2 == 0) plat::bits::set_w(scan.words.bits.data(), scan.words.stride, x, y, true);
  const std::vector<uint8_t> before = scan.words.bits;
  EDGE_WORK work{};
  ASSERT_EQ(rimfind_test::edge_main(scan, &work), 0u);
  LREDG_REQ r{};
  r.sides = 2;
  r.method = 0x10;
  r.row = 300;
  r.work = &work;
  const uint32_t got = lredg_ext_cntl(&r);
  ASSERT_EQ(got, 0u) << std::hex << got;
  EXPECT_GT(r.right_x, work.left_x);
  EXPECT_EQ(scan.words.bits, before);
}

}  // namespace

namespace {

TEST(StripeRemoval, StripeThroughTheBottomBackingIsPaintedFromBelow) {
  // A 150 x 110 mm sheet 10 mm from the top on a 130 mm scan: 10 mm of
  // backing below it, crossed by a 12 mm white stripe.
  testkit::Scan scan = rimfind_test::small_sheet(0.0);
  const double dpmm = 200 / 25.4;
  const int x0 = static_cast<int>(80 * dpmm), x1 = x0 + static_cast<int>(12 * dpmm) - 1;
  const int sheet_bottom = static_cast<int>(120 * dpmm);
  scan.image.fill_rect(x0, sheet_bottom + 2, x1, scan.image.height() - 1, false);
  scan.words = scan.image.to_word_order();
  SHEET_AREA area{};
  const uint16_t right = static_cast<uint16_t>(scan.words.stride * 8 - scan.words.width);
  ASSERT_EQ(sheet_img_point(0, scan.words.bits.data(), static_cast<uint16_t>(scan.words.stride),
                            static_cast<uint16_t>(scan.words.height), 0, 0, 0, right, 26.35, 2.5,
                            20.0, 200, 200, 0x000, 0x270, &area),
            0u);
  const testkit::Bitmap after = testkit::Bitmap::from_word_order(
      scan.words.bits.data(), scan.words.stride, scan.words.width, scan.words.height);
  const int mid = (x0 + x1) / 2;
  for (int y = sheet_bottom + 6; y < scan.image.height(); ++y) EXPECT_TRUE(after.get(mid, y)) << y;
  EXPECT_FALSE(after.get(mid, sheet_bottom - 20));  // the sheet stays white
  // The bottom point, found on the column 26.35 mm inside the left edge,
  // is the sheet's bottom.
  EXPECT_NEAR(area.bottom_y, sheet_bottom, 2);
}

}  // namespace

namespace {

// Every row, side and method word a caller of lredg_ext_cntl could give,
// after a successful edge search and a successful mark search: each call
// answers 0 or a row-search code and reads nothing outside the page.
TEST(OddRequests, RowSearchesOfAnyRowSideAndMethod) {
  const double dpmm = 200 / 25.4;
  testkit::Scan sheet = rimfind_test::small_sheet(-0.7);
  testkit::Scan form = testkit::render_scan(testkit::base_mark_form(200, 0.5, 5, 150, 90));
  EDGE_WORK edge{}, marks{};
  ASSERT_EQ(rimfind_test::edge_main(sheet, &edge), 0u);
  ASSERT_EQ(rimfind_test::edge_main(form, &marks, 5 * dpmm, 5 * dpmm, 150 * dpmm), 0u);
  const uint16_t rows[] = {0, 1, 16, 300, 707, 1000, 8191, 40000, 65535};
  const uint16_t methods[] = {0x00, 0x10, 0x20, 0x30, 0x50, 0x70, 0x80, 0x90, 0xB0, 0xD0, 0xF0};
  for (EDGE_WORK* base : {&edge, &marks}) {
    for (uint16_t method : methods) {
      for (uint16_t sides = 0; sides < 4; ++sides) {
        for (uint16_t row : rows) {
          EDGE_WORK work = *base;
          LREDG_REQ r{};
          r.sides = sides;
          r.method = method;
          r.row = row;
          r.work = &work;
          const uint32_t c = lredg_ext_cntl(&r);
          EXPECT_TRUE(c == 0 || (c >> 16) == 0xA005 || (c >> 16) == 0x8005)
              << std::hex << c << " method " << method << " sides " << sides << std::dec << " row " << row;
        }
      }
    }
  }
}

}  // namespace

namespace {

TEST(OddRequests, StripePaintingStaysInsideAnOddLine) {
  // 41 bytes a line (odd: the searches read whole 16-bit words, 20 of
  // them) and 30 lines, black but for a white stripe that, widened, reaches
  // the line's last dot. The buffer is exactly as long as the request says.
  const uint16_t line_bytes = 41, height = 30;
  const size_t size = static_cast<size_t>(line_bytes) * height;
  std::unique_ptr<uint8_t[]> bits(new uint8_t[size]);
  std::memset(bits.get(), 0xFF, size);
  for (int y = 0; y < height; ++y)
    for (int x = 226; x <= 304; ++x)
      plat::bits::set_w(bits.get(), line_bytes - 1, x, y, false);
  SHEET_AREA area{};
  const uint32_t c = sheet_img_point(0, bits.get(), line_bytes, height, 0, 0, 0, 0, 26.35, 2.5,
                                     20.0, 200, 200, 0x000, 0x270, &area);
  EXPECT_NE(c, 0u);  // no sheet on such a page
}

}  // namespace

namespace {

TEST(RowSearchRetries, HiddenEdgeIsTakenBelowThenAboveThenGivenUp) {
  // Black bars across the left edge hide it on the asked row, then on the
  // row 16 below, then on the row 32 above (16 at 200 dpi: the least step).
  struct Case {
    std::vector<int> hidden;  // rows relative to the asked one
    uint32_t status;
    int found;                // row relative to the asked one
  };
  const Case cases[] = {
      {{}, 0, 0},
      {{0}, 0, 16},
      {{0, 16}, 0, -32},
      {{0, 16, -32}, 0xA005E006, 0},
  };
  for (const Case& c : cases) {
    testkit::Scan scan = rimfind_test::small_sheet(0.3);
    EDGE_WORK work{};
    ASSERT_EQ(rimfind_test::edge_main(scan, &work), 0u);
    const int row = work.top_y + 400;
    for (int d : c.hidden) scan.image.fill_rect(0, row + d - 2, work.left_x + 200, row + d + 7);
    scan.words = scan.image.to_word_order();
    work.image = scan.words.bits.data();
    LREDG_REQ r{};
    r.sides = 1;
    r.method = 0x10;
    r.row = 400;
    r.work = &work;
    const uint32_t got = lredg_ext_cntl(&r);
    EXPECT_EQ(got, c.status) << c.hidden.size() << std::hex << " got " << got;
    if (c.status == 0) {
      EXPECT_EQ(r.left_y, row + c.found) << c.hidden.size();
      EXPECT_NEAR(r.left_x, work.left_x - (row + c.found) * std::tan(0.3 * 3.14159265358979 / 180.0), 2.0);
    }
  }
}

}  // namespace

namespace {

TEST(OddRequests, EdgeRelativePointsAtTheEndsOfTheRangeWrapAround) {
  // 'E' adds the left edge to the point's x, and on a failed row search the
  // origin to its y: at the ends of the 32-bit range the sums wrap as
  // 32-bit (and 16-bit) arithmetic does, without undefined behaviour.
  testkit::Scan scan = rimfind_test::small_sheet(0.4);
  EDGE_REQ search = request_for(scan, 'L');
  ASSERT_EQ(Vesk_Edge_Extract(&search), 1);
  for (EDGE_POINT start : {EDGE_POINT{INT32_MAX, INT32_MAX}, EDGE_POINT{INT32_MIN, INT32_MIN},
                           EDGE_POINT{INT32_MAX, 65536}}) {
    EDGE_POINT p = start;
    EDGE_POINT* list[] = {&p, nullptr};
    EDGE_REQ r = request_for(scan, 'E');
    r.points = list;
    ASSERT_EQ(Vesk_Edge_Extract(&r), 1);
    ASSERT_NE(r.status, 0u);  // no row search on such rows
    const int16_t ey = static_cast<int16_t>(static_cast<int64_t>(start.y) + search.sy);
    EXPECT_EQ(p.x, static_cast<int32_t>(static_cast<int64_t>(start.x) + search.sx));
    EXPECT_EQ(p.y, search.sx / search.skew + ey);
  }
}

}  // namespace
