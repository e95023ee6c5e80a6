// The name dictionary's reader over small hand-laid images and over the
// dictionary the build makes from ipadic-common: rows, lists by key
// length, written forms, the limits of a lookup, damaged images, and the
// folding of sound marks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recog/CLASSREAD/address/wordlist.h"
#include "recog/CLASSREAD/name/namedic.h"
#include "recog/CLASSREAD/tests/name_image.h"

namespace {

using classread::NameDic;
using classread::NameEntry;

using namespace crtest;

std::vector<uint16_t> forms_of(const NameDic& d, const NameEntry& e) {
  std::vector<uint16_t> all;
  EXPECT_TRUE(d.forms(e, [&](const uint16_t* c, int n) {
    all.insert(all.end(), c, c + n);
    all.push_back(0);
  }));
  return all;
}

const uint16_t kSawa = 0xC2F4, kSawaOld = 0xDFB7, kTaChar = 0xC5C4, kYama = 0xBBB3;

NameImage sample() {
  NameImage m;
  // Surnames of 2 and 3 kana in row ｻ; 4-byte keys (ﾀﾞ with its mark) in
  // row ﾔ; keys with their own length in column 4.
  m.list(10, 0, 2, {{{kSa, kHa}, {{kSawa}, {kSawaOld}}}});
  m.list(10, 1, 3, {{{kSa, kHa, kTa}, {{kSawa, kTaChar}}}, {{kSa, kMa, kA}, {{kYama}}}});
  m.list(35, 2, 4, {{{kYa, kMa, kTa, kVoiced}, {{kYama, kTaChar}}}});
  m.list(35, 4, 0, {{{kYa, kMa, kTa, kVoiced, kA, kA}, {{kYama}}}, {{kYa, kA}, {}}});
  return m;
}

TEST(NameDic, ListsByRowColumnAndKeyLength) {
  const NameImage m = sample();
  const NameDic d = m.dic();
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.row_of(kA), 0);
  EXPECT_EQ(d.row_of(kSa), 10);
  EXPECT_EQ(d.row_of(kYa), 35);
  EXPECT_EQ(d.row_of(0x40), -1);
  NameEntry out[8];
  size_t n = 0;
  ASSERT_EQ(d.lookup(10, 1, 3, out, &n, 8), 2);
  EXPECT_EQ(std::vector<uint8_t>(out[0].key, out[0].key + 3), (std::vector<uint8_t>{kSa, kHa, kTa}));
  EXPECT_EQ(out[1].key[3], 0);
  EXPECT_EQ(forms_of(d, out[0]), (std::vector<uint16_t>{kSawa, kTaChar, 0}));
  EXPECT_EQ(forms_of(d, out[1]), (std::vector<uint16_t>{kYama, 0}));
  // Appended after what the call already holds; one pair list per form.
  ASSERT_EQ(d.lookup(10, 0, 2, out, &n, 8), 1);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(forms_of(d, out[2]), (std::vector<uint16_t>{kSawa, 0, kSawaOld, 0}));
  // Keys with their own length, filtered; an empty list; an empty row.
  n = 0;
  ASSERT_EQ(d.lookup(35, 4, 6, out, &n, 8), 1);
  EXPECT_EQ(out[0].length, 6);
  EXPECT_EQ(d.lookup(35, 4, 0, out, &n, 8), 2);
  EXPECT_EQ(d.lookup(35, 5, 2, out, &n, 8), 0);
  EXPECT_EQ(d.lookup(0, 0, 2, out, &n, 8), 0);
  // Out of range, and more than the caller has room for.
  EXPECT_EQ(d.lookup(45, 0, 2, out, &n, 8), -1);
  EXPECT_EQ(d.lookup(0, 12, 2, out, &n, 8), -1);
  n = 7;
  EXPECT_EQ(d.lookup(10, 1, 3, out, &n, 8), -3);
}

TEST(NameDic, ALookupOfMoreThan2000EntriesFails) {
  NameImage m;
  std::vector<Word> many(2001, Word{{kKa, kKa}, {{kYama}}});
  m.list(5, 0, 2, many);
  std::vector<NameEntry> out(3000);
  size_t n = 0;
  EXPECT_EQ(m.dic().lookup(5, 0, 2, out.data(), &n, out.size()), -2);
  many.pop_back();
  NameImage fits;
  fits.list(5, 0, 2, many);
  n = 0;
  EXPECT_EQ(fits.dic().lookup(5, 0, 2, out.data(), &n, out.size()), 2000);
}

