// The name road through the entry, over a hand-laid name dictionary and
// scripted candidates: the runs and the gap, the decisions written into
// both kinds of boxes, the flag bits, RegPara words 4, 5 and 7, and the
// trace codes of each way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "recog/CLASSREAD/core/core.h"
#include "recog/CLASSREAD/name/name.h"
#include "recog/CLASSREAD/tests/classread_fixture.h"
#include "recog/CLASSREAD/tests/name_image.h"

namespace {

using namespace crtest;

// Kana not named by the image helper, and the voiced ﾀﾞ.
constexpr uint8_t kWa = 0xBA, kNa = 0x95, kKo = 0x8A, kRa = 0xAC, kDa = 0xEA, kI = 0x82;
// Internal codes.
constexpr uint16_t kYama = 0xBBB3, kTaChar = 0xC5C4, kDe = 0xBDD0, kYoshi = 0xCDB3, kKawa = 0xC0EE, kSawa = 0xC2F4,
                   kSawaOld = 0xDFB7, kHana = 0xB2D6, kKo2 = 0xBBD2, kChar = 0xBBFA;

constexpr uint32_t kDecided = 0x1, kReject = 0x4, kMarked = 0x8;

// One box: its candidates in rank order (kanji: internal codes; kana:
// EBCDIC), or an empty box (no features), which ends a run.
struct Box {
  std::vector<uint16_t> codes;
  bool empty = false;
};
Box gap() { return {{}, true}; }

struct Field;
Field* g_field = nullptr;

// A name field with its context: the class tables of every kana and of the
// kanji used, their indexes, the parameter area, the name dictionary, and
// the records of both lists.
struct Field {
  std::vector<CMP_CODETBL> kana_rows, kanji_rows;
  std::vector<CODETBL_INDEX> by_ebcdic = std::vector<CODETBL_INDEX>(256, nullptr);
  std::vector<CODETBL_INDEX> by_code = std::vector<CODETBL_INDEX>(65536, nullptr);
  uint8_t k3[128] = {};
  std::unique_ptr<Context> ctx;
  std::unique_ptr<Block> b;
  std::vector<HKANJI_CHAR> kanji, kana;
  std::vector<std::array<float, 120>> features;
  std::map<const void*, std::vector<uint16_t>> script;  // a kanji box's codes by its features
  uint8_t regpara[26] = {8, 0, 8, 0, 5, 0, 5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  char dic0[2048] = {}, dic1[2048] = {}, dic2[4096] = {};
  int compares = 0;
  uint32_t work_size = 0;  // the block's, when not 0

  Field() {
    g_field = this;
    const uint8_t letters[] = {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8C, 0x8D,
                            0x8E, 0x8F, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
                            0x9A, 0x9D, 0x9E, 0x9F, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9,
                            0xAA, 0xAC, 0xAD, 0xAE, 0xAF, 0xBA, 0xBB, 0xBC, 0xBD, kDa, 0xCF};
    for (uint8_t k : letters) {
      CMP_CODETBL r{};
      r.jis = static_cast<uint16_t>(0x100 + k);  // any non-zero code
      r.ebcdic = k;
      r.plain_kana = k == kDa ? 0x91 : k == 0xCF ? 0x83 : 0;
      kana_rows.push_back(r);
    }
    kana_rows.push_back(CMP_CODETBL{});
    for (size_t i = 0; i + 1 < kana_rows.size(); ++i) by_ebcdic[kana_rows[i].ebcdic] = &kana_rows[i];
    for (uint16_t c : {kYama, kTaChar, kDe, kYoshi, kKawa, kSawa, kSawaOld, kHana, kKo2, kChar}) {
      CMP_CODETBL r{};
      r.jis = c;
      r.sjis = 1;
      kanji_rows.push_back(r);
    }
    kanji_rows.push_back(CMP_CODETBL{});
    for (size_t i = 0; i + 1 < kanji_rows.size(); ++i) by_code[kanji_rows[i].jis] = &kanji_rows[i];
    params(20, 21, 100, 21, 30);
    // Records point at their features: no reallocation.
    features.reserve(256);
  }
  ~Field() { g_field = nullptr; }

  // C, the kana penalty, K, the kanji penalty and the acceptance limit.
  void params(uint16_t c, uint16_t kana_penalty, uint16_t keep, uint16_t kanji_penalty, uint16_t accept) {
    const uint16_t v[5] = {c, kana_penalty, keep, kanji_penalty, accept};
    for (int i = 0; i < 5; ++i) {
      k3[24 + 10 + 2 * i] = static_cast<uint8_t>(v[i]);
      k3[24 + 11 + 2 * i] = static_cast<uint8_t>(v[i] >> 8);
    }
  }
  void word(int i, uint16_t v) {
    regpara[2 * i] = static_cast<uint8_t>(v);
    regpara[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }

  uint32_t kanji_row(uint16_t code) const { return static_cast<uint32_t>(by_code[code] - kanji_rows.data()); }
  uint32_t kana_row(uint8_t code) const { return static_cast<uint32_t>(by_ebcdic[code] - kana_rows.data()); }

  HKANJI_CHAR record(const Box& s, bool is_kanji) {
    EXPECT_LT(features.size(), features.capacity());
    HKANJI_CHAR r{};
    r.flags = 0x80000000u;
    r.category = is_kanji ? 0x8000 : 0x10;
    r.x_resolution = r.y_resolution = 200;
    if (s.empty) return r;
    features.emplace_back();
    r.features = reinterpret_cast<const uint8_t*>(features.back().data());
    for (uint16_t c : s.codes) {
      r.raw.cand[r.raw.count] = {is_kanji ? kanji_row(c) : kana_row(static_cast<uint8_t>(c)),
                                 static_cast<float>(100 + 10 * r.raw.count)};
      ++r.raw.count;
    }
    if (is_kanji) script[r.features] = s.codes;
    return r;
  }

  // Runs the entry over the boxes, with `kinds` (0x200 surname, 0x100
  // given name, both a full name).
  int32_t run(const NameImage& image, uint32_t kinds, const std::vector<Box>& kanji_boxes,
              const std::vector<Box>& kana_boxes) {
    ctx = std::make_unique<Context>(std::vector<std::vector<uint8_t>>{image.bytes});
    ctx->dic->a4 = reinterpret_cast<const uint8_t*>(kana_rows.data());
    ctx->dic->a4_count = static_cast<uint32_t>(kana_rows.size() - 1);
    ctx->dic->a4_index = by_ebcdic.data();
    ctx->dic->k2 = reinterpret_cast<const uint8_t*>(kanji_rows.data());
    ctx->dic->k2_count = static_cast<uint32_t>(kanji_rows.size() - 1);
    ctx->dic->k2_index = by_code.data();
    ctx->dic->k3 = k3;
    b = std::make_unique<Block>(ctx->dic.get(), kinds);
    b->block.k3 = k3;
    if (work_size != 0) b->block.work_size = work_size;
    kanji.clear();
    kana.clear();
    for (const Box& s : kanji_boxes) kanji.push_back(record(s, true));
    for (const Box& s : kana_boxes) kana.push_back(record(s, false));
    b->block.lists[0] = {static_cast<uint32_t>(kanji.size()), kanji.data()};
    b->block.lists[1] = {static_cast<uint32_t>(kana.size()), kana.data()};
    return classread::dynamic_entry(&b->block, {regpara, dic0, sizeof dic0, dic1, sizeof dic1, dic2, sizeof dic2});
  }

  uint16_t first_kanji(size_t i) const { return kanji_rows[kanji[i].raw.cand[0].row].jis; }
  uint8_t first_kana(size_t i) const { return kana_rows[kana[i].raw.cand[0].row].ebcdic; }
  std::vector<uint32_t> codes() const { return b->codes(); }
};

// The scripted comparison: a box's own codes first, in their order, kept
// to the list when there is one; then the list's other codes that have a
// class.
uint32_t scripted_compare(const float* features, const uint16_t* codes, DIC_LIST*, uint32_t wanted, CCB_CAND* out,
                          uint32_t) {
  Field& f = *g_field;
  ++f.compares;
  return crtest::scripted_answer(
      f.script[features], codes, wanted, out, [&](uint16_t c) { return f.by_code[c] != nullptr; },
      [&](uint16_t c) { return f.kanji_row(c); });
}

const classread::GlyphcoreCalls kScripted{scripted_compare, nullptr, nullptr};

struct ScriptedCalls {
  ScriptedCalls() { classread::set_glyphcore_calls(&kScripted); }
  ~ScriptedCalls() { classread::set_glyphcore_calls(nullptr); }
};

// Surnames ﾔﾏﾀﾞ (only with its mark, four bytes) 山田, ｻﾜﾀﾞ 澤田, ﾔﾏﾀ 山田 and 山出;
// the given name ﾊﾅｺ 花子.
NameImage names() {
  NameImage m;
  m.list(35, 2, 4, {{{kYa, kMa, kTa, kVoiced}, {{kYama, kTaChar}}}});
  m.list(35, 1, 3, {{{kYa, kMa, kTa}, {{kYama, kTaChar}, {kYama, kDe}}}});
  m.list(10, 2, 4, {{{kSa, kWa, kTa, kVoiced}, {{kSawaOld, kTaChar}}}});
  m.list(25, 6, 3, {{{kHa, kNa, kKo}, {{kHana, kKo2}}}});
  return m;
}

std::vector<Box> yamada_kanji() { return {{{kYama, kKawa}}, {{kTaChar, kYoshi}}}; }
std::vector<Box> yamada_kana() { return {{{kYa, kA}}, {{kMa}}, {{kDa, kTa, kRa}}}; }

TEST(NameRoad, ReadsASurnameThroughFoldedKeysAndWritesBothKindsOfBoxes) {
  ScriptedCalls scripted;
  Field f;
  // The kanji boxes offer 川 and 由 before the right codes; the kana boxes
  // have ﾀ before ﾀﾞ.
  NameImage voiced_only;
  voiced_only.list(35, 2, 4, {{{kYa, kMa, kTa, kVoiced}, {{kYama, kTaChar}}}});
  ASSERT_EQ(0, f.run(voiced_only, 0x200, {{{kKawa, kYama}}, {{kYoshi, kTaChar}}}, {{{kYa}}, {{kMa}}, {{kTa, kDa}}}));
  EXPECT_EQ(f.first_kanji(0), kYama);
  EXPECT_EQ(f.first_kanji(1), kTaChar);
  // ﾔﾏﾀﾞ: its only key has the mark, so ﾀﾞ is written although ﾀ ranked first.
  EXPECT_EQ(f.first_kana(2), kDa);
  EXPECT_EQ(f.first_kana(0), kYa);
  for (const HKANJI_CHAR& r : f.kanji) EXPECT_EQ(r.flags & 0xF, kDecided);
  for (const HKANJI_CHAR& r : f.kana) EXPECT_EQ(r.flags & 0xF, kDecided);
  // Moved, not copied: the count stays.
  EXPECT_EQ(f.kana[2].raw.count, 2u);
  EXPECT_EQ(f.kana_rows[f.kana[2].raw.cand[1].row].ebcdic, kTa);
  EXPECT_TRUE(f.codes().empty()) << hex(f.codes().front());
}

TEST(NameRoad, AllRanksOneGiveTwentyAgainstTheLimit) {
  struct Case {
    uint16_t accept;
    int32_t result;
    std::vector<uint32_t> trace;
  } cases[] = {{20, 0, {}}, {19, 1, {0xA300200A, 0xA1018200}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accept);
    ScriptedCalls scripted;
    Field f;
    f.params(20, 21, 100, 21, c.accept);
    ASSERT_EQ(c.result, f.run(names(), 0x200, yamada_kanji(), yamada_kana()));
    EXPECT_EQ(c.trace, f.codes());
    const uint32_t flags = c.result == 0 ? kDecided : kReject;
    for (const HKANJI_CHAR& r : f.kanji) EXPECT_EQ(r.flags & 0xF, flags);
    for (const HKANJI_CHAR& r : f.kana) EXPECT_EQ(r.flags & 0xF, flags);
    // Read or not, each kanji box holds its comparison over all classes
    // (here the decided codes come first in it): the comparison kept to
    // the dictionary's codes (山 alone, then 田 and 出) only ranks them.
    const std::vector<Box> boxes = yamada_kanji();
    for (size_t k = 0; k < boxes.size(); ++k) {
      SCOPED_TRACE(k);
      ASSERT_EQ(f.kanji[k].raw.count, boxes[k].codes.size());
      for (size_t j = 0; j < boxes[k].codes.size(); ++j)
        EXPECT_EQ(f.kanji_rows[f.kanji[k].raw.cand[j].row].jis, boxes[k].codes[j]);
    }
  }
}

TEST(NameRoad, OldFormFoundFromTheBoxesNewForm) {
  // The boxes offer 沢 only; the dictionary writes ｻﾜﾀﾞ as 澤田.
  struct Case {
    uint16_t by_char;  // RegPara word 4
    uint16_t written;
    uint32_t flags;
  } cases[] = {
      {0, kSawaOld, kDecided},          // the listed form, 澤 found at rank 2 of the restricted compare
      {1, kSawa, kDecided | kMarked},  // every combination: 沢 at rank 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.by_char);
    ScriptedCalls scripted;
    Field f;
    f.word(classread::kSurnameByChar, c.by_char);
    ASSERT_EQ(0, f.run(names(), 0x200, {{{kSawa}}, {{kTaChar}}}, {{{kSa}}, {{kWa}}, {{kDa}}}));
    EXPECT_EQ(f.first_kanji(0), c.written);
    EXPECT_EQ(f.kanji[0].flags & 0xF, c.flags);
    EXPECT_EQ(f.kana[0].flags & 0xF, c.flags);
  }
}

TEST(NameRoad, FullNamesAndTheGap) {
  const std::vector<Box> hanako_kanji = {{{kHana}}, {{kKo2}}}, hanako_kana = {{{kHa}}, {{kNa}}, {{kKo}}};
  auto with_gap = [](std::vector<Box> a, const std::vector<Box>& b) {
    a.push_back(gap());
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* name;
    std::vector<Box> kanji, kana;
    int32_t result;
    std::vector<uint32_t> trace;
    std::vector<uint32_t> kanji_flags;
  } cases[] = {
      {"surname and given name",
       with_gap(yamada_kanji(), hanako_kanji),
       with_gap(yamada_kana(), hanako_kana),
       0,
       {},
       // RegPara word 5 is 1 by default: a given name of two kanji is
       // read by its characters, and carries the surname.
       {kDecided | kMarked, kDecided | kMarked, 0, kDecided | kMarked, kDecided | kMarked}},
      {"no gap: a surname alone", yamada_kanji(), yamada_kana(), 0, {0xA3502002, 0xA3502002}, {kDecided, kDecided}},
      {"a gap in the kanji only",
       with_gap(yamada_kanji(), hanako_kanji),
       yamada_kana(),
       1,
       {0xA3502002, 0xA300200B, 0xA1018200},
       {0, 0, 0, 0, 0}},
      {"a given name the dictionary lacks",
       with_gap(yamada_kanji(), {{{kChar}}, {{kChar}}}),
       with_gap(yamada_kana(), {{{kI}}, {{kI}}}),
       0,
       {0xA3002007},
       {kDecided, kDecided, 0, kReject, kReject}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedCalls scripted;
    Field f;
    ASSERT_EQ(c.result, f.run(names(), 0x300, c.kanji, c.kana));
    EXPECT_EQ(c.trace, f.codes());
    std::vector<uint32_t> flags;
    for (const HKANJI_CHAR& r : f.kanji) flags.push_back(r.flags & 0xF);
    EXPECT_EQ(c.kanji_flags, flags);
  }
  {
    SCOPED_TRACE("both parts written");
    ScriptedCalls scripted;
    Field f;
    ASSERT_EQ(0, f.run(names(), 0x300, with_gap(yamada_kanji(), hanako_kanji), with_gap(yamada_kana(), hanako_kana)));
    EXPECT_EQ(f.first_kanji(3), kHana);
    EXPECT_EQ(f.first_kana(5), kNa);
    EXPECT_EQ(f.first_kana(2), kDa);
  }
}

TEST(NameRoad, OnePartsSwitchCarriesTheOther) {
  // The surname is not in the dictionary; the given name of two kanji is.
  const std::vector<Box> kanji = {{{kChar}}, {{kChar}}, gap(), {{kHana}}, {{kKo2}}};
  const std::vector<Box> kana = {{{kI}}, {{kI}}, gap(), {{kHa}}, {{kNa}}, {{kKo}}};
  struct Case {
    uint16_t word5;
    uint32_t surname_flags;
    uint32_t given_flags;
  } cases[] = {{0, kReject, kDecided}, {1, kReject | kMarked, kDecided | kMarked}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word5);
    ScriptedCalls scripted;
    Field f;
    f.word(classread::kGivenNameByChar, c.word5);
    ASSERT_EQ(0, f.run(names(), 0x300, kanji, kana));
    EXPECT_EQ(f.kanji[0].flags & 0xF, c.surname_flags);
    EXPECT_EQ(f.kana[1].flags & 0xF, c.surname_flags);
    EXPECT_EQ(f.kanji[4].flags & 0xF, c.given_flags);
  }
  // Word 4 marks the given name's boxes when the surname of two kanji is read.
  ScriptedCalls scripted;
  Field f;
  f.word(classread::kSurnameByChar, 1);
  const std::vector<Box> kanji2 = {{{kYama}}, {{kTaChar}}, gap(), {{kChar}}, {{kChar}}};
  const std::vector<Box> kana2 = {{{kYa}}, {{kMa}}, {{kDa}}, gap(), {{kI}}, {{kI}}};
  ASSERT_EQ(0, f.run(names(), 0x300, kanji2, kana2));
  EXPECT_EQ(f.kanji[3].flags & 0xF, kReject | kMarked);
  EXPECT_EQ(f.kanji[0].flags & 0xF, kDecided | kMarked);
}

TEST(NameRoad, OwnCandidatesFirstUnderWord7) {
  struct Case {
    const char* name;
    std::vector<Box> kanji;
    int32_t result;
    uint32_t flags;
    int compares;  // the step's compare of each box, and the retry's
  } cases[] = {
      {"the boxes' first codes read it", {{{kYama}}, {{kTaChar}}}, 0, kDecided, 2},
      // 川 and 由 first: above 20 on the own codes, read on the retry.
      {"read on the retry", {{{kKawa, kYama}}, {{kYoshi, kTaChar}}}, 0, kDecided | kReject | kMarked, 4},
      {"not read: still 0", {{{kChar}}, {{kChar}}}, 0, kDecided | kReject | kMarked, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedCalls scripted;
    Field f;
    f.word(classread::kNameOwnFirst, 1);
    ASSERT_EQ(c.result, f.run(names(), 0x200, c.kanji, yamada_kana()));
    EXPECT_EQ(f.kanji[0].flags & 0xF, c.flags);
    EXPECT_EQ(f.kana[0].flags & 0xF, c.flags);
    EXPECT_EQ(f.compares, c.compares);
  }
}

TEST(NameRoad, WaysOut) {
  struct Case {
    const char* name;
    uint16_t c, keep;
    bool small_work;
    std::vector<Box> kanji, kana;
    int32_t result;
    std::vector<uint32_t> trace;
  } cases[] = {
      {"work area too small", 20, 100, true, yamada_kanji(), yamada_kana(), -1, {0xE300200E, 0xE1018100}},
      {"no kanji boxes", 20, 100, false, {}, yamada_kana(), 1, {0xA3002018, 0xA1018200}},
      {"no kana boxes", 20, 100, false, yamada_kanji(), {}, 1, {0xA3002017, 0xA1018200}},
      {"21 candidates a box", 21, 100, false, yamada_kanji(), yamada_kana(), 1, {0xE300200F, 0xA1018200}},
      {"101 readings kept", 20, 101, false, yamada_kanji(), yamada_kana(), 1, {0xE3002011, 0xA1018200}},
      {"no usable kanji box", 20, 100, false, {gap(), gap()}, yamada_kana(), 1,
       {0xA3502002, 0xA300200C, 0xA1018200}},
      {"no usable kana box", 20, 100, false, yamada_kanji(), {gap()}, 1, {0xA3502002, 0xA300200D, 0xA1018200}},
      {"seven kanji", 20, 100, false, std::vector<Box>(7, Box{{kYama}}), yamada_kana(), 1,
       {0xA3502003, 0xA300200C, 0xA1018200}},
      {"eleven kana", 20, 100, false, yamada_kanji(), std::vector<Box>(11, Box{{kYa}}), 1,
       {0xA3502003, 0xA300200D, 0xA1018200}},
      {"65 records", 20, 100, false, std::vector<Box>(65, gap()), yamada_kana(), 1,
       {0xA3502004, 0xA300200C, 0xA1018200}},
      {"no reading", 20, 100, false, yamada_kanji(), {{{kI}}, {{kI}}, {{kI}}}, 1, {0xA3002007, 0xA1018200}},
      {"three kanji for two-kanji forms", 20, 100, false, {{{kYama}}, {{kTaChar}}, {{kDe}}}, yamada_kana(), 1,
       {0xA3002007, 0xA1018200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedCalls scripted;
    Field f;
    f.params(c.c, 21, c.keep, 21, 30);
    // One byte short of the road's tables.
    if (c.small_work) f.work_size = static_cast<uint32_t>(sizeof(classread::NameWork) - 1);
    int32_t result;
    result = f.run(names(), 0x200, c.kanji, c.kana);
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.trace, f.codes());
  }
}

TEST(NameRoad, DamagedDictionaryReadsNothing) {
  // Cut inside the index: no lookup reads it.
  ScriptedCalls scripted;
  Field f;
  NameImage cut = names();
  cut.bytes.resize(4096);
  EXPECT_EQ(1, f.run(cut, 0x200, yamada_kanji(), yamada_kana()));
  EXPECT_EQ(f.codes(), (std::vector<uint32_t>{0xA3002004, 0xA1018200}));
  for (const HKANJI_CHAR& r : f.kanji) EXPECT_EQ(r.flags & 0xF, kReject);
}

}  // namespace
