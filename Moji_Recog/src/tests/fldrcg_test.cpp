// The field recognition driver's contract: what field_rcg_cntl answers,
// writes and leaves for lists of fields on a blank page, the per-field
// answers of the kinds whose readers come later, the failure boxes, the
// neighbour limits, the wrapper, the printed-kanji test, the dumps, and the
// re-read of doubtful characters without their specks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Moji_Recog/src/Debug_Moji/debug_dump.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/glyphcore.h"
#include "platform/bitimage.h"
#include "testkit/glyph.h"
#include "testkit/sandbox.h"
#include "testkit/testenv.h"

namespace {

using namespace glyphcore;

constexpr int kPageWidth = 640, kPageHeight = 200;

// A blank page of word-order rows and its descriptor.
struct Page {
  std::vector<uint16_t> bits;
  IMGDESC desc{};
  Page() {
    const size_t stride = plat::bits::word_order_stride(kPageWidth);
    bits.assign(stride / 2 * kPageHeight, 0);
    desc.x_resolution = desc.y_resolution = 240;
    desc.page_width = kPageWidth;
    desc.page_height = kPageHeight;
    desc.page_row_bytes = static_cast<uint16_t>(stride);
    desc.page_bits = bits.data();
  }
};

struct Box {
  int x0, y0, x1, y1;
};

FLDFMT make_field(Page& page, uint16_t no, uint8_t kind, uint16_t positions, Box b) {
  FLDFMT f{};
  f.field_no = no;
  f.kind = kind;
  f.positions = positions;
  f.outputs = positions;
  f.category = 0x04;
  f.out_code = 'A';
  f.corners[0] = {static_cast<uint16_t>(b.x0), static_cast<uint16_t>(b.y0)};
  f.corners[1] = {static_cast<uint16_t>(b.x0), static_cast<uint16_t>(b.y1)};
  f.corners[2] = {static_cast<uint16_t>(b.x1), static_cast<uint16_t>(b.y0)};
  f.corners[3] = {static_cast<uint16_t>(b.x1), static_cast<uint16_t>(b.y1)};
  f.image = &page.desc;
  return f;
}

std::vector<FLDFMT*> list_of(std::vector<FLDFMT>& fields) {
  std::vector<FLDFMT*> l;
  for (FLDFMT& f : fields) l.push_back(&f);
  l.push_back(nullptr);
  return l;
}

FLDRSLT_HDR* const kUntouched = reinterpret_cast<FLDRSLT_HDR*>(uintptr_t{0x5A5A5A50});

// The all-reject result of n records at p.
void expect_all_reject(const uint8_t* p, uint32_t n) {
  FLDRSLT_HDR h;
  std::memcpy(&h, p, sizeof h);
  EXPECT_EQ(h.total_bytes, 8 + 52 * n);
  EXPECT_EQ(h.records, n);
  for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(p[8 + 52 * i], 2) << i;
}

struct KeyWord {
  uint32_t saved = Vesk_Moji_Recog_Key;
  explicit KeyWord(uint32_t v) { Vesk_Moji_Recog_Key = v; }
  ~KeyWord() { Vesk_Moji_Recog_Key = saved; }
};

// A field that ends with the geometry warning: its right corner lies
// past the last image column.
Box past_edge() { return {100, 40, kPageWidth, 80}; }
// A field whose kind has no reader yet: an error.
Box good() { return {100, 40, 400, 80}; }

// One record of the error ring.
struct ErrorRecord {
  uint32_t status;
  uint16_t function;
  std::vector<uint8_t> data;
};

uint32_t ring32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

void clear_rings() { std::memset(logging_buffer, 0, sizeof logging_buffer); }

// The error ring's records from its start to its write offset (the rings
// are cleared first, so nothing has wrapped).
std::vector<ErrorRecord> error_records() {
  std::vector<ErrorRecord> out;
  const uint8_t* ring = logging_buffer + 49184;
  const uint32_t end = ring32(logging_buffer + 16);
  for (uint32_t at = 0; at < end;) {
    const uint8_t* r = ring + at;
    const uint32_t size = ring32(r);
    if (size < 32 || at + size > end || ring32(r + 4) != 0xABCDEFABu) {
      ADD_FAILURE() << "a damaged record at " << at;
      break;
    }
    out.push_back({ring32(r + 8), static_cast<uint16_t>(r[28] | r[29] << 8), std::vector<uint8_t>(r + 32, r + size)});
    at += size;
  }
  return out;
}

// A jikan segmenter that cannot cut its field, for as long as it lives: the
// driver then leaves the field rejected without an error.
int cannot_cut(JIKAN_WORK*, int) { return -2; }
struct UncutJikan {
  JikanSegmenter old = set_jikan_segmenter(cannot_cut);
  ~UncutJikan() { set_jikan_segmenter(old); }
};

// One field read alone by the per-field recognition, with its own CCBs.
struct OneField {
  FLDFMT f;
  std::vector<CCB> ccbs;
  FLD_CALL_BLOCK block;
  OneField(Page& page, uint16_t no, uint8_t kind, uint16_t cut_flags, uint16_t rcg_flags, uint16_t positions, Box b)
      : f(make_field(page, no, kind, positions, b)), ccbs(positions + 4u) {
    f.cut_flags = cut_flags;
    f.rcg_flags = rcg_flags;
    f.first_ccb = ccbs.data();
  }
  uint32_t read() {
    uint16_t word = 0;
    return field_rcg(&f, nullptr, &word, &block);
  }
};

TEST(FieldDriver, ContractOfWholeCalls) {
  testkit::Sandbox sb;
  Page page;
  DIC_LIST dic{};
  std::vector<uint8_t> buffer(4096, 0xCC);

  {  // An empty list answers 0 and writes nothing.
    FLDFMT* none[1] = {nullptr};
    EXPECT_EQ(field_rcg_cntl(none, &dic, nullptr, buffer.data(), 4096, nullptr), 0u);
    EXPECT_EQ(buffer[0], 0xCC);
  }
  {  // Warnings only: nothing was read, nothing written.
    std::vector<FLDFMT> fields = {make_field(page, 1, 0xA0, 4, past_edge()),
                                  make_field(page, 2, 0xA2, 3, good())};
    for (FLDFMT& f : fields) f.result = kUntouched;
    auto l = list_of(fields);
    EXPECT_EQ(field_rcg_cntl(l.data(), &dic, nullptr, buffer.data(), 4096, nullptr), kFldNothingRead);
    for (FLDFMT& f : fields) EXPECT_EQ(f.result, kUntouched);
    EXPECT_EQ(buffer[0], 0xCC);
    RCGHDR h{};
    EXPECT_EQ(field_rcg_cntl(l.data(), &dic, nullptr, buffer.data(), 4096, &h), kFldNothingReadEdit);
    EXPECT_EQ(dic.field_work, nullptr);
  }
  {  // Stop key: a failing field gives every field its all-reject result.
    KeyWord key(kKeyStopOnFieldError);
    std::vector<FLDFMT> fields = {make_field(page, 1, 0x04, 3, good()),
                                  make_field(page, 2, 0xA0, 5, good())};
    auto l = list_of(fields);
    EXPECT_EQ(field_rcg_cntl(l.data(), &dic, nullptr, buffer.data(), 4096, nullptr), 0u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(fields[0].result), buffer.data());
    expect_all_reject(buffer.data(), 3);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(fields[1].result), buffer.data() + 8 + 52 * 3);
    expect_all_reject(buffer.data() + 8 + 52 * 3, 5);
    // A buffer that holds only the first: the second keeps its pointer.
    fields[1].result = kUntouched;
    EXPECT_EQ(field_rcg_cntl(l.data(), &dic, nullptr, buffer.data(), 8 + 52 * 3 + 20, nullptr), 0u);
    EXPECT_EQ(fields[1].result, kUntouched);
    EXPECT_EQ(dic.field_work, nullptr);
  }
}

