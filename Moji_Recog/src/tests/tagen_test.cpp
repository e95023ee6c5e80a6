// The classifier control: fields drawn with testkit, classified against
// small dictionaries made here from renderings of their own classes, one by
// one and by groups; the class selection, the alternative-set passes, the
// error codes and the plain decision.
#include "Moji_Recog/src/tagen/tagen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/dicwrite.h"
#include "Moji_Recog/src/hfld/chrcut.h"
#include "Moji_Recog/src/tagen/engine.h"
#include "Moji_Recog/src/tests/drawnfield.h"
#include "platform/bytes.h"

namespace {

using gctest::Cls;
using gctest::digit_classes;

using namespace glyphcore;

// Twenty letter classes. Each character takes the byte of e at its own index as its first code,
// and 0x2300 plus the character as its second code.
std::vector<Cls> letters() {
  const char* s = "ABCDEFGHKLMNPRSTUXYZ";
  const uint8_t e[] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xD2, 0xD3,
                       0xD4, 0xD5, 0xD7, 0xD9, 0xE2, 0xE3, 0xE4, 0xE7, 0xE8, 0xE9};
  std::vector<Cls> v;
  for (int i = 0; s[i] != 0; ++i)
    v.push_back({e[i], static_cast<uint16_t>(0x2300 + s[i]), static_cast<char32_t>(s[i])});
  return v;
}
// Kanji classes carry only the second code; their first code is 0.
std::vector<Cls> kanji() {
  return {{0, 0x306C, U'一'}, {0, 0x4366, U'中'}, {0, 0x3B33, U'山'}, {0, 0x406E, U'川'},
          {0, 0x4544, U'田'}, {0, 0x3D3D, U'十'}, {0, 0x4267, U'大'}, {0, 0x3E2E, U'小'},
          {0, 0x4C5A, U'木'}, {0, 0x3F4D, U'人'}};
}

// Kanji features have 392 raw values projected to 120, and every other kind has 176 projected to
// 90. These numbers size the matrix and the templates in Rig.
int raw_of(uint32_t kind) { return kind == 0x90 ? 392 : 176; }
int dim_of(uint32_t kind) { return kind == 0x90 ? 120 : 90; }

// A field drawn and its CCBs, one per character, pointing at `dic`.
using Field = gctest::DrawnCcbs;

// A recognition context over dictionaries made in memory: one kind's
// dictionary, class table (with index and work table), the class records
// of handwritten ANK and the K3 header of kanji.
struct Rig {
  // Kind 0x60 and 0x90 get their own slots in attach; any other kind gets the slots of the default
  // branch.
  uint32_t kind;
  std::vector<Cls> classes;
  // The drawn fields' CCBs point at this context. attach writes the kind's dictionary, table,
  // index and work slots into it.
  DIC_LIST ctx{};
  // Holds raw × dim floats of projection; it stays empty for kind 0x60.
  std::vector<float> matrix;
  std::vector<uint8_t> dic;
  std::vector<CMP_CODETBL> table;
  // ctx.a5 points into this vector, so after any reassignment a5 and the size of slot 5 must be
  // set again.
  std::vector<uint8_t> records;
  std::vector<uint8_t> k3;
  // Owned by the rig: attach frees the old index and work table before building new ones, and the
  // destructor frees the last ones.
  CODETBL_INDEX* index = nullptr;
  void* work = nullptr;
  // The OR of the kind-table entries of all classes, or 1 for kanji. Every field the rig reads is
  // given this value.
  uint16_t category = 0;
  dicw::ClassRecord record;

  Rig(uint32_t k, std::vector<Cls> cls) : kind(k), classes(std::move(cls)) {
    std::memset(&ctx, 0, sizeof ctx);
    if (kind != 0x60) {
      // The projection of the extractor: fixed pseudo-random values.
      matrix.resize(static_cast<size_t>(raw_of(kind)) * dim_of(kind));
      // A xorshift generator with a fixed seed gives the same matrix on each run. s % 2049 - 1024
      // spans -1024 to 1024, so each value lies in [-1, 1].
      uint64_t s = 0x9E3779B97F4A7C15ull;
      for (float& v : matrix) {
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        v = static_cast<float>(static_cast<int>(s % 2049) - 1024) / 1024.0f;
      }
      // Before training, the dictionary is a header with the matrix and no templates.
      dic = header(0);
    }
    // The kind table is looked up through the zeroed context. If it returns null, the category
    // stays 0.
    const uint8_t* kinds = moji_kind_table(kind, &ctx);
    for (const Cls& c : classes)
      if (kinds != nullptr) category = static_cast<uint16_t>(category | kinds[c.ebcdic]);
    if (kind == 0x90) category = 1;
    record.key = category;
    record.k = 1;
    record.n1 = 10;
    record.n2 = 10;
    record.s = 1.0f;
    record.t = 1.0f;
    record.pre_count = 10;
    // Attaching here gives the context valid slots before train, with no rows and so no index or
    // work table.
    attach();
  }
  ~Rig() {
    Free_Convert_Codetbl(index);
    Free_Work_Codetbl(work);
  }

  // Lays out a 48-byte header, then the matrix from byte 48, then templates of 8 + 8 × dim bytes
  // each. For kanji the matrix is 392 × 120 × 4 = 188160 bytes, so bytes 32 and 36 hold 48 and
  // 188208, and each template takes 968 bytes.
  std::vector<uint8_t> header(uint32_t templates) const {
    const int d = dim_of(kind);
    std::vector<uint8_t> h(48 + matrix.size() * 4 + templates * (8 + 8 * static_cast<size_t>(d)),
                           0);
    h[0] = 'F';
    plat::put_le16(h.data() + 16, static_cast<uint16_t>(raw_of(kind)));
    plat::put_le16(h.data() + 18, static_cast<uint16_t>(d));
    plat::put_le32(h.data() + 32, 48);
    plat::put_le32(h.data() + 36, static_cast<uint32_t>(48 + matrix.size() * 4));
    std::memcpy(h.data() + 48, matrix.data(), matrix.size() * 4);
    return h;
  }

