// The handwritten-kanji hand-off: the callbacks on records made here, and
// the CLASSREAD and LOOSEHAND passes through the driver with the doubles,
// over fields of kanji rendered from the builder's K2 classes and read
// with its K1/K2/K3.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Moji_Recog/src/fieldrcg.h"
#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/handoff.h"
#include "Moji_Recog/src/tests/fieldpage.h"
#include "Moji_Recog/src/tests/setsuite.h"
#include "platform/text.h"
#include "testkit/glyph.h"
#include "testkit/testenv.h"

namespace {

using testkit::Env;
using testkit::slurp;

// ---------------------------------------------------------------------------
// Callbacks on records made here
// ---------------------------------------------------------------------------

// Three kanji characters of one field, handed over as LOOSEHAND sees them,
// over a class table of four rows.
struct Hand {
  CMP_CODETBL rows[4]{};
  DIC_LIST dic{};
  CCB ccbs[3]{};
  HKANJI_CHAR records[3]{};
  HKANJI_CHARREF refs[3]{};
  HKANJI_DYNAMIC_BLOCK dynamic{};
  HKANJI_FREE_BLOCK block{};
  FLDFMT head{};
  Hand() {
    for (uint16_t i = 0; i < 4; ++i) rows[i].jis = static_cast<uint16_t>(0x3021 + i);
    dic.k2 = reinterpret_cast<const uint8_t*>(rows);
    dic.k2_count = 4;
    for (int i = 0; i < 3; ++i) {
      CCB& c = ccbs[i];
      c.kind = 0x90;
      c.dic = &dic;
      c.class_table = rows;
      c.value94 = static_cast<uint16_t>(0x3030 + i);
      records[i].flags = kHkFirst;
      records[i].category = 0x100u + static_cast<uint32_t>(i);
      records[i].ccb = &c;
      records[i].features = c.features;
      refs[i].record = &records[i];
    }
    dynamic.lists[0] = {3, records};
    dynamic.restrict_word1 = 0x1234;
    dynamic.restrict_word2 = 0x5678;
    block.dynamic = &dynamic;
    block.refs = refs;
    block.ref_count = 3;
  }
  // Two raw candidates on the first character: rows 2 and 0.
  void two_candidates() {
    ccbs[0].raw.count = 2;
    ccbs[0].raw.cand[0] = {2, 10.5f};
    ccbs[0].raw.cand[1] = {0, 20.0f};
  }
};

TEST(KanjiCallbacks, CandidateByRank) {
  struct Case {
    const char* what;
    int rank;
    bool blank;
    int answer;
    uint16_t code;
    float distance;
  } cases[] = {
      {"first", 1, false, 1, 0x3023, 10.5f},  {"second", 2, false, 1, 0x3021, 20.0f},
      {"past the two", 3, false, 0, 0, 0.0f}, {"rank 0", 0, false, 0, 0, 0.0f},
      {"below 0", -1, false, 0, 0, 0.0f},     {"holding no character", 1, true, 1, 0x4040, 0.0f},
  };
  for (const Case& c : cases) {
    Hand h;
    h.two_candidates();
    if (c.blank) h.ccbs[0].image_state |= 0x0001;
    uint16_t code = 0xFFFF;
    uint32_t score = 0xFFFFFFFF;
    EXPECT_EQ(Vesk_KnjFree_Moji_Cmp_Get(&h.refs[0], c.rank, &code, &score), c.answer) << c.what;
    if (c.answer == 1) {
      EXPECT_EQ(code, c.code) << c.what;
      EXPECT_EQ(score, std::bit_cast<uint32_t>(c.distance)) << c.what;
    }
  }
  // With results in the record, its own raw block is read; a row past the
  // class table is no candidate.
  Hand h;
  h.two_candidates();
  h.records[0].flags |= kHkResults;
  h.records[0].raw.count = 2;
  h.records[0].raw.cand[0] = {1, 5.0f};
  h.records[0].raw.cand[1] = {4, 6.0f};
  uint16_t code = 0;
  uint32_t score = 0;
  EXPECT_EQ(Vesk_KnjFree_Moji_Cmp_Get(&h.refs[0], 1, &code, &score), 1);
  EXPECT_EQ(code, 0x3022);
  EXPECT_EQ(Vesk_KnjFree_Moji_Cmp_Get(&h.refs[0], 2, &code, &score), 0);
}

TEST(KanjiCallbacks, WholeResultKeepsTwentyAndRejectsWithNone) {
  uint16_t codes[25], scores[25];
  for (uint16_t i = 0; i < 25; ++i) codes[i] = static_cast<uint16_t>(0x3021 + i), scores[i] = static_cast<uint16_t>(i * 3);
  struct Case {
    const char* what;
    uint32_t count;
    uint16_t width;
    bool fixed;
    int answer;
    uint16_t kept;
    bool rejected;
  } cases[] = {
      {"25 candidates", 25, 30, false, 1, 20, false},
      {"3 candidates", 3, 30, false, 1, 3, false},
      {"none", 0, 30, false, 1, 0, true},
      {"no width", 3, 0, false, 0, 0, false},
      {"fixed character", 3, 30, true, 0, 0, false},
  };
  for (const Case& c : cases) {
    Hand h;
    if (c.fixed) h.ccbs[1].char_flags |= 0x0002;
    const uint8_t feature[4] = {9, 8, 7, 6};
    EXPECT_EQ(Vesk_KnjFree_Moji_DecisionExt(&h.refs[1], 5, 6, c.width, 40, c.count, codes, scores, 4, feature, 0,
                                            nullptr),
              c.answer)
        << c.what;
    const CCB& k = h.ccbs[1];
    EXPECT_EQ(k.decided_count, c.kept) << c.what;
    EXPECT_EQ((k.state & 0x8000) != 0, c.rejected) << c.what;
    EXPECT_EQ(Vesk_KnjFree_Moji_Reject(&h.refs[1], 0), c.rejected ? 1 : 0) << c.what;
    if (c.kept != 0) {
      const auto* pairs = reinterpret_cast<const CCB_CODE*>(k.decided);
      EXPECT_EQ(pairs[c.kept - 1].code, codes[c.kept - 1]) << c.what;
      EXPECT_EQ(pairs[c.kept - 1].score, scores[c.kept - 1]) << c.what;
      EXPECT_EQ(h.records[1].codes >> 16, 0x3021u) << c.what;
      EXPECT_EQ(k.ink[0], 5) << c.what;
      EXPECT_EQ(k.ink[2], c.width) << c.what;
      EXPECT_EQ(k.feature_length, 4u) << c.what;
      EXPECT_EQ(k.features[3], 6) << c.what;
      EXPECT_EQ(k.image_state & 0x0001, 0) << c.what;
    }
  }
}

TEST(KanjiCallbacks, InfoFillsZeroWordsAndStoresOthers) {
  struct Case {
    uint32_t a, b, c;
    uint32_t want_a, want_b, want_c;        // the words after the call
    uint32_t block_a, block_b, record_c;    // what the block and record hold after
  } cases[] = {
      {0, 0, 0, 0x1234, 0x5678, 0x100, 0x1234, 0x5678, 0x100},
      {7, 0, 9, 7, 0x5678, 9, 7, 0x5678, 9},
  };
  for (const Case& c : cases) {
    Hand h;
    uint32_t a = c.a, b = c.b, w = c.c;
    EXPECT_EQ(Vesk_KnjFree_Moji_Info(&h.block, &a, &b, &h.refs[0], &w), 1);
    EXPECT_EQ(a, c.want_a);
    EXPECT_EQ(b, c.want_b);
    EXPECT_EQ(w, c.want_c);
    EXPECT_EQ(h.dynamic.restrict_word1, c.block_a);
    EXPECT_EQ(h.dynamic.restrict_word2, c.block_b);
    EXPECT_EQ(h.records[0].category, c.record_c);
  }
  Hand h;
  uint32_t w = 0;
  EXPECT_EQ(Vesk_KnjFree_Moji_Info(nullptr, nullptr, nullptr, &h.refs[2], &w), 1);
  EXPECT_EQ(w, 0x102u);
}

TEST(KanjiCallbacks, DecisionsAndRejects) {
  {  // A code of its own.
    Hand h;
    EXPECT_EQ(Vesk_KnjFree_Moji_Decision(&h.refs[0], nullptr, 0x3456), 1);
    EXPECT_EQ(h.ccbs[0].decided_count, 1);
    EXPECT_EQ(h.ccbs[0].decided[0].code, 0x3456);
    // Decided, and never the 0x0080 the field check and the result edit
    // read as rejected.
    EXPECT_EQ(h.ccbs[0].state & 0x0094, 0x0010);
    EXPECT_EQ(h.ccbs[0].cut_work1 & 0x0080, 0x0080);
    EXPECT_EQ(h.records[0].codes, 0x3456u << 16);
  }
  {  // Code 0 takes the CCB's first candidate into the record only.
    Hand h;
    h.ccbs[0].decided_count = 1;
    h.ccbs[0].decided[0] = {0x3333, 4};
    h.ccbs[0].ink[0] = 17;
    h.ccbs[0].state = 0x8000;
    EXPECT_EQ(Vesk_KnjFree_Moji_Decision(&h.refs[0], nullptr, 0), 1);
    EXPECT_EQ(h.records[0].codes >> 16, 0x3333u);
    EXPECT_EQ(h.records[0].box[0], 17);
    EXPECT_EQ(h.records[0].flags & kHkWasRejected, kHkWasRejected);
    EXPECT_EQ(h.ccbs[0].state, 0x8000);
  }
  {  // The other character's fixed code moves here, and its box with it.
    Hand h;
    h.refs[1].fixed_code = 0x4444;
    h.ccbs[1].ink[0] = 99;
    EXPECT_EQ(Vesk_KnjFree_Moji_Decision(&h.refs[0], &h.refs[1], 0), 1);
    EXPECT_EQ(h.refs[0].fixed_code, 0x4444);
    EXPECT_EQ(h.refs[1].fixed_code, 0);
    EXPECT_EQ(h.ccbs[0].decided[0].code, 0x4444);
    EXPECT_EQ(h.ccbs[0].ink[0], 99);
    EXPECT_EQ(h.ccbs[0].cut_work1 & 0x0040, 0x0040);
    EXPECT_EQ(h.ccbs[1].image_state & 0x0001, 0x0001);
    EXPECT_EQ(h.ccbs[1].decided_count, 0);
    // Without a fixed code on the other one, refused.
    EXPECT_EQ(Vesk_KnjFree_Moji_Decision(&h.refs[2], &h.refs[1], 0), 0);
  }
  {  // A fixed character is never changed.
    Hand h;
    h.ccbs[2].char_flags = 0x0002;
    EXPECT_EQ(Vesk_KnjFree_Moji_Decision(&h.refs[2], nullptr, 0x3456), 0);
    EXPECT_EQ(Vesk_KnjFree_Moji_Reject(&h.refs[2], 1), 0);
    EXPECT_EQ(Vesk_KnjFree_Moji_Cmp(&h.refs[2], nullptr), 0);
    EXPECT_EQ(h.ccbs[2].decided_count, 0);
    EXPECT_EQ(h.ccbs[2].state, 0);
  }
  {  // Rejecting and asking.
    Hand h;
    EXPECT_EQ(Vesk_KnjFree_Moji_Reject(&h.refs[0], 0), 0);
    h.records[0].flags |= kHkReject;
    EXPECT_EQ(Vesk_KnjFree_Moji_Reject(&h.refs[0], 2), 1);
    EXPECT_EQ(Vesk_KnjFree_Moji_Reject(&h.refs[1], 1), 1);
    EXPECT_EQ(h.ccbs[1].state & 0x8000, 0x8000);
    EXPECT_EQ(h.records[1].flags & kHkWasRejected, kHkWasRejected);
    EXPECT_EQ(Vesk_KnjFree_Moji_Reject(&h.refs[1], 0), 1);
  }
}

TEST(KanjiCallbacks, OvermarkDecisionMovesWithinItsGroup) {
  struct Case {
    const char* what;
    bool in_group;
    uint16_t code;
    int answer;
    int decided;  // which CCB holds the code after, -1 none
    bool fixed = false;  // the boxes fixed in advance, as a group's printed units make them
  } cases[] = {
      {"to the third", true, 0x3032, 1, 2},
      {"to the first itself", true, 0x3030, 1, 0},
      {"cleared", true, 0, 1, -1},
      {"code nobody expects", true, 0x3999, 0, -1},
      {"not in a group", false, 0x3032, 0, -2},
      {"fixed boxes, to the third", true, 0x3032, 1, 2, true},
      {"fixed boxes, cleared", true, 0, 1, -1, true},
  };
  for (const Case& c : cases) {
    Hand h;
    for (HKANJI_CHAR& r : h.records) r.overmark_head = c.in_group ? &h.head : nullptr;
    if (c.fixed)
      for (CCB& b : h.ccbs) b.char_flags |= 0x0002;
    h.ccbs[0].decided_count = 1;
    h.ccbs[0].decided[0] = {0x3030, 0};
    h.records[0].codes = 0x30300000u;
    EXPECT_EQ(Vesk_MjRcg_Dynamic_Change_Mark(&h.dynamic, &h.records[0], c.code), c.answer) << c.what;
    if (c.decided == -2) {  // untouched
      EXPECT_EQ(h.ccbs[0].decided_count, 1) << c.what;
      continue;
    }
    for (int i = 0; i < 3; ++i) {
      const bool holds = i == c.decided;
      EXPECT_EQ(h.ccbs[i].decided_count, holds ? 1 : 0) << c.what << " " << i;
      EXPECT_EQ(h.ccbs[i].image_state & 0x0001, holds ? 0 : (i == 0 ? 1 : 0)) << c.what << " " << i;
      if (holds) {
        EXPECT_EQ(h.ccbs[i].decided[0].code, c.code) << c.what;
        EXPECT_EQ(h.records[i].codes >> 16, c.code) << c.what;
      }
    }
  }
}

TEST(KanjiCallbacks, ResetsKeepWhatTheRecordIsFor) {
  Hand h;
  HKANJI_LINE line{};
  line.first = h.refs;
  line.count = 3;
  for (int i = 0; i < 3; ++i) {
    h.records[i].codes = 0x30300001u;
    h.records[i].x_resolution = 240;
    h.ccbs[i].decided_count = 1;
    h.ccbs[i].state = 0x0014;
  }
  h.records[2].features = nullptr;  // not waiting: left alone
  EXPECT_EQ(Vesk_KnjFree_Dynamic_Initial(&line, 2, 5), 1);
  EXPECT_EQ(h.records[0].codes, 0x30300001u);
  EXPECT_EQ(h.records[1].codes, 0u);
  EXPECT_EQ(h.records[1].flags, kHkFirst);
  EXPECT_EQ(h.records[1].category, 0x101u);
  EXPECT_EQ(h.records[1].x_resolution, 240);
  EXPECT_EQ(h.records[1].ccb, &h.ccbs[1]);
  EXPECT_EQ(h.ccbs[1].decided_count, 0);
  EXPECT_EQ(h.ccbs[1].image_state & 0x0001, 0x0001);
  EXPECT_EQ(h.records[2].codes, 0x30300001u);
  h.block.lines = &line;
  h.block.line_count = 1;
  h.block.trace_size = 3;
  EXPECT_EQ(Vesk_KnjFree_Dynamic_Initial_All(&h.block), 1);
  EXPECT_EQ(h.block.trace_size, kHKanjiTraceSize);
  EXPECT_EQ(h.records[0].codes, 0u);
}

// ---------------------------------------------------------------------------
// The passes, through the driver, with the doubles
// ---------------------------------------------------------------------------

// The test's own name, so that tests run side by side by ctest keep their
// folders and logs apart.
std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// A folder holding the doubles a case names (links to the built files).
std::string double_folder(const std::string& name, bool classread, bool loosehand) {
  const std::string dir = ::testing::TempDir() + "kanjihand_" + test_name() + "_" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  if (classread) std::filesystem::create_symlink(CLASSREAD_DOUBLE_FILE, dir + "/libclassread.so");
  if (loosehand) std::filesystem::create_symlink(LOOSEHAND_DOUBLE_FILE, dir + "/libloosehand.so");
  return dir;
}

// The error records of the error ring: status and data.
std::vector<std::pair<uint32_t, std::string>> error_records() {
  std::vector<std::pair<uint32_t, std::string>> out;
  uint32_t end = 0;
  std::memcpy(&end, logging_buffer + 16, 4);
  const uint8_t* ring = logging_buffer + 49184;
  for (uint32_t at = 0; at + 32 <= end && at < 0x4000;) {
    uint32_t size = 0, status = 0;
    std::memcpy(&size, ring + at, 4);
    std::memcpy(&status, ring + at + 8, 4);
    if (size < 32) break;
    out.emplace_back(status, std::string(reinterpret_cast<const char*>(ring + at + 32), size - 32));
    at += size;
  }
  return out;
}

void clear_rings() { std::memset(logging_buffer, 0, logging_buffer_size); }

uint16_t jis_to_sjis(uint16_t jis) {
  unsigned hi = (jis >> 8) & 0x7F, lo = jis & 0x7F;  // the class table's codes carry the high bits
  if (hi & 1) lo += lo < 0x60 ? 0x1F : 0x20;
  else lo += 0x7E;
  hi = (hi + 1) / 2 + (hi <= 0x5E ? 0x70 : 0xB0);
  return static_cast<uint16_t>((hi << 8) | lo);
}

char32_t jis_char(uint16_t jis) {
  const uint16_t s = jis_to_sjis(jis);
  const char bytes[2] = {static_cast<char>(s >> 8), static_cast<char>(s & 0xFF)};
  const std::string u = plat::sjis_to_utf8(std::string_view(bytes, 2));
  if (u.size() != 3) return 0;
  return static_cast<char32_t>(((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F));
}

// The kanji of the built set's K2 that the rendering font has: the first
// `n` usable rows' codes with their category bits.
struct K2Class {
  uint16_t jis;
  uint32_t category;
  uint32_t row;
};
std::vector<K2Class> k2_classes(const DIC_LIST& dic, const testkit::GlyphRenderer& font, size_t n) {
  std::vector<K2Class> out;
  const auto* rows = reinterpret_cast<const CMP_CODETBL*>(dic.k2);
  for (uint32_t i = 0; rows != nullptr && i < dic.k2_count && out.size() < n; ++i) {
    const CMP_CODETBL& r = rows[i];
    if ((r.flags & 0xA0000000u) != 0 || r.jis == 0) continue;
    bool seen = false;
    for (const K2Class& k : out) seen = seen || k.jis == r.jis;
    const char32_t u = jis_char(r.jis);
    if (seen || u == 0 || !font.has(u)) continue;
    out.push_back({r.jis, r.category, i});
  }
  return out;
}

constexpr int kDpi = 240;
constexpr int kCell = 80;

// A page with one handwritten-kanji field of the given kanji, each drawn
// in its cell; free pitch or fixed cells.
std::unique_ptr<gctest::FieldPage> kanji_page(const std::vector<K2Class>& kanji, const testkit::GlyphRenderer& font,
                                              bool free_pitch, uint32_t category) {
  const int n = static_cast<int>(kanji.size());
  testkit::Bitmap image(40 + kCell * n + 40, 160);
  for (int i = 0; i < n; ++i) {
    const testkit::Glyph g = font.render(jis_char(kanji[static_cast<size_t>(i)].jis), 16, kDpi);
    const int x0 = 40 + kCell * i + (kCell - g.bitmap.width()) / 2;
    const int y0 = 40 + (kCell - g.bitmap.height()) / 2;
    for (int y = 0; y < g.bitmap.height(); ++y)
      for (int x = 0; x < g.bitmap.width(); ++x)
        if (g.bitmap.get(x, y) && image.in(x0 + x, y0 + y)) image.set(x0 + x, y0 + y);
  }
  gctest::FieldRecordSpec spec;
  spec.attribute = "HAND_JPN";
  spec.rect_type = free_pitch ? "FREE_HAND_JPN" : "FIX_HAND_JPN";
  spec.columns = n;
  spec.category = static_cast<uint16_t>(category & 0xFFFF);
  spec.category2 = static_cast<uint16_t>(category >> 16);
  spec.out_code = 'J';
  spec.threshold = 0;
  const uint16_t x0 = 40, x1 = static_cast<uint16_t>(40 + kCell * n - 1), y0 = 40, y1 = 40 + kCell - 1;
  spec.corners[0] = {x0, y0};
  spec.corners[1] = {x0, y1};
  spec.corners[2] = {x1, y0};
  spec.corners[3] = {x1, y1};
  std::unique_ptr<gctest::FieldPage> page;
  std::string why;
  EXPECT_TRUE(gctest::page_from_image(std::move(image), kDpi, {spec}, page, why)) << why;
  return page;
}

uint32_t read_page(gctest::FieldPage& page, DIC_LIST* dic) {
  return field_rcg_cntl(page.list.data(), dic, page.ccbs.get(), page.results(), page.result_bytes, nullptr);
}

class KanjiHandoff : public gctest::SetSuite {
 protected:
  void SetUp() override {
    ASSERT_TRUE(set_->ok()) << set_->error();
    kanji_ = k2_classes(*set_->dic(), *font_, 3);
    ASSERT_EQ(kanji_.size(), 3u);
    log_ = ::testing::TempDir() + "kanjihand_" + test_name() + ".log";
    std::filesystem::remove(log_);
  }
  // A category the pass's mask meets (the driver hands 0x003F0F00).
  static constexpr uint32_t kInMask = 0x8100;

  std::vector<K2Class> kanji_;
  std::string log_;
};

std::string row_list(uint32_t row, uint32_t other) { return std::to_string(row) + "," + std::to_string(other); }

// CLASSREAD's answers: what it decides comes back into the CCBs and the
// result as far as its rows lie in the class table; an error answer is
// recorded with its trace.
TEST_F(KanjiHandoff, ClassreadDecidesAsItsAnswerSays) {
  const uint32_t past = set_->dic()->k2_count;  // the first row past K2
  const std::string folder = double_folder("classread", true, false);
  // The double decides each character as the second kanji's row, or keeps
  // the truth, or gives a row past the table.
  const std::string swapped = row_list(kanji_[1].row, kanji_[0].row) + "|" + row_list(kanji_[1].row, kanji_[2].row) +
                              "|R" + row_list(kanji_[2].row, kanji_[1].row);
  const std::string bad = std::to_string(past) + "," + std::to_string(kanji_[0].row) + "|" +
                          row_list(kanji_[1].row, past) + "|";
  struct Case {
    const char* what;
    const char* answer;
    std::string script;
    std::vector<uint16_t> first;  // first candidate per position; 0 rejected
    uint32_t error;               // error record; 0 none
  } cases[] = {
      {"decided", "0", swapped, {kanji_[1].jis, kanji_[1].jis, 0}, 0},
      {"row past the table ends the list", "0", bad, {0, kanji_[1].jis, 0xFFFF}, 0},
      {"error answer", "-5", swapped, {0xFFFF, 0xFFFF, 0xFFFF}, 0xB007C0FBu},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(log_);
    clear_rings();
    Env dir("QUORREL_LIB_DIR", folder);
    Env trace("QUORREL_TEST_DOUBLE_LOG", log_);
    Env answer("QUORREL_TEST_HKANJI_ANSWER", c.answer);
    Env script("QUORREL_TEST_HKANJI_SCRIPT", c.script);
    auto page = kanji_page(kanji_, *font_, false, kInMask);
    page->records[0]->options |= 0x0800;  // CLASSREAD is present for this field
    page->records[0]->restrict_word1 = 0xAB;
    ASSERT_EQ(read_page(*page, set_->dic()), 0u) << c.what;
    const std::string log = slurp(log_);
    EXPECT_NE(log.find("dynamic 3 0 0 0 cat="), std::string::npos) << c.what << "\n" << log;
    EXPECT_NE(log.find("k3=1 work=300000 trace=256 title=0 words=AB,0 recs=ok"), std::string::npos) << log;
    const gctest::FieldReading r = page->read(0);
    ASSERT_EQ(r.positions.size(), 3u) << c.what;
    for (size_t i = 0; i < 3; ++i) {
      const gctest::ReadPosition& p = r.positions[i];
      if (c.first[i] == 0xFFFF) continue;  // the classifier's own reading
      if (c.first[i] == 0) {
        EXPECT_TRUE(p.rejected || p.candidates.empty()) << c.what << " " << i;
      } else {
        ASSERT_FALSE(p.candidates.empty()) << c.what << " " << i;
        EXPECT_EQ(p.candidates[0].code, c.first[i]) << c.what << " " << i;
      }
    }
    bool found = false;
    for (const auto& [status, data] : error_records())
      if (status == c.error) found = data.rfind("CLASSREAD TRACE", 0) == 0;
    EXPECT_EQ(found, c.error != 0) << c.what;
  }
}

// A chain whose categories miss the mask builds no block and records no
// error; without CLASSREAD nothing is called.
TEST_F(KanjiHandoff, NoBlockWithoutCategoryOrRecogniser) {
  struct Case {
    const char* what;
    bool classread;
    uint32_t category;
  } cases[] = {{"categories outside the mask", true, 0x8000}, {"no CLASSREAD", false, kInMask}};
  for (const Case& c : cases) {
    std::filesystem::remove(log_);
    clear_rings();
    Env dir("QUORREL_LIB_DIR", double_folder(c.classread ? "mask" : "none", c.classread, false));
    Env trace("QUORREL_TEST_DOUBLE_LOG", log_);
    auto page = kanji_page(kanji_, *font_, false, c.category);
    page->records[0]->options |= 0x0800;
    read_page(*page, set_->dic());
    EXPECT_EQ(slurp(log_).find("dynamic"), std::string::npos) << c.what;
    // With CLASSREAD, the availability marking asks whether it is there,
    // then the pass binds it: two loads, each unloaded.
    EXPECT_EQ(slurp(log_), c.classread ? "classread load\nclassread unload\nclassread load\nclassread unload\n" : "")
        << c.what;
    EXPECT_TRUE(error_records().empty()) << c.what;
  }
}

// LOOSEHAND calls every callback on a rendered field, through the library
// it links.
TEST_F(KanjiHandoff, LoosehandCallsEveryCallback) {
  Env dir("QUORREL_LIB_DIR", double_folder("both", true, true));
  Env trace("QUORREL_TEST_DOUBLE_LOG", log_);
  Env answer("QUORREL_TEST_HKANJI_ANSWER", "1");
  auto page = kanji_page(kanji_, *font_, true, kInMask);
  page->records[0]->restrict_word1 = 0x77;
  read_page(*page, set_->dic());
  std::map<std::string, std::string> steps;
  std::istringstream in(slurp(log_));
  for (std::string line; std::getline(in, line);) {
    if (line == "classread load" || line == "classread unload") continue;  // the CLASSREAD double's own
    const size_t sp = line.find(' ');
    steps[line.substr(0, sp)] = sp == std::string::npos ? "" : line.substr(sp + 1);
  }
  EXPECT_EQ(steps["free"], "1 3 work=300000 trace=256 dyn=1 entry=1");
  EXPECT_EQ(steps["info"], "77 0 8100 77");
  EXPECT_EQ(steps["initial_all"], "1 trace=256");
  EXPECT_EQ(steps["initial"], "1");
  EXPECT_EQ(steps["ftr"].substr(0, 2), "1 ");
  EXPECT_NE(steps["cmp"], "0");
  EXPECT_EQ(steps["get0"], "0");
  EXPECT_EQ(steps["getpast"], "0");
  EXPECT_EQ(steps["ext25"], "1 20");
  EXPECT_EQ(steps["ext0"], "1 1");
  EXPECT_EQ(steps["decide"], "1 B0A2");
  EXPECT_EQ(steps["reject"], "1 1");
  EXPECT_EQ(steps["mark"], "0");  // no overmark group
  EXPECT_EQ(steps["classread"], "1");
  EXPECT_TRUE(steps.count("dynamic")) << "LOOSEHAND's call reached CLASSREAD";

  // The features and comparison of the callbacks give the first candidate
  // the classifier gives on the same box.
  char code_text[8] = {};
  std::istringstream ftr(steps["ftr"]);
  int ok = 0;
  uint16_t box[4] = {};
  ftr >> ok >> box[0] >> box[1] >> box[2] >> box[3];
  std::istringstream get1(steps["get1"]);
  get1 >> ok >> code_text;
  const auto from_callbacks = static_cast<uint16_t>(std::strtoul(code_text, nullptr, 16));
  auto plain = kanji_page(kanji_, *font_, false, 0x8000);
  CCB one[8]{};
  // The whole comparison, as the callbacks do (bit 0 asks for the
  // pre-classification alone).
  plain->records[0]->rcg_flags &= static_cast<uint16_t>(~0x0001);
  ASSERT_EQ(setup_ccb(one, plain->records[0].get(), set_->dic(), 1, nullptr), 3u);
  // The box the callbacks normalised: the search box trimmed to its ink.
  uint16_t x0 = box[0], y0 = box[1];
  auto x1 = static_cast<uint16_t>(box[0] + box[2] - 1), y1 = static_cast<uint16_t>(box[1] + box[3] - 1);
  ASSERT_EQ(moji_kukei(plain->desc.page_bits, plain->desc.page_row_bytes, &x0, &y0, &x1, &y1), 1);
  const uint16_t trimmed[4] = {x0, y0, static_cast<uint16_t>(x1 - x0 + 1), static_cast<uint16_t>(y1 - y0 + 1)};
  std::memcpy(one[0].cell, trimmed, sizeof trimmed);
  std::memcpy(one[0].ink, trimmed, sizeof trimmed);
  one[0].state |= 0x1000;
  EXPECT_EQ(Moji1_CCB_Recog(one, 1, set_->dic(), &plain->desc), 0u);
  ASSERT_NE(one[0].decided_count, 0);
  EXPECT_EQ(one[0].decided[0].code, from_callbacks);
}

// LOOSEHAND's answers: 0 takes its decisions into the result; an error
// answer is recorded with its trace and rejects the field; without
// CLASSREAD the field is rejected without a record.
TEST_F(KanjiHandoff, LoosehandAnswersDecideTheField) {
  struct Case {
    const char* what;
    bool classread;
    const char* answer;
    bool read;
    uint32_t error;
  } cases[] = {
      {"read", true, "0", true, 0},
      {"error answer", true, "3", false, 0xB007C203u},
      {"CLASSREAD missing", false, "0", false, 0},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(log_);
    clear_rings();
    Env dir("QUORREL_LIB_DIR", double_folder(c.classread ? "answers" : "alone", c.classread, true));
    Env trace("QUORREL_TEST_DOUBLE_LOG", log_);
    Env script("QUORREL_TEST_LOOSEHAND_SCRIPT", "decide");
    Env answer("QUORREL_TEST_LOOSEHAND_ANSWER", c.answer);
    char code[8];
    std::snprintf(code, sizeof code, "%04X", kanji_[1].jis);
    Env decided("QUORREL_TEST_LOOSEHAND_CODE", code);
    auto page = kanji_page(kanji_, *font_, true, kInMask);
    read_page(*page, set_->dic());
    const std::string log = slurp(log_);
    const gctest::FieldReading r = page->read(0);
    if (c.read) {
      ASSERT_EQ(r.positions.size(), 3u) << c.what;
      for (const gctest::ReadPosition& p : r.positions) {
        ASSERT_EQ(p.candidates.size(), 1u) << c.what;
        EXPECT_EQ(p.candidates[0].code, kanji_[1].jis) << c.what;
        EXPECT_FALSE(p.rejected) << c.what;
      }
    } else {
      // Rejected boxes: nothing of the field was read.
      for (const gctest::ReadPosition& p : r.positions) EXPECT_TRUE(p.rejected) << c.what;
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(page->ccbs[static_cast<size_t>(i)].state & 0x8010, 0x8010) << c.what << " " << i;
        EXPECT_EQ(page->ccbs[static_cast<size_t>(i)].image_state & 0x0400, 0x0400) << c.what << " " << i;
      }
    }
    const auto errors = error_records();
    bool found = false;
    for (const auto& [status, data] : errors)
      if (status == c.error) found = data.rfind("LOOSEHAND TRACE", 0) == 0;
    if (c.error != 0) EXPECT_TRUE(found) << c.what;
    else EXPECT_TRUE(errors.empty()) << c.what;
    // Every load is unloaded again.
    size_t loads = 0, unloads = 0;
    for (size_t at = log.find("load"); at != std::string::npos; at = log.find("load", at + 1))
      (at >= 2 && log.compare(at - 2, 2, "un") == 0 ? unloads : loads)++;
    EXPECT_EQ(loads, unloads) << c.what << "\n" << log;
    EXPECT_NE(loads, 0u) << c.what;
  }
}

// A character LOOSEHAND decides by its code alone is a result: the field
// check counts it and lends it a box inside the field, and the result edit
// writes its code unrejected.
TEST_F(KanjiHandoff, CharactersDecidedByCodeAreResults) {
  std::filesystem::remove(log_);
  clear_rings();
  Env dir("QUORREL_LIB_DIR", double_folder("by-code", true, true));
  Env trace("QUORREL_TEST_DOUBLE_LOG", log_);
  Env script("QUORREL_TEST_LOOSEHAND_SCRIPT", "decide-code");
  char code[8];
  std::snprintf(code, sizeof code, "%04X", kanji_[2].jis);
  Env decided("QUORREL_TEST_LOOSEHAND_CODE", code);
  auto page = kanji_page(kanji_, *font_, true, kInMask);
  ASSERT_EQ(read_page(*page, set_->dic()), 0u);
  const std::string log = slurp(log_);
  ASSERT_NE(log.find(std::string("decide 1 ") + code), std::string::npos) << log;
  const gctest::FieldReading r = page->read(0);
  ASSERT_TRUE(r.written);
  ASSERT_EQ(r.positions.size(), 3u);
  const FLDFMT& f = *page->records[0];
  for (const gctest::ReadPosition& p : r.positions) {
    EXPECT_FALSE(p.rejected);
    EXPECT_FALSE(p.blank);
    ASSERT_EQ(p.candidates.size(), 1u);
    EXPECT_EQ(p.candidates[0].code, kanji_[2].jis);
    EXPECT_GE(p.box[0], f.corners[0].x);
    EXPECT_LE(p.box[2], f.corners[3].x);
  }
}

// What LOOSEHAND compared through the comparison callback stands as read
// once it answers 0: the classifier decides it as its own. A character it
// only measured is rejected alone, and a position it never touched holds
// no character; neither rejects the field.
TEST_F(KanjiHandoff, LoosehandComparisonsAreDecided) {
  std::filesystem::remove(log_);
  clear_rings();
  Env dir("QUORREL_LIB_DIR", double_folder("compare", true, true));
  Env trace("QUORREL_TEST_DOUBLE_LOG", log_);
  Env script("QUORREL_TEST_LOOSEHAND_SCRIPT", "compare");
  char code[8];
  std::snprintf(code, sizeof code, "%04X", kanji_[0].jis);
  Env restricted("QUORREL_TEST_LOOSEHAND_CODE", code);
  auto page = kanji_page(kanji_, *font_, true, kInMask);
  ASSERT_EQ(read_page(*page, set_->dic()), 0u);
  const std::string log = slurp(log_);
  ASSERT_NE(log.find("compare "), std::string::npos) << log;
  EXPECT_EQ(log.find("compare 0"), std::string::npos) << log;
  const gctest::FieldReading r = page->read(0);
  ASSERT_EQ(r.positions.size(), 3u);
  EXPECT_FALSE(r.positions[0].rejected);
  EXPECT_FALSE(r.positions[0].blank);
  ASSERT_FALSE(r.positions[0].candidates.empty());
  EXPECT_EQ(r.positions[0].candidates[0].code, kanji_[0].jis);
  EXPECT_TRUE(r.positions[1].rejected);
  EXPECT_FALSE(r.positions[1].blank);
  EXPECT_TRUE(r.positions[2].blank);
  EXPECT_TRUE(error_records().empty());
}

}  // namespace