TEST(FieldDriver, AllocationFailureAnswersItsCode) {
  testkit::Sandbox sb;
  Page page;
  DIC_LIST dic{};
  std::vector<uint8_t> buffer(4096, 0);
  std::vector<FLDFMT> fields = {make_field(page, 1, 0xA0, 4, good())};
  auto l = list_of(fields);
  for (uint64_t at : {1u, 2u}) {  // the work area, then the CCB area
    SCOPED_TRACE(at);
    clear_rings();
    {
      WorkMemWatch watch(at);
      EXPECT_EQ(field_rcg_cntl(l.data(), &dic, nullptr, buffer.data(), 4096, nullptr), kFldCallNoMemory);
      EXPECT_EQ(watch.outstanding(), 0u);
    }
    // The record under the driver's own function, without data.
    const std::vector<ErrorRecord> records = error_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].status, kFldNoMemory);
    EXPECT_EQ(records[0].function, kLogDriver);
    EXPECT_TRUE(records[0].data.empty());
    {
      WorkMemWatch watch(at);
      RCGHDR h{};
      EXPECT_EQ(field_rcg_cntl(l.data(), &dic, nullptr, buffer.data(), 4096, &h), kFldNoMemory);
    }
    EXPECT_EQ(dic.field_work, nullptr);
  }
}

// Per-field answers of the checks before reading, and of fields that fail.
TEST(FieldDriver, PerFieldAnswers) {
  const UncutJikan uncut;
  testkit::Sandbox sb;
  Page page;
  struct Case {
    const char* what;
    uint8_t kind;
    uint16_t cut_flags;
    uint16_t rcg_flags;
    uint16_t positions;
    Box box;
    uint32_t expect;
  };
  const Case cases[] = {
      {"right corner past the last column", 0xA0, 0, 0, 4, past_edge(), kFldBadGeometry},
      {"right corner on the last column", 0xA2, 0, 0, 4, {100, 40, kPageWidth - 1, 80}, kFldNoFrame},
      {"bottom above top", 0xA0, 0, 0, 4, {100, 80, 400, 40}, kFldBadGeometry},
      {"black frame without a reader", 0xA2, 0, 0, 4, good(), kFldNoFrame},
      {"jikan field its segmenter cannot cut", 0x60, 0, 0x0004, 4, good(), 0},
      {"bar-code field past the edge", 0x08, 0, 0, 4, past_edge(), kFldBadGeometry},
      {"font bits 0x14", 0x60, 0x14, 0, 4, good(), kFldBadFont},
      {"font bits 8 (a katakana bit): font B, whose set is missing", 0x60, 0x08, 0, 4, good(), kFldNoDictionary},
      {"magnetic ink without its dictionary", 0x60, 0x10, 0, 4, good(), kFldNoDictionary},
      {"137 positions", 0xA0, 0, 0, 137, good(), kFldTooMany},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OneField one(page, 9, c.kind, c.cut_flags, c.rcg_flags, c.positions, c.box);
    const std::vector<CCB>& ccbs = one.ccbs;
    const FLD_CALL_BLOCK& block = one.block;
    EXPECT_EQ(one.read(), c.expect);
    if (c.positions > kFieldPositionLimit) {
      EXPECT_EQ(ccbs[0].state, 0);  // nothing was built, nothing rewritten
      continue;
    }
    // Every position rejected, in place, numbered, the last one marked.
    for (int i = 0; i < c.positions; ++i) {
      EXPECT_EQ(ccbs[i].state & 0x8010, 0x8010) << i;
      EXPECT_NE(ccbs[i].image_state & kPosNominal, 0) << i;
      EXPECT_EQ(ccbs[i].position, i + 1) << i;
      if (c.kind == 0x08) {
        EXPECT_EQ(ccbs[i].decided_count, 1) << i;
        EXPECT_EQ(ccbs[i].decided[0].code, 0x5A) << i;
      }
    }
    EXPECT_NE(ccbs[c.positions - 1].state & kCcbLastOfField, 0);
    EXPECT_EQ(block.jikan_count, (c.rcg_flags & 4) != 0 ? 1u : 0u);
  }
}