  // Rebuilds the index and work table from the current rows and writes the kind's slots. It must
  // run again after any change to table, dic or record, because the context holds raw pointers
  // into them.
  void attach() {
    const auto* rows = table.empty() ? nullptr : table.data();
    Free_Convert_Codetbl(index);
    Free_Work_Codetbl(work);
    index =
        rows != nullptr ? Make_Convert_Codetbl(rows, nullptr, kind == 0x90 ? 'J' : 'E') : nullptr;
    work = rows != nullptr && kind != 0x60 ? Make_Work_Codetbl(rows) : nullptr;
    const uint32_t count = Set_Count_Codetbl(rows);
    const auto* d = dic.empty() ? nullptr : dic.data();
    switch (kind) {
      case 0x60:
        ctx.t1 = d, ctx.t2 = reinterpret_cast<const uint8_t*>(rows), ctx.t2_index = index,
        ctx.t2_count = count;
        break;
      case 0x90:
        ctx.k1 = d, ctx.k2 = reinterpret_cast<const uint8_t*>(rows), ctx.k2_index = index,
        ctx.k2_count = count, ctx.k2_work = work;
        // The K3 header is 32 bytes: k, n1, n2 and pre_count as 16-bit words at bytes 0, 2, 4 and
        // 6, and the bit patterns of s and t at bytes 16 and 20.
        k3.assign(32, 0);
        plat::put_le16(k3.data() + 0, record.k);
        plat::put_le16(k3.data() + 2, record.n1);
        plat::put_le16(k3.data() + 4, record.n2);
        plat::put_le16(k3.data() + 6, record.pre_count);
        plat::put_le32(k3.data() + 16, std::bit_cast<uint32_t>(record.s));
        plat::put_le32(k3.data() + 20, std::bit_cast<uint32_t>(record.t));
        ctx.k3 = k3.data();
        break;
      default: {
        ctx.a3 = d, ctx.a4 = reinterpret_cast<const uint8_t*>(rows), ctx.a4_index = index,
        ctx.a4_count = count, ctx.a4_work = work;
        const dicw::ClassRecord recs[] = {record};
        records = dicw::class_records_bytes(recs, 0x0014);  // reject test only, no DP step
        ctx.a5 = records.data();
        // The size of slot 5 counts 32 bytes beyond the records. The error-code test clears it so
        // the records count as missing.
        ctx.map[5].size = static_cast<uint32_t>(records.size() + 32);
      }
    }
  }

  // Templates from the features of the classes drawn in `style`.
  void train(const testkit::FieldStyle& style) {
    // All classes are drawn as one field in class order, so feats[i] belongs to class i. A failing
    // ASSERT returns from train before the table is touched.
    std::u32string text;
    for (const Cls& c : classes) text += c.glyph;
    Field f(kind, text, style, &ctx, category);
    std::vector<std::vector<uint8_t>> feats;
    for (CCB& c : f.ccbs) {
      ASSERT_EQ(tagen_img_prepare(&c, &f.image), 0u);
      tagen_ftr(&c);
      ASSERT_EQ(c.state & kCcbRejected, 0) << "features of a reference";
      feats.emplace_back(c.features, c.features + c.feature_length);
    }
    table.clear();
    if (kind == 0x60) {
      // Printed templates are 240 bytes each, with 224 bytes of features from byte 16. The top
      // bits of bytes 1 to 3 of the features' fourteenth 16-byte block are then set.
      dic.assign(classes.size() * 240, 0);
      for (size_t i = 0; i < classes.size(); ++i) {
        uint8_t* t = dic.data() + i * 240;
        std::memcpy(t + 16, feats[i].data(), 224);
        uint8_t* last = t + 16 + 13 * 16;
        last[3] |= 0x80, last[2] |= 0x80, last[1] |= 0x80;
      }
    } else {
      const int d = dim_of(kind);
      // The header is rebuilt with room for one template per class, and each template's floats
      // start 8 bytes in.
      dic = header(static_cast<uint32_t>(classes.size()));
      const size_t area = 48 + matrix.size() * 4;
      for (size_t i = 0; i < classes.size(); ++i) {
        uint8_t* t = dic.data() + area + i * (8 + 8 * static_cast<size_t>(d));
        t[0] = 1;  // simple form
        std::memcpy(t + 8, feats[i].data(), static_cast<size_t>(d) * 4);
      }
    }
    for (size_t i = 0; i < classes.size(); ++i) {
      const Cls& c = classes[i];
      // The offset is relative to the template area. For handwritten ANK, dim 90 gives 728-byte
      // templates, so class 3 starts at 2184.
      const uint32_t off = kind == 0x60 ? static_cast<uint32_t>(i * 240)
                                        : static_cast<uint32_t>(i * (8 + 8 * dim_of(kind)));
      CMP_CODETBL r = dicw::class_row(c.ebcdic, 0, c.jis, off);
      r.category = 1 | 0x8000;
      if (kind != 0x60) {
        double m2 = 0;
        const auto* m = reinterpret_cast<const float*>(feats[i].data());
        for (int j = 0; j < dim_of(kind); ++j) m2 += static_cast<double>(m[j]) * m[j];
        // The constant is minus half the squared length of the template; a template (3, 4) would
        // give -12.5.
        r.constant = static_cast<float>(-m2 / 2);
      }
      table.push_back(r);
    }
    // An all-zero row ends the table, and the loops over rows stop at size - 1 to skip it.
    table.push_back(CMP_CODETBL{});
    // Attaching again points the context at the new dictionary and table.
    attach();
  }

