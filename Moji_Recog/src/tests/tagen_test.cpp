// The classifier control: fields drawn with testkit, classified against
// small dictionaries made here from renderings of their own classes, one by
// one and by groups; the class selection, the alternative-set passes, the
// error codes and the plain decision.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "classify.h"
#include "ctl/workmem.h"
#include "dicwrite.h"
#include "platform/bytes.h"
#include "tagen/engine.h"
#include "tagen/tagen.h"
#include "testkit/fielddraw.h"

namespace {

using namespace glyphcore;

// A class of the test dictionaries: its code and the character drawn.
struct Cls {
  uint8_t ebcdic;
  uint16_t jis;
  char32_t glyph;
};

std::vector<Cls> digits() {
  std::vector<Cls> v;
  for (int d = 0; d < 10; ++d)
    v.push_back({static_cast<uint8_t>(0xF0 + d), static_cast<uint16_t>(0x2330 + d),
                 static_cast<char32_t>(U'0' + d)});
  return v;
}
std::vector<Cls> letters() {
  const char* s = "ABCDEFGHKLMNPRSTUXYZ";
  const uint8_t e[] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xD2, 0xD3,
                       0xD4, 0xD5, 0xD7, 0xD9, 0xE2, 0xE3, 0xE4, 0xE7, 0xE8, 0xE9};
  std::vector<Cls> v;
  for (int i = 0; s[i] != 0; ++i)
    v.push_back({e[i], static_cast<uint16_t>(0x2300 + s[i]), static_cast<char32_t>(s[i])});
  return v;
}
std::vector<Cls> kanji() {
  return {{0, 0x306C, U'一'}, {0, 0x4366, U'中'}, {0, 0x3B33, U'山'}, {0, 0x406E, U'川'},
          {0, 0x4544, U'田'}, {0, 0x3D3D, U'十'}, {0, 0x4267, U'大'}, {0, 0x3E2E, U'小'},
          {0, 0x4C5A, U'木'}, {0, 0x3F4D, U'人'}};
}

int side_of(uint32_t kind) { return kind == 0x90 ? 64 : 48; }
int raw_of(uint32_t kind) { return kind == 0x90 ? 392 : 176; }
int dim_of(uint32_t kind) { return kind == 0x90 ? 120 : 90; }

// A field drawn and its CCBs, one per character, pointing at `dic`.
struct Field {
  testkit::DrawnField drawn;
  testkit::PackedImage packed;
  IMGDESC image{};
  std::vector<CCB> ccbs;

  Field(uint32_t kind, const std::u32string& text, const testkit::FieldStyle& style, DIC_LIST* dic,
        uint16_t category) {
    drawn = testkit::draw_field(text, style);
    packed = drawn.image.to_word_order();
    image.bits = reinterpret_cast<uint16_t*>(packed.bits.data());
    image.row_bytes = static_cast<uint16_t>(packed.stride);
    image.width = static_cast<uint16_t>(packed.width);
    image.height = static_cast<uint16_t>(packed.height);
    ccbs.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      CCB& c = ccbs[i];
      std::memset(&c, 0, sizeof c);
      c.kind = static_cast<uint16_t>(kind);
      c.mode = kModeDictionary;
      c.engine = static_cast<uint16_t>(side_of(kind));
      c.category = category;
      c.dic = dic;
      c.field_no = 1;
      c.position = static_cast<uint16_t>(i + 1);
      const testkit::InkBox& b = drawn.ink[i];
      c.ink[0] = static_cast<uint16_t>(b.x);
      c.ink[1] = static_cast<uint16_t>(b.y);
      c.ink[2] = static_cast<uint16_t>(b.width);
      c.ink[3] = static_cast<uint16_t>(b.height);
    }
    ccbs.back().state |= kCcbLastOfField;
  }
  void level(uint8_t type) {
    for (CCB& c : ccbs) c.cpu_level = type;
  }
};