// Marks and bar codes have their readers: on a page without timing marks
// or bars the field is read (answer 0), its columns rejected or its
// positions blank.
TEST(FieldDriver, MarkAndBarCodeFieldsGoToTheirReaders) {
  testkit::Sandbox sb;
  Page page;
  MARKDEF def{};
  def.mark_code = 0x40;
  def.rows = 4;
  for (const uint8_t kind : {uint8_t{0x04}, uint8_t{0x08}}) {
    SCOPED_TRACE(int{kind});
    FLDFMT f = make_field(page, 9, kind, 4, good());
    f.kind_def = &def;
    f.cut_flags = kind == 0x08 ? 32 : 0;
    std::vector<CCB> ccbs(4 + 4);
    f.first_ccb = ccbs.data();
    uint16_t word = 0;
    FLD_CALL_BLOCK block;
    EXPECT_EQ(field_rcg(&f, nullptr, &word, &block), 0u);
    for (int i = 0; i < 4; ++i) {
      if (kind == 0x04) {
        EXPECT_NE(ccbs[i].state & kCcbRejected, 0) << i;
        EXPECT_EQ(ccbs[i].decided_count, 0) << i;
      } else {
        // No bar-code table in the context: every position is rejected.
        EXPECT_EQ(ccbs[i].state & 0x8010, 0x8010) << i;
        EXPECT_EQ(ccbs[i].decided[0].code, 0x6F) << i;
      }
    }
  }
}

// A field that fails leaves its record last: its status under the
// per-field function, with the field record's 256 stored bytes as they
// were when it failed (after the record of the step that found the
// fault, where that step keeps one). A field that ends quietly leaves none.
TEST(FieldDriver, FailedFieldsLeaveTheirRecordInTheErrorRing) {
  const UncutJikan uncut;
  testkit::Sandbox sb;
  Page page;
  struct Case {
    const char* what;
    uint8_t kind;
    uint16_t cut_flags, rcg_flags, positions;
    Box box;
    uint32_t status;  // 0: no record
    int step;         // the function of a step that reported it first (0: none)
  };
  const Case cases[] = {
      {"bad geometry", 0xA0, 0, 0, 4, past_edge(), kFldBadGeometry, 0},
      {"no frame", 0xA2, 0, 0, 4, good(), kFldNoFrame, 0},
      {"a kind without a reader", 0x30, 0, 0, 3, good(), kFldUnknownKind, 0},
      {"font bits 0x14", 0x60, 0x14, 0, 4, good(), kFldBadFont, kLogPrinted},
      {"137 positions", 0xA0, 0, 0, 137, good(), kFldTooMany, 0},
      {"jikan field its segmenter cannot cut", 0x60, 0, 0x0004, 4, good(), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OneField one(page, 21, c.kind, c.cut_flags, c.rcg_flags, c.positions, c.box);
    const FLDFMT& f = one.f;
    clear_rings();
    EXPECT_EQ(one.read(), c.status);
    const std::vector<ErrorRecord> records = error_records();
    if (c.status == 0) {
      EXPECT_TRUE(records.empty());
      continue;
    }
    ASSERT_EQ(records.size(), c.step != 0 ? 2u : 1u);
    if (c.step != 0) {
      EXPECT_EQ(records[0].status, c.status);
      EXPECT_EQ(records[0].function, c.step);
    }
    const ErrorRecord& r = records.back();
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.function, kLogField);
    uint8_t stored[kFldfmtStoredSize];
    fldfmt_write(f, stored);
    ASSERT_EQ(r.data.size(), sizeof stored);
    EXPECT_EQ(std::memcmp(r.data.data(), stored, sizeof stored), 0);
  }
}

// A call of warnings only leaves its fields' records, each naming its
// field.
TEST(FieldDriver, WarningsLeaveTheirFieldsRecords) {
  testkit::Sandbox sb;
  Page page;
  DIC_LIST dic{};
  std::vector<uint8_t> buffer(4096, 0);
  clear_rings();
  std::vector<FLDFMT> warned = {make_field(page, 5, 0xA0, 4, past_edge()), make_field(page, 6, 0xA2, 3, good())};
  auto w = list_of(warned);
  EXPECT_EQ(field_rcg_cntl(w.data(), &dic, nullptr, buffer.data(), 4096, nullptr), kFldNothingRead);
  const std::vector<ErrorRecord> records = error_records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].status, kFldBadGeometry);
  EXPECT_EQ(records[1].status, kFldNoFrame);
  for (const ErrorRecord& r : records) {
    EXPECT_EQ(r.function, kLogField);
    ASSERT_EQ(r.data.size(), kFldfmtStoredSize);
  }
  // Each record names its own field (the first stored word).
  EXPECT_EQ(records[0].data[0] | records[0].data[1] << 8, 5);
  EXPECT_EQ(records[1].data[0] | records[1].data[1] << 8, 6);
}