// Images too short for the index, of another kind, and every truncation and
// flipped byte of the blocks: a lookup answers or fails, never reads past
// the image.
TEST(NameDic, DamagedImagesFailTheirLookups) {
  const NameImage good = sample();
  std::vector<uint8_t> shorter(good.bytes.begin(), good.bytes.begin() + classread::kNameIndexEnd - 1);
  EXPECT_FALSE(NameDic({shorter.data(), static_cast<uint32_t>(shorter.size())}).ok());
  std::vector<uint8_t> other = good.bytes;
  other[3] = 0x04;
  EXPECT_FALSE(NameDic({other.data(), static_cast<uint32_t>(other.size())}).ok());
  EXPECT_FALSE(NameDic({nullptr, 0}).ok());
  auto exercise = [](const std::vector<uint8_t>& image) {
    const NameDic d({image.data(), static_cast<uint32_t>(image.size())});
    NameEntry out[8];
    for (const auto& [row, column] : {std::pair{10, 0}, {10, 1}, {35, 2}, {35, 4}}) {
      size_t n = 0;
      const int rc = d.lookup(row, column, 0, out, &n, 8);
      ASSERT_GE(rc, -3);
      for (size_t i = 0; i < n; ++i) d.forms(out[i], [](const uint16_t*, int chars) { ASSERT_LE(chars, 16); });
    }
  };
  for (size_t len = classread::kNameIndexEnd; len < good.bytes.size(); len += 7)
    exercise(std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + static_cast<long>(len)));
  for (size_t at = 80; at < good.bytes.size(); ++at) {
    if (at >= 80 + 4 * 12 * 45 && at < classread::kNameIndexEnd) continue;  // unread bytes
    std::vector<uint8_t> bad = good.bytes;
    bad[at] ^= static_cast<uint8_t>(0x80 >> (at % 8));
    exercise(bad);
  }
  // A block offset past the image, or inside the index.
  for (uint32_t offset : {0x7FFFFFF0u, 100u, static_cast<uint32_t>(good.bytes.size()) - 8}) {
    std::vector<uint8_t> bad = good.bytes;
    NameImage::put32(bad, 80 + 4 * (12 * 10 + 1), offset);
    NameEntry out[8];
    size_t n = 0;
    EXPECT_EQ(NameDic({bad.data(), static_cast<uint32_t>(bad.size())}).lookup(10, 1, 0, out, &n, 8), -1) << offset;
  }
}

TEST(NameDic, SoundMarksFoldIntoTheKanaBefore) {
  const struct {
    std::vector<uint8_t> key, folded;
  } cases[] = {
      {{kYa, kMa, kTa, kVoiced}, {kYa, kMa, 0xEA}},       // ﾀﾞ
      {{kKa, kVoiced, kSa, kVoiced}, {0xCA, 0xB5}},       // ｶﾞ ｻﾞ
      {{kHa, kVoiced, kHa, kSemi}, {0xFA, 0xB0}},         // ﾊﾞ ﾊﾟ
      {{kHo, kVoiced, kHo, kSemi}, {0xFE, 0xB4}},         // ﾎﾞ ﾎﾟ
      {{kU, kVoiced, kA}, {0xCF, kA}},                    // ｳﾞ is ヴ
      {{kA, kVoiced, kMa, kSemi}, {kA, kMa}},             // marks no kana takes
      {{kVoiced, kA}, {kA}},
      {{kA, kKa}, {kA, kKa}},
  };
  for (const auto& c : cases) {
    uint8_t out[12];
    const size_t n = classread::fold_marks(c.key.data(), c.key.size(), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.folded);
  }
}

// The build's dictionary: ﾔﾏﾀﾞ, a surname of four bytes with its voiced
// mark, stands in column 2 of row ﾔ and pairs with 山田.
TEST(NameDic, TheBuiltDictionaryPairsReadingsWithTheirForms) {
  if (!std::filesystem::exists(QUORREL_NAME_DIC)) GTEST_SKIP() << "no name dictionary: ipadic-common is not installed";
  std::ifstream f(QUORREL_NAME_DIC, std::ios::binary);
  const std::vector<uint8_t> image{std::istreambuf_iterator<char>(f), {}};
  const NameDic d({image.data(), static_cast<uint32_t>(image.size())});
  ASSERT_TRUE(d.ok());
  std::vector<NameEntry> out(classread::kLookupLimit);
  size_t n = 0;
  ASSERT_GT(d.lookup(d.row_of(kYa), classread::kSurnameColumn + 2, 4, out.data(), &n, out.size()), 0);
  bool found = false;
  for (size_t i = 0; i < n; ++i) {
    if (std::vector<uint8_t>(out[i].key, out[i].key + 4) != std::vector<uint8_t>{kYa, kMa, kTa, kVoiced}) continue;
    d.forms(out[i], [&](const uint16_t* c, int chars) {
      found = found || (chars == 2 && c[0] == classread::internal_of("山") && c[1] == classread::internal_of("田"));
    });
  }
  EXPECT_TRUE(found);
}

}  // namespace