// A recognition context over dictionaries made in memory: one kind's
// dictionary, class table (with index and work table), the class records
// of handwritten ANK and the K3 header of kanji.
struct Rig {
  uint32_t kind;
  std::vector<Cls> classes;
  DIC_LIST ctx{};
  std::vector<float> matrix;
  std::vector<uint8_t> dic;
  std::vector<CMP_CODETBL> table;
  std::vector<uint8_t> records;
  std::vector<uint8_t> k3;
  CODETBL_INDEX* index = nullptr;
  void* work = nullptr;
  uint16_t category = 0;
  dicw::ClassRecord record;

  Rig(uint32_t k, std::vector<Cls> cls) : kind(k), classes(std::move(cls)) {
    std::memset(&ctx, 0, sizeof ctx);
    if (kind != 0x60) {
      // The projection of the extractor: fixed pseudo-random values.
      matrix.resize(static_cast<size_t>(raw_of(kind)) * dim_of(kind));
      uint64_t s = 0x9E3779B97F4A7C15ull;
      for (float& v : matrix) {
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        v = static_cast<float>(static_cast<int>(s % 2049) - 1024) / 1024.0f;
      }
      dic = header(0);
    }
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
    attach();
  }
  ~Rig() {
    Free_Convert_Codetbl(index);
    Free_Work_Codetbl(work);
  }

  std::vector<uint8_t> header(uint32_t templates) const {
    const int d = dim_of(kind);
    std::vector<uint8_t> h(48 + matrix.size() * 4 + templates * (8 + 8 * static_cast<size_t>(d)), 0);
    h[0] = 'F';
    plat::put_le16(h.data() + 16, static_cast<uint16_t>(raw_of(kind)));
    plat::put_le16(h.data() + 18, static_cast<uint16_t>(d));
    plat::put_le32(h.data() + 32, 48);
    plat::put_le32(h.data() + 36, static_cast<uint32_t>(48 + matrix.size() * 4));
    std::memcpy(h.data() + 48, matrix.data(), matrix.size() * 4);
    return h;
  }

  void attach() {
    const auto* rows = table.empty() ? nullptr : table.data();
    Free_Convert_Codetbl(index);
    Free_Work_Codetbl(work);
    index = rows != nullptr ? Make_Convert_Codetbl(rows, nullptr, kind == 0x90 ? 'J' : 'E') : nullptr;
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
        records = dicw::class_records_bytes(recs);
        ctx.a5 = records.data();
        ctx.map[5].size = static_cast<uint32_t>(records.size() + 32);
      }
    }
  }

  // Templates from the features of the classes drawn in `style`.
  void train(const testkit::FieldStyle& style) {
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
      dic.assign(classes.size() * 240, 0);
      for (size_t i = 0; i < classes.size(); ++i) {
        uint8_t* t = dic.data() + i * 240;
        std::memcpy(t + 16, feats[i].data(), 224);
        uint8_t* last = t + 16 + 13 * 16;
        last[3] |= 0x80, last[2] |= 0x80, last[1] |= 0x80;
      }
    } else {
      const int d = dim_of(kind);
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
      const uint32_t off = kind == 0x60 ? static_cast<uint32_t>(i * 240)
                                        : static_cast<uint32_t>(i * (8 + 8 * dim_of(kind)));
      CMP_CODETBL r = dicw::class_row(c.ebcdic, 0, c.jis, off);
      r.category = 1 | 0x8000;
      if (kind != 0x60) {
        double m2 = 0;
        const auto* m = reinterpret_cast<const float*>(feats[i].data());
        for (int j = 0; j < dim_of(kind); ++j) m2 += static_cast<double>(m[j]) * m[j];
        r.constant = static_cast<float>(-m2 / 2);
      }
      table.push_back(r);
    }
    table.push_back(CMP_CODETBL{});
    attach();
  }

  uint16_t code_of(const CCB& c, uint32_t i) const {
    return tagen_row_code(kind, table[c.raw.cand[i].row]);
  }
  uint16_t expected(char32_t g) const {
    for (const Cls& c : classes)
      if (c.glyph == g) return kind == 0x90 ? (c.jis | 0x8080) : c.ebcdic;
    return 0;
  }
};