// The class comparison of a classified printed copy in the mixed-field
// reading, over a hand-made class table: rows 0 and 1 are one class,
// rows 2 and 3 others.
TEST(FieldDriver, MixedClassComparison) {
  CMP_CODETBL table[4]{};
  table[0].template_offset = table[1].template_offset = 100;
  table[2].template_offset = 200;
  table[3].template_offset = 300;
  struct Case {
    const char* what;
    std::vector<CCB_CAND> raw;
    float row_margin, ccb_margin;
    bool close;
  };
  const Case cases[] = {
      {"another class within the margin", {{0, 10}, {1, 11}, {2, 14}}, 5, 0, true},
      {"another class just at the margin", {{0, 10}, {2, 15}}, 5, 0, false},
      {"another class beyond the margin", {{0, 10}, {3, 16}}, 5, 0, false},
      {"only its own class", {{0, 10}, {1, 10.5f}}, 5, 0, false},
      {"one candidate", {{2, 10}}, 5, 0, false},
      {"no candidate", {}, 5, 0, false},
      {"no margin", {{0, 10}, {2, 10.5f}}, 0, 0, false},
      {"the CCB's margin before its row's", {{0, 10}, {2, 12}}, 0, 5, true},
      {"the CCB's margin before its row's, beyond", {{0, 10}, {2, 12}}, 5, 1, false},
      {"the first row's margin, not the other's", {{2, 10}, {0, 14}}, 5, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (CMP_CODETBL& r : table) r.margin = 0;
    table[c.raw.empty() ? 0 : c.raw[0].row].margin = c.row_margin;
    CCB k{};
    k.kind = 0x60;
    k.class_table = table;
    k.margin = c.ccb_margin;
    k.raw.count = static_cast<uint32_t>(c.raw.size());
    for (size_t i = 0; i < c.raw.size(); ++i) k.raw.cand[i] = c.raw[i];
    EXPECT_EQ(mixed_class_close(k), c.close);
  }
  CCB none{};
  none.kind = 0x60;
  none.raw.count = 2;
  EXPECT_FALSE(mixed_class_close(none));  // no class table
}

TEST(FieldDriver, FallbackBoxesAreLevelBeforeTheSkewTableAndFollowItAfter) {
  testkit::Sandbox sb;
  Page page;
  {  // Bad geometry: evenly spaced, level, pitch + 1 wide.
    FLDFMT f = make_field(page, 1, 0xA0, 4, past_edge());
    std::vector<CCB> ccbs(8);
    f.first_ccb = ccbs.data();
    uint16_t word = 0;
    FLD_CALL_BLOCK block;
    ASSERT_EQ(field_rcg(&f, nullptr, &word, &block), kFldBadGeometry);
    const int pitch = (kPageWidth - 100) / 4, height = (40 + 40 + 2) / 2;
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(ccbs[i].cell[0], 100 + i * (pitch + 1));
      EXPECT_EQ(ccbs[i].cell[1], 60 - height / 2);
      EXPECT_EQ(ccbs[i].cell[2], pitch + 1);
      EXPECT_EQ(ccbs[i].cell[3], height);
      EXPECT_EQ(std::memcmp(ccbs[i].cell, ccbs[i].ink, sizeof ccbs[i].cell), 0);
    }
  }
  {  // Skewed printed field failing at the dispatch: boxes follow the
     // skew table; its extra positions are dropped.
    FLDFMT f = make_field(page, 2, 0x60, 6, good());
    f.corners[2].y = 52;
    f.corners[3].y = 92;
    f.cut_flags = 0x14;
    std::vector<CCB> ccbs(10);
    f.first_ccb = ccbs.data();
    uint16_t word = 0;
    FLD_CALL_BLOCK block;
    ASSERT_EQ(field_rcg(&f, nullptr, &word, &block), kFldBadFont);
    uint16_t table[64] = {};
    skewt_mk(static_cast<int16_t>(301 / 12), table, sizeof table, 301);
    const int width = 300 / 6 + 1, top = 60 - 41 / 2;
    int y = top;
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(ccbs[i].cell[0], 100 + i * width);
      EXPECT_EQ(ccbs[i].cell[1], y);
      EXPECT_EQ(ccbs[i].state & kCcbExtraPosition, 0);
      y = top + static_cast<int16_t>(table[(i + 1) * width / 16]);
    }
    EXPECT_GT(ccbs[5].cell[1], ccbs[0].cell[1]);
    EXPECT_NE(ccbs[5].state & kCcbLastOfField, 0);
  }
}