  uint16_t code_of(const CCB& c, uint32_t i) const {
    // Maps candidate i's table row to the code the classifier reports for it.
    return tagen_row_code(kind, table[c.raw.cand[i].row]);
  }
  uint16_t expected(char32_t g) const {
    for (const Cls& c : classes)
      if (c.glyph == g) return kind == 0x90 ? (c.jis | 0x8080) : c.ebcdic;
    return 0;
  }
};

using gctest::field_style;

struct Scenario {
  const char* what;
  uint32_t kind;
  std::vector<Cls> classes;
  testkit::FieldStyle train;
  testkit::FieldStyle read;
  std::u32string text;
  bool all_right;  // every character right, else at least 90 %
};

// Each scenario trains on one style and reads another, which differs in size, resolution or both.
std::vector<Scenario> scenarios() {
  using testkit::Font;
  return {
      {"printed OCR-B digits, 200 dpi", 0x60, digit_classes(), field_style(Font::OcrB, 10, 240),
       field_style(Font::OcrB, 10, 200), U"0123456789", true},
      {"printed DejaVu letters taller than the image, 300 dpi", 0x60, letters(),
       field_style(Font::DejaVuSans, 18, 300), field_style(Font::DejaVuSans, 20, 300),
       U"ABCDEFGHKLMNPRSTUXYZ", true},
      {"printed OCR-B digits, 240 dpi", 0x60, digit_classes(), field_style(Font::OcrB, 12, 300),
       field_style(Font::OcrB, 10, 240), U"9876543210", true},
      {"handwriting-like digits", 0xA0, digit_classes(), field_style(Font::DejaVuSans, 12, 240),
       field_style(Font::DejaVuSans, 12, 240, 0.15, 1.0, 5), U"01234567890123456789", false},
      {"kanji", 0x90, kanji(), field_style(Font::IpaGothic, 14, 240),
       field_style(Font::IpaGothic, 12, 200), U"一中山川田十大小木人", false},
  };
}

// Each scenario trains a rig and reads one field through tagen_rcg. A character counts as right
// when its first candidate's code is the expected one.
TEST(TagenRcg, ClassifiesDrawnFields) {
  uint16_t printed_forms = 0;
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.what);
    Rig rig(s.kind, s.classes);
    rig.train(s.train);
    Field f(s.kind, s.text, s.read, &rig.ctx, rig.category);
    ASSERT_EQ(tagen_rcg(f.ccbs.data(), &f.image), 0u);
    size_t right = 0;
    for (size_t i = 0; i < f.ccbs.size(); ++i) {
      const CCB& c = f.ccbs[i];
      EXPECT_NE(c.state & kCcbDecided, 0);
      ASSERT_GT(c.raw.count, 0u);
      // Bits 1 and 2 of image_state are gathered across all printed characters, and the final
      // check needs both to have been seen.
      if (s.kind == 0x60) printed_forms |= c.image_state & 0x0006;
      if (rig.code_of(c, 0) == rig.expected(s.text[i]))
        ++right;
      else if (s.all_right)
        ADD_FAILURE() << "character " << i << " read wrong";
    }
    // The 90 % floor in integers: 20 characters need 18 right, since 18 × 10 = 180 ≥ 20 × 9.
    EXPECT_GE(right * 10, f.ccbs.size() * 9);
  }
  EXPECT_EQ(printed_forms, 0x0006) << "printed characters on the plain and the normalised image";
}

// Grouped comparison with pre-classification gives exactly the candidates
// of one-by-one comparison.
TEST(TagenRcg, GroupedEqualsOneByOne) {
  // The two fields are drawn alike and differ only by level(4) on the grouped one.
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.what);
    Rig rig(s.kind, s.classes);
    rig.train(s.train);
    Field one(s.kind, s.text, s.read, &rig.ctx, rig.category);
    Field grouped(s.kind, s.text, s.read, &rig.ctx, rig.category);
    grouped.level(4);
    ASSERT_EQ(one.classify(), 0u);
    ASSERT_EQ(grouped.classify(), 0u);
    gctest::expect_same_candidates(one, grouped);
  }
}

}  // namespace