testkit::FieldStyle style(testkit::Font font, double points, int dpi, double slant = 0,
                          double elastic = 0, uint32_t seed = 1) {
  testkit::FieldStyle s;
  s.font = font;
  s.points = points;
  s.dpi = dpi;
  s.slant = slant;
  s.elastic = elastic;
  s.seed = seed;
  return s;
}

struct Scenario {
  const char* what;
  uint32_t kind;
  std::vector<Cls> classes;
  testkit::FieldStyle train;
  testkit::FieldStyle read;
  std::u32string text;
  bool all_right;  // every character right, else at least 90 %
};

std::vector<Scenario> scenarios() {
  using testkit::Font;
  return {
      {"printed OCR-B digits, 200 dpi", 0x60, digits(), style(Font::OcrB, 10, 240),
       style(Font::OcrB, 10, 200), U"0123456789", true},
      {"printed DejaVu letters taller than the image, 300 dpi", 0x60, letters(),
       style(Font::DejaVuSans, 18, 300), style(Font::DejaVuSans, 20, 300), U"ABCDEFGHKLMNPRSTUXYZ",
       true},
      {"printed OCR-B digits, 240 dpi", 0x60, digits(), style(Font::OcrB, 12, 300),
       style(Font::OcrB, 10, 240), U"9876543210", true},
      {"handwriting-like digits", 0xA0, digits(), style(Font::DejaVuSans, 12, 240),
       style(Font::DejaVuSans, 12, 240, 0.15, 1.0, 5), U"01234567890123456789", false},
      {"kanji", 0x90, kanji(), style(Font::IpaGothic, 14, 240),
       style(Font::IpaGothic, 12, 200), U"一中山川田十大小木人", false},
  };
}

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
      if (s.kind == 0x60) printed_forms |= c.image_state & 0x0006;
      if (rig.code_of(c, 0) == rig.expected(s.text[i])) ++right;
      else if (s.all_right) ADD_FAILURE() << "character " << i << " read wrong";
    }
    EXPECT_GE(right * 10, f.ccbs.size() * 9);
  }
  EXPECT_EQ(printed_forms, 0x0006) << "printed characters on the plain and the normalised image";
}

// Grouped comparison with pre-classification gives exactly the candidates
// of one-by-one comparison.
TEST(TagenRcg, GroupedEqualsOneByOne) {
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.what);
    Rig rig(s.kind, s.classes);
    rig.train(s.train);
    Field one(s.kind, s.text, s.read, &rig.ctx, rig.category);
    Field grouped(s.kind, s.text, s.read, &rig.ctx, rig.category);
    grouped.level(4);
    ASSERT_EQ(tagen_rcg(one.ccbs.data(), &one.image), 0u);
    ASSERT_EQ(tagen_rcg(grouped.ccbs.data(), &grouped.image), 0u);
    for (size_t i = 0; i < one.ccbs.size(); ++i) {
      const CCB& a = one.ccbs[i];
      const CCB& b = grouped.ccbs[i];
      ASSERT_EQ(a.raw.count, b.raw.count) << i;
      EXPECT_EQ(a.state, b.state) << i;
      for (uint32_t j = 0; j < a.raw.count; ++j) {
        EXPECT_EQ(a.raw.cand[j].row, b.raw.cand[j].row) << i << "/" << j;
        EXPECT_EQ(std::bit_cast<uint32_t>(a.raw.cand[j].distance),
                  std::bit_cast<uint32_t>(b.raw.cand[j].distance));
      }
      EXPECT_EQ(std::memcmp(a.decided, b.decided, sizeof a.decided), 0) << i;
    }
  }
}

}  // namespace