// A scripted black-frame reader: its corners give the field's geometry.
int frame_found(FLDFMT*, IMGDESC*, const int16_t*, CCB*, int, int, int, uint16_t* word,
                FLD_FRAME_RESULT* r) {
  *word = 9;
  r->inner[0] = {110, 45};
  r->inner[1] = {110, 75};
  r->inner[2] = {390, 47};
  r->inner[3] = {390, 77};
  r->outer[0] = {106, 41};
  r->outer[1] = {106, 79};
  r->outer[2] = {394, 43};
  r->outer[3] = {394, 81};
  return 0;
}
int frame_read_all(FLDFMT*, IMGDESC*, const int16_t*, CCB*, int, int, int, uint16_t*, FLD_FRAME_RESULT*) {
  return 7;
}
int frame_failed(FLDFMT*, IMGDESC*, const int16_t*, CCB*, int, int, int, uint16_t*, FLD_FRAME_RESULT*) {
  return 5;
}

TEST(FieldDriver, BlackFrameReaderAnswers) {
  testkit::Sandbox sb;
  Page page;
  struct Case {
    BlackFrameReader reader;
    uint32_t expect;
  };
  const Case cases[] = {{frame_found, 0}, {frame_read_all, 0}, {frame_failed, 5}};
  for (const Case& c : cases) {
    BlackFrameReader old = set_black_frame_reader(c.reader);
    FLDFMT f = make_field(page, 4, 0xA2, 4, good());
    std::vector<CCB> ccbs(8);
    f.first_ccb = ccbs.data();
    uint16_t word = 0;
    FLD_CALL_BLOCK block;
    EXPECT_EQ(field_rcg(&f, nullptr, &word, &block), c.expect);
    set_black_frame_reader(old);
    if (c.reader == frame_found) {
      // Cut origin (48, 0): the field's box less the margins, rounded down
      // to 16 columns and clamped to the page.
      EXPECT_EQ(f.height_used, ((75 - 45) + (77 - 47) + 2) / 2);
      EXPECT_EQ(f.frame_result, 9);
      EXPECT_EQ(f.frame_shift, 2 * 48 + (110 + 390) - (400 + 100));
      EXPECT_EQ(word, 0);  // the hand cutter's first value on a blank field
    }
    if (c.reader == frame_read_all) {
      for (const CCB& k : ccbs) EXPECT_EQ(k.ink[2], 0);  // nothing cut
    }
    if (c.reader == frame_failed) {
      EXPECT_EQ(ccbs[0].state & 0x8010, 0x8010);
    }
  }
}

TEST(FieldDriver, NeighbourLimitsOfAThreePieceGroup) {
  testkit::Sandbox sb;
  Page page;
  DIC_LIST dic{};
  std::vector<FLDFMT> fields = {make_field(page, 1, 0x04, 2, {100, 40, 200, 80}),
                                make_field(page, 2, 0x04, 2, {300, 40, 400, 80}),
                                make_field(page, 3, 0x04, 2, {500, 40, 600, 80})};
  for (uint16_t i = 0; i < 3; ++i) {
    fields[i].group_no = 7;
    fields[i].group_pos = static_cast<uint16_t>(i + 1);
  }
  auto l = list_of(fields);
  std::vector<uint8_t> buffer(4096);
  field_rcg_cntl(l.data(), &dic, nullptr, buffer.data(), 4096, nullptr);
  struct Want {
    uint16_t left, right, prev, next;
  };
  const Want want[3] = {{0, 250, 0, 350}, {250, 450, 150, 550}, {450, 0, 350, 0}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fields[i].search_left, want[i].left);
    EXPECT_EQ(fields[i].search_right, want[i].right);
    EXPECT_EQ(fields[i].prev_centre, want[i].prev);
    EXPECT_EQ(fields[i].next_centre, want[i].next);
  }
}

TEST(FieldDriver, LoadedRecognisersCountAsAbsent) {
  testkit::Sandbox sb;
  Page page;
  DIC_LIST dic{};
  std::vector<uint8_t> buffer(8192, 0xCC);
  {  // Printed kanji only: nothing read, none failed.
    std::vector<FLDFMT> fields = {make_field(page, 1, 0x50, 3, good()), make_field(page, 2, 0x50, 2, good())};
    auto l = list_of(fields);
    EXPECT_EQ(field_rcg_cntl(l.data(), &dic, nullptr, buffer.data(), 8192, nullptr), kFldNothingRead);
    for (FLDFMT& f : fields) EXPECT_EQ(f.options & 0xFC00, 0);
  }
  {  // Overmark and free-pitch kanji: wanted, never present (no library
     // in the library folder).
    const std::string empty = ::testing::TempDir() + "no_recognisers";
    std::filesystem::create_directories(empty);
    setenv("QUORREL_LIB_DIR", empty.c_str(), 1);
    std::vector<FLDFMT> fields = {make_field(page, 1, 0x90, 3, good()), make_field(page, 2, 0x90, 2, good()),
                                  make_field(page, 3, 0x90, 2, good())};
    fields[0].overmark_group = 4;
    fields[0].char_flags = 0x0002;
    fields[1].cut_flags = 0x0004;
    std::vector<CCB> area(3 + 2 + 2 + 4);
    auto l = list_of(fields);
    field_rcg_cntl(l.data(), &dic, area.data(), buffer.data(), 8192, nullptr);
    EXPECT_EQ(fields[0].options & 0xFC00, kWantMarksense);
    EXPECT_EQ(fields[1].options & 0xFC00, kWantLoosehand);
    EXPECT_EQ(fields[2].options & 0xFC00, kWantClassread);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(area[i].state & 0x8010, 0x8010);
      EXPECT_EQ(area[i].decided_count, 0);
      EXPECT_NE(area[i].mode & 0x4000, 0);
      EXPECT_NE(area[i].cut_work1 & 0x0040, 0);
      EXPECT_EQ(area[i].cell[0], 100);
      EXPECT_EQ(area[i].cell[2], 301);
    }
    for (int i = 3; i < 5; ++i) EXPECT_EQ(area[i].state & 0x8010, 0x8010) << i;
    EXPECT_EQ(area[0].classread, 0);
    unsetenv("QUORREL_LIB_DIR");
  }
}

