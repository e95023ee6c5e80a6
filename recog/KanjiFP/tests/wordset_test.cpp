// Word recognition with the dictionaries the build trains: place names of
// the postal data drawn in the held-out font, with the keys taken from the
// drawing, are read by the built word templates and word list.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/diclist.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "recog/KanjiFP/common/freeknj.h"
#include "recog/KanjiFP/seg/seg.h"
#include "recog/KanjiFP/tests/drawnline.h"
#include "recog/KanjiFP/word/word.h"
#include "testkit/sandbox.h"

namespace loosehand::test {
namespace {

struct Entry {
  uint16_t id, kind, parent;
  std::vector<uint16_t> codes;
};

// Internal code to the character.
char32_t char_of(uint16_t internal) {
  const int j1 = (internal >> 8) & 0x7F, j2 = internal & 0x7F;
  const int s1 = (j1 + 1) / 2 + (j1 <= 0x5E ? 0x70 : 0xB0);
  const int s2 = (j1 & 1) != 0 ? j2 + (j2 >= 0x60 ? 0x20 : 0x1F) : j2 + 0x7E;
  std::u16string wide;
  if (!plat::sjis_to_utf16(std::string{static_cast<char>(s1), static_cast<char>(s2)}, wide) || wide.size() != 1)
    return 0;
  return wide[0];
}

uint16_t suffix_of(const Entry& e) {
  if (e.kind == 0) return e.id == 1 ? kDo : e.id == 13 ? kTo : (e.id == 26 || e.id == 27) ? kFu : kKen;
  const uint16_t suffixes[6] = {0, kShi, kKu, kGun, kMachi, kMura};
  return suffixes[e.kind];
}

TEST(WordsOfTheBuiltSet, PlaceNamesBetweenDrawnKeysAreRead) {
  set_seg_classifier(nullptr);
  testkit::Sandbox sb;
  const std::string inst = sb.make_dir("dict");
  ASSERT_EQ(Vesk_MojiRecog_Install(QUORREL_DICT_DIR, inst.c_str(), nullptr, 'C', 0), 0u)
      << "the built set " << QUORREL_DICT_DIR << " must exist: the dictionaries target makes it";
  DIC_LIST* ctx = Vesk_MojiRecog_Get_Area_of_DIC_LIST();
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(Vesk_MojiRecog_Open(ctx), 0u);
  ASSERT_NE(ctx->f1, nullptr);
  ASSERT_NE(ctx->f2, nullptr);
  ASSERT_NE(ctx->f4, nullptr);
  const size_t bytes = ctx->map[glyphcore::dic_find_member("LEXDICF2.dic")->slot].size - glyphcore::kDicHeaderSize;
  std::vector<Entry> list;
  for (size_t at = 0; at + 64 <= bytes && plat::get_le16(ctx->f2 + at) != 0; at += 64) {
    Entry e{plat::get_le16(ctx->f2 + at), plat::get_le16(ctx->f2 + at + 36), plat::get_le16(ctx->f2 + at + 38), {}};
    for (size_t k = 0; k < 10 && plat::get_le16(ctx->f2 + at + 44 + 2 * k) != 0; ++k)
      e.codes.push_back(plat::get_le16(ctx->f2 + at + 44 + 2 * k));
    list.push_back(std::move(e));
  }
  std::vector<bool> parent(list.size() + 1, false);
  for (const Entry& e : list)
    if (e.kind != 0 && e.parent <= list.size()) parent[e.parent] = true;

  // Every n-th municipality that is nobody's parent, with its parents, the
  // prefecture written on every other line.
  std::vector<size_t> leaves;
  for (size_t i = 47; i < list.size(); ++i)
    if (list[i].kind != 3 && !parent[i + 1]) leaves.push_back(i);
  const size_t lines = 100, step = leaves.size() / lines;
  const int dpis[3] = {200, 240, 300};
  size_t parts = 0, right = 0, wrong = 0;
  for (size_t n = 0; n < lines; ++n) {
    std::vector<size_t> chain = {leaves[n * step]};
    while (list[chain.front()].kind != 0) chain.insert(chain.begin(), list[chain.front()].parent - 1u);
    if (n % 2 == 1) chain.erase(chain.begin());
    std::u32string text;
    std::vector<size_t> key_at;  // glyph index of each part's key
    bool drawable = true;
    for (size_t c : chain) {
      for (uint16_t code : list[c].codes) {
        text += char_of(code);
        drawable = drawable && text.back() != 0;
      }
      text += char_of(suffix_of(list[c]));
      key_at.push_back(text.size() - 1);
    }
    text += U"2-15";
    ASSERT_TRUE(drawable);
    DrawnLine d(text, dpis[n % 3]);
    HKANJI_KEY key{};
    key.parts = static_cast<uint16_t>(chain.size());
    for (size_t j = 0; j < chain.size(); ++j) {
      const std::array<int, 4>& b = d.boxes[key_at[j]];
      key.part[j] = HKANJI_KEYPART{suffix_of(list[chain[j]]), 1, static_cast<int16_t>(b[0]), static_cast<int16_t>(b[1]),
                                   static_cast<int16_t>(b[2]), static_cast<int16_t>(b[3])};
    }
    HKANJI_WORDPARAM wp{};
    wp.option = 1;
    wp.first_line = wp.last_line = 1;
    wp.end_x = 0x7FFF;
    wp.word_list = ctx->f2;
    HKANJI_STAGE& ws = d.lines.stage();
    ws.param = &wp;
    ws.entry = freeknj_dic_find(ctx->f4, glyphcore::kF4KeyWords);
    ws.body = freeknj_dic_body(ctx->f1);
    ws.context = ctx;
    HKANJI_WORD word{};
    const int32_t rc = Kf_wordctl(&ws, &key, 1, &word);
    parts += chain.size();
    if (rc != 0) continue;
    for (size_t j = 0; j < chain.size() && j < word.parts; ++j) {
      if (word.ids[j] == list[chain[j]].id) ++right;
      else ++wrong;
    }
  }
  const double right_share = 100.0 * static_cast<double>(right) / static_cast<double>(parts);
  const double wrong_share = 100.0 * static_cast<double>(wrong) / static_cast<double>(parts);
  std::printf("place names read: %zu of %zu right (%.1f %%), %zu wrong (%.1f %%)\n", right, parts, right_share, wrong,
              wrong_share);
  EXPECT_GE(right_share, 60.0);
  EXPECT_LE(wrong_share, 5.0);
  Vesk_MojiRecog_Free_Area_of_DIC_LIST(ctx);
}

}  // namespace
}  // namespace loosehand::test