namespace {

// Each case trains a rig and draws a two-character field. It then spoils one part of the context
// or the CCBs before the call.
TEST(TagenRcg, ErrorCodes) {
  struct Case {
    const char* what;
    uint32_t kind;
    void (*spoil)(Rig&, Field&);
    uint32_t code;
  };
  const Case cases[] = {
      {"printed character without a context", 0x60,
       [](Rig&, Field& f) {
         for (CCB& c : f.ccbs) c.dic = nullptr;
       },
       kTagenNoDicSet},
      {"printed set without T1", 0x60, [](Rig& r, Field&) { r.ctx.t1 = nullptr; },
       kTagenDicMissing},
      {"empty printed class table", 0x60, [](Rig& r, Field&) { r.ctx.t2_count = 0; },
       kTagenDicMissing},
      {"kanji without K3", 0x90, [](Rig& r, Field&) { r.ctx.k3 = nullptr; }, kTagenDicMissing},
      {"kanji without index", 0x90, [](Rig& r, Field&) { r.ctx.k2_index = nullptr; },
       kTagenDicMissing},
      {"handwritten character without class record", 0xA0,
       [](Rig& r, Field&) { r.ctx.map[5].size = 0; }, kTagenDicMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(c.kind, c.kind == 0x90 ? kanji() : digit_classes());
    rig.train(
        field_style(c.kind == 0x90 ? testkit::Font::IpaGothic : testkit::Font::OcrB, 10, 240));
    Field f(c.kind, c.kind == 0x90 ? U"一中" : U"12",
            field_style(c.kind == 0x90 ? testkit::Font::IpaGothic : testkit::Font::OcrB, 10, 240),
            &rig.ctx, rig.category);
    // The CCBs hold a pointer to rig.ctx, so a slot cleared there after drawing is seen by the
    // call.
    c.spoil(rig, f);
    EXPECT_EQ(tagen_rcg(f.ccbs.data(), &f.image), c.code);
    EXPECT_NE(f.ccbs[0].state & kCcbError, 0);
    // The second character stays undecided, which shows the first error ends the call.
    EXPECT_EQ(f.ccbs[1].state & kCcbDecided, 0) << "the call stops at the first error";
  }
}

// Every work area the classifier takes is given back, and a failing one
// ends the call with the no-memory code of its step.
TEST(TagenRcg, WorkMemoryFailures) {
  Rig rig(0xA0, digit_classes());
  rig.train(field_style(testkit::Font::DejaVuSans, 12, 240));
  // The factory gives each trial a fresh field over the same trained rig.
  gctest::expect_work_memory_codes([&] {
    return Field(0xA0, U"123", field_style(testkit::Font::DejaVuSans, 12, 240), &rig.ctx,
                 rig.category);
  });
}

// A kana and its voiced form among the handwritten classes.
struct KanaPair {
  uint8_t base = 0, voiced = 0, other = 0;
};
// Finds the first code from 64 to 255 that split_dakhan splits with mark 0xBE, and keeps its base.
// It then finds a code that is none of the pair, 0xBE or 0xBF, does not split, and has the base's
// kind-table entry. A code that is not found stays 0.
KanaPair kana_pair() {
  KanaPair p;
  for (int code = 64; code <= 255 && p.voiced == 0; ++code) {
    uint8_t base = 0, mark = 0;
    if (split_dakhan(static_cast<uint8_t>(code), &base, &mark) != 0 && mark == 0xBE) {
      p.base = base;
      p.voiced = static_cast<uint8_t>(code);
    }
  }
  for (int code = 64; code <= 255; ++code) {
    uint8_t b = 0, m = 0;
    if (code != p.base && code != p.voiced && code != 0xBE && code != 0xBF &&
        split_dakhan(static_cast<uint8_t>(code), &b, &m) == 0 &&
        moji_kind_table(0xA0, nullptr)[code] == moji_kind_table(0xA0, nullptr)[p.base]) {
      p.other = static_cast<uint8_t>(code);
      break;
    }
  }
  return p;
}

TEST(TagenRcg, RestrictionListsWithVoicedMarks) {
  const KanaPair k = kana_pair();
  ASSERT_NE(k.voiced, 0);
  ASSERT_NE(k.other, 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> list;
    bool voiced_marks;  // +46 bit 0
    std::vector<uint8_t> expected;
  };
  const std::vector<Case> cases = {
      {"base kana only", {k.base, 0}, false, {k.base}},
      {"with the voiced mark", {k.base, 0xBE, 0}, true, {k.base, k.voiced}},
      {"mark listed, voiced marks not allowed", {k.base, 0xBE, 0}, false, {k.base}},
      {"other kana", {k.other, 0xBE, 0}, true, {k.other}},
  };
  // The classes are trained from drawn 1, 2 and 3, and the field reads "1", the base's glyph.
  // Which codes survive then depends on the list and on bit 0 of value46.
  Rig rig(0xA0, {{k.base, 0, U'1'}, {k.voiced, 0, U'2'}, {k.other, 0, U'3'}});
  rig.train(field_style(testkit::Font::DejaVuSans, 12, 240));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Field f(0xA0, U"1", field_style(testkit::Font::DejaVuSans, 12, 240), &rig.ctx, rig.category);
    // The list is zero-terminated and applies only with kModeRestricted set in mode.
    f.ccbs[0].restriction = c.list.data();
    f.ccbs[0].mode |= kModeRestricted;
    if (c.voiced_marks) f.ccbs[0].value46 |= 1;
    ASSERT_EQ(tagen_rcg(f.ccbs.data(), &f.image), 0u);
    std::vector<uint8_t> got;
    for (uint32_t i = 0; i < f.ccbs[0].raw.count; ++i)
      got.push_back(static_cast<uint8_t>(rig.code_of(f.ccbs[0], i)));
    // Both sides are sorted because only the set of codes is checked, not their order.
    std::sort(got.begin(), got.end());
    std::vector<uint8_t> want = c.expected;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
}

// A handwritten character with the alternative set is compared once per
// pass while it ends rejected (the test rejects it in place of the later
// checks), each pass with its own rows; the passes' first codes are kept.
TEST(TagenRcg, AlternativeSetPasses) {
  Rig rig(0xA0, digit_classes());
  rig.train(field_style(testkit::Font::DejaVuSans, 12, 240));
  // Rows 1, 2, 3 belong to passes 1, 2, 3; the other rows to none.
  for (size_t i = 0; i + 1 < rig.table.size(); ++i)
    rig.table[i].pass = static_cast<uint16_t>(i >= 1 && i <= 3 ? i : 9);
  std::vector<dicw::ClassRecord> recs;
  // One record for each pass 0 to 3, with thresholds 100 to 103, so each pass has a record of its
  // own.
  for (uint16_t pass = 0; pass <= 3; ++pass) {
    dicw::ClassRecord r = rig.record;
    r.pass = pass;
    r.threshold = static_cast<float>(100 + pass);
    recs.push_back(r);
  }
  // attach writes a5 from the single record, so the four-pass records and the size of slot 5 are
  // set after it.
  rig.attach();
  rig.records = dicw::class_records_bytes(recs, 0x0014);  // reject test only, no DP step
  rig.ctx.a5 = rig.records.data();
  rig.ctx.map[5].size = static_cast<uint32_t>(rig.records.size() + 32);
  // The alternative slots share the main dictionary, table, index, count and work table. Only the
  // rows' pass numbers tell the passes apart.
  rig.ctx.aa = rig.ctx.a3, rig.ctx.ab = rig.ctx.a4, rig.ctx.ab_index = rig.ctx.a4_index;
  rig.ctx.ab_count = rig.ctx.a4_count, rig.ctx.ab_work = rig.ctx.a4_work;

  Field f(0xA0, U"7", field_style(testkit::Font::DejaVuSans, 12, 240), &rig.ctx, rig.category);
  gctest::expect_alternative_passes(f.ccbs[0], f.image);
}

// The image step cuts within the field image's own height and width: an
// ink box reaching below or right of it stops the call with the cut's code
// before anything is written into the CCB.
TEST(TagenRcg, ImageStepRefusesABoxLeavingTheFieldImage) {
  struct Case {
    const char* what;
    int axis;  // 0 x, 1 y
    uint16_t form_kind;
  };
  const Case cases[] = {{"below, normalised", 1, 0x90},
                        {"right, normalised", 0, 0x90},
                        {"below, plain", 1, 0x60},
                        {"right, plain", 0, 0x60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No context is given, so the call must fail in the image step, before any dictionary is read.
    Field f(c.form_kind, U"12", field_style(testkit::Font::IpaGothic, 10, 200), nullptr, 1);
    CCB& second = f.ccbs[1];
    // The limit along x is the row width in pixels; along y it is the image height.
    const uint16_t limit =
        c.axis == 0 ? static_cast<uint16_t>(f.image.row_bytes * 8) : f.image.height;
    // Puts the box's last pixel one past the edge. With height 60 and extent 20, the start becomes
    // 41, so the box covers 41 to 60 and row 60 lies outside 0 to 59.
    second.ink[c.axis] = static_cast<uint16_t>(limit - second.ink[2 + c.axis] + 1);
    // The fill pattern shows whether anything was written into the image area before the failure.
    std::memset(second.image, 0x5A, sizeof second.image);
    EXPECT_EQ(f.classify(), kCutOutside);
    EXPECT_EQ(second.image[0], 0x5A);
    EXPECT_EQ(second.image_state, 0);
    EXPECT_EQ(second.state & (kCcbDecided | kCcbImage), 0);
  }
}

TEST(TagenRcg, CharactersLeftWithoutCandidates) {
  Rig rig(0xA0, digit_classes());
  rig.train(field_style(testkit::Font::DejaVuSans, 12, 240));
  {
    SCOPED_TRACE("every row never a candidate");
    // Every row but the terminator is flagged, so no class can become a candidate.
    for (size_t i = 0; i + 1 < rig.table.size(); ++i) rig.table[i].flags |= kRowNeverCandidate;
    Field f(0xA0, U"12", field_style(testkit::Font::DejaVuSans, 12, 240), &rig.ctx, rig.category);
    ASSERT_EQ(tagen_rcg(f.ccbs.data(), &f.image), 0u);
    for (const CCB& c : f.ccbs) {
      EXPECT_EQ(c.state & (kCcbRejected | kCcbDecided), kCcbRejected | kCcbDecided);
      EXPECT_EQ(c.raw.count, 0u);
      EXPECT_EQ(c.decided_count, 0);
    }
  }
  {
    SCOPED_TRACE("handwritten character without dictionary classification");
    Field f(0xA0, U"1", field_style(testkit::Font::DejaVuSans, 12, 240), &rig.ctx, rig.category);
    // Mode 0 asks for no dictionary classification.
    f.ccbs[0].mode = 0;
    ASSERT_EQ(tagen_rcg(f.ccbs.data(), &f.image), 0u);
    EXPECT_EQ(f.ccbs[0].state & (kCcbRejected | kCcbDecided), kCcbRejected | kCcbDecided);
    EXPECT_EQ(f.ccbs[0].step, 0x81);
    EXPECT_EQ(f.ccbs[0].raw.count, 0u);
  }
  {
    SCOPED_TRACE("kanji without dictionary classification is left alone");
    Rig k(0x90, kanji());
    Field f(0x90, U"一", field_style(testkit::Font::IpaGothic, 12, 240), &k.ctx, k.category);
    f.ccbs[0].mode = 0;
    ASSERT_EQ(tagen_rcg(f.ccbs.data(), &f.image), 0u);
    // Only the last-of-field flag remains, and no image is made.
    EXPECT_EQ(f.ccbs[0].state, kCcbLastOfField);
    EXPECT_EQ(f.ccbs[0].image_state, 0);
  }
}

TEST(TagenDecide, ScoresAndRejectTest) {
  // Rows 0 to 3 hold codes F0, F1, F2 and F0 again, and rows 4 and 5 hold the kana pair. The
  // offsets step by 16 and play no part here.
  std::vector<CMP_CODETBL> table(4);
  for (int i = 0; i < 3; ++i) {
    table[i] = dicw::class_row(static_cast<uint8_t>(0xF0 + i), 0, 0, static_cast<uint32_t>(i * 16));
  }
  table[3] = dicw::class_row(0xF0, 0, 0, 0);  // a second row of code F0
  table.push_back(dicw::class_row(0x81, 0, 0, 64));  // ｱ
  table.push_back(dicw::class_row(0x47, 0, 0, 80));  // ｧ, its small form
  auto ccb = std::make_unique<CCB>();
  std::memset(ccb.get(), 0, sizeof(CCB));
  ccb->kind = 0x60;
  ccb->class_table = table.data();
  ccb->raw.count = 4;
  ccb->raw.cand[0] = {0, -3.0f};
  ccb->raw.cand[1] = {3, -2.0f};
  ccb->raw.cand[2] = {1, -1.0f};
  ccb->raw.cand[3] = {2, 2.0f};
  // Row 3 repeats code F0 after row 0, so its candidate is dropped and four candidates become
  // three.
  EXPECT_EQ(tagen_cand_unique(ccb.get()), 3u);
  EXPECT_EQ(ccb->raw.count, 3u);
  const uint16_t codes[] = {0xF0, 0xF1, 0xF2};
  // The expected scores fit distance minus the first distance, plus one: -3, -1 and 2 give 1, 3
  // and 6.
  const int16_t scores[] = {1, 3, 6};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ccb->decided[i].code, codes[i]);
    EXPECT_EQ(static_cast<int16_t>(ccb->decided[i].score), scores[i]);
  }

  struct Case {
    const char* what;
    uint32_t kind, strictness;
    float threshold, margin;
    std::vector<CCB_CAND> raw;
    int expected;
  };
  // The runner-up gap is the second distance minus the first. Distances 1 and 4 leave 3, under
  // margin 5; 1 and 7 leave 6, which meets it. For kanji, strictness 10 fails a gap of 8 and
  // strictness 1 passes a gap of 2.
  const std::vector<Case> cases = {
      {"no candidate", 0x60, 5, 0, 0, {}, -1},
      {"unknown kind", 0x50, 5, 0, 0, {{0, 1}}, -5},
      {"above the threshold", 0x60, 5, 10, 0, {{0, 11}}, -2},
      {"printed: strictness moves nothing", 0x60, 10, 10, 0, {{0, 9}}, 0},
      {"handwritten: strictness 10 keeps the threshold", 0xA0, 10, 10, 0, {{0, 9}}, 0},
      {"margin not met", 0x60, 5, 0, 5, {{0, 1}, {1, 4}}, -3},
      {"margin met", 0x60, 5, 0, 5, {{0, 1}, {1, 7}}, 0},
      {"same class skipped", 0x60, 5, 0, 5, {{0, 1}, {3, 1}, {1, 7}}, 0},
      {"printed: a kana's small form is no runner-up", 0x60, 5, 0, 5, {{4, 1}, {5, 1}, {1, 7}}, 0},
      {"printed: a large form is no runner-up of its small one", 0x60, 5, 0, 5, {{5, 1}, {4, 2}, {1, 7}}, 0},
      {"printed: the nearest class outside the pair", 0x60, 5, 0, 5, {{4, 1}, {5, 1}, {1, 4}}, -3},
      {"handwritten: the pair is a tie like any other", 0xA0, 5, 0, 5, {{4, 1}, {5, 1}, {1, 7}}, -3},
      {"kanji: strictness 10 doubles the margin", 0x90, 10, 0, 5, {{0, 1}, {1, 9}}, -3},
      {"kanji: strictness 1 shrinks the margin", 0x90, 1, 0, 5, {{0, 1}, {1, 3}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tag_rjcchk(c.kind, static_cast<uint32_t>(c.raw.size()), c.strictness, c.threshold,
                         c.margin, c.raw.data(), table.data()),
              c.expected);
  }
}

TEST(TagenDecide, CandidatePromotion) {
  std::vector<CMP_CODETBL> table = {dicw::class_row(0xF1, 0, 0, 0), dicw::class_row(0xF2, 0, 0, 16),
                                    dicw::class_row(0xF3, 0, 0, 32)};
  auto ccb = std::make_unique<CCB>();
  std::memset(ccb.get(), 0, sizeof(CCB));
  ccb->kind = 0xA0;
  ccb->class_table = table.data();
  ccb->raw.count = 3;
  // Distances 1, 2 and 3 on rows 0 to 2 decide as F1, F2 and F3 in that order.
  for (uint32_t i = 0; i < 3; ++i) ccb->raw.cand[i] = {i, static_cast<float>(i + 1)};
  tagen_ccb_decide(ccb.get());
  ASSERT_EQ(ccb->decided_count, 3);
  // F3 sits at index 2, out of reach with a limit of 2. With a limit of 3 it trades places with
  // the first entry, the call returns 2, and the scores stay with their positions.
  EXPECT_EQ(cand_promote(ccb.get(), 0xF3, 2), -1) << "beyond the limit";
  EXPECT_EQ(cand_promote(ccb.get(), 0xF3, 3), 2);
  EXPECT_EQ(ccb->decided[0].code, 0xF3);
  EXPECT_EQ(ccb->decided[2].code, 0xF1);
  EXPECT_EQ(ccb->decided[0].score, 1) << "scores stay in place";
  EXPECT_EQ(ccb->raw.cand[0].row, 2u);
  EXPECT_EQ(ccb->history & 0x00C0, 0x00C0);
}

// The engine table binds every kind of the classifier.
TEST(TagenEngine, Table) {
  // Each call asks for one kind's function at one step index; a null result means the kind has
  // nothing at that step.
  EXPECT_EQ(tagen_engine_func(0xA3, 1), reinterpret_cast<EngineFunc>(&get_ftr_hanks));
  EXPECT_EQ(tagen_engine_func(0x90, 1), reinterpret_cast<EngineFunc>(&get_ftr_hkanji));
  EXPECT_EQ(tagen_engine_func(0x60, 1), reinterpret_cast<EngineFunc>(&get_ftr_tanks));
  EXPECT_EQ(tagen_engine_func(0x50, 0), reinterpret_cast<EngineFunc>(&regulate));
  EXPECT_EQ(tagen_engine_func(0x60, 2), nullptr) << "printed ANK has no pre-classifier";
  EXPECT_NE(tagen_engine_func(0x50, 3), nullptr);
  EXPECT_EQ(tagen_engine_func(0x70, 0), nullptr);
  EXPECT_EQ(tagen_engine_func(0x90, 4), nullptr);
  // The image cut normalises with the table's normaliser.
  for (uint32_t kind : {0xA0u, 0x93u, 0x60u, 0x50u})
    EXPECT_EQ(reinterpret_cast<EngineFunc>(chr_normaliser(kind)), tagen_engine_func(kind, 0))
        << kind;
  // Kind 0x70 has no step-0 function, and it has no normaliser either.
  EXPECT_EQ(chr_normaliser(0x70), nullptr);
}

TEST(TagenSelect, CategoryMask) {
  auto ccb = std::make_unique<CCB>();
  struct Case {
    const char* what;
    uint16_t kind, category, value36, cut_flags, value46;
    const uint8_t* list;
    uint32_t expected;
  };
  static const uint8_t voiced[] = {0xB6, 0xBE, 0xBF, 0};
  // Kanji with value36 of 2 gives 0x20001, and with nothing set gives 0x8000. Handwritten and
  // printed kinds with category 0 give 31. Kind 0x20 returns its category unchanged.
  const Case cases[] = {
      {"kanji: high half", 0x90, 0x0001, 0x0002, 0, 0, nullptr, 0x20001},
      {"kanji: none", 0x90, 0, 0, 0, 0, nullptr, 0x8000},
      {"printed kanji bit 15: bits 6 to 24", 0x50, 0x8041, 0x0303, 0, 0, nullptr, 0x01038040},
      {"handwritten voiced category", 0xA0, 0x0010, 0, 0x0008, 0, nullptr, 0x30010},
      {"handwritten list marks", 0xA0, 0x0004, 0, 0, 1, voiced, 0x30004},
      {"handwritten marks not allowed", 0xA0, 0x0004, 0, 0, 0, voiced, 0x0004},
      {"handwritten none", 0xA0, 0, 0, 0, 0, nullptr, 31},
      {"printed none", 0x60, 0, 0, 0, 0, nullptr, 31},
      {"other kind", 0x20, 0x0007, 0x1111, 0, 0, nullptr, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(ccb.get(), 0, sizeof(CCB));
    ccb->kind = c.kind;
    ccb->category = c.category;
    ccb->value36 = c.value36;
    ccb->cut_flags = c.cut_flags;
    ccb->value46 = c.value46;
    ccb->restriction = c.list;
    EXPECT_EQ(tagen_ccb_rd_mod1(ccb.get()), c.expected);
  }
  static const uint8_t one[] = {0xC1, 0xC2, 0};
  // For one-byte kinds a match returns the pointer just past it: C2 at one + 1 gives one + 2.
  EXPECT_EQ(search_moji_list(0xA0, 0xC2, one), one + 2);
  EXPECT_EQ(search_moji_list(0xA0, 0xC3, one), nullptr);
  static const uint8_t two[] = {0x6C, 0x30, 0x66, 0x43, 0, 0};
  // Kanji entries are two bytes, low byte first. 0x4366 is stored as 66 43 at two + 2, so the
  // result is two + 4.
  EXPECT_EQ(search_moji_list(0x90, 0x4366, two), two + 4);
  EXPECT_EQ(search_moji_list(0x90, 0x4367, two), nullptr);
}

TEST(TagenSelect, PositionCheck) {
  auto ccb = std::make_unique<CCB>();
  std::memset(ccb.get(), 0, sizeof(CCB));
  // Box x 10 .. 19, y 20 .. 39 on the page; centre (14, 29).
  ccb->ink[0] = 5, ccb->origin_x = 5, ccb->ink[2] = 10;
  ccb->ink[1] = 20, ccb->origin_y = 0, ccb->ink[3] = 20;
  ccb->position_class = 0x0030;
  const uint16_t entries[] = {8,  21, 19, 22,  // wide, above the centre: 0x1
                              10, 25, 12, 35,  // tall, left of the centre: 0x8
                              50, 50, 60, 51,  // outside the widened box: passed over
                              0,  0,  0,  0};
  ccb->position_list = entries;
  tagen_position_check(ccb.get());
  // The two matching entries add 0x1 and 0x8 to 0x30, giving 0x39. The list pointer is cleared
  // afterwards.
  EXPECT_EQ(ccb->position_class, 0x0039);
  EXPECT_EQ(ccb->position_list, nullptr);
}

}  // namespace

namespace {

// The kanji compare exports over the context the classifier reads.
TEST(KanjiCompare, Exports) {
  Rig rig(0x90, kanji());
  rig.train(field_style(testkit::Font::IpaGothic, 14, 240));
  // Row 2 is excluded from both comparisons, while row 4's category keeps it out of the
  // whole-table one only.
  rig.table[2].flags |= kRowExcluded;  // 山 excluded
  rig.table[4].category = 1;           // 田 outside the whole-table comparison
  // attach runs again so the index is rebuilt from the edited rows.
  rig.attach();
  Field f(0x90, U"中", field_style(testkit::Font::IpaGothic, 12, 200), &rig.ctx, rig.category);
  ASSERT_EQ(tagen_rcg(f.ccbs.data(), &f.image), 0u);
  const auto* x = reinterpret_cast<const float*>(f.ccbs[0].features);
  const auto rows = [](const CCB_CAND* out, uint32_t n) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(out[i].row);
    std::sort(v.begin(), v.end());
    return v;
  };
  // Twenty-one slots: up to 20 candidates plus the end marker written after the last one.
  CCB_CAND out[21];
  {
    SCOPED_TRACE("listed classes");
    // Listed codes are kanji codes with 0x8080 set. 0x2121 matches no class and row 2 is excluded,
    // so rows 0, 1 and 4 remain.
    const uint16_t codes[] = {0xB0EC, 0xC3E6, 0xBBB3, 0xC5C4, 0x2121, 0};
    const uint32_t n = Vesk_MjRcg_HKanji_Compare(x, codes, &rig.ctx, 20, out, 0);
    EXPECT_EQ(rows(out, n), (std::vector<uint32_t>{0, 1, 4}));
    EXPECT_EQ(out[n].row, kNoCandidateRow);
    EXPECT_EQ(out[0].row, f.ccbs[0].raw.cand[0].row) << "the classifier's first candidate";
    // Mask 2 leaves no candidate.
    EXPECT_EQ(Vesk_MjRcg_HKanji_Compare(x, codes, &rig.ctx, 20, out, 2), 0u) << "mask";
  }
  {
    SCOPED_TRACE("whole table");
    const uint32_t n = Vesk_MjRcg_HKanji_Compare(x, nullptr, &rig.ctx, 20, out, 0);
    // Rows 2 and 4 are left out. Row 1, the class of the drawn glyph, comes first.
    EXPECT_EQ(rows(out, n), (std::vector<uint32_t>{0, 1, 3, 5, 6, 7, 8, 9}));
    EXPECT_EQ(out[0].row, 1u);
    EXPECT_EQ(Vesk_MjRcg_HKanji_Compare(x, nullptr, &rig.ctx, 3, out, 0), 3u);
    EXPECT_EQ(out[0].row, 1u);
  }
  {
    SCOPED_TRACE("no K3 header");
    rig.ctx.k3 = nullptr;
    EXPECT_EQ(Vesk_MjRcg_HKanji_Compare(x, nullptr, &rig.ctx, 20, out, 0), 0u);
    EXPECT_EQ(Vesk_MjRcg_HKanji_Compare(x, nullptr, nullptr, 20, out, 0), 0u);
    // attach writes k3 back into the context for the sections that follow.
    rig.attach();
  }
  {
    SCOPED_TRACE("overmark group");
    // Fields 0 to 3 form group 7 and list the codes of rows 0, 1, 3 and 5. Field 4 is in group 8
    // and is not taken. Each list ends with 0.
    const uint16_t expected[4][2] = {{0xB0EC, 0}, {0xC3E6, 0}, {0xC0EE, 0}, {0xBDBD, 0}};
    FLDFMT fields[5] = {};
    for (int i = 0; i < 5; ++i) {
      fields[i].overmark_group = i < 4 ? 7 : 8;
      fields[i].ccb_values = expected[i % 4];
      if (i < 4) fields[i].next = &fields[i + 1];
    }
    const uint32_t n =
        Vesk_MjRcg_HKanji_CompareExt(x, nullptr, &rig.ctx, 8, out, 0xB0EC, fields, 0);
    ASSERT_EQ(n, 4u);
    // The given code 0xB0EC is row 0, so it comes first. Every member of the group gets distance
    // 0.
    EXPECT_EQ(out[0].row, 0u) << "the given code first";
    const std::vector<uint32_t> want = {0, 1, 3, 5};
    EXPECT_EQ(rows(out, n), want);
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(out[i].distance, 0.0f);
    EXPECT_EQ(out[4].row, kNoCandidateRow);
    EXPECT_EQ(Vesk_MjRcg_HKanji_CompareExt(x, nullptr, &rig.ctx, 2, out, 0xB0EC, fields, 0), 2u);
    EXPECT_EQ(Vesk_MjRcg_HKanji_CompareExt(x, nullptr, &rig.ctx, 0, out, 0xB0EC, fields, 0), 0u);
    const uint32_t m = Vesk_MjRcg_HKanji_CompareExt(x, nullptr, &rig.ctx, 20, out, 0, fields, 0);
    // With code 0 the call compares instead, giving 8 rows, the same count as the whole-table
    // comparison.
    EXPECT_EQ(m, 8u) << "code 0 compares";
  }
  {
    SCOPED_TRACE("free recogniser's dictionary");
    std::vector<const CMP_CODETBL*> list;
    for (size_t i = 0; i + 1 < rig.table.size(); ++i) list.push_back(&rig.table[i]);
    list.push_back(nullptr);
    // The holder gives the dictionary, the K3 header and the table directly. The list holds every
    // class row and ends with null.
    HKANJI_DIC_HOLDER holder{rig.dic.data(), rig.k3.data(), rig.table.data()};
    const uint32_t n = Vesk_MjRcg_HFreeKanji_Compare(x, list.data(), &holder, 20, out);
    // All ten rows come back, including rows 2 and 4, with row 1 first.
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(out[0].row, 1u);
    HKANJI_DIC_HOLDER none{nullptr, rig.k3.data(), nullptr};
    EXPECT_EQ(Vesk_MjRcg_HFreeKanji_Compare(x, list.data(), &none, 20, out), 0u);
    HKANJI_DIC_HOLDER no_header{rig.dic.data(), nullptr, nullptr};
    EXPECT_EQ(Vesk_MjRcg_HFreeKanji_Compare(x, list.data(), &no_header, 20, out), 0u);
    EXPECT_EQ(Vesk_MjRcg_HFreeKanji_Compare(x, list.data(), nullptr, 20, out), 0u);
  }
}

}  // namespace