TEST(FieldDriver, WrapperAndCallerAreaGiveTheSameResults) {
  const UncutJikan uncut;
  testkit::Sandbox sb;
  Page page;
  DIC_LIST dic{};
  auto run = [&](int how) {
    std::vector<FLDFMT> fields = {make_field(page, 1, 0x04, 3, good()), make_field(page, 2, 0x60, 4, good()),
                                  make_field(page, 3, 0xA2, 2, good())};
    fields[1].rcg_flags = 0x0004;  // jikan: read as rejected without error
    auto l = list_of(fields);
    std::vector<uint8_t> buffer(4096, 0xCC);
    std::vector<CCB> area(3 + 4 + 2 + 4);
    if (how < 2) {
      CCB* given = how == 1 ? area.data() : nullptr;
      EXPECT_EQ(field_rcg_cntl(l.data(), &dic, given, buffer.data(), 4096, nullptr), 0u);
    } else {
      FIELD_RECOGNIZE_REQ r{l.data(), &dic, buffer.data(), 4096};
      EXPECT_EQ(Vesk_MojiRecog_Field_Recognize_Control(&r), 0u);
    }
    return buffer;
  };
  const std::vector<uint8_t> plain = run(0);
  EXPECT_EQ(run(1), plain);
  EXPECT_EQ(run(2), plain);
  EXPECT_EQ(Vesk_MojiRecog_Field_Recognize_Control(nullptr), kFldCallNoMemory);
}

TEST(FieldDriver, PrintedKanjiTest) {
  Page page;
  struct Case {
    uint8_t kind;
    uint16_t positions, kind_mask, rcg_flags;
    int loose, strict;
  };
  const Case cases[] = {
      {0x50, 3, 0, 0, 1, 1},      {0x51, 3, 0, 0, 1, 1},      {0x50, 0, 0, 0, 0, 0},
      {0x90, 3, 0, 0, 0, 0},      {0x50, 3, 0, 0x0100, 1, 0}, {0x50, 3, 0x0020, 0, 0, 0},
      {0x50, 3, 0x0050, 0, 1, 1},
  };
  for (const Case& c : cases) {
    FLDFMT f = make_field(page, 1, c.kind, c.positions, good());
    f.kind_mask = c.kind_mask;
    f.rcg_flags = c.rcg_flags;
    EXPECT_EQ(judge_typeknj_field(&f, 0), c.loose) << int(c.kind) << " " << c.kind_mask;
    EXPECT_EQ(judge_typeknj_field(&f, 1), c.strict) << int(c.kind) << " " << c.rcg_flags;
  }
  EXPECT_EQ(judge_typeknj_field(nullptr, 0), 0);
}

// The .CCB record against bytes laid out by hand.
TEST(FieldDumps, CcbRecordClearsWordsAndStoresRowOffsets) {
  CCB c{};
  auto* raw = reinterpret_cast<uint8_t*>(&c);
  for (size_t i = 0; i < 2048; ++i) raw[i] = static_cast<uint8_t>(i * 7 + 1);
  c.raw.count = 3;
  c.raw.cand[0] = {5, 1.5f};
  c.raw.cand[1] = {0, 2.0f};
  c.raw.cand[2] = {kNoCandidateRow, 0.0f};
  uint8_t want[2048];
  std::memcpy(want, raw, 2048);
  for (size_t at : {108u, 109u}) want[at] = 0;
  for (size_t at : {128u, 132u, 144u, 680u}) std::memset(want + at, 0, 4);
  std::memset(want + 1216, 0, 320);
  const uint8_t row5[4] = {0x40, 0x01, 0, 0};  // 5 x 64
  std::memcpy(want + 516, row5, 4);
  std::memset(want + 524, 0, 4);
  uint8_t got[2048];
  ccb_dump_record(c, got);
  EXPECT_EQ(std::memcmp(got, want, 2048), 0);
}

std::vector<std::filesystem::path> files_in(const std::string& dir, const std::string& ext) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ext) out.push_back(e.path());
  return out;
}

TEST(FieldDumps, CcbFileGetsOneRecordPerCcbOfTheCall) {
  testkit::Sandbox sb;
  KeyWord key(kKeyDumpCcb);
  Page page;
  DIC_LIST dic{};
  std::vector<FLDFMT> fields = {make_field(page, 1, 0x04, 3, good())};
  auto l = list_of(fields);
  std::vector<uint8_t> buffer(4096);
  std::vector<CCB> area(3 + 4);
  field_rcg_cntl(l.data(), &dic, area.data(), buffer.data(), 4096, nullptr);
  auto files = files_in(sb.state_dir(), ".CCB");
  ASSERT_EQ(files.size(), 1u);
  const auto size1 = std::filesystem::file_size(files[0]);
  EXPECT_EQ(size1 % 2048, 0u);
  std::ifstream in(files[0], std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  uint8_t rec[2048];
  ccb_dump_record(area[2], rec);
  ASSERT_GE(bytes.size(), 2048u);
  EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 2048, rec, 2048), 0);
  field_rcg_cntl(l.data(), &dic, area.data(), buffer.data(), 4096, nullptr);
  EXPECT_EQ(std::filesystem::file_size(files[0]), 2 * size1);  // appended
}

TEST(FieldDumps, PicturesAreBitmapsOfTheImageWithClippedOutlines) {
  testkit::Sandbox sb;
  KeyWord key(kKeyDumpPictures);
  Page page;
  // Ink at the field's left edge, so the drawn outlines meet it.
  for (int y = 50; y < 70; ++y) plat::bits::set_w(reinterpret_cast<uint8_t*>(page.bits.data()), page.desc.page_row_bytes, 100, y, true);
  DIC_LIST dic{};
  std::vector<FLDFMT> fields = {make_field(page, 12, 0xA0, 4, {0, 40, kPageWidth, 80})};
  fields[0].mode_flags = 0x02;  // cut its own image
  auto l = list_of(fields);
  std::vector<uint8_t> buffer(4096);
  field_rcg_cntl(l.data(), &dic, nullptr, buffer.data(), 4096, nullptr);
  // The field failed its geometry (past the edge): nothing was cut, so the
  // picture of the list is the page with the fallback boxes.
  auto files = files_in(sb.state_dir(), ".BMP");
  ASSERT_EQ(files.size(), 1u);
  std::ifstream in(files[0], std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(b.size(), 1078u);
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24); };
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  const uint32_t width = u32(18), height = u32(22);
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(height, static_cast<uint32_t>(kPageHeight));
  EXPECT_EQ(u32(2), width * height + 1078);
  EXPECT_EQ(u32(10), 1078u);
  EXPECT_EQ(b[28], 8);
  EXPECT_EQ(u32(38), 240u * 10000 / 254);
  // Palette: white, black, then the base colours.
  EXPECT_EQ(u32(54), 0x00FFFFFFu);
  EXPECT_EQ(u32(58), 0u);
  auto px = [&](int x, int y) { return b[1078 + (height - 1 - y) * width + x]; };
  EXPECT_EQ(px(100, 55), 1);   // black kept
  EXPECT_EQ(px(300, 40), 3);   // the field's rectangle
  EXPECT_EQ(px(300, 100), 0);  // white
}

// A field that cut its own image writes its own picture; the call writes
// the picture of the page its last field was read on.
TEST(FieldDumps, EachFieldWithItsOwnImageAndTheListGetPictures) {
  testkit::Sandbox sb;
  KeyWord key(kKeyDumpPictures);
  Page page;
  DIC_LIST dic{};
  std::vector<FLDFMT> fields = {make_field(page, 7, 0xA0, 4, good()), make_field(page, 8, 0xA0, 4, good())};
  fields[0].mode_flags = 0x02;  // cut exactly: 1 pixel across, 2 down
  auto l = list_of(fields);
  std::vector<uint8_t> buffer(4096);
  ASSERT_EQ(field_rcg_cntl(l.data(), &dic, nullptr, buffer.data(), 4096, nullptr), 0u);
  auto files = files_in(sb.state_dir(), ".BMP");
  ASSERT_EQ(files.size(), 2u);
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(b.size(), 1078u);
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24); };
    const bool own = path.stem().string().ends_with("-007");
    SCOPED_TRACE(path.filename().string());
    // The cut: columns 96 .. 415 (rounded to 16), rows 38 .. 82.
    EXPECT_EQ(u32(18), own ? 320u : 640u);
    EXPECT_EQ(u32(22), own ? 45u : static_cast<uint32_t>(kPageHeight));
    EXPECT_EQ(u32(2), u32(18) * u32(22) + 1078);
  }
}

// Outlines that reach past the image are clipped: an ink box at x = 0 and
// a box past the right edge.
TEST(FieldDumps, OutlinesPastTheImageAreClipped) {
  testkit::Sandbox sb;
  Page page;
  page.desc.width = kPageWidth;
  page.desc.height = kPageHeight;
  page.desc.row_bytes = page.desc.page_row_bytes;
  page.desc.bits = page.bits.data();
  FLDFMT f = make_field(page, 1, 0xA0, 2, {0, 10, kPageWidth + 30, 50});
  std::vector<CCB> ccbs(2);
  ccbs[0].ink[0] = 0;
  ccbs[0].ink[1] = 12;
  ccbs[0].ink[2] = 10;
  ccbs[0].ink[3] = 20;
  ccbs[1].cell[0] = kPageWidth - 5;
  ccbs[1].cell[1] = kPageHeight - 5;
  ccbs[1].cell[2] = 40;
  ccbs[1].cell[3] = 40;
  ccbs[1].state = kCcbLastOfField;
  f.first_ccb = ccbs.data();
  FLDFMT* one[1] = {&f};
  dump_picture(one, 1, -1);
  auto files = files_in(sb.state_dir(), ".BMP");
  ASSERT_EQ(files.size(), 1u);
  std::ifstream in(files[0], std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  const size_t w = kPageWidth, h = kPageHeight;
  ASSERT_EQ(b.size(), 1078 + w * h);
  auto px = [&](size_t x, size_t y) { return b[1078 + (h - 1 - y) * w + x]; };
  // The ink box, drawn one pixel outside x = 0 .. 9: its left side is
  // past the edge; its top meets the field's left side.
  EXPECT_EQ(px(5, 11), 2);
  EXPECT_EQ(px(10, 20), 2);
  EXPECT_EQ(px(0, 11), 9);
  EXPECT_EQ(px(0, 20), 3);
  EXPECT_EQ(px(kPageWidth - 5, kPageHeight - 1), 2);
  EXPECT_EQ(px(0, 10), 3);                   // the field's rectangle, clipped at the right
}

// The magnetic-ink branch loads MICRFONT by name for the call, hands it the
// field and the TE dictionary's payload, answers its answer and frees it;
// without the library the answer is -1 and nothing is decided.
TEST(FieldDriver, MagneticInkGoesToTheLoadedReader) {
  testkit::Sandbox sb;
  Page page;
  std::vector<uint8_t> member(32 + 96, 0x5A);
  DIC_LIST dic{};
  dic.map[9].view = member.data();
  dic.map[9].size = static_cast<uint32_t>(member.size());
  const std::string log = sb.root() + "/double.log";
  struct Case {
    const char* what;
    std::string folder;
    const char* answer;
    uint32_t expect;
    bool called;  // the double logs the call with what it was handed
  } cases[] = {
      {"read", MICRFONT_DOUBLE_DIR, "0", 0, true},
      {"its failure", MICRFONT_DOUBLE_DIR, "7", 7, true},
      {"missing", sb.make_dir("empty"), "0", 0xFFFFFFFFu, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(log);
    testkit::Env dir("QUORREL_LIB_DIR", c.folder);
    testkit::Env trace("QUORREL_TEST_DOUBLE_LOG", log);
    testkit::Env answer("QUORREL_TEST_DOUBLE_ANSWER", c.answer);
    FLDFMT f = make_field(page, 3, 0x60, 4, good());
    f.cut_flags = 0x0010;
    std::vector<CCB> ccbs(8);
    for (CCB& ccb : ccbs) {
      ccb.kind = 0x60;
      ccb.cut_flags = 0x0010;
      ccb.dic = &dic;
    }
    f.first_ccb = ccbs.data();
    EXPECT_EQ(typank_ctl(&f, ccbs.data(), &page.desc, nullptr, 0, 10, 300, 60, 0, 0), c.expect);
    std::ifstream in(log);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got.find("call 4 96 0 10 300\n") != std::string::npos, c.called) << got;
    for (int i = 0; i < 4; ++i) {
      const bool decided = c.expect == 0;
      EXPECT_EQ(ccbs[static_cast<size_t>(i)].decided_count, decided ? 1 : 0) << i;
      if (decided) {
        EXPECT_EQ(ccbs[static_cast<size_t>(i)].decided[0].code, 0xF1) << i;
      }
    }
  }
}

// A doubtful printed character is read again without its specks, and a
// position whose every piece is a speck is blank. ﾐ's three short strokes
// in small print are each within a speck's pixel count but longer than a
// speck: they are the character, which stays as read (rejected) rather than
// leaving its position blank and the field one short.
TEST(FieldRetry, ShortStrokesOfACharacterAreNoSpecks) {
  struct Case {
    const char* what;
    int dpi;
    testkit::Bitmap ink;
    bool blank;
  };
  testkit::Bitmap specks(12, 20);
  for (int y : {2, 9, 16})
    for (int d = 0; d < 4; ++d) specks.set(4 + d % 2, y + d / 2);
  auto mi = [](testkit::Font font, double points, int dpi) {
    return testkit::GlyphRenderer(font).render(U'ﾐ', points, dpi).bitmap;
  };
  const std::vector<Case> cases = {
      {"ﾐ of IPA Gothic, 7 points at 200 dpi", 200, mi(testkit::Font::IpaGothic, 7.0, 200), false},
      {"ﾐ of IPAex Mincho, 8 points at 300 dpi", 300, mi(testkit::Font::IpaexMincho, 8.0, 300), false},
      {"three specks", 200, specks, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    constexpr int kWidth = 64, kHeight = 48, kLeft = 20, kTop = 10;
    const size_t stride = plat::bits::word_order_stride(kWidth);
    std::vector<uint16_t> bits(stride / 2 * kHeight, 0);
    for (int y = 0; y < c.ink.height(); ++y)
      for (int x = 0; x < c.ink.width(); ++x)
        if (c.ink.get(x, y)) plat::bits::set_w(reinterpret_cast<uint8_t*>(bits.data()), stride, kLeft + x, kTop + y, true);
    IMGDESC image{};
    image.x_resolution = image.y_resolution = static_cast<uint16_t>(c.dpi);
    image.width = kWidth;
    image.height = kHeight;
    image.row_bytes = static_cast<uint16_t>(stride);
    image.bits = bits.data();
    auto ccb = std::make_unique<CCB>();
    std::memset(static_cast<void*>(ccb.get()), 0, sizeof(CCB));
    ccb->kind = 0x60;
    ccb->category = 0x10;
    ccb->cut_flags = 0x1C;  // PRINT_ANK_O's font selector
    ccb->state = kCcbDecided | kCcbRejected | kCcbLastOfField;
    const uint16_t box[4] = {kLeft, kTop, static_cast<uint16_t>(c.ink.width()), static_cast<uint16_t>(c.ink.height())};
    std::memcpy(ccb->ink, box, sizeof box);
    EXPECT_EQ(field_retry(ccb.get(), &image), 0u);
    EXPECT_EQ((ccb->image_state & kPosBlank) != 0, c.blank);
    EXPECT_EQ((ccb->state & kCcbRejected) != 0, !c.blank);
  }
}

}  // namespace
